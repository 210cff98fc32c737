// Proxy and WPAD configuration states of a printer's secure network-application settings.
#include "confighelpers/NetAppsSecureDynDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// The references taken here on the cache and the HTTP client are released by Dispose in the
// destructor, client first.
CNetAppsSecureDynDataAdaptorHelper::CNetAppsSecureDynDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                       KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CNetAppsSecureDynDataAdaptorHelper::~CNetAppsSecureDynDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Shared reader for both queries: proxy picks the ProxyConfig section, otherwise WPADConfig is
// read. enabled is not reset here, so when the chosen section has no State element the caller's
// value comes back unchanged with S_OK.
HRESULT CNetAppsSecureDynDataAdaptorHelper::IsEnabled(bool proxy, bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsSecureDynDataAdaptorHelper::IsEnabled");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn",
                                                     document.Receive(), progress, true);
    // The cache's failure code is passed on; a successful fetch without a document becomes
    // E_ACCESSDENIED.
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve NetAppsSecureDyn resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.NetAppsSecureDyn.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const KvConfigXml::nasdyn::CNetAppsSecureDyn secure = root.NetAppsSecureDyn.first();
        // A missing NetAppsSecureDyn or a missing chosen section answers
        // ServiceError_ResourceNotAccessible and leaves enabled untouched.
        const bool present = proxy ? secure.ProxyConfig.exists() : secure.WPADConfig.exists();
        if (!present)
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const bool stated = proxy ? secure.ProxyConfig.first().State.exists() : secure.WPADConfig.first().State.exists();
        if (stated) {
            std::wstring state = proxy ? secure.ProxyConfig.first().State.first().Value.get()
                                       : secure.WPADConfig.first().State.first().Value.get();
            // State is compared after each character is lowered with towlower, so "Enabled" and
            // "ENABLED" both count as enabled. Any other text, such as "disabled" or an empty one,
            // gives false.
            for (wchar_t& c : state)
                c = static_cast<wchar_t>(towlower(c));
            enabled = state == L"enabled";
        }
        return S_OK;
    }));
}

// IsProxyConfigEnabled reads ProxyConfig and IsWPADConfigEnabled reads WPADConfig, both through
// IsEnabled and under its rule that a missing State leaves the output untouched.
HRESULT CNetAppsSecureDynDataAdaptorHelper::IsProxyConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    return IsEnabled(true, enabled, progress);
}

HRESULT CNetAppsSecureDynDataAdaptorHelper::IsWPADConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    return IsEnabled(false, enabled, progress);
}

} // namespace KvDeviceModel
