// The I/O management helper: construction, document access, manifest and adapter lookups, the
// schema lists, and the adapters' IP settings.
#include "confighelpers/IoMgmtDataAdaptorHelper.h"

#include <cstring>
#include <cwchar>

#include "documents/DeviceUri.h"
#include "documents/ResourceMap.h"
#include "confighelpers/IoMgmtHelperInternal.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace IoMgmt;

namespace {

// Returns the 1-based position of the text in the list, or 0 when it is absent. That is why every
// text-to-position Map function below reports an unknown value as 0.
int32_t PositionIn(const CSchemaEnumeration& list, const std::wstring& text)
{
    int32_t position = 0;
    return SUCCEEDED(list.IndexOf(text, position)) ? position : 0;
}

// The reverse lookup: a position below 1 or past the end of the list gives an empty string, which
// callers test for emptiness.
std::wstring TextAt(const CSchemaEnumeration& list, int32_t position)
{
    std::wstring text;
    if (position < 1 || FAILED(list.ValueAt(static_cast<uint32_t>(position), text)))
        text.clear();
    return text;
}

// A case-sensitive suffix test. An empty tail always matches.
bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Numbers 0, strings empty, lists emptied; the resource type stays.
void ClearKeepingType(IPSettings& settings)
{
    // The type is copied out before the reset, because the assignment below would overwrite it.
    const std::wstring type = settings.ResourceType;
    settings = IPSettings();
    settings.ResourceType = type;
}

// Copies the port type as a list position, the MAC address and the connected flag. A missing
// HardwareConfig leaves the cleared defaults in place.
void ReadHardware(const KvConfigXml::io::CAdapter& adapter, IPSettings& settings)
{
    if (!adapter.HardwareConfig.exists())
        return;
    const KvConfigXml::io::CHardwareConfig hardware = adapter.HardwareConfig.first();
    if (hardware.DeviceConnectivityPortType.exists())
        settings.PortType =
            CIoMgmtDataAdaptorHelper::MapConnectivityPortType(hardware.DeviceConnectivityPortType.first().Value.get());
    if (hardware.MacAddress.exists())
        settings.MacAddress = hardware.MacAddress.first().Value.get();
    if (hardware.IsConnected.exists())
        settings.Connected = NetHelpers::IsTrue(hardware.IsConnected.first().Value.get());
}

// A template, so that one body fills both the IPv4Settings and the IPv6Settings half, which share
// these server field names.
template <class THalf>
void ReadServers(const KvConfigXml::io::CProtocol& protocol, THalf& half)
{
    half.DNSServerAddress = NetHelpers::TextOf(protocol.DNSServerIPAddress);
    half.SecondaryDNSServerAddress = NetHelpers::TextOf(protocol.SecondaryDNSServerIPAddress);
    half.DHCPServerAddress = NetHelpers::TextOf(protocol.DHCPServerIPAddress);
    half.WINSServerName = NetHelpers::TextOf(protocol.WINSServerName);
    half.SecondaryWINSServerName = NetHelpers::TextOf(protocol.SecondaryWINSServerName);
}

// Adds one entry per IPv4Address element. Entries are appended, so callers clear the list first,
// as ClearKeepingType does. ConfigMethod keeps its default when the element has none.
void ReadIPv4Addresses(const KvConfigXml::io::CProtocol& protocol, IPv4Settings& half)
{
    if (!protocol.Addresses.exists() || !protocol.Addresses.first().IPv4Addresses.exists())
        return;
    for (auto it = protocol.Addresses.first().IPv4Addresses.first().IPv4Address.all(); !it.IsEnd(); it.MoveNext()) {
        IPv4AddressEntry entry;
        entry.Address = NetHelpers::TextOf(it.IPv4Address);
        entry.SubnetMask = NetHelpers::TextOf(it.SubnetMask);
        entry.DefaultGateway = NetHelpers::TextOf(it.DefaultGateway);
        if (it.ConfigMethod.exists())
            entry.ConfigMethod = CIoMgmtDataAdaptorHelper::MapConfigMethod(it.ConfigMethod.first().Value.get());
        half.Addresses.push_back(entry);
    }
}

// Adds one entry per IPv6Address element. PrefixLength is set only when the printer gives one.
void ReadIPv6Addresses(const KvConfigXml::io::CProtocol& protocol, IPv6Settings& half)
{
    if (!protocol.Addresses.exists() || !protocol.Addresses.first().IPv6Addresses.exists())
        return;
    for (auto it = protocol.Addresses.first().IPv6Addresses.first().IPv6Address.all(); !it.IsEnd(); it.MoveNext()) {
        IPv6AddressEntry entry;
        entry.Address = NetHelpers::TextOf(it.IPv6Address);
        if (it.IPAddressPrefixLength.exists())
            entry.PrefixLength = it.IPAddressPrefixLength.first().Value.get();
        half.Addresses.push_back(entry);
    }
}

// Exact lowercase comparison: "Enabled" counts as not enabled.
bool IsEnabled(const std::wstring& text)
{
    return text == L"enabled";
}

} // namespace

