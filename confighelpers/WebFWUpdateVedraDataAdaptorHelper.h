#pragma once
// The printer's own internet firmware update in the newer schema: checks for new firmware, resets
// the feature and reads and changes its configuration (automatic check, automatic update, update
// lock). This schema has no download session. One helper per operation, on the caller's thread.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "confighelpers/NetworkCloudRecords.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CWebFWUpdateVedraDataAdaptorHelper {
public:
    // Where the configuration is read, and written when the printer registered no URI for it.
    static const wchar_t kConfigUri[];

    CWebFWUpdateVedraDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CWebFWUpdateVedraDataAdaptorHelper();
    CWebFWUpdateVedraDataAdaptorHelper(const CWebFWUpdateVedraDataAdaptorHelper&) = delete;
    CWebFWUpdateVedraDataAdaptorHelper& operator=(const CWebFWUpdateVedraDataAdaptorHelper&) = delete;

    virtual HRESULT ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    virtual HRESULT GetCurrentWebFWUpdateConfigSettings(const std::wstring& type, FWUpdateConfigSettings& settings,
                                                        KvUtils::CProgressAggregator* progress);
    virtual HRESULT GetCurrentWebFWUpdateConfigSettingsInWstr(const std::wstring& type,
                                                              FWUpdateConfigSettingsText& settings,
                                                              KvUtils::CProgressAggregator* progress);
    virtual HRESULT GetCurrentWebFWUpdateVedraStateSettings(const std::wstring& type, WebFWUpdateState& state,
                                                            KvUtils::CProgressAggregator* progress);

    HRESULT CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    HRESULT CheckAndUpdateWebFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted,
                                                       KvUtils::CProgressAggregator* progress);

    HRESULT ConstructWebFWUpdateVedraActionPayload(uint32_t action, IXmlDocument** document);
    HRESULT ConstructFWUpdateConfigVedraPayload(FWUpdateConfigSettings wanted, IXmlDocument** document);

private:
    // Walks the configuration: each present element's lookup result is handed to its setter.
    template <class TSet>
    HRESULT ReadConfig(const std::wstring& type, KvUtils::CProgressAggregator* progress, TSet set);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
};

} // namespace KvDeviceModel
