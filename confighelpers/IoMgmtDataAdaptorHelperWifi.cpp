// The I/O management helper's wireless operations: the radio, the scan, the active Wi-Fi and
// Wi-Fi Direct profiles, connecting to a network and the diagnostic codes. Keys and pass phrases
// are secrets: they go to the printer and come from it, never to the log.
#include "confighelpers/IoMgmtDataAdaptorHelper.h"

#include "confighelpers/IoMgmtHelperInternal.h"
#include "documents/ResourceMap.h"
#include "foundation/utils/StringUtils.h"

// Carries out the helper's wireless reads and writes against the printer's I/O management
// resources. Readers fetch a document through GetAdapter or ReadDocument and copy mapped values
// into the caller's structures. Writers build a fresh document from the cache's empty template and
// PUT it to a URI derived from the Wi-Fi adapter's URI. The scan and the profile write first run
// EnsureWifiPowerOn on a three-step progress aggregator: two steps for the power check and one for
// the request. Each output container is cleared only once the expected root element is found, so a
// failed read leaves the caller's data as it was.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace IoMgmt;
using KvUtils::CStringUtils;

namespace {

// Positions in the schema lists: kPowerOn is compared with MapPowerState's result, kEncryptionNone
// and kEncryptionWEP with MapEncryptionType positions, and kCommunicationAdHoc with
// MapCommunicationMode positions.
const int32_t kPowerOn = 1;
const int32_t kEncryptionNone = 1;
const int32_t kEncryptionWEP = 2;
const int32_t kCommunicationAdHoc = 1;

// SSIDs and pass phrases travel as raw UTF-8 byte values, so they are converted here rather than
// read as text.
std::wstring FromUtf8Bytes(const std::vector<uint8_t>& bytes)
{
    // An empty vector returns before the converter is called, so the converter never gets the
    // pointer of an empty buffer.
    if (bytes.empty())
        return std::wstring();
    // The byte count is passed explicitly because the bytes carry no terminating zero.
    return CStringUtils::Utf8ToWide(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Converts only text.size() characters, so embedded zeros stay in the result.
std::vector<uint8_t> ToUtf8Bytes(const std::wstring& text)
{
    const std::string bytes = CStringUtils::WideToUtf8(text.c_str(), static_cast<int>(text.size()));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The key as it goes out, or E_INVALIDARG: a WEP key of 5 or 13 ASCII characters becomes its hex
// text, one of 10 or 26 hex digits stays; a WPA pass phrase has 8 to 63 ASCII characters or 64
// hex digits.
HRESULT KeyForWire(const WifiProfileInfo& profile, std::wstring& key)
{
    const std::wstring& given = profile.Key;
    const size_t length = given.size();
    if (profile.EncryptionType == kEncryptionWEP) {
        if ((length == 5 || length == 13) && CStringUtils::IsAscii(given)) {
            key = CStringUtils::ToHex(given);
            return S_OK;
        }
        if ((length == 10 || length == 26) && CStringUtils::IsHexString(given)) {
            key = given;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    // Encryption positions 3 to 6 all follow the pass-phrase rule. For example, a 63-character
    // ASCII phrase passes, but a 64-character one passes only if every character is a hex digit.
    if (profile.EncryptionType >= 3 && profile.EncryptionType <= 6) {
        if ((length >= 8 && length <= 63 && CStringUtils::IsAscii(given)) ||
            (length == 64 && CStringUtils::IsHexString(given))) {
            key = given;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    // Any other type, including kEncryptionNone, carries no key, so the key is cleared and the
    // call succeeds.
    key.clear();
    return S_OK;
}

// Writes the authentication mode and key elements that match the encryption type. The key must
// already have passed KeyForWire, so a WEP key here is always 10 or 26 hex digits.
void AppendKeyInfo(const KvConfigXml::io::CWifiProfile& wifi, const WifiProfileInfo& profile, const std::wstring& key)
{
    // Ad hoc WEP gets "open". Every other WEP mode gets "openThenShared".
    if (profile.EncryptionType == kEncryptionWEP) {
        wifi.AuthenticationMode.append().Value.set(profile.CommunicationMode == kCommunicationAdHoc ? L"open"
                                                                                                    : L"openThenShared");
        // A WEP key index outside 2 to 4, including 0, falls back to 1.
        const int32_t index = profile.WEPKeyIndex >= 2 && profile.WEPKeyIndex <= 4 ? profile.WEPKeyIndex : 1;
        const KvConfigXml::io::CWepKeys keys = wifi.KeyInfo.append().WepKeys.append();
        const KvConfigXml::io::CWepKey entry = keys.WepKey.append();
        // The printer takes the hex text's own character codes: the key travels hex-encoded twice.
        entry.WepKey.append().Value.set(ToUtf8Bytes(key));
        entry.WepArrayIndex.append().Value.set(static_cast<uint32_t>(index));
        // The length test sorts the two valid key sizes: 10 hex digits give WEP40 and 26 give
        // WEP104.
        keys.WEPBitDepth.append().Value.set(key.size() < 11 ? L"WEP40" : L"WEP104");
        // The key index type is looked up at position index + 1, so index 1 reads position 2 of
        // that list.
        keys.WEPKeyIndex.append().Value.set(CIoMgmtDataAdaptorHelper::MapWEPKeyIndexType(index + 1));
    } else if (profile.EncryptionType >= 3 && profile.EncryptionType <= 6) {
        // Every pass-phrase type is sent as the same WPA_PSK profile with automatic RSN choices.
        // Only the phrase itself varies.
        wifi.AuthenticationMode.append().Value.set(L"WPA_PSK");
        const KvConfigXml::io::CWpaPassPhraseInfo info = wifi.KeyInfo.append().WpaPassPhraseInfo.append();
        info.RsnEncryption.append().Value.set(L"AESOrTKIP");
        info.RsnAuthorization.append().Value.set(L"autoWPA");
        info.PassPhrase.append().Value.set(ToUtf8Bytes(key));
    } else {
        // No key element is written here, only the open authentication mode.
        wifi.AuthenticationMode.append().Value.set(L"open");
    }
}

// Resets only the fields the profile readers fill. Other fields, such as WEPKeyIndex, keep their
// earlier values.
void ClearProfile(WifiProfileInfo& profile)
{
    profile.SSID.clear();
    profile.CommunicationMode = 0;
    profile.EncryptionType = 0;
    profile.AuthenticationMode = 0;
    profile.Key.clear();
}

} // namespace

// Reads the Wi-Fi adapter and returns its hardware power state as a MapPowerState position.
HRESULT CIoMgmtDataAdaptorHelper::GetWifiPower(int32_t& power, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetWifiPower");
    KvConfigXml::io::CAdapter adapter;
    KvUtils::TDisposablePtr<IXmlDocument> holder;
    const HRESULT hr = GetAdapter(adapter, holder, Position_WifiAdapter, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // An adapter without a hardware configuration or power element counts as not accessible rather
    // than off.
    if (!adapter.HardwareConfig.exists() || !adapter.HardwareConfig.first().Power.exists())
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    power = MapPowerState(adapter.HardwareConfig.first().Power.first().Value.get());
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIoMgmtDataAdaptorHelper::IsWifiAdminDisabled(bool& disabled, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::IsWifiAdminDisabled");
    KvConfigXml::io::CAdapter adapter;
    KvUtils::TDisposablePtr<IXmlDocument> holder;
    const HRESULT hr = GetAdapter(adapter, holder, Position_WifiAdapter, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!adapter.HardwareConfig.exists() || !adapter.HardwareConfig.first().AdminDisabled.exists())
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    // The flag's text is judged by NetHelpers::IsTrue, and its absence is an error rather than
    // false.
    disabled = NetHelpers::IsTrue(adapter.HardwareConfig.first().AdminDisabled.first().Value.get());
    return KV_LOG_RETURN(S_OK);
}

// Sends a partial adapter document that holds only the power element, built from the cache's empty
// Wi-Fi adapter template.
HRESULT CIoMgmtDataAdaptorHelper::SetWifiPower(int32_t power, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::SetWifiPower", L"power=%d", power);
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(kWifiAdapter, document.Receive());
    if (FAILED(hr) || !document)
        return KV_LOG_RETURN(FAILED(hr) ? hr : E_POINTER);
    // Any failure while walking the new document, of either kind, is reported as E_UNEXPECTED.
    hr = NetHelpers::WalkDocument(
        document.Get(),
        [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
            root.Adapter.first().HardwareConfig.append().Power.append().Value.set(MapPowerState(power));
            return S_OK;
        },
        E_UNEXPECTED, E_UNEXPECTED);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(
        NetHelpers::PutDocument(m_pHTTPClient, WifiAdapterUri(), document.Get(), kReadTimeoutMs, 0, progress));
}

// Uses two steps of the caller's aggregator, one after the read and one after any switch.
HRESULT CIoMgmtDataAdaptorHelper::EnsureWifiPowerOn(KvUtils::CProgressAggregator& steps)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::EnsureWifiPowerOn");
    int32_t power = 0;
    HRESULT hr = GetWifiPower(power, &steps);
    // A StepOn result of false is taken as cancellation.
    if (SUCCEEDED(hr) && !NetHelpers::StepOn(&steps))
        hr = KvErrorCode::Error_Cancelled;
    // A failed read or a cancel right after it is treated like power off, so the radio is still
    // switched on. The cancel then shows up at the second StepOn.
    if (FAILED(hr) || power != kPowerOn) {
        const HRESULT switched = SetWifiPower(kPowerOn, &steps);
        if (FAILED(switched))
            return KV_LOG_RETURN(switched);
    }
    if (!NetHelpers::StepOn(&steps))
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    return KV_LOG_RETURN(S_OK);
}

// Power comes first because a scan needs the radio on, and it takes two of the three steps.
HRESULT CIoMgmtDataAdaptorHelper::GetWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid,
                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetWifiNetworks");
    KvUtils::CProgressAggregator steps(progress, 3);
    HRESULT hr = EnsureWifiPowerOn(steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    std::wstring uri = GetResourceUri(kWifiNetworks, Position_WifiNetworks, WifiAdapterUri());
    // With an SSID, the lookup runs again with the adapter-based networks URI as its prefix, and
    // every "{SSID}" in the result is replaced by the encoded SSID.
    if (!ssid.empty()) {
        uri = GetResourceUri(kWifiNetworks, Position_WifiNetworks, uri);
        const std::wstring encoded = EncodeSsidForUri(ssid);
        const std::wstring placeholder = L"{SSID}";
        // The search resumes after the inserted text, so the replacement itself is never scanned
        // again.
        for (size_t at = uri.find(placeholder); at != std::wstring::npos; at = uri.find(placeholder, at + encoded.size()))
            uri.replace(at, placeholder.size(), encoded);
    }
    return KV_LOG_RETURN(ScanWifiNetworks(uri, networks, steps));
}

// Polls the scan resource and then turns each listed network into a WifiNetworkInfo.
HRESULT CIoMgmtDataAdaptorHelper::ScanWifiNetworks(const std::wstring& uri, std::vector<WifiNetworkInfo>& networks,
                                                   KvUtils::CProgressAggregator& steps)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::ScanWifiNetworks");
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = E_FAIL;
    // Allows at most three reads. Each read that fails with E_FAIL and HTTP status 202 is followed
    // by a 5000 ms pause, so the loop can wait up to 15 seconds in all.
    for (int read = 0; read < kScanReads; ++read) {
        hr = GetXmlDocument(kWifiNetworks, uri, document.Receive(), kReadTimeoutMs, 0, &steps);
        // 202: the printer is still scanning.
        if (hr != E_FAIL || m_pHTTPClient->GetStatusCode() != 202)
            break;
        NetHelpers::Pause(kScanWaitMs);
    }
    // Only a missing document decides failure here. A document from the last read is parsed even
    // if that read reported a failure code.
    if (!document)
        return KV_LOG_RETURN(FAILED(hr) ? hr : E_POINTER);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.WifiNetworks.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        networks.clear();
        for (auto it = root.WifiNetworks.first().WifiNetwork.all(); !it.IsEnd(); it.MoveNext()) {
            WifiNetworkInfo network;
            // A network keeps default values for every element the printer leaves out.
            if (it.SSID.exists())
                network.SSID = FromUtf8Bytes(it.SSID.first().Value.get());
            network.BSSID = NetHelpers::TextOf(it.BSSID);
            if (it.CommunicationMode.exists())
                network.CommunicationMode = MapCommunicationMode(it.CommunicationMode.first().Value.get());
            int64_t number = 0;
            if (it.Channel.exists() && NetHelpers::ParseInt64(it.Channel.first().Value.get(), number))
                network.Channel = number;
            if (it.SignalInfo.exists()) {
                const KvConfigXml::io::CSignalInfo signal = it.SignalInfo.first();
                // The unsigned cast also rejects negative values, so only strengths 0 to 5 are
                // kept. For example, -1 becomes a huge unsigned value and is skipped.
                if (signal.SignalStrength.exists() && NetHelpers::ParseInt64(signal.SignalStrength.first().Value.get(), number) &&
                    static_cast<uint64_t>(number) <= 5)
                    network.SignalStrength = static_cast<int32_t>(number);
                if (signal.dBm.exists())
                    network.dBm = signal.dBm.first().Value.get();
            }
            if (it.EncryptionType.exists())
                network.EncryptionType = MapEncryptionType(it.EncryptionType.first().Value.get());
            if (it.Compatibility.exists())
                network.Compatibility = MapCompatibility(it.Compatibility.first().Value.get());
            networks.push_back(network);
        }
        return S_OK;
    }));
}

// Reads the active profile of the Wi-Fi adapter. Keys are never read back on this path.
HRESULT CIoMgmtDataAdaptorHelper::GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetActiveWifiProfile");
    const std::wstring uri = GetResourceUri(kActiveProfile, Position_ActiveProfile, WifiAdapterUri());
    return KV_LOG_RETURN(ReadDocument(kActiveProfile, uri, kReadTimeoutMs, progress, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        // The WifiProfile element must be present, otherwise the read fails as not accessible.
        if (!root.Profile.exists() || !root.Profile.first().AdapterProfile.exists() ||
            !root.Profile.first().AdapterProfile.first().WifiProfile.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        const KvConfigXml::io::CWifiProfile wifi = root.Profile.first().AdapterProfile.first().WifiProfile.first();
        ClearProfile(profile);
        if (wifi.SSID.exists())
            profile.SSID = FromUtf8Bytes(wifi.SSID.first().Value.get());
        if (wifi.CommunicationMode.exists())
            profile.CommunicationMode = MapCommunicationMode(wifi.CommunicationMode.first().Value.get());
        if (wifi.EncryptionType.exists())
            profile.EncryptionType = MapEncryptionType(wifi.EncryptionType.first().Value.get());
        if (wifi.AuthenticationMode.exists())
            profile.AuthenticationMode = MapAuthenticationMode(wifi.AuthenticationMode.first().Value.get());
        return S_OK;
    }));
}

// The access-point adapter's resource node supplies the URI prefix for its own active profile.
HRESULT CIoMgmtDataAdaptorHelper::GetActiveWifiDirectProfile(WifiProfileInfo& profile,
                                                             KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetActiveWifiDirectProfile");
    KvConfigXml::io::CAdapter adapter;
    KvUtils::TDisposablePtr<IXmlDocument> holder;
    HRESULT hr = GetAdapter(adapter, holder, Position_AccessPointAdapter, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    std::wstring prefix;
    try {
        CResourceMapDataAdaptorHelper parser;
        ResourceDescriptionMap resources;
        hr = parser.ParseResourceNode(KvVedraXml::map::CResourceNode(adapter.ResourceNode.first()), L"", resources);
        // The parse must give exactly one resource in its first entry. Otherwise the parse result
        // is returned as is, and no profile request is sent.
        if (FAILED(hr) || resources.empty() || resources.begin()->second.size() != 1)
            return KV_LOG_RETURN(hr);
        prefix = resources.begin()->second[0].ResourceURI;
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        return KV_LOG_RETURN(E_UNEXPECTED);
    }
    const std::wstring uri = GetResourceUri(kActiveProfile, Position_ActiveProfile, prefix);
    return KV_LOG_RETURN(ReadDocument(kActiveProfile, uri, kReadTimeoutMs, progress, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.Profile.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        // A profile without an access-point part still succeeds, and the caller's profile is left
        // unchanged.
        if (!root.Profile.first().AdapterProfile.exists() ||
            !root.Profile.first().AdapterProfile.first().AccessPointProfile.exists())
            return S_OK;
        const KvConfigXml::io::CAccessPointProfile access = root.Profile.first().AdapterProfile.first().AccessPointProfile.first();
        ClearProfile(profile);
        if (access.SSID.exists())
            profile.SSID = FromUtf8Bytes(access.SSID.first().Value.get());
        // Only the WPA pass phrase is read as the key.
        if (access.KeyInfo.exists() && access.KeyInfo.first().WpaPassPhraseInfo.exists() &&
            access.KeyInfo.first().WpaPassPhraseInfo.first().PassPhrase.exists())
            profile.Key = FromUtf8Bytes(access.KeyInfo.first().WpaPassPhraseInfo.first().PassPhrase.first().Value.get());
        return S_OK;
    }));
}

// Checks every argument before any request is sent, then switches the radio on and PUTs a new
// active profile.
HRESULT CIoMgmtDataAdaptorHelper::SetActiveWifiProfile(const WifiProfileInfo& profile,
                                                       KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::SetActiveWifiProfile");
    KvUtils::CProgressAggregator steps(progress, 3);
    std::wstring key;
    // Positions outside the schema lists map to empty text, and empty text is rejected just below.
    const std::wstring mode = MapCommunicationMode(profile.CommunicationMode);
    const std::wstring encryption = MapEncryptionType(profile.EncryptionType);
    // An empty SSID, an unmapped mode or encryption, or a key that fails KeyForWire all give
    // E_INVALIDARG before any traffic.
    if (profile.SSID.empty() || mode.empty() || encryption.empty() || FAILED(KeyForWire(profile, key)))
        return KV_LOG_RETURN(E_INVALIDARG);
    HRESULT hr = EnsureWifiPowerOn(steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    hr = m_pDocumentCache->CreateEmptyDocument(kActiveProfile, document.Receive());
    if (FAILED(hr) || !document)
        return KV_LOG_RETURN(FAILED(hr) ? hr : E_POINTER);
    hr = NetHelpers::WalkDocument(
        document.Get(),
        [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
            // The new profile is built under the template's first Profile element.
            const KvConfigXml::io::CWifiProfile wifi = root.Profile.first().AdapterProfile.append().WifiProfile.append();
            wifi.SSID.append().Value.set(ToUtf8Bytes(profile.SSID));
            wifi.CommunicationMode.append().Value.set(mode);
            wifi.EncryptionType.append().Value.set(encryption);
            AppendKeyInfo(wifi, profile, key);
            return S_OK;
        },
        E_UNEXPECTED, E_UNEXPECTED);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // The profile goes to the same active-profile URI that GetActiveWifiProfile reads.
    const std::wstring uri = GetResourceUri(kActiveProfile, Position_ActiveProfile, WifiAdapterUri());
    return KV_LOG_RETURN(NetHelpers::PutDocument(m_pHTTPClient, uri, document.Get(), kReadTimeoutMs, 0, &steps));
}

// Reads the wireless diagnostic codes. The empty URI leaves the choice of resource to
// ReadDocument.
HRESULT CIoMgmtDataAdaptorHelper::GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetVsaCodes");
    return KV_LOG_RETURN(ReadDocument(kVsaCodes, L"", kReadTimeoutMs, progress, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.VsaCodes.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        codes.clear();
        for (auto it = root.VsaCodes.first().VsaCode.all(); !it.IsEnd(); it.MoveNext()) {
            VsaCodeInfo code;
            // A code without a severity or a parsable rule number keeps the default for that
            // field.
            if (it.Severity.exists())
                code.Severity = MapSeverityType(it.Severity.first().Value.get());
            int64_t rule = 0;
            if (it.RuleNumber.exists() && NetHelpers::ParseInt64(it.RuleNumber.first().Value.get(), rule))
                code.RuleNumber = static_cast<int32_t>(rule);
            codes.push_back(code);
        }
        return S_OK;
    }));
}

} // namespace KvDeviceModel