// The cache and the client get references. The manifest is kept without one, so it must outlive
// the helper.
CIoMgmtDataAdaptorHelper::CIoMgmtDataAdaptorHelper(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                                                   CManifestInformation* manifest)
    : m_pDocumentCache(cache), m_pHTTPClient(client), m_pManifest(manifest)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CIoMgmtDataAdaptorHelper::~CIoMgmtDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// The schema lists.
int32_t CIoMgmtDataAdaptorHelper::MapConfigMethod(const std::wstring& text) { return PositionIn(s_ConfigMethodValues, text); }
std::wstring CIoMgmtDataAdaptorHelper::MapConfigMethod(int32_t position) { return TextAt(s_ConfigMethodValues, position); }
int32_t CIoMgmtDataAdaptorHelper::MapConnectivityPortType(const std::wstring& text)
{
    return PositionIn(s_DeviceConnectivityPortTypeValues, text);
}
std::wstring CIoMgmtDataAdaptorHelper::MapConnectivityPortType(int32_t position)
{
    return TextAt(s_DeviceConnectivityPortTypeValues, position);
}
int32_t CIoMgmtDataAdaptorHelper::MapFeatureState(const std::wstring& text) { return PositionIn(s_EnableDisableValues, text); }
std::wstring CIoMgmtDataAdaptorHelper::MapFeatureState(int32_t position) { return TextAt(s_EnableDisableValues, position); }
int32_t CIoMgmtDataAdaptorHelper::MapIoMgmtResourceType(const std::wstring& text)
{
    return PositionIn(s_IoMgmtResourceTypeValues, text);
}
int32_t CIoMgmtDataAdaptorHelper::MapPowerState(const std::wstring& text) { return PositionIn(s_OnOffValues, text); }
std::wstring CIoMgmtDataAdaptorHelper::MapPowerState(int32_t position) { return TextAt(s_OnOffValues, position); }
int32_t CIoMgmtDataAdaptorHelper::MapCommunicationMode(const std::wstring& text)
{
    return PositionIn(s_CommunicationModeValues, text);
}
std::wstring CIoMgmtDataAdaptorHelper::MapCommunicationMode(int32_t position)
{
    return TextAt(s_CommunicationModeValues, position);
}
int32_t CIoMgmtDataAdaptorHelper::MapEncryptionType(const std::wstring& text) { return PositionIn(s_EncryptionTypeValues, text); }
std::wstring CIoMgmtDataAdaptorHelper::MapEncryptionType(int32_t position) { return TextAt(s_EncryptionTypeValues, position); }
int32_t CIoMgmtDataAdaptorHelper::MapAuthenticationMode(const std::wstring& text)
{
    return PositionIn(s_AuthenticationModeValues, text);
}
std::wstring CIoMgmtDataAdaptorHelper::MapAuthenticationMode(int32_t position)
{
    return TextAt(s_AuthenticationModeValues, position);
}
int32_t CIoMgmtDataAdaptorHelper::MapCompatibility(const std::wstring& text) { return PositionIn(s_CompatibilityValues, text); }
std::wstring CIoMgmtDataAdaptorHelper::MapRsnEncryptionType(int32_t position) { return TextAt(s_RsnEncryptionValues, position); }
std::wstring CIoMgmtDataAdaptorHelper::MapRsnAuthorizationType(int32_t position)
{
    return TextAt(s_RsnAuthorizationValues, position);
}
std::wstring CIoMgmtDataAdaptorHelper::MapWEPBitDepthType(int32_t position) { return TextAt(s_WEPBitDepthValues, position); }
std::wstring CIoMgmtDataAdaptorHelper::MapWEPKeyIndexType(int32_t position) { return TextAt(s_WEPKeyIndexValues, position); }
int32_t CIoMgmtDataAdaptorHelper::MapSeverityType(const std::wstring& text) { return PositionIn(s_SeverityValues, text); }

