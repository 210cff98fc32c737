// The job factory and the program's exported entry point.
#include "config/ConfigJobFactory.h"

#include <new>
#include <set>

#include "config/CleanPens.h"
#include "config/ConfigLog.h"
#include "config/InternalPrintPage.h"
#include "config/PenAlignment.h"
#include "config/ScanCalibration.h"
#include "config/ServiceModel.h"
#include "documents/KvResultCodes.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CConfigJobFactory::CConfigJobFactory(KvDeviceManager::IDevice* device) : m_pDevice(device) {}

CConfigJobFactory::~CConfigJobFactory()
{
    ReleaseStored();
}

void CConfigJobFactory::ReleaseStored()
{
    ReleaseReference(m_pDocumentFactory);
    ReleaseReference(m_pDocumentCache);
    ReleaseReference(m_pHTTPClient);
    ReleaseReference(m_pDataAdaptor);
}

HRESULT CConfigJobFactory::Initialize(IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                                      KvIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::Initialize");
    KeepReference(m_pDocumentFactory, factory);
    KeepReference(m_pDocumentCache, cache);
    KeepReference(m_pHTTPClient, client);
    KeepReference(m_pDataAdaptor, adaptor);
    return KV_LOG_RETURN(S_OK);
}

void CConfigJobFactory::LogCreationFailure(HRESULT hr, const wchar_t* jobClass, const wchar_t* interfaceName)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::LogCreationFailure");
    if (SUCCEEDED(hr))
        return;
    if (hr == E_NOINTERFACE)
        KV_LOG_ERROR(L"%s did not support %s interface", jobClass, interfaceName);
    else if (hr == E_OUTOFMEMORY)
        KV_LOG_ERROR(L"Unable to alloc memory for %s", jobClass);
    else
        KV_LOG_ERROR(L"Other failure of QueryInterface<%s>", interfaceName);
}

// The pages a printer offers come from its internal-print capabilities, which the data adaptor of
// this build does not read: every printer offers none, so each page and pen cleaning is made and
// answers Error_NotSupported at its Initialize.
HRESULT CConfigJobFactory::ReadSupportedPages(std::set<int32_t>& pages, KvUtils::IProgress*)
{
    pages.clear();
    return S_OK;
}

template <class TJob, class I>
HRESULT CConfigJobFactory::CreateDeviceJob(I** out, KvUtils::IProgress* progress, const wchar_t* jobClass,
                                           const wchar_t* interfaceName)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateDeviceJob");
    if (out != nullptr)
        *out = nullptr;
    HRESULT hr = E_FAIL;
    try {
        if (m_pDataAdaptor != nullptr) {
            std::set<int32_t> pages;
            hr = ReadSupportedPages(pages, progress);
            if (SUCCEEDED(hr)) {
                auto job = KvUtils::TDisposablePtr<TJob>::Share(new TJob(pages));
                hr = job->Initialize(m_pDevice, m_pDocumentFactory, m_pDocumentCache, m_pHTTPClient);
                if (SUCCEEDED(hr))
                    hr = QueryInterface<I>(job.Get(), out);
            }
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    LogCreationFailure(hr, jobClass, interfaceName);
    return KV_LOG_RETURN(hr);
}

// Pen alignment and scan calibration both begin with the printer's calibration manifest.
HRESULT CConfigJobFactory::ReadCalibrationManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator& steps)
{
    if (m_pDataAdaptor == nullptr)
        return E_FAIL;
    const HRESULT hr = m_pDataAdaptor->GetCalibrationManifest(manifest, &steps);
    if (FAILED(hr))
        return hr;
    return steps.Step(0) ? S_OK : Error_Cancelled;
}

// The pen-alignment mode and the scan-calibration support come with the printer's consumable and
// calibration capabilities, which the data adaptor of this build does not read: the mode is
// unknown and scan calibration unsupported, so neither job is handed out yet.
HRESULT CConfigJobFactory::ReadPenAlignmentMode(int32_t& mode)
{
    mode = 0;
    return S_OK;
}

HRESULT CConfigJobFactory::ReadScanCalibrationSupport(bool& supported, KvUtils::CProgressAggregator&)
{
    supported = false;
    return S_OK;
}

template <class TJob, class I>
HRESULT CConfigJobFactory::CreateCalibrationJob(I** out, const CManifestInformation& manifest)
{
    auto job = KvUtils::TDisposablePtr<TJob>::Share(new TJob());
    HRESULT hr = job->Initialize(m_pDevice, m_pDocumentFactory, m_pDocumentCache, m_pHTTPClient, manifest);
    if (SUCCEEDED(hr))
        hr = QueryInterface<I>(job.Get(), out);
    return hr;
}

HRESULT CConfigJobFactory::CreateInterface(IPrinterStatusReport** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPrinterStatusReport)");
    return KV_LOG_RETURN((CreateDeviceJob<CPrinterStatusReport, IPrinterStatusReport>(out, progress, L"CPrinterStatusReport", L"IPrinterStatusReport")));
}

HRESULT CConfigJobFactory::CreateInterface(IRibCleanPrinter** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IRibCleanPrinter)");
    return KV_LOG_RETURN((CreateDeviceJob<CRibCleanPrinter, IRibCleanPrinter>(out, progress, L"CRibCleanPrinter", L"IRibCleanPrinter")));
}

