#pragma once
// Drives a printer's own internet firmware update through its state, action and download session
// resources: asks it to check for new firmware, resets the feature, switches automatic updates,
// opens a download session, and watches the download and the installation by polling the state.
// One helper per operation, on the caller's thread; every wait goes through the kernel family.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "confighelpers/NetworkCloudRecords.h"
#include "io/httpclient/HttpClient.h"

namespace KvDeviceModel {

class CWebFirmwareUpdateStateDataAdaptorHelper {
public:
    // The download wait ends with Error_OperationTimeout when the percentage has not changed for
    // kDownloadStallMs, and in any case kDownloadLimitMs after it began: a printer whose
    // percentage keeps moving without getting anywhere must not hold the caller for ever.
    static const DWORD kDownloadStallMs = 120000;
    static const DWORD kDownloadLimitMs = 1800000;
    static const DWORD kPollIntervalMs = 4000;

    CWebFirmwareUpdateStateDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    virtual ~CWebFirmwareUpdateStateDataAdaptorHelper();
    CWebFirmwareUpdateStateDataAdaptorHelper(const CWebFirmwareUpdateStateDataAdaptorHelper&) = delete;
    CWebFirmwareUpdateStateDataAdaptorHelper& operator=(const CWebFirmwareUpdateStateDataAdaptorHelper&) = delete;

    virtual HRESULT ResetWebFWUpdateStatus(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    virtual HRESULT GetCurrentWebFWUpdateStateSettings(const std::wstring& type, WebFWUpdateState& state,
                                                       KvUtils::CProgressAggregator* progress);

    HRESULT CheckWebFWUpdateAvailability(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    HRESULT SetAutoWebFWUpdates(bool enable, KvUtils::CProgressAggregator* progress);
    HRESULT StartWebFWDownload(std::wstring& location, KvUtils::CProgressAggregator* progress);
    HRESULT WaitForWebFWDownload(const std::wstring& location, WebFWUpdateState& state,
                                 KvUtils::CProgressAggregator* progress);
    HRESULT WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                        KvUtils::CProgressAggregator* progress);

    HRESULT ConstructWebFWUpdateActionPayload(uint32_t action, IXmlDocument** document);
    HRESULT ConstructAutoWebFWUpdatePayload(bool enable, IXmlDocument** document);
    HRESULT CreateWebFWDownloadSession(const std::wstring& uri, std::wstring& location,
                                       KvUtils::CProgressAggregator* progress);

private:
    HRESULT ConstructPayload(const std::wstring& text, bool action, IXmlDocument** document);
    HRESULT PollDownload(WebFWUpdateState& state, KvUtils::CProgressAggregator& steps);
    HRESULT FallBackToState(HRESULT sessionResult, WebFWUpdateState& state, KvUtils::CProgressAggregator& steps);

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
    std::wstring m_wstrSessionURI;
};

} // namespace KvDeviceModel