// Percent-encodes the SSID's UTF-8 bytes. ASCII letters, digits and -_.!*'() are kept; every other
// byte becomes %XX in uppercase hex. "My Net" becomes "My%20Net", and é (UTF-8 C3 A9) becomes
// "%C3%A9".
std::wstring CIoMgmtDataAdaptorHelper::EncodeSsidForUri(const std::wstring& ssid)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    const std::string bytes = KvUtils::CStringUtils::WideToUtf8(ssid.c_str(), static_cast<int>(ssid.size()));
    std::wstring encoded;
    for (unsigned char byte : bytes) {
        // Byte 0 is excluded by hand, because strchr would match the string's own terminator and
        // keep it.
        const bool kept = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte != 0 && std::strchr("-_.!*'()", byte) != nullptr);
        if (kept) {
            encoded.push_back(static_cast<wchar_t>(byte));
        } else {
            encoded.push_back(L'%');
            // The high nibble comes first, then the low one: byte 0x20 gives "%20".
            encoded.push_back(kDigits[byte >> 4]);
            encoded.push_back(kDigits[byte & 0x0F]);
        }
    }
    return encoded;
}

// Document access.
HRESULT CIoMgmtDataAdaptorHelper::GetXmlDocument(const std::wstring& type, const std::wstring& uri,
                                                 IXmlDocument** document, DWORD readMs, DWORD writeMs,
                                                 KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetXmlDocument");
    *document = nullptr;
    // A fetch needs the cache, the client and a live device connection. If any is missing, nothing
    // is requested and E_UNEXPECTED is returned.
    if (m_pDocumentCache == nullptr || m_pHTTPClient == nullptr || m_pHTTPClient->GetDeviceConnection() == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    // A non-empty URI from the printer must pass CheckDeviceURI before any request is made.
    if (!uri.empty() && FAILED(CheckDeviceURI(uri))) {
        KV_LOG_ERROR(L"a URI the printer gave is not a usable request target");
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    // The read and write timeouts are set on the client through a scoped object, for the length of
    // this fetch.
    KvIOStack::CScopedTimeouts timeouts(m_pHTTPClient);
    timeouts.Set(KvIOStack::CScopedTimeouts::Read, readMs).Set(KvIOStack::CScopedTimeouts::Write, writeMs);
    // With an empty URI the cache resolves the document from its type alone; otherwise the given
    // URI is fetched.
    const HRESULT hr = uri.empty() ? m_pDocumentCache->GetDocument(type, document, progress, true)
                                   : m_pDocumentCache->GetDocument(type, uri, document, progress);
    return KV_LOG_RETURN(hr);
}

// A linear search over every manifest entry for an exact URI match; the first match wins. The type
// stays empty when there is no manifest or no match, and the result is always S_OK.
HRESULT CIoMgmtDataAdaptorHelper::GetResourceType(const std::wstring& uri, std::wstring& type)
{
    type.clear();
    if (m_pManifest == nullptr)
        return S_OK;
    for (const auto& entry : m_pManifest->Resources)
        for (const ResourceDescription& description : entry.second)
            if (description.ResourceURI == uri) {
                type = description.ResourceTypeValue;
                return S_OK;
            }
    return S_OK;
}

// Within one manifest key, returns the first URI whose type maps to position. When a prefix is
// given, the URI must also start with it, ignoring case, and be strictly longer: prefix "/x"
// matches "/X/y" but not "/x" itself.
std::wstring CIoMgmtDataAdaptorHelper::GetResourceUri(const std::wstring& key, int32_t position, const std::wstring& prefix)
{
    if (m_pManifest == nullptr)
        return std::wstring();
    const auto found = m_pManifest->Resources.find(key);
    if (found == m_pManifest->Resources.end())
        return std::wstring();
    for (const ResourceDescription& description : found->second) {
        if (MapIoMgmtResourceType(description.ResourceTypeValue) != position)
            continue;
        const std::wstring& uri = description.ResourceURI;
        if (prefix.empty() || (uri.size() > prefix.size() && _wcsnicmp(uri.c_str(), prefix.c_str(), prefix.size()) == 0))
            return uri;
    }
    return std::wstring();
}

std::wstring CIoMgmtDataAdaptorHelper::WifiAdapterUri()
{
    return NetHelpers::RegisteredUri(m_pDocumentCache, kWifiAdapter);
}

// Fetches the Adapters document and picks the first adapter whose ResourceNode parses to exactly
// one resource of the wanted type position. On success the document moves into holder, which keeps
// it alive while the caller reads adapter from it.
HRESULT CIoMgmtDataAdaptorHelper::GetAdapter(KvConfigXml::io::CAdapter& adapter, KvUtils::TDisposablePtr<IXmlDocument>& holder,
                                             int32_t position, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetAdapter", L"position=%d",
                           position);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = GetXmlDocument(kAdapters, L"", document.Receive(), kReadTimeoutMs, 0, progress);
    // Without a document, a failed fetch is returned as is; a successful fetch with no document
    // becomes E_POINTER.
    if (!document)
        return KV_LOG_RETURN(FAILED(hr) ? hr : E_POINTER);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.Adapters.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        for (auto it = root.Adapters.first().Adapter.all(); !it.IsEnd(); it.MoveNext()) {
            if (!it.ResourceNode.exists())
                continue;
            CResourceMapDataAdaptorHelper parser;
            ResourceDescriptionMap resources;
            const HRESULT parsed =
                parser.ParseResourceNode(KvVedraXml::map::CResourceNode(it.ResourceNode.first()), L"", resources);
            // Adapters whose node fails to parse, or does not describe exactly one resource in its
            // first map entry, are skipped rather than failing the search.
            if (FAILED(parsed) || resources.empty() || resources.begin()->second.size() != 1)
                continue;
            if (MapIoMgmtResourceType(resources.begin()->second[0].ResourceTypeValue) != position)
                continue;
            adapter = KvConfigXml::io::CAdapter(it);
            holder = std::move(document);
            return S_OK;
        }
        // No adapter of that type gives ServiceError_ResourceNotAccessible, and holder is left
        // untouched.
        return KvErrorCode::ServiceError_ResourceNotAccessible;
    }));
}

