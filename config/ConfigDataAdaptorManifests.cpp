// The configuration data adaptor's manifest steps: fetch one interface manifest at most once,
// register what it describes in this printer's document cache, keep it where helpers need it.
#include "config/ConfigDataAdaptor.h"

#include <new>
#include <utility>

#include "config/ConfigLog.h"
#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "io/httpclient/ScopedTimeouts.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

// The answers that mean the printer has no such manifest (not announced, or nothing usable in it).
bool MeansNoManifest(HRESULT hr)
{
    // These four results mean the printer lacks the manifest. RunManifestStep records that as
    // Absent and never asks again, while any other failure is retried on the next call.
    return hr == ServiceError_ResourceNotRegistered || hr == VedraError_ResourceMapEmpty ||
           hr == VedraError_NoResourceMap || hr == VedraError_ManifestParseFailed;
}

bool DescribesNothing(const CManifestInformation& manifest)
{
    // A manifest with no resource entries counts as describing nothing. For kept steps that case
    // answers ServiceError_ResourceNotSupported.
    return manifest.Resources.empty();
}

// A manifest can be large and slow to build on the printer.
const DWORD kManifestReadTimeoutMs = 30000;

} // namespace

// The named steps are rows of the step table.
#define KV_MANIFEST_STEP(Name, Step)                                        \
    HRESULT CConfigDataAdaptor::Name(KvUtils::CProgressAggregator* progress) \
    {                                                                        \
        return RunManifestStep(Step, progress);                              \
    }
// Each row expands to a one-line member that runs its step through RunManifestStep. Only steps
// mapped by KeptManifest retain their manifest; the rest only register resources.
KV_MANIFEST_STEP(ParseIoMgmtManifest, ManifestStep_IoMgmt)
KV_MANIFEST_STEP(ParseCalibrationManifest, ManifestStep_Calibration)
KV_MANIFEST_STEP(ParseSubscriptionManifest, ManifestStep_Subscription)
KV_MANIFEST_STEP(ParseNimbuloManifest, ManifestStep_Nimbulo)
KV_MANIFEST_STEP(ParseColorAccessControlManifest, ManifestStep_ColorAccessControl)
KV_MANIFEST_STEP(ParseNetAppsSecureManifest, ManifestStep_NetAppsSecure)
KV_MANIFEST_STEP(ParseWebFWUpdateManifest, ManifestStep_WebFWUpdate)
KV_MANIFEST_STEP(ParseWebFWUpdateVedraManifest, ManifestStep_WebFWUpdateVedra)
KV_MANIFEST_STEP(ParseDiskDriveManifest, ManifestStep_DiskDrive)
KV_MANIFEST_STEP(ParsGen2CloudServiceManifest, ManifestStep_Gen2CloudService)
KV_MANIFEST_STEP(ParseOOBEManifest, ManifestStep_OOBE)
#undef KV_MANIFEST_STEP

CManifestInformation* CConfigDataAdaptor::KeptManifest(ManifestStep step)
{
    // Only IoMgmt, Calibration and Subscription have a member for the parsed manifest. Every other
    // step gets nullptr, which RunManifestStep treats as nothing to keep or test for emptiness.
    switch (step) {
    case ManifestStep_IoMgmt:
        return &m_IoMgmtManifest;
    case ManifestStep_Calibration:
        return &m_CalibrationManifest;
    case ManifestStep_Subscription:
        return &m_SubscriptionManifest;
    default:
        return nullptr;
    }
}

