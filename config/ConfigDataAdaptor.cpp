// The configuration data adaptor: initialisation and the product status and product
// configuration operations.
#include "config/ConfigDataAdaptor.h"

#include <new>

#include "config/ConfigDataAdaptorInternal.h"
#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"
#include "documents/ProductInfo.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// This constructor only hands the cache and client to the base; nothing is registered until
// Initialize runs.
CConfigDataAdaptor::CConfigDataAdaptor(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
    : CDataAdaptorImpl(cache, client)
{
}

CConfigDataAdaptor::~CConfigDataAdaptor() = default;

// Every fixed registration passes through here with the descriptor's type, default URI and
// volatility, plus an empty wide string as the last argument.
HRESULT CConfigDataAdaptor::RegisterFixedResource(const CVedraResourceDescriptor& resource)
{
    return m_pDocumentCache->RegisterResource(resource.ResourceType, resource.GetResourceURI(), resource.Volatility,
                                              std::wstring());
}

HRESULT CConfigDataAdaptor::Initialize(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::Initialize");
    try {
        // Runs first because the registrations and the URI lookup below rely on what the base put
        // in the cache; if it fails, none of them run.
        HRESULT hr = CDataAdaptorImpl::Initialize(progress);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);

        // Read without a manifest; a type the discovery tree already placed keeps the device's URI.
        const CVedraResourceDescriptor* const fixed[] = {
            &VedraResources::Jobs,           &VedraResources::Job,            &VedraResources::InternalPrintCap,
            &VedraResources::ProductConfigDyn, &VedraResources::ProductLogsCap, &VedraResources::ProductLogsDyn,
        };
        // A failure stops the loop but not the function: hr keeps the failure code, which then
        // blocks the disk registrations and is returned.
        for (const CVedraResourceDescriptor* resource : fixed) {
            hr = RegisterFixedResource(*resource);
            if (FAILED(hr)) {
                KV_LOG_ERROR(L"Failed to register the %s resource, hr = 0x%08X", resource->ResourceType,
                             static_cast<unsigned>(hr));
                break;
            }
        }

        // This device's own discovery tree decides, never what another printer announced.
        std::wstring manifestUri;
        // A lookup that fails and one that returns an empty URI both leave the flag false.
        m_bDiskDriveManifestKnown =
            SUCCEEDED(m_pDocumentCache->GetResourceURI(VedraResources::DiskDriveManifest.ResourceType, manifestUri)) &&
            !manifestUri.empty();
        // Needs both the manifest and a fully successful fixed pass. For example, if the Job
        // registration failed, neither disk resource is registered even when the manifest is
        // known.
        if (m_bDiskDriveManifestKnown && SUCCEEDED(hr)) {
            // Registered here only with a URI: an empty one would be the first registration and so
            // hide the URI that the disk-drive manifest gives later.
            const CVedraResourceDescriptor* const disk[] = {&VedraResources::DiskDriveResourceType_DiskClaimState,
                                                            &VedraResources::DiskDriveResourceType_DiskDriveCap};
            for (const CVedraResourceDescriptor* resource : disk) {
                // Skipping leaves hr as it was, so a descriptor with an empty URI counts as a
                // success.
                if (resource->GetResourceURI().empty())
                    continue;
                hr = RegisterFixedResource(*resource);
                if (FAILED(hr))
                    break;
            }
        }
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while initializing the configuration data adaptor");
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CConfigDataAdaptor::GetResourceURI(const CVedraResourceDescriptor& resource, std::wstring& uri)
{
    // Cleared first so that a partial answer from a failed cache lookup never reaches the default
    // check.
    uri.clear();
    // The cache comes first: a non-empty URI held for this device wins. A null cache, a failed
    // lookup or an empty answer all fall back to the descriptor's default.
    if (m_pDocumentCache && SUCCEEDED(m_pDocumentCache->GetResourceURI(resource.ResourceType, uri)) && !uri.empty())
        return S_OK;
    uri = resource.GetResourceURI();
    // E_FAIL only when the default is empty too, and uri is then left empty.
    return uri.empty() ? E_FAIL : S_OK;
}

HRESULT CConfigDataAdaptor::GetStatus(std::vector<StatusInfo>& statuses, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetStatus");
    // Every operation below has this shape: RunHelper gets the log scope and the cache, and the
    // lambda captures the outputs by reference so the helper writes straight into the caller's
    // objects.
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // Built for each call from the cache alone, so separate calls share only what the cache
        // holds.
        CProductStatusDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetStatus(statuses, progress);
    });
}

HRESULT CConfigDataAdaptor::GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetStatusAndAlerts");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CProductStatusDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetStatusAndAlerts(statuses, alerts, progress);
    });
}

HRESULT CConfigDataAdaptor::GetAlerts(AlertTableInfo& alerts, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetAlerts");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CProductStatusDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetAlerts(alerts, progress);
    });
}

// No progress is passed to the helper; on success, document receives the payload the helper
// builds.
HRESULT CConfigDataAdaptor::GetAlertActionAcknowledgmentPayload(const std::vector<AlertActionInfo>& actions,
                                                                IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetAlertActionAcknowledgmentPayload");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CProductStatusDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetAlertActionAcknowledgmentPayload(actions, document);
    });
}

HRESULT CConfigDataAdaptor::GetProductStatusDynXML(std::wstring& xml, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetProductStatusDynXML");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CProductStatusDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetProductStatusDynXML(xml, progress);
    });
}

HRESULT CConfigDataAdaptor::GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetServiceID");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // Uses the product configuration helper rather than the status helper, so the service id
        // comes from that resource's document.
        CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
        return helper.GetServiceID(serviceId, progress);
    });
}

} // namespace KvDeviceModel