// Used only for adapters without a ResourceNode but with a hardware Name. The first manifest URI
// that ends with that name, and is longer than it, becomes adapterUri: name "eth0" with URI
// "/a/eth0" gives protocolsUri "/a/eth0/Protocols". adapterUri is not cleared when nothing
// matches.
HRESULT CIoMgmtDataAdaptorHelper::GetAdapterUri(const KvConfigXml::io::CAdapter& adapter, std::wstring& adapterUri,
                                                std::wstring& protocolsUri, KvUtils::CProgressAggregator*)
{
    protocolsUri.clear();
    if (m_pManifest == nullptr || adapter.ResourceNode.exists() || !adapter.HardwareConfig.exists() ||
        !adapter.HardwareConfig.first().Name.exists())
        return S_OK;
    const std::wstring name = adapter.HardwareConfig.first().Name.first().Value.get();
    for (const auto& entry : m_pManifest->Resources)
        for (const ResourceDescription& description : entry.second)
            if (description.ResourceURI.size() > name.size() && EndsWith(description.ResourceURI, name)) {
                adapterUri = description.ResourceURI;
                protocolsUri = adapterUri + L"/Protocols";
                return S_OK;
            }
    return S_OK;
}

// Reads the Profiles document. The loop does not stop at a match, so the last selected
// ProfileStatus that has a Name wins: profilesUri "/p" with selected "Home" gives "/p/Home". If
// none is selected, the result is an empty string with S_OK.
HRESULT CIoMgmtDataAdaptorHelper::GetActiveProfileUri(const std::wstring& profilesUri, std::wstring& activeProfileUri,
                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetActiveProfileUri");
    return KV_LOG_RETURN(ReadDocument(kProfiles, profilesUri, 0, progress, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.Profiles.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        activeProfileUri.clear();
        for (auto it = root.Profiles.first().ProfileStatus.all(); !it.IsEnd(); it.MoveNext())
            if (it.IsSelected.exists() && NetHelpers::IsTrue(it.IsSelected.first().Value.get()) && it.Name.exists())
                activeProfileUri = profilesUri + L"/" + it.Name.first().Value.get();
        return S_OK;
    }));
}

