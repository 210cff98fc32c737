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

// Builds the configuration jobs a caller asks for by interface and exports the C entry point that
// creates the factory. The factory holds the device from construction and, after Initialize, a
// document factory, a document cache, an HTTP client and a data adaptor, which it passes to each
// job it makes. Device jobs are built from the set of internal print pages the adaptor reports.
// Scan calibration and pen alignment first read the calibration manifest, then a support flag or
// an alignment mode, to decide whether to make a job and which one. Each creation runs inside
// Guarded so exceptions become HRESULTs, and failures are logged with the job class and interface
// names.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// Only the device is set here; the other collaborators arrive through Initialize.
CConfigJobFactory::CConfigJobFactory(KvDeviceManager::IDevice* device) : m_pDevice(device) {}

CConfigJobFactory::~CConfigJobFactory()
{
    // The references taken in Initialize are given up through ReleaseStored.
    ReleaseStored();
}

void CConfigJobFactory::ReleaseStored()
{
    ReleaseReference(m_pDocumentFactory);
    ReleaseReference(m_pDocumentCache);
    ReleaseReference(m_pHTTPClient);
    ReleaseReference(m_pDataAdaptor);
}

// Each pointer is kept through KeepReference and released again in ReleaseStored. Initialize must
// run before jobs are made, since every job receives these pointers. It returns S_OK for any
// input.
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

// Called with each creation result. A success logs nothing, and on failure the HRESULT picks one
// of three messages.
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

// Nothing that making a job throws may leave the factory's interface: memory running out is
// E_OUTOFMEMORY, anything else E_FAIL.
template <class TCreate>
HRESULT CConfigJobFactory::Guarded(const wchar_t* interfaceName, TCreate create)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::Guarded");
    try {
        return create();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& error) {
        KV_LOG_EXCEPTION(L"Exception while making the %s job: %S", interfaceName, error.what());
        return E_FAIL;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while making the %s job", interfaceName);
        return E_FAIL;
    }
}

HRESULT CConfigJobFactory::ReadSupportedPages(std::set<int32_t>& pages, KvUtils::IProgress* progress)
{
    // The caller's progress is wrapped in a one-step aggregator, so the page query reports within
    // the caller's share.
    KvUtils::CProgressAggregator steps(progress, 1);
    return m_pDataAdaptor->GetSupportedInternalPrintPages(pages, &steps);
}

template <class TJob, class I>
HRESULT CConfigJobFactory::CreateDeviceJob(I** out, KvUtils::IProgress* progress, const wchar_t* jobClass,
                                           const wchar_t* interfaceName)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateDeviceJob");
    // Clearing the out pointer first means any failure path, including a caught exception, leaves
    // the caller with null.
    if (out != nullptr)
        *out = nullptr;
    const HRESULT hr = Guarded(interfaceName, [&]() -> HRESULT {
        // Without a stored adaptor no page set can be read, so creation stops with E_FAIL.
        if (m_pDataAdaptor == nullptr)
            return E_FAIL;
        std::set<int32_t> pages;
        HRESULT made = ReadSupportedPages(pages, progress);
        if (FAILED(made))
            return made;
        // The job is constructed with the page set the device reports and initialised before any
        // interface is handed out. If Initialize fails, QueryInterface is never called.
        auto job = KvUtils::TDisposablePtr<TJob>::Share(new TJob(pages));
        made = job->Initialize(m_pDevice, m_pDocumentFactory, m_pDocumentCache, m_pHTTPClient);
        if (SUCCEEDED(made))
            made = QueryInterface<I>(job.Get(), out);
        return made;
    });
    LogCreationFailure(hr, jobClass, interfaceName);
    return KV_LOG_RETURN(hr);
}

// Pen alignment and scan calibration both begin with the printer's calibration manifest.
HRESULT CConfigJobFactory::ReadCalibrationManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator& steps)
{
    // This null check also guards ReadPenAlignmentMode and ReadScanCalibrationSupport. Both
    // dereference the adaptor and are reached only after this call succeeds.
    if (m_pDataAdaptor == nullptr)
        return E_FAIL;
    const HRESULT hr = m_pDataAdaptor->GetCalibrationManifest(manifest, &steps);
    if (FAILED(hr))
        return hr;
    // After a successful read, a false result from Step(0) on the aggregator turns into
    // Error_Cancelled.
    return steps.Step(0) ? S_OK : Error_Cancelled;
}

// The mode is read without progress: the manifest step already took the caller's share.
HRESULT CConfigJobFactory::ReadPenAlignmentMode(int32_t& mode)
{
    mode = 0;
    return m_pDataAdaptor->GetPenAlignmentMode(mode, nullptr);
}

