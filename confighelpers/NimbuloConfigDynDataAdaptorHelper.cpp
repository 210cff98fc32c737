// Reading the cloud-printing configuration resource.
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"

#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;

CNimbuloConfigDynDataAdaptorHelper::CNimbuloConfigDynDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                       KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CNimbuloConfigDynDataAdaptorHelper::~CNimbuloConfigDynDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::FetchConfigDyn(const wchar_t* failureLine,
                                                           KvUtils::CProgressAggregator* progress,
                                                           KvUtils::TDisposablePtr<IXmlDocument>& document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::FetchConfigDyn");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::NimbuloResourceType_NimbuloConfigDyn.ResourceType,
                                                     document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"%s", failureLine);
        return KV_LOG_RETURN(hr);
    }
    return KV_LOG_RETURN(document ? S_OK : E_ACCESSDENIED);
}

template <class TRead>
HRESULT CNimbuloConfigDynDataAdaptorHelper::ReadConfigDyn(const wchar_t* failureLine,
                                                          KvUtils::CProgressAggregator* progress, TRead read)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::ReadConfigDyn");
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = FetchConfigDyn(failureLine, progress, document);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        const cx::CKvConfigXml root = GetConfigDocument(document.Get());
        if (!root.NimbuloConfigDyn.exists())
            return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
        return KV_LOG_RETURN(read(root.NimbuloConfigDyn.first()));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetCloudConnectioState(InkSubscriptionInfo& info,
                                                                   KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetCloudConnectioState");
    return KV_LOG_RETURN(ReadConfigDyn(L"Unable to retrieve NimbuloConfigDyn resource", progress,
                                       [&](const cx::nimb::CNimbuloConfigDyn& config) {
                                           if (!config.XMPPConnectionState.exists())
                                               return ServiceError_ResourceNotAccessible;
                                           info.ConnectionState = config.XMPPConnectionState.first().Value.get();
                                           return S_OK;
                                       }));
}

} // namespace KvDeviceModel