// Chooses where an adapter's IP settings come from: a Protocols URI, from the single resource or
// from a Protocols link, or the active profile under a Profiles link. It then reads that document,
// all within one progress step.
HRESULT CIoMgmtDataAdaptorHelper::GetIPSettings(const KvConfigXml::io::CAdapter& adapter, IPSettings& settings,
                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetIPSettings");
    KvUtils::CProgressAggregator steps(progress, 1);
    enum { Kind_None, Kind_Protocols, Kind_Profile } kind = Kind_None;
    std::wstring target;
    HRESULT hr = S_OK;
    try {
        if (adapter.ResourceNode.exists()) {
            const KvVedraXml::map::CResourceNode node(adapter.ResourceNode.first());
            CResourceMapDataAdaptorHelper parser;
            ResourceDescriptionMap resources;
            hr = parser.ParseResourceNode(node, L"", resources);
            if (FAILED(hr))
                return KV_LOG_RETURN(hr);
            // The node describes exactly one resource: its type becomes the record's type, and the
            // target is that URI plus "/Protocols".
            if (!resources.empty() && resources.begin()->second.size() == 1) {
                settings.ResourceType = resources.begin()->first;
                target = resources.begin()->second[0].ResourceURI + L"/Protocols";
                kind = Kind_Protocols;
            } else {
                // Otherwise the node is read again as a base path plus links, and the record's
                // type comes from the manifest entry for the base path.
                std::wstring basePath;
                std::vector<std::wstring> links;
                if (FAILED(parser.ParseResourceNode(node, basePath, links)))
                    return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
                GetResourceType(basePath, settings.ResourceType);
                // Every link is visited, and a later Protocols or Profiles link overrides an
                // earlier choice. A failed active-profile read leaves hr failed, and the call then
                // returns that failure whatever the other links were.
                for (const std::wstring& link : links) {
                    if (EndsWith(link, L"Protocols")) {
                        target = link;
                        kind = Kind_Protocols;
                    } else if (EndsWith(link, L"Profiles")) {
                        std::wstring active;
                        hr = GetActiveProfileUri(link, active, &steps);
                        if (SUCCEEDED(hr)) {
                            target = active;
                            kind = Kind_Profile;
                        }
                    }
                }
            }
        } else {
            // For an adapter without a node, the URIs come from its hardware name. The return
            // codes are ignored, so the target may be empty when the manifest has no matching URI.
            std::wstring adapterUri;
            GetAdapterUri(adapter, adapterUri, target, &steps);
            GetResourceType(adapterUri, settings.ResourceType);
            kind = Kind_Protocols;
        }
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        return KV_LOG_RETURN(E_UNEXPECTED);
    }
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // When no link named Protocols or Profiles was found, the kind stays Kind_None and the call
    // returns S_OK with settings untouched.
    if (kind == Kind_Protocols) {
        hr = GetProtocolIPSettings(adapter, target, settings, &steps);
        if (FAILED(hr))
            KV_LOG_ERROR(L"CIoMgmtDataAdaptorHelper::GetAdaptersIPSettings - GetProtocolIPSettings Failed.");
    } else if (kind == Kind_Profile) {
        hr = GetProfileIPSettings(adapter, target, settings, &steps);
        if (FAILED(hr))
            KV_LOG_ERROR(L"CIoMgmtDataAdaptorHelper::GetAdaptersIPSettings - GetProfileIPSettings Failed.");
    }
    return KV_LOG_RETURN(hr);
}

