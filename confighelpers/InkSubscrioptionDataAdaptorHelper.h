#pragma once
// The printer's Refilla ink subscription: its state from the subscription resources that the
// subscription manifest announces, and the user's answer to the Refilla offer, PUT to this
// printer's URI of the offer resource.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "confighelpers/ConsumableRecords.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CInkSubscrioptionDataAdaptorHelper {
public:
    // Keeps either (each may be null) with a reference.
    CInkSubscrioptionDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CInkSubscrioptionDataAdaptorHelper();
    CInkSubscrioptionDataAdaptorHelper(const CInkSubscrioptionDataAdaptorHelper&) = delete;
    CInkSubscrioptionDataAdaptorHelper& operator=(const CInkSubscrioptionDataAdaptorHelper&) = delete;

    // Writes the fields the printer gives; a date it cannot read is skipped.
    HRESULT GetInkSubcriptionInfo(InkSubscriptionInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT GetInkSubscriptionStatus(std::wstring& status, KvUtils::CProgressAggregator* progress);
    // Every status but "unsubscribed" counts as active, texts outside the list included.
    HRESULT IsSubscriptionActive(bool& active, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdvertismentEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT GetRefillaOfferInfo(std::wstring& status, KvUtils::CProgressAggregator* progress);
    // The status is sent as given.
    HRESULT SetRefillaOfferStatus(KvIOStack::IHTTPClient* client, const std::wstring& status,
                                  KvUtils::CProgressAggregator* progress);

private:
    template <class TRead>
    HRESULT Read(const wchar_t* type, const wchar_t* failureLine, KvUtils::CProgressAggregator* progress, TRead read);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
