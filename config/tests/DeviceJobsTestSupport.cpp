// A jobs-fleet printer opened as the configuration service opens it, and its request record.
#include "config/tests/DeviceJobsTestSupport.h"

namespace KvConfigTest {

namespace {

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

CJobsPrinter::CJobsPrinter(const std::string& host, const std::wstring& serial)
    : m_host(host), m_device(Wide(host) + L":8080", serial)
{
    // The jobs' scripts (preset jobs, calibration sessions, answer sequences) from their start: each
    // test gets the printer it was written against, on every run against the same fleet.
    if (!ResetPrinter(host, 8080)) {
        ADD_FAILURE() << "the printer " << host << " could not be reset";
        return;
    }
    m_open = OpenConfigService(&m_device, m_service);
    if (FAILED(m_open))
        return;
    KvDeviceModel::IXmlDocumentCache* cache = nullptr;
    m_open = m_service->GetXmlDocumentCache(&cache);
    if (FAILED(m_open))
        return;
    m_pCache = new CSessionCountingCache(cache);
    m_pCache->AddRef();
    cache->Dispose();
    m_open = m_service->GetHTTPClient(&m_pClient);
    if (SUCCEEDED(m_open) && m_pClient)
        m_pClient->AddRef();
    m_pFactory = new KvDeviceModel::CConfigXmlDocumentFactoryAggregator();
    m_pFactory->AddRef();
    if (SUCCEEDED(m_open))
        m_open = m_pFactory->Initialize();
}

CJobsPrinter::~CJobsPrinter()
{
    if (m_pFactory)
        m_pFactory->Dispose();
    if (m_pClient)
        m_pClient->Dispose();
    if (m_pCache)
        m_pCache->Dispose();
}

std::vector<std::string> CJobsPrinter::Bodies(const std::string& method, const std::string& target) const
{
    return PrinterBodies(m_host, 8080, method, target);
}

HRESULT CJobsPrinter::CalibrationManifest(KvDeviceModel::CManifestInformation& manifest)
{
    auto* service = dynamic_cast<KvDeviceModel::CConfigService*>(m_service.Get());
    if (service == nullptr || service->GetDataAdaptor() == nullptr)
        return E_FAIL;
    return service->GetDataAdaptor()->GetCalibrationManifest(manifest, nullptr);
}

void CJobsPrinter::ForgetRequests() const
{
    AskPrinterControl(m_host, 8080, "DELETE", "/_sim/requests");
}

} // namespace KvConfigTest