// Settings are cleared, keeping the resource type, only once the Protocols document has been read.
// The hardware fields are refilled, and then each Protocol element adds to the IPv4 or the IPv6
// half.
HRESULT CIoMgmtDataAdaptorHelper::GetProtocolIPSettings(const KvConfigXml::io::CAdapter& adapter,
                                                        const std::wstring& protocolsUri, IPSettings& settings,
                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetProtocolIPSettings");
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(ReadDocument(kProtocols, protocolsUri, kReadTimeoutMs, &steps, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.Protocols.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        ClearKeepingType(settings);
        ReadHardware(adapter, settings);
        for (auto it = root.Protocols.first().Protocol.all(); !it.IsEnd(); it.MoveNext()) {
            const KvConfigXml::io::CProtocol protocol(it);
            // The else-if chain gives IPv4 priority: a Protocol element with both versions enabled
            // fills only the IPv4 half.
            if (protocol.IPv4.exists() && IsEnabled(protocol.IPv4.first().Value.get())) {
                settings.IPv4.Enabled = 1;
                ReadServers(protocol, settings.IPv4);
                ReadIPv4Addresses(protocol, settings.IPv4);
            } else if (protocol.IPv6.exists() && IsEnabled(protocol.IPv6.first().Value.get())) {
                settings.IPv6.Enabled = 1;
                ReadServers(protocol, settings.IPv6);
                ReadIPv6Addresses(protocol, settings.IPv6);
            } else if (protocol.IPVersionSupport.exists()) {
                const std::wstring version = protocol.IPVersionSupport.first().Value.get();
                if (version == L"ipv4") {
                    settings.IPv4.Enabled = 1;
                    ReadIPv4Addresses(protocol, settings.IPv4);
                } else if (version == L"ipv6") {
                    settings.IPv6.Enabled = 1;
                    ReadIPv6Addresses(protocol, settings.IPv6);
                }
            }
        }
        return S_OK;
    }));
}

