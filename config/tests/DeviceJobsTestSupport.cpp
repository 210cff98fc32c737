// A jobs-fleet printer opened as the configuration service opens it, and its request record.
#include "config/tests/DeviceJobsTestSupport.h"

namespace KvConfigTest {

namespace {

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string DecodeBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const size_t at = alphabet.find(c);
        if (at == std::string::npos)
            break;
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace

CJobsPrinter::CJobsPrinter(const std::string& host, const std::wstring& serial)
    : m_host(host), m_device(Wide(host) + L":8080", serial)
{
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
    const std::string answer = AskPrinterControl(m_host, 8080, "GET", "/_sim/requests");
    const std::string entry = "\"method\": \"" + method + "\",\n  \"target\": \"" + target + "\"";
    const std::string key = "\"body_base64\": \"";
    std::vector<std::string> bodies;
    for (size_t at = answer.find(entry); at != std::string::npos; at = answer.find(entry, at + entry.size())) {
        const size_t body = answer.find(key, at);
        if (body == std::string::npos)
            break;
        const size_t start = body + key.size();
        bodies.push_back(DecodeBase64(answer.substr(start, answer.find('"', start) - start)));
    }
    return bodies;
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
