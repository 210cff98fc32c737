#pragma once
// The owner's consent to usage-data collection and the answers that go with it (who collects,
// where consent was given, what the printer is used for and by how large a business), read one
// value at a time and written one value at a time.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "confighelpers/ConfigStaticTables.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CUsageDataCollectionSettingDataAdaptorHelper {
public:
    CUsageDataCollectionSettingDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CUsageDataCollectionSettingDataAdaptorHelper();
    CUsageDataCollectionSettingDataAdaptorHelper(const CUsageDataCollectionSettingDataAdaptorHelper&) = delete;
    CUsageDataCollectionSettingDataAdaptorHelper& operator=(const CUsageDataCollectionSettingDataAdaptorHelper&) = delete;

    HRESULT AdminSetting(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT UserConsentState(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetCollectedBy(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetDevicePurpose(std::wstring& text, KvUtils::CProgressAggregator* progress);
    // Each bound is written only when the printer gives it.
    HRESULT GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum, KvUtils::CProgressAggregator* progress);
    HRESULT GetUserLocationSupported(std::vector<std::wstring>& purposes, KvUtils::CProgressAggregator* progress);
    // True unless the printer supports the purpose "homeWorkUse".
    bool IsDeviceOnOlderFW();

    HRESULT SetUserConsentState(KvIOStack::IHTTPClient* client, const std::wstring& value,
                                KvUtils::CProgressAggregator* progress);
    HRESULT SetUserConsentSource(KvIOStack::IHTTPClient* client, const std::wstring& value,
                                 KvUtils::CProgressAggregator* progress);
    HRESULT SetUserConsentCollectedBy(KvIOStack::IHTTPClient* client, const std::wstring& value,
                                      KvUtils::CProgressAggregator* progress);
    HRESULT SetUserLocation(KvIOStack::IHTTPClient* client, int32_t userLocation, KvUtils::CProgressAggregator* progress);

    void _GetUsageInfo(UsageInfo& info, bool olderFirmware);

private:
    template <class TRead>
    HRESULT ReadSetting(KvUtils::CProgressAggregator* progress, TRead read);
    template <class TBuild>
    HRESULT WriteSetting(KvIOStack::IHTTPClient* client, KvUtils::CProgressAggregator* progress, TBuild build);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