// A profile yields at most one address entry per version. Without a NetworkProfile containing an
// IPv4Network, the call returns early, so an IPv6Network alone is never read.
HRESULT CIoMgmtDataAdaptorHelper::GetProfileIPSettings(const KvConfigXml::io::CAdapter& adapter,
                                                       const std::wstring& profileUri, IPSettings& settings,
                                                       KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetProfileIPSettings");
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(ReadDocument(kProfile, profileUri, kReadTimeoutMs, &steps, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.Profile.exists())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        ClearKeepingType(settings);
        ReadHardware(adapter, settings);
        const KvConfigXml::io::CProfile profile = root.Profile.first();
        if (!profile.NetworkProfile.exists() || !profile.NetworkProfile.first().IPv4Network.exists())
            return S_OK;
        const KvConfigXml::io::CIPv4Network v4 = profile.NetworkProfile.first().IPv4Network.first();
        if (v4.IPv4.exists() && IsEnabled(v4.IPv4.first().Value.get())) {
            settings.IPv4.Enabled = 1;
            settings.IPv4.DNSServerAddress = NetHelpers::TextOf(v4.DNSServerIPAddress);
            settings.IPv4.SecondaryDNSServerAddress = NetHelpers::TextOf(v4.SecondaryDNSServerIPAddress);
            settings.IPv4.WINSServerName = NetHelpers::TextOf(v4.WINSServerName);
            settings.IPv4.SecondaryWINSServerName = NetHelpers::TextOf(v4.SecondaryWINSServerName);
            IPv4AddressEntry entry;
            entry.Address = NetHelpers::TextOf(v4.IPAddress);
            entry.SubnetMask = NetHelpers::TextOf(v4.SubnetMask);
            entry.DefaultGateway = NetHelpers::TextOf(v4.DefaultGateway);
            settings.IPv4.Addresses.push_back(entry);
        }
        if (profile.NetworkProfile.first().IPv6Network.exists()) {
            const KvConfigXml::io::CIPv6Network v6 = profile.NetworkProfile.first().IPv6Network.first();
            if (v6.IPv6.exists() && IsEnabled(v6.IPv6.first().Value.get())) {
                settings.IPv6.Enabled = 1;
                settings.IPv6.DNSServerAddress = NetHelpers::TextOf(v6.DNSServerIPAddress);
                settings.IPv6.SecondaryDNSServerAddress = NetHelpers::TextOf(v6.SecondaryDNSServerIPAddress);
                IPv6AddressEntry entry;
                entry.Address = NetHelpers::TextOf(v6.IPAddress);
                settings.IPv6.Addresses.push_back(entry);
            }
        }
        return S_OK;
    }));
}

// Progress is split into two steps, the Adapters fetch and the walk, and cancellation is checked
// after the fetch. Adapters are filtered by the position of their port type; an adapter without
// one is skipped.
HRESULT CIoMgmtDataAdaptorHelper::GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings,
                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::GetIPSettings");
    KvUtils::CProgressAggregator steps(progress, 2);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT read = GetXmlDocument(kAdapters, L"", document.Receive(), kReadTimeoutMs, 0, &steps);
    if (!NetHelpers::StepOn(&steps))
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    if (!document)
        return KV_LOG_RETURN(FAILED(read) ? read : E_POINTER);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        // hr starts as ServiceError_ResourceNotAccessible and turns into S_OK only through a
        // successful per-adapter read. When no adapter matches, the call therefore fails with
        // settings already emptied.
        HRESULT hr = KvErrorCode::ServiceError_ResourceNotAccessible;
        if (!root.Adapters.exists())
            return hr;
        settings.clear();
        const KvConfigXml::io::CAdapters adapters = root.Adapters.first();
        // One progress unit is reserved per adapter, but steps are taken only for the adapters
        // that match.
        KvUtils::CProgressAggregator perAdapter(&steps, static_cast<unsigned int>(adapters.Adapter.count()));
        for (auto it = adapters.Adapter.all(); !it.IsEnd(); it.MoveNext()) {
            if (!it.HardwareConfig.exists() || !it.HardwareConfig.first().DeviceConnectivityPortType.exists())
                continue;
            const int32_t portType = MapConnectivityPortType(it.HardwareConfig.first().DeviceConnectivityPortType.first().Value.get());
            if (portTypes.count(portType) == 0)
                continue;
            IPSettings record;
            // The first adapter that fails ends the walk with its code. Records pushed before it
            // stay in settings.
            hr = GetIPSettings(KvConfigXml::io::CAdapter(it), record, &perAdapter);
            if (FAILED(hr))
                return hr;
            settings.push_back(record);
            if (!NetHelpers::StepOn(&perAdapter))
                return KvErrorCode::Error_Cancelled;
        }
        return hr;
    }));
}

