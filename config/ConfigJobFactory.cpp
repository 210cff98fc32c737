// The job factory and the program's exported entry point.
#include "config/ConfigJobFactory.h"

#include <new>

#include "config/ConfigLog.h"
#include "config/ServiceModel.h"
#include "documents/KvResultCodes.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

template <class T>
void Keep(T*& stored, T* given)
{
    if (given)
        given->AddRef();
    if (stored)
        stored->Dispose();
    stored = given;
}

template <class T>
void Release(T*& stored)
{
    if (stored)
        stored->Dispose();
    stored = nullptr;
}

} // namespace

CConfigJobFactory::CConfigJobFactory(KvDeviceManager::IDevice* device) : m_pDevice(device) {}

CConfigJobFactory::~CConfigJobFactory()
{
    ReleaseStored();
}

void CConfigJobFactory::ReleaseStored()
{
    Release(m_pDocumentFactory);
    Release(m_pDocumentCache);
    Release(m_pHTTPClient);
    Release(m_pDataAdaptor);
}

HRESULT CConfigJobFactory::Initialize(IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                                      KvIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::Initialize");
    Keep(m_pDocumentFactory, factory);
    Keep(m_pDocumentCache, cache);
    Keep(m_pHTTPClient, client);
    Keep(m_pDataAdaptor, adaptor);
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

// The page and pen-cleaning jobs come with the printer's page capabilities, which this build does
// not read yet: each answers as for a job the printer does not offer, after the checks that come
// before the capabilities (out emptied, a data adaptor stored).
HRESULT CConfigJobFactory::DeviceJobNotBuilt(const wchar_t* jobClass, const wchar_t* interfaceName, bool setOut,
                                             void** out)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::DeviceJobNotBuilt");
    if (setOut && out != nullptr)
        *out = nullptr;
    const HRESULT hr = m_pDataAdaptor == nullptr ? E_FAIL : Error_NotSupported;
    LogCreationFailure(hr, jobClass, interfaceName);
    return KV_LOG_RETURN(hr);
}

// Pen alignment and scan calibration read the printer's calibration manifest first; the mode and
// scan support that choose the job are not read by this build, so after the manifest the job
// answers as one the printer does not offer.
HRESULT CConfigJobFactory::CalibrationJobNotBuilt(const wchar_t* jobClass, const wchar_t* interfaceName,
                                                  KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CalibrationJobNotBuilt");
    HRESULT hr = E_FAIL;
    try {
        KvUtils::CProgressAggregator steps(progress, 2);
        if (m_pDataAdaptor != nullptr) {
            CManifestInformation manifest;
            hr = m_pDataAdaptor->GetCalibrationManifest(manifest, &steps);
            if (SUCCEEDED(hr))
                hr = !steps.Step(0) ? Error_Cancelled : Error_NotSupported;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    LogCreationFailure(hr, jobClass, interfaceName);
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IPrinterStatusReport** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPrinterStatusReport)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CPrinterStatusReport", L"IPrinterStatusReport", true, reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(IRibCleanPrinter** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IRibCleanPrinter)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CRibCleanPrinter", L"IRibCleanPrinter", true, reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(IWirelessNetworkPage** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IWirelessNetworkPage)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CWirelessNetworkPage", L"IWirelessNetworkPage", true, reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(IPrintQualityDiagnosticPage** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPrintQualityDiagnosticPage)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CPrintQualityDiagnosticPage", L"IPrintQualityDiagnosticPage", true,
                                           reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(ILinefeedCalibrationPage** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(ILinefeedCalibrationPage)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CLinefeedCalibrationPage", L"ILinefeedCalibrationPage", true,
                                           reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(IDiagnosticPage** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IDiagnosticPage)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CDiagnosticPage", L"IDiagnosticPage", true, reinterpret_cast<void**>(out)));
}

HRESULT CConfigJobFactory::CreateInterface(ICleanPens** out, KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(ICleanPens)");
    return KV_LOG_RETURN(DeviceJobNotBuilt(L"CCleanPens", L"ICleanPens", true, reinterpret_cast<void**>(out)));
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

HRESULT CConfigJobFactory::CreateInterface(IScanCalibration**, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IScanCalibration)");
    return KV_LOG_RETURN(CalibrationJobNotBuilt(L"CScanCalibration", L"IScanCalibration", progress));
}

HRESULT CConfigJobFactory::CreateInterface(IPenAlignment**, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPenAlignment)");
    return KV_LOG_RETURN(CalibrationJobNotBuilt(L"CPenAlignmentManual", L"IPenAlignment", progress));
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