HRESULT CConfigJobFactory::ReadScanCalibrationSupport(bool& supported, KvUtils::CProgressAggregator& steps)
{
    supported = false;
    return m_pDataAdaptor->IsScanCalibrationSupported(supported, &steps);
}

template <class TJob, class I>
HRESULT CConfigJobFactory::CreateCalibrationJob(I** out, const CManifestInformation& manifest)
{
    // Unlike device jobs, calibration jobs are constructed empty and receive the manifest in
    // Initialize.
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
    // The test page needs no adaptor, no pages and no Initialize, so the progress argument goes
    // unused.
    const HRESULT hr = Guarded(L"ITestPage", [&]() -> HRESULT {
        auto page = KvUtils::TDisposablePtr<CTestPage>::Share(new CTestPage());
        return QueryInterface<ITestPage>(page.Get(), out);
    });
    // Out-of-memory is logged here, and LogCreationFailure then adds its own message naming
    // CTestPage.
    if (hr == E_OUTOFMEMORY)
        KV_LOG_ERROR(L"Unable to alloc memory");
    LogCreationFailure(hr, L"CTestPage", L"ITestPage");
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IScanCalibration** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IScanCalibration)");
    const HRESULT hr = Guarded(L"IScanCalibration", [&]() -> HRESULT {
        // The manifest read and the support read share the caller's progress as two steps.
        KvUtils::CProgressAggregator steps(progress, 2);
        CManifestInformation manifest;
        HRESULT made = ReadCalibrationManifest(manifest, steps);
        // The manifest answers S_FALSE, not an error, for a type its map does not list.
        if (SUCCEEDED(made) && manifest.IsResourceSupported(L"cal:CalibrationType/Capabilities") != S_OK)
            made = Error_NotSupported;
        bool supported = false;
        if (SUCCEEDED(made)) {
            made = ReadScanCalibrationSupport(supported, steps);
            // An inaccessible support resource and a false flag both become Error_NotSupported.
            // For example, a readable manifest with the flag false gives Error_NotSupported and no
            // job.
            if (made == ServiceError_ResourceNotAccessible || (SUCCEEDED(made) && !supported))
                made = Error_NotSupported;
        }
        if (SUCCEEDED(made))
            made = CreateCalibrationJob<CScanCalibration>(out, manifest);
        return made;
    });
    LogCreationFailure(hr, L"CScanCalibration", L"IScanCalibration");
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigJobFactory::CreateInterface(IPenAlignment** out, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigJobFactory::CreateInterface(IPenAlignment)");
    // jobClass starts as the manual class and is changed inside the lambda before the other kinds
    // are made, so the failure log names the class that was tried. An unknown mode is logged under
    // the manual name.
    const wchar_t* jobClass = L"CPenAlignmentManual";
    const HRESULT hr = Guarded(L"IPenAlignment", [&]() -> HRESULT {
        KvUtils::CProgressAggregator steps(progress, 2);
        CManifestInformation manifest;
        HRESULT made = ReadCalibrationManifest(manifest, steps);
        int32_t mode = 0;
        if (SUCCEEDED(made)) {
            made = ReadPenAlignmentMode(mode);
            // Only an inaccessible mode resource is mapped to Error_NotSupported; other failures
            // pass through unchanged.
            if (made == ServiceError_ResourceNotAccessible)
                made = Error_NotSupported;
        }
        if (FAILED(made))
            return made;
        if (mode == CPenAlignmentBase::kModeManual)
            return CreateCalibrationJob<CPenAlignmentManual>(out, manifest);
        if (mode == CPenAlignmentBase::kModeSemiAutomatic) {
            jobClass = L"CPenAlignmentSemiAutomatic";
            return CreateCalibrationJob<CPenAlignmentSemiAutomatic>(out, manifest);
        }
        if (mode == CPenAlignmentBase::kModeAutomatic) {
            jobClass = L"CPenAlignmentAutomatic";
            return CreateCalibrationJob<CPenAlignmentAutomatic>(out, manifest);
        }
        // A mode outside the three known values gives no job.
        return Error_NotSupported;
    });
    LogCreationFailure(hr, jobClass, L"IPenAlignment");
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel

// Returns the factory's IConfigJobFactory pointer, or null on any failure. The factory comes back
// without Initialize having run.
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
        // Any failed QueryInterface, not only E_NOINTERFACE, resets the result to null.
        if (FAILED(hr))
            factory = nullptr;
    } catch (const std::bad_alloc& error) {
        // bad_alloc is caught first so it is logged as a memory failure; any other exception falls
        // to the catch-all below.
        KV_LOG_ERROR(L"Unable to alloc memory for CConfigJobFactory: %S", error.what());
        factory = nullptr;
    } catch (...) {
        // Nothing may cross the export: its caller may not even be C++.
        KV_LOG_EXCEPTION(L"Exception while making CConfigJobFactory");
        factory = nullptr;
    }
    return factory;
}
