#pragma once
// The reader of a printer's cloud-printing configuration resource (NimbuloConfigDyn), built on the
// caller's stack over the printer's document cache and HTTP client for one call.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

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

    // The administrator's settings. The booleans start false; a text outside "enabled" and
    // "disabled" is E_INVALIDARG (the texts' outputs are then left as they were).
    HRESULT IsAdminOptInEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdminRefillaEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrAdminOptedIn(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrAdminRefilla(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrEmailService(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrSipService(std::wstring& text, KvUtils::CProgressAggregator* progress);

    // The registration details.
    HRESULT GetwstrRegistrationState(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrRegistrationTriggeredBy(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrPlatformIdentifier(std::wstring& text, KvUtils::CProgressAggregator* progress);
    // The second-generation claim postcard: a secret, never logged.
    HRESULT GetwstrClaimPostcard(std::wstring& text, KvUtils::CProgressAggregator* progress);

    // One look at the registration; keeps the state read. The printer id comes only from a
    // registered printer whose beacon is enabled.
    HRESULT IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn, std::wstring& printerId,
                                         KvUtils::CProgressAggregator* progress);
    // Asks the printer to register and waits (120 s at most) until it reports itself registered.
    HRESULT RegisterForCloudServices(std::wstring& printerId, KvUtils::CProgressAggregator* progress);
    HRESULT ConstructCloudRegistrationPayload(int32_t position, IXmlDocument** document);

    static const DWORD kRegistrationTimeoutMs = 120000;
    static const DWORD kRegistrationPollMs = 4000;

protected:
    // The common road of the readers: no cache ServiceError_NotInitialized; the fetch's failure
    // (logged as failureLine); no document E_ACCESSDENIED; otherwise what read answers for the
    // root, ServiceError_ResourceNotAccessible without the root or for a missing element.
    template <class TRead>
    HRESULT ReadConfigDyn(const wchar_t* failureLine, KvUtils::CProgressAggregator* progress, TRead read);
    HRESULT FetchConfigDyn(const wchar_t* failureLine, KvUtils::CProgressAggregator* progress,
                           KvUtils::TDisposablePtr<IXmlDocument>& document);
    HRESULT AdminSetting(bool optIn, bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT AdminSettingText(int32_t service, std::wstring& text, KvUtils::CProgressAggregator* progress);

    int32_t m_lRegistrationState = 0;  // of the last look at the registration

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