HRESULT CIoMgmtDataAdaptorHelper::GetIPSettings(int32_t portType, IPSettings& settings,
                                                KvUtils::CProgressAggregator* progress)
{
    try {
        std::vector<IPSettings> list;
        // Runs the list overload with a single port type and keeps the first matching adapter's
        // record. Exceptions are mapped here because this overload does no logging.
        const HRESULT hr = GetIPSettings(std::set<int32_t>{portType}, list, progress);
        if (FAILED(hr))
            return hr;
        if (list.empty())
            return KvErrorCode::ServiceError_ResourceNotAccessible;
        settings = list.front();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CIoMgmtDataAdaptorHelper::SetConfigMethod(const IPSettings& settings, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CIoMgmtDataAdaptorHelper::SetConfigMethod");
    // Three progress units are reserved, and the PUT below is given the whole aggregator.
    KvUtils::CProgressAggregator steps(progress, 3);
    // The method is the first IPv4 entry's: a record without one has nothing to set.
    if (settings.IPv4.Addresses.empty())
        return KV_LOG_RETURN(E_INVALIDARG);
    const IPv4AddressEntry& first = settings.IPv4.Addresses.front();
    const std::wstring method = MapConfigMethod(first.ConfigMethod);
    // Position 6 takes the branch that writes the address, mask and gateway directly, so all three
    // must be non-empty. Any other method is written as text under IPv4AutoAssignmentPriority.
    const bool manual = first.ConfigMethod == 6;
    // Both the method and the port type must map back to schema text; a position of 0 or one past
    // its list is rejected.
    if (method.empty() || MapConnectivityPortType(settings.PortType).empty() ||
        (manual && (first.Address.empty() || first.SubnetMask.empty() || first.DefaultGateway.empty())))
        return KV_LOG_RETURN(E_INVALIDARG);
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // The request starts as the cache's empty ActiveProfile template.
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(kActiveProfile, document.Receive());
    if (FAILED(hr) || !document)
        return KV_LOG_RETURN(FAILED(hr) ? hr : E_POINTER);
    hr = NetHelpers::WalkDocument(
        document.Get(),
        [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
            const KvConfigXml::io::CIPv4Network v4 =
                root.Profile.first().NetworkProfile.append().IPv4Network.append();
            v4.IPv4.append().Value.set(MapFeatureState(1));
            if (manual) {
                v4.IPAddress.append().Value.set(first.Address);
                v4.SubnetMask.append().Value.set(first.SubnetMask);
                v4.DefaultGateway.append().Value.set(first.DefaultGateway);
            } else {
                v4.IPv4AutoAssignmentPriority.append().ConfigMethod.append().Value.set(method);
            }
            return S_OK;
        },
        E_UNEXPECTED, E_UNEXPECTED);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // Only port types 6 and 7 are sent. For any other port type the document is built and then
    // dropped, and S_OK is returned.
    if (settings.PortType != 7 && settings.PortType != 6)
        return KV_LOG_RETURN(S_OK);
    // The target is the ActiveProfile manifest URI of the ActiveProfile type position that lies
    // under the Wi-Fi adapter's registered URI.
    const std::wstring uri = GetResourceUri(kActiveProfile, Position_ActiveProfile, WifiAdapterUri());
    return KV_LOG_RETURN(NetHelpers::PutDocument(m_pHTTPClient, uri, document.Get(), kReadTimeoutMs, 0, &steps));
}

} // namespace KvDeviceModel