HRESULT CConfigJobFactory::CreateInterface(IWirelessNetworkPage** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IWirelessNetworkPage)");
    return KV_LOG_RETURN((CreateDeviceJob<CWirelessNetworkPage, IWirelessNetworkPage>(out, progress, L"CWirelessNetworkPage", L"IWirelessNetworkPage")));
}

HRESULT CConfigJobFactory::CreateInterface(IPrintQualityDiagnosticPage** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPrintQualityDiagnosticPage)");
    return KV_LOG_RETURN((CreateDeviceJob<CPrintQualityDiagnosticPage, IPrintQualityDiagnosticPage>(out, progress, L"CPrintQualityDiagnosticPage", L"IPrintQualityDiagnosticPage")));
}

HRESULT CConfigJobFactory::CreateInterface(ILinefeedCalibrationPage** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(ILinefeedCalibrationPage)");
    return KV_LOG_RETURN((CreateDeviceJob<CLinefeedCalibrationPage, ILinefeedCalibrationPage>(out, progress, L"CLinefeedCalibrationPage", L"ILinefeedCalibrationPage")));
}

HRESULT CConfigJobFactory::CreateInterface(IDiagnosticPage** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IDiagnosticPage)");
    return KV_LOG_RETURN((CreateDeviceJob<CDiagnosticPage, IDiagnosticPage>(out, progress, L"CDiagnosticPage", L"IDiagnosticPage")));
}

HRESULT CConfigJobFactory::CreateInterface(ICleanPens** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(ICleanPens)");
    return KV_LOG_RETURN((CreateDeviceJob<CCleanPens, ICleanPens>(out, progress, L"CCleanPens", L"ICleanPens")));
}

HRESULT CConfigJobFactory::CreateInterface(ITestPage** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(ITestPage)");
    HRESULT hr;
    try {
        auto page = KvUtils::TDisposablePtr<CTestPage>::Share(new CTestPage());
        hr = QueryInterface<ITestPage>(page.Get(), out);
    } catch (const std::bad_alloc&) {
        KV_LOG_ERROR(L"Unable to alloc memory");
        hr = E_OUTOFMEMORY;
    }
    LogCreationFailure(hr, L"CTestPage", L"ITestPage");
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IScanCalibration** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IScanCalibration)");
    HRESULT hr;
    try {
        KvUtils::CProgressAggregator steps(progress, 2);
        CManifestInformation manifest;
        hr = ReadCalibrationManifest(manifest, steps);
        if (SUCCEEDED(hr) && !manifest.IsResourceSupported(L"cal:CalibrationType/Capabilities"))
            hr = Error_NotSupported;
        bool supported = false;
        if (SUCCEEDED(hr)) {
            hr = ReadScanCalibrationSupport(supported, steps);
            if (hr == ServiceError_ResourceNotAccessible || (SUCCEEDED(hr) && !supported))
                hr = Error_NotSupported;
        }
        if (SUCCEEDED(hr))
            hr = CreateCalibrationJob<CScanCalibration>(out, manifest);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    LogCreationFailure(hr, L"CScanCalibration", L"IScanCalibration");
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IPenAlignment** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPenAlignment)");
    HRESULT hr;
    const wchar_t* jobClass = L"CPenAlignmentManual";
    try {
        KvUtils::CProgressAggregator steps(progress, 2);
        CManifestInformation manifest;
        hr = ReadCalibrationManifest(manifest, steps);
        int32_t mode = 0;
        if (SUCCEEDED(hr)) {
            hr = ReadPenAlignmentMode(mode);
            if (hr == ServiceError_ResourceNotAccessible)
                hr = Error_NotSupported;
        }
        if (SUCCEEDED(hr)) {
            if (mode == CPenAlignmentBase::kModeManual) {
                hr = CreateCalibrationJob<CPenAlignmentManual>(out, manifest);
            } else if (mode == CPenAlignmentBase::kModeSemiAutomatic) {
                jobClass = L"CPenAlignmentSemiAutomatic";
                hr = CreateCalibrationJob<CPenAlignmentSemiAutomatic>(out, manifest);
            } else if (mode == CPenAlignmentBase::kModeAutomatic) {
                jobClass = L"CPenAlignmentAutomatic";
                hr = CreateCalibrationJob<CPenAlignmentAutomatic>(out, manifest);
            } else {
                hr = Error_NotSupported;
            }
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    LogCreationFailure(hr, jobClass, L"IPenAlignment");
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel

extern "C" KvDeviceModel::IConfigJobFactory* Create_Config_JobFactory(KvDeviceManager::IDevice* device)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"Create_Config_JobFactory");
    KvDeviceModel::IConfigJobFactory* factory = nullptr;
    try {
        auto created = KvUtils::TDisposablePtr<KvDeviceModel::CConfigJobFactory>::Share(
            new KvDeviceModel::CConfigJobFactory(device));
        const HRESULT hr = KvDeviceModel::QueryInterface<KvDeviceModel::IConfigJobFactory>(created.Get(), &factory);
        if (hr == E_NOINTERFACE)
            KV_LOG_ERROR(L"CConfigJobFactory did not support IConfigJobFactory");
        else if (FAILED(hr))
            KV_LOG_ERROR(L"Other failure of QueryInterface<IConfigJobFactory>");
        if (FAILED(hr))
            factory = nullptr;
    } catch (const std::bad_alloc& error) {
        KV_LOG_ERROR(L"Unable to alloc memory for CConfigJobFactory: %S", error.what());
        factory = nullptr;
    }
    return factory;
}
