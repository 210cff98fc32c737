// Whether a printer can be given a web proxy.
#include "confighelpers/NetAppsCapDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Holds a reference on the cache from here until the destructor's Dispose; a null cache is kept
// and makes IsProxySupported answer ServiceError_NotInitialized.
CNetAppsCapDataAdaptorHelper::CNetAppsCapDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsCapDataAdaptorHelper::CNetAppsCapDataAdaptorHelper");
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CNetAppsCapDataAdaptorHelper::~CNetAppsCapDataAdaptorHelper()
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsCapDataAdaptorHelper::~CNetAppsCapDataAdaptorHelper");
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CNetAppsCapDataAdaptorHelper::IsProxySupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNetAppsCapDataAdaptorHelper::IsProxySupported");
    // Reset first, so every failure leaves false.
    supported = false;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(L"vedra:orvVedraNetAppsCap", document.Receive(), progress, true);
    // A failed fetch reads as E_ACCESSDENIED, and a fetch that succeeds without a document reads
    // as E_POINTER.
    if (FAILED(hr))
        return KV_LOG_RETURN(E_ACCESSDENIED);
    if (!document)
        return KV_LOG_RETURN(E_POINTER);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        // Support hinges on the ProxyConfigSupport element being present, whatever it contains.
        // When it or NetAppsCap is missing, the answer is ServiceError_ResourceNotAccessible and
        // supported stays false.
        if (!root.NetAppsCap.exists() || !root.NetAppsCap.first().ProxyConfigSupport.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        supported = true;
        return S_OK;
    }));
}

} // namespace KvDeviceModel
