#pragma once
// The reader of a printer's cloud-printing configuration resource (NimbuloConfigDyn), built on the
// caller's stack over the printer's document cache and HTTP client for one call.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include "confighelpers/ConsumableRecords.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CNimbuloConfigDynDataAdaptorHelper {
public:
    // Keeps either (each may be null) with a reference.
    CNimbuloConfigDynDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CNimbuloConfigDynDataAdaptorHelper();
    CNimbuloConfigDynDataAdaptorHelper(const CNimbuloConfigDynDataAdaptorHelper&) = delete;
    CNimbuloConfigDynDataAdaptorHelper& operator=(const CNimbuloConfigDynDataAdaptorHelper&) = delete;

    // The record's ConnectionState := nimb:XMPPConnectionState.
    HRESULT GetCloudConnectioState(InkSubscriptionInfo& info, KvUtils::CProgressAggregator* progress);

protected:
    // The common road of the readers: no cache ServiceError_NotInitialized; the fetch's failure
    // (logged as failureLine); no document E_ACCESSDENIED; otherwise what read answers for the
    // root, ServiceError_ResourceNotAccessible without the root or for a missing element.
    template <class TRead>
    HRESULT ReadConfigDyn(const wchar_t* failureLine, KvUtils::CProgressAggregator* progress, TRead read);
    HRESULT FetchConfigDyn(const wchar_t* failureLine, KvUtils::CProgressAggregator* progress,
                           KvUtils::TDisposablePtr<IXmlDocument>& document);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
