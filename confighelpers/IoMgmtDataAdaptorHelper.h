#pragma once
// A printer's network interfaces through its I/O management resources: the adapters, their
// protocols, profiles and active profile, the IP settings of adapters by port type and the IPv4
// configuration method, the Wi-Fi radio, scan, active Wi-Fi and Wi-Fi Direct profiles and the
// wireless diagnostic codes. The resource URIs come from the printer's I/O management manifest.
// One helper per operation, on the caller's thread; nothing survives the call.
#include "documents/ManifestInformation.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

#include "confighelpers/NetworkCloudRecords.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/config/KvConfigXml.h"

namespace KvDeviceModel {

class CIoMgmtDataAdaptorHelper {
public:
    static const DWORD kReadTimeoutMs = 30000;
    static const DWORD kScanWaitMs = 5000;
    static const int kScanReads = 3;

    CIoMgmtDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, CManifestInformation* manifest);
    ~CIoMgmtDataAdaptorHelper();
    CIoMgmtDataAdaptorHelper(const CIoMgmtDataAdaptorHelper&) = delete;
    CIoMgmtDataAdaptorHelper& operator=(const CIoMgmtDataAdaptorHelper&) = delete;

    // Adapters and IP settings.
    HRESULT GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings,
                          KvUtils::CProgressAggregator* progress);
    HRESULT GetIPSettings(int32_t portType, IPSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT SetConfigMethod(const IPSettings& settings, KvUtils::CProgressAggregator* progress);

    // Wi-Fi.
    HRESULT GetWifiPower(int32_t& power, KvUtils::CProgressAggregator* progress);
    HRESULT SetWifiPower(int32_t power, KvUtils::CProgressAggregator* progress);
    HRESULT IsWifiAdminDisabled(bool& disabled, KvUtils::CProgressAggregator* progress);
    HRESULT GetWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid,
                            KvUtils::CProgressAggregator* progress);
    HRESULT GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT GetActiveWifiDirectProfile(WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT SetActiveWifiProfile(const WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::CProgressAggregator* progress);

    // Shared document access and lookups. A non-empty URI is a printer-given request target and
    // must pass the device-URI check (E_INVALIDARG, nothing sent).
    HRESULT GetXmlDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** document, DWORD readMs,
                           DWORD writeMs, KvUtils::CProgressAggregator* progress);
    HRESULT GetResourceType(const std::wstring& uri, std::wstring& type);
    std::wstring GetResourceUri(const std::wstring& key, int32_t position, const std::wstring& prefix);
    // The adapter element stays valid while holder keeps its document.
    HRESULT GetAdapter(KvConfigXml::io::CAdapter& adapter, KvUtils::TDisposablePtr<IXmlDocument>& holder,
                       int32_t position, KvUtils::CProgressAggregator* progress);
    HRESULT GetAdapterUri(const KvConfigXml::io::CAdapter& adapter, std::wstring& adapterUri,
                          std::wstring& protocolsUri, KvUtils::CProgressAggregator* progress);
    HRESULT GetActiveProfileUri(const std::wstring& profilesUri, std::wstring& activeProfileUri,
                                KvUtils::CProgressAggregator* progress);
    HRESULT GetIPSettings(const KvConfigXml::io::CAdapter& adapter, IPSettings& settings,
                          KvUtils::CProgressAggregator* progress);
    HRESULT GetProtocolIPSettings(const KvConfigXml::io::CAdapter& adapter, const std::wstring& protocolsUri,
                                  IPSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT GetProfileIPSettings(const KvConfigXml::io::CAdapter& adapter, const std::wstring& profileUri,
                                 IPSettings& settings, KvUtils::CProgressAggregator* progress);

    // The schema lists, text to position (0 for empty or unknown) and position to text (empty
    // outside the list).
    static int32_t MapConfigMethod(const std::wstring& text);
    static std::wstring MapConfigMethod(int32_t position);
    static int32_t MapConnectivityPortType(const std::wstring& text);
    static std::wstring MapConnectivityPortType(int32_t position);
    static int32_t MapFeatureState(const std::wstring& text);
    static std::wstring MapFeatureState(int32_t position);
    static int32_t MapIoMgmtResourceType(const std::wstring& text);
    static int32_t MapPowerState(const std::wstring& text);
    static std::wstring MapPowerState(int32_t position);
    static int32_t MapCommunicationMode(const std::wstring& text);
    static std::wstring MapCommunicationMode(int32_t position);
    static int32_t MapEncryptionType(const std::wstring& text);
    static std::wstring MapEncryptionType(int32_t position);
    static int32_t MapAuthenticationMode(const std::wstring& text);
    static std::wstring MapAuthenticationMode(int32_t position);
    static int32_t MapCompatibility(const std::wstring& text);
    static std::wstring MapRsnEncryptionType(int32_t position);
    static std::wstring MapRsnAuthorizationType(int32_t position);
    static std::wstring MapWEPBitDepthType(int32_t position);
    static std::wstring MapWEPKeyIndexType(int32_t position);
    static int32_t MapSeverityType(const std::wstring& text);

    // An SSID as a URI path segment: its UTF-8 bytes percent-encoded, letters, digits and
    // "-_.!*'()" of ASCII kept.
    static std::wstring EncodeSsidForUri(const std::wstring& ssid);

private:
    // The common read: fetch (30000 ms read time-out), then walk the typed root; a missing
    // document gives the fetch's code or E_POINTER.
    template <class TWalk>
    HRESULT ReadDocument(const std::wstring& type, const std::wstring& uri, DWORD readMs,
                         KvUtils::CProgressAggregator* progress, TWalk walk);
    HRESULT EnsureWifiPowerOn(KvUtils::CProgressAggregator& steps);
    HRESULT ScanWifiNetworks(const std::wstring& uri, std::vector<WifiNetworkInfo>& networks,
                             KvUtils::CProgressAggregator& steps);
    std::wstring WifiAdapterUri();

    IXmlDocumentCache* m_pDocumentCache;
    KvIOStack::IHTTPClient* m_pHTTPClient;
    CManifestInformation* m_pManifest;
};

} // namespace KvDeviceModel
