// The cloud printing capabilities of a printer.
#include "confighelpers/NimbuloConfigCapDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
// The resource type the cache is asked for; its document must hold a NimbuloConfigCap element for
// either query to succeed.
const wchar_t kNimbuloConfigCap[] = L"nimb:NimbuloResourceType/NimbuloConfigCap";
}

CNimbuloConfigCapDataAdaptorHelper::CNimbuloConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache)
{
    // The helper holds its own reference on the cache for its lifetime; the destructor gives it
    // back with Dispose.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CNimbuloConfigCapDataAdaptorHelper::~CNimbuloConfigCapDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// The shared read behind both queries fetches the capabilities document, then hands its
// NimbuloConfigCap element to walk, whose HRESULT becomes the result. A missing cache gives
// ServiceError_NotInitialized, a cache success with no document gives E_ACCESSDENIED, and a
// missing element gives ServiceError_ResourceNotAccessible. Anything thrown while walking is
// mapped by WalkDocument.
template <class TWalk>
HRESULT CNimbuloConfigCapDataAdaptorHelper::ReadCapabilities(KvUtils::CProgressAggregator* progress, TWalk walk)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigCapDataAdaptorHelper::ReadCapabilities");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(kNimbuloConfigCap, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve NimbuloConfigCap resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.NimbuloConfigCap.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        return walk(root.NimbuloConfigCap.first());
    }));
}

HRESULT CNimbuloConfigCapDataAdaptorHelper::IsAdminOptInSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigCapDataAdaptorHelper::IsAdminOptInSupported");
    // Cleared before the read, so every failure path leaves supported false.
    supported = false;
    return KV_LOG_RETURN(ReadCapabilities(progress, [&](const KvConfigXml::nimbcap::CNimbuloConfigCap& cap) -> HRESULT {
        if (!cap.AllowedServicesSupport.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        supported = true;
        return S_OK;
    }));
}

HRESULT CNimbuloConfigCapDataAdaptorHelper::IsCloudRegistrationSupported(bool& supported, bool& optInSupported,
                                                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigCapDataAdaptorHelper::IsCloudRegistrationSupported");
    // Only supported is cleared here; optInSupported keeps whatever the caller put in it unless
    // both elements are present.
    supported = false;
    return KV_LOG_RETURN(ReadCapabilities(progress, [&](const KvConfigXml::nimbcap::CNimbuloConfigCap& cap) -> HRESULT {
        if (!cap.RegistrationStateSupport.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        supported = true;
        // Opt-in support is looked at only after RegistrationStateSupport was found. Without it
        // the method fails and optInSupported stays untouched.
        if (cap.AllowedServicesSupport.exists())
            optInSupported = true;
        return S_OK;
    }));
}

} // namespace KvDeviceModel