HRESULT CConfigDataAdaptor::RunManifestStep(ManifestStep step, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::RunManifestStep");
    // Checked before step is used as an index into m_ManifestState or the step table.
    if (step < 0 || step >= ManifestStep_Count)
        return KV_LOG_RETURN(E_INVALIDARG);
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    const ManifestStepRow& row = GetManifestStepRow(step);
    CManifestInformation* kept = KeptManifest(step);
    ManifestState& state = m_ManifestState[step];
    // State is per step and per adaptor. Absent and Parsed both end the work without another
    // fetch, and only an unsettled step goes on to the printer.
    if (state == ManifestState::Absent)
        return KV_LOG_RETURN(ServiceError_ResourceNotSupported);
    if (state == ManifestState::Parsed)
        return KV_LOG_RETURN(kept && DescribesNothing(*kept) ? ServiceError_ResourceNotSupported : S_OK);
    try {
        // Into a fresh object: a parse that fails half-way must leave nothing behind, and a retry
        // must not file the same descriptions twice.
        CManifestInformation manifest;
        HRESULT hr;
        {
            KvIOStack::CScopedTimeouts timeout(m_pHTTPClient);
            // Only the IoMgmt fetch asks for the 30000 ms read floor; other steps pass 0. The
            // block closes before registration, so the adjusted limit covers the fetch alone.
            timeout.AtLeast(KvIOStack::CScopedTimeouts::Read, step == ManifestStep_IoMgmt ? kManifestReadTimeoutMs : 0);
            hr = ParseStepManifest(row, manifest, progress);
        }
        if (MeansNoManifest(hr)) {
            KV_LOG_INFO(0, L"%s: the printer has no such manifest (0x%08X)", row.Name, static_cast<unsigned>(hr));
            state = ManifestState::Absent;
            return KV_LOG_RETURN(ServiceError_ResourceNotSupported);
        }
        if (FAILED(hr)) {
            // The state stays unsettled, so the next call to this step fetches again.
            KV_LOG_ERROR(L"%s failed with 0x%08X; tried again on the next call", row.Name, static_cast<unsigned>(hr));
            return KV_LOG_RETURN(hr);
        }
        // Registration comes before the Parsed mark. A resource that fails to register is only
        // logged and does not fail the step.
        RegisterStepResources(row, manifest);
        state = ManifestState::Parsed;
        if (kept) {
            *kept = std::move(manifest);
            if (DescribesNothing(*kept))
                return KV_LOG_RETURN(ServiceError_ResourceNotSupported);
        }
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in %s", row.Name);
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CConfigDataAdaptor::ParseStepManifest(const ManifestStepRow& row, CManifestInformation& manifest,
                                              KvUtils::CProgressAggregator* progress)
{
    CManifestDataAdaptorHelper helper(m_pDocumentCache);
    HRESULT hr = helper.ParseManifest(row.Manifest->ResourceType, manifest, progress);
    // The fallback resource type is tried only when the primary one is not registered. The reset
    // drops anything the first attempt left in manifest; any other failure returns without a
    // fallback.
    if (hr == ServiceError_ResourceNotRegistered && row.Fallback != nullptr) {
        manifest = CManifestInformation();
        hr = helper.ParseManifest(row.Fallback->ResourceType, manifest, progress);
    }
    return hr;
}

void CConfigDataAdaptor::RegisterStepResources(const ManifestStepRow& row, const CManifestInformation& manifest)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::RegisterStepResources");
    // Walks the row's fixed list of resources. Each failure is logged under its LogName and the
    // loop goes on to the next.
    for (size_t i = 0; i < row.ResourceCount; ++i) {
        const ManifestResourceRow& resource = row.Resources[i];
        if (FAILED(RegisterManifestResource(manifest, *resource.Resource, resource.Verb)))
            KV_LOG_ERROR(L"Failed to register %s resource", resource.LogName);
    }
}

HRESULT CConfigDataAdaptor::RegisterManifestResource(const CManifestInformation& manifest,
                                                     const CVedraResourceDescriptor& resource, int32_t verb)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::RegisterManifestResource");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        std::vector<ResourceDescription> nodes;
        if (FAILED(manifest.GetResourceDescription(resource.ResourceType, nodes)))
            return KV_LOG_RETURN(E_FAIL);
        // This printer's URI only: another printer's manifest may place the type elsewhere.
        std::wstring uri = resource.GetResourceURI();
        // When the manifest gives exactly one description, that URI wins. With several, the first
        // one whose Methods holds the wanted verb wins. With none, with ManifestVerb_Any, or with
        // no match, the descriptor's default URI stays. Example: two nodes with the verb listed
        // only on the second give the second's URI.
        if (nodes.size() == 1) {
            uri = nodes.front().ResourceURI;
        } else if (nodes.size() > 1 && verb != ManifestVerb_Any) {
            for (const ResourceDescription& node : nodes) {
                if (node.Methods.count(verb) != 0) {
                    uri = node.ResourceURI;
                    break;
                }
            }
        }
        // The printer's URI becomes a request line: one that could change the request is refused.
        if (!uri.empty() && FAILED(CheckDeviceURI(uri))) {
            KV_LOG_ERROR(L"%s: the printer's URI holds blanks or control characters", resource.ResourceType);
            return KV_LOG_RETURN(E_INVALIDARG);
        }
        // An empty URI skips the check and is registered as it is, with the descriptor's
        // volatility and an empty final argument.
        return KV_LOG_RETURN(m_pDocumentCache->RegisterResource(resource.ResourceType, uri, resource.Volatility,
                                                                std::wstring()));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CConfigDataAdaptor::GetKeptManifest(ManifestStep step, CManifestInformation& manifest,
                                            KvUtils::CProgressAggregator* progress)
{
    CManifestInformation* kept = KeptManifest(step);
    HRESULT hr = S_OK;
    // An empty kept manifest triggers the step. Once the step has settled with nothing kept, it
    // returns its cached answer without fetching. Only steps mapped by KeptManifest may come here,
    // because kept is dereferenced without a check.
    if (DescribesNothing(*kept))
        hr = RunManifestStep(step, progress);
    if (SUCCEEDED(hr)) {
        try {
            // The caller gets a copy, and the kept manifest stays for the helpers and for later
            // calls.
            manifest = *kept;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return hr;
}

HRESULT CConfigDataAdaptor::GetCalibrationManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetCalibrationManifest");
    // Same route as the subscription getter below, for the calibration manifest.
    return KV_LOG_RETURN(GetKeptManifest(ManifestStep_Calibration, manifest, progress));
}

HRESULT CConfigDataAdaptor::GetSubscriptionManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetSubscriptionManifest");
    return KV_LOG_RETURN(GetKeptManifest(ManifestStep_Subscription, manifest, progress));
}

} // namespace KvDeviceModel
