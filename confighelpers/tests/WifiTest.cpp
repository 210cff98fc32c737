// The I/O management helper: the Wi-Fi scan with its 202 waits, the connect with its key rules and
// bodies, the active profiles, the IP settings of adapters and the IPv4 configuration method.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/IoMgmtDataAdaptorHelper.h"
#include "foundation/utils/Progress.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;
using Answer = CFakeFileCache::Answer;

// Resource-type keys that the manifest and printer.Register share. kNetworksUri is the plain scan
// path that the scan tests serve answers on.
const wchar_t kAdapters[] = L"io:IoMgmtResourceType/Adapters";
const wchar_t kWifiAdapter[] = L"io:IoMgmtResourceType/WifiAdapter";
const wchar_t kActiveProfile[] = L"io:IoMgmtResourceType/ActiveProfile";
const wchar_t kWifiNetworks[] = L"io:IoMgmtResourceType/WifiNetworks";
const wchar_t kProtocols[] = L"io:IoMgmtResourceType/Protocols";
const wchar_t kNetworksUri[] = L"/IoMgmt/Adapters/Wifi0/WifiNetworks";

// Builds a map:ResourceNode fragment that ties a URI to an io:IoMgmtResourceType. Wifi0 and AP0
// carry one in Adapters. Eth0 carries none, so the IPSettings tests cover both ways an adapter can
// be found.
std::string Node(const std::string& uri, const std::string& type)
{
    return "<map:ResourceNode><map:ResourceLink><dd:ResourceURI>" + uri +
           "</dd:ResourceURI><map:Base>Root</map:Base></map:ResourceLink><map:ResourceType><io:IoMgmtResourceType>" + type +
           "</io:IoMgmtResourceType></map:ResourceType></map:ResourceNode>";
}

// Builds the adapter list: Wifi0 with its radio power as given and AdminDisabled false, AP0 only
// when accessPoint is true, and Eth0 with a MAC address, IsConnected true and no resource node.
// With accessPoint false, GetActiveWifiDirectProfile returns ServiceError_ResourceNotAccessible
// and leaves its output alone.
std::string Adapters(const std::string& power, bool accessPoint)
{
    return "<io:Adapter>" + Node("/IoMgmt/Adapters/Wifi0", "WifiAdapter") + "<io:HardwareConfig><dd:Power>" + power +
           "</dd:Power><dd:AdminDisabled>false</dd:AdminDisabled><dd:Name>Wifi0</dd:Name>"
           "<dd:DeviceConnectivityPortType>wifiEmbedded</dd:DeviceConnectivityPortType></io:HardwareConfig></io:Adapter>" +
           (accessPoint ? "<io:Adapter>" + Node("/IoMgmt/Adapters/AP0", "AccessPointAdapter") +
                              "<io:HardwareConfig><dd:Power>on</dd:Power></io:HardwareConfig></io:Adapter>"
                        : std::string()) +
           "<io:Adapter><io:HardwareConfig><dd:Name>Eth0</dd:Name><dd:DeviceConnectivityPortType>ethernet"
           "</dd:DeviceConnectivityPortType><dd:MacAddress>02:11:22:33:44:55</dd:MacAddress><dd:IsConnected>true"
           "</dd:IsConnected></io:HardwareConfig></io:Adapter>";
}

// A printer with a Wi-Fi adapter (radio as given), an access point and a wired adapter, described
// by its I/O management manifest.
class WifiPrinter {
public:
    // The manifest lists two WifiNetworks descriptions, the plain path and an {SSID} template. It
    // lists two ActiveProfile descriptions, AP0 before Wifi0, plus Adapters and EthernetAdapter.
    // The printer then serves the adapter document built from power and accessPoint, and registers
    // the Wi-Fi, profile, scan and protocol types.
    explicit WifiPrinter(const std::string& power = "on", bool accessPoint = true)
    {
        m_manifest.Resources[kWifiNetworks] = {Description(kNetworksUri, L"WifiNetworks"),
                                               Description(L"/IoMgmt/Adapters/Wifi0/WifiNetworks/{SSID}", L"WifiNetworks")};
        m_manifest.Resources[kActiveProfile] = {Description(L"/IoMgmt/Adapters/AP0/Profiles/Active", L"ActiveProfile"),
                                                Description(L"/IoMgmt/Adapters/Wifi0/Profiles/Active", L"ActiveProfile")};
        m_manifest.Resources[kAdapters] = {Description(L"/IoMgmt/Adapters", L"Adapters")};
        m_manifest.Resources[L"io:IoMgmtResourceType/EthernetAdapter"] = {
            Description(L"/IoMgmt/Adapters/Eth0", L"EthernetAdapter")};
        printer.Serve(kAdapters, L"/IoMgmt/Adapters", "io:Adapters", Adapters(power, accessPoint));
        printer.Register(kWifiAdapter, L"/IoMgmt/Adapters/Wifi0");
        printer.Register(kActiveProfile, L"/IoMgmt/Adapters/Wifi0/Profiles/Active");
        printer.Register(kWifiNetworks, kNetworksUri);
        // Protocols is registered with an empty path. The protocol tests serve each adapter's
        // Protocols document directly on the disk.
        printer.Register(kProtocols, L"");
    }
    // Each call builds a fresh helper over the same printer cache, client and manifest. The helper
    // gets the address of m_manifest, so every test keeps its WifiPrinter in scope while it uses
    // the helper.
    CIoMgmtDataAdaptorHelper Helper() { return CIoMgmtDataAdaptorHelper(printer.Cache(), printer.Client(), &m_manifest); }

    // Public so tests can reach the fake disk, clock and recorded writes directly.
    CNetPrinter printer;

private:
    CManifestInformation m_manifest;
};

// Wraps a body of io:WifiNetwork elements as one io:WifiNetworks answer for ServeSequence.
Answer Networks(const std::string& body)
{
    return CNetPrinter::Doc("io:WifiNetworks", body);
}

const std::string kOneNetwork = "<io:WifiNetwork><wifi:SSID>" + Hex("Caf\xC3\xA9") +
                                "</wifi:SSID><wifi:BSSID>aa:bb</wifi:BSSID><wifi:CommunicationMode>infrastructure"
                                "</wifi:CommunicationMode><wifi:Channel>11</wifi:Channel><io:SignalInfo><wifi:SignalStrength>7"
                                "</wifi:SignalStrength></io:SignalInfo><wifi:EncryptionType>WPA2</wifi:EncryptionType>"
                                "<wifi:EncryptionType>WEP</wifi:EncryptionType></io:WifiNetwork>";

// The helper waits 5000 ms on the fake clock after each busy answer. Trace of the first case:
// busy, wait, busy, wait, then the list, giving 2 waits and 1 network. The third case serves one
// busy answer yet expects three waits, so repeated requests get that same answer until the helper
// gives up with E_FAIL.
TEST(WifiScan, StillScanningAnswersAreWaitedForThreeTimesAtMost)
{
    struct Case {
        const char* proves;
        std::vector<Answer> answers;
        HRESULT result;
        size_t waits;
        size_t networks;
    } const cases[] = {
        {"202, 202, then the list: two waits", {CNetPrinter::Busy(), CNetPrinter::Busy(), Networks(kOneNetwork)}, S_OK, 2, 1},
        {"the list at once: no wait", {Networks(kOneNetwork)}, S_OK, 0, 1},
        {"202 three times: E_FAIL, list untouched", {CNetPrinter::Busy()}, E_FAIL, 3, 9},
        {"another failure is not waited for", {CFakeFileCache::Failure(static_cast<HRESULT>(0x80190194))},
         static_cast<HRESULT>(0x80190194), 0, 9},
    };
    for (const Case& c : cases) {
        WifiPrinter wifi;
        wifi.printer.Disk().ServeSequence(kNetworksUri, c.answers);
        CIoMgmtDataAdaptorHelper helper = wifi.Helper();
        // Pre-filled with 9 entries so each case can tell an untouched list (9) from one that was
        // replaced (1). A successful scan clears the list, it does not append to it.
        std::vector<WifiNetworkInfo> networks(9);
        EXPECT_EQ(c.result, helper.GetWifiNetworks(networks, L"", nullptr)) << c.proves;
        // WaitsOf(5000) counts only waits of 5000 ms, so other sleeps on the fake clock would not
        // be counted here.
        EXPECT_EQ(c.waits, wifi.printer.Clock().WaitsOf(5000)) << c.proves;
        EXPECT_EQ(c.networks, networks.size()) << c.proves;
        // Every read ran with its own 30 s read time-out and the connection got its own back.
        for (DWORD timeout : wifi.printer.Disk().readTimeouts)
            EXPECT_EQ(30000u, timeout) << c.proves;
        EXPECT_EQ(5000u, wifi.printer.Client()->GetDeviceConnection()->GetReadTimeout()) << c.proves;
        // With the radio reported on, the scan sends no write at all; contrast
        // ARadioThatIsOffIsSwitchedOnFirst.
        EXPECT_TRUE(wifi.printer.Writes().empty()) << c.proves << ": the radio was on";
    }
}

// The field mappings this test fixes are as follows. Infrastructure becomes 2. A SignalStrength
// outside 0..5 becomes 0. A missing dBm becomes -200. Only the first EncryptionType is used (WPA2
// becomes 3, none becomes 1). An empty SSID element gives an empty string.
TEST(WifiScan, NetworksAreReadFieldByField)
{
    WifiPrinter wifi;
    wifi.printer.Disk().Serve(kNetworksUri, ConfigDocument("io:WifiNetworks", kOneNetwork +
                                                                                  "<io:WifiNetwork><wifi:SSID/><io:SignalInfo>"
                                                                                  "<wifi:SignalStrength>3</wifi:SignalStrength>"
                                                                                  "<wifi:dBm>-61</wifi:dBm></io:SignalInfo>"
                                                                                  "<wifi:EncryptionType>none</wifi:EncryptionType>"
                                                                                  "</io:WifiNetwork>"));
    CIoMgmtDataAdaptorHelper helper = wifi.Helper();
    std::vector<WifiNetworkInfo> networks;
    ASSERT_EQ(S_OK, helper.GetWifiNetworks(networks, L"", nullptr));
    ASSERT_EQ(2u, networks.size());
    EXPECT_EQ(L"Caf\u00e9", networks[0].SSID);
    EXPECT_EQ(L"aa:bb", networks[0].BSSID);
    EXPECT_EQ(2, networks[0].CommunicationMode);
    EXPECT_EQ(11, networks[0].Channel);
    EXPECT_EQ(0, networks[0].SignalStrength) << "7 is outside 0..5";
    EXPECT_EQ(-200, networks[0].dBm);
    EXPECT_EQ(3, networks[0].EncryptionType) << "the first encryption type";
    EXPECT_EQ(L"", networks[1].SSID);
    EXPECT_EQ(3, networks[1].SignalStrength);
    EXPECT_EQ(-61, networks[1].dBm);
    EXPECT_EQ(1, networks[1].EncryptionType);
}

// The SSID is turned into UTF-8 and every byte outside the kept set is written as %XX. For
// example, é becomes %C3%A9 and the three bytes of U+732B become %E7%8C%AB. The space, '/' and '?'
// are escaped as well, so the SSID stays a single path segment.
TEST(WifiScan, AnSsidIsPercentEncodedFromItsUtf8Bytes)
{
    struct Case {
        const wchar_t* ssid;
        const wchar_t* uri;
    } const cases[] = {
        {L"My Net", L"/IoMgmt/Adapters/Wifi0/WifiNetworks/My%20Net"},
        {L"Caf\u00e9", L"/IoMgmt/Adapters/Wifi0/WifiNetworks/Caf%C3%A9"},
        {L"\u732b", L"/IoMgmt/Adapters/Wifi0/WifiNetworks/%E7%8C%AB"},
        {L"a/b?c", L"/IoMgmt/Adapters/Wifi0/WifiNetworks/a%2Fb%3Fc"},
    };
    for (const Case& c : cases) {
        WifiPrinter wifi;
        wifi.printer.Disk().Serve(c.uri, ConfigDocument("io:WifiNetworks", kOneNetwork));
        CIoMgmtDataAdaptorHelper helper = wifi.Helper();
        std::vector<WifiNetworkInfo> networks;
        EXPECT_EQ(S_OK, helper.GetWifiNetworks(networks, c.ssid, nullptr)) << c.uri;
        // Exactly one request reaches the encoded URI, so the scan is not sent again to the plain
        // path as well.
        EXPECT_EQ(1u, wifi.printer.Disk().RequestsFor(c.uri)) << c.uri;
    }
}

// Wifi0 reports power off, so one write to the adapter path comes before the scan. Its body must
// match the WifiRadioOn.xml golden.
TEST(WifiScan, ARadioThatIsOffIsSwitchedOnFirst)
{
    WifiPrinter wifi("off");
    wifi.printer.Disk().ServeSequence(kNetworksUri, {Networks(kOneNetwork)});
    CIoMgmtDataAdaptorHelper helper = wifi.Helper();
    std::vector<WifiNetworkInfo> networks;
    ASSERT_EQ(S_OK, helper.GetWifiNetworks(networks, L"", nullptr));
    const std::vector<RecordedRequest> writes = wifi.printer.Writes();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ("/IoMgmt/Adapters/Wifi0", writes[0].path);
    EXPECT_EQ(GoldenOrDump(L"WifiRadioOn.xml", writes[0].body), writes[0].body);
}

// The encryption codes used here are 1 none, 2 WEP, 3 WPA key, 6 WPA pass phrase, and 7 is
// rejected. Modes 1 and 2 are accepted and 3 is rejected. WEP takes 5 or 13 ASCII characters or 10
// hex digits. A WPA key takes 8..63 characters or exactly 64 hex digits. Hex means ASCII 0-9 and
// a-f only, so Arabic-Indic and full-width digits fail.
TEST(WifiConnect, KeysAreCheckedBeforeAnythingIsSentAndGoOutInTheWireFormat)
{
    struct Case {
        const char* proves;
        int32_t encryption;
        std::wstring key;
        int32_t mode;
        int32_t keyIndex;
        HRESULT result;
        // golden checks the whole body against a stored file; contains checks one fragment. A case
        // can use either one, or neither when it must fail.
        const wchar_t* golden;   // the whole body, or nullptr
        const char* contains;    // a part of the body, or nullptr
    } const cases[] = {
        {"WEP of 5 ASCII characters goes out hex-encoded twice", 2, L"ABCDE", 2, 3, S_OK, L"WifiWEP.xml", nullptr},
        {"WEP of 13 characters is WEP104", 2, L"ABCDEFGHIJKLM", 1, 0, S_OK, nullptr, ">WEP104</WEPBitDepth>"},
        {"WEP of 10 hex digits is used as it is", 2, L"0123456789", 2, 9, S_OK, nullptr,
         ">30313233343536373839</WepKey>"},
        {"WEP of 6 characters", 2, L"ABCDEF", 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WEP of 10 characters that are not hex", 2, L"012345678Z", 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WEP of 10 Arabic-Indic digits", 2, L"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", 2, 0,
         E_INVALIDARG, nullptr, nullptr},
        {"WPA of 64 full-width digits", 3, std::wstring(64, L'\uff11'), 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WEP of 5 non-ASCII characters", 2, L"\u00e9\u00e9\u00e9\u00e9\u00e9", 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WPA pass phrase", 6, L"correct horse", 2, 0, S_OK, L"WifiWPA.xml", nullptr},
        {"WPA of 7 characters", 3, L"1234567", 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WPA of 65 characters", 3, std::wstring(65, L'a'), 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"WPA of 64 characters that are not all hex", 3, std::wstring(63, L'a') + L"x", 2, 0, E_INVALIDARG,
         nullptr, nullptr},
        {"WPA of 64 hex digits", 3, std::wstring(64, L'a'), 2, 0, S_OK, nullptr, ">autoWPA</RsnAuthorization>"},
        {"no encryption takes no key", 1, L"", 2, 0, S_OK, nullptr, ">open</AuthenticationMode>"},
        {"an unknown encryption type", 7, L"", 2, 0, E_INVALIDARG, nullptr, nullptr},
        {"an unknown communication mode", 1, L"", 3, 0, E_INVALIDARG, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        WifiPrinter wifi;
        CIoMgmtDataAdaptorHelper helper = wifi.Helper();
        WifiProfileInfo profile;
        profile.SSID = L"Caf\u00e9 Net";
        profile.CommunicationMode = c.mode;
        profile.EncryptionType = c.encryption;
        profile.Key = c.key;
        profile.WEPKeyIndex = c.keyIndex;
        EXPECT_EQ(c.result, helper.SetActiveWifiProfile(profile, nullptr)) << c.proves;
        const std::vector<RecordedRequest> writes = wifi.printer.Writes();
        // A refused profile sends no write and makes no request at all, so every check runs before
        // the helper reads even the adapter list.
        if (FAILED(c.result)) {
            EXPECT_TRUE(writes.empty()) << c.proves;
            EXPECT_TRUE(wifi.printer.Disk().Requests().empty()) << c.proves << ": refused before any request";
            continue;
        }
        ASSERT_EQ(1u, writes.size()) << c.proves;
        EXPECT_EQ("/IoMgmt/Adapters/Wifi0/Profiles/Active", writes[0].path) << c.proves;
        if (c.golden)
            EXPECT_EQ(GoldenOrDump(c.golden, writes[0].body), writes[0].body) << c.proves;
        if (c.contains)
            EXPECT_NE(std::string::npos, writes[0].body.find(c.contains)) << c.proves << "\n" << writes[0].body;
    }
    // A profile with an empty SSID is refused even though its mode and encryption are valid.
    WifiPrinter wifi;
    WifiProfileInfo unnamed;
    unnamed.CommunicationMode = 2;
    unnamed.EncryptionType = 1;
    EXPECT_EQ(E_INVALIDARG, wifi.Helper().SetActiveWifiProfile(unnamed, nullptr));
}

// The Wi-Fi profile maps infrastructure to 2, the encryption WPA_PSK to 6 and the authentication
// WPA_PSK to 5. The Key read back is empty, overwriting "old" since none was served, while
// WEPKeyIndex keeps the caller's 3.
TEST(WifiProfiles, ActiveProfilesAreReadAndTheKeyIndexIsLeftAlone)
{
    WifiPrinter wifi;
    wifi.printer.Disk().Serve(L"/IoMgmt/Adapters/Wifi0/Profiles/Active",
                              ConfigDocument("io:Profile", "<io:AdapterProfile><io:WifiProfile><wifi:SSID>" + Hex("Home") +
                                                               "</wifi:SSID><wifi:CommunicationMode>infrastructure"
                                                               "</wifi:CommunicationMode><wifi:EncryptionType>WPA_PSK"
                                                               "</wifi:EncryptionType><wifi:AuthenticationMode>WPA_PSK"
                                                               "</wifi:AuthenticationMode></io:WifiProfile></io:AdapterProfile>"));
    wifi.printer.Disk().Serve(L"/IoMgmt/Adapters/AP0/Profiles/Active",
                              ConfigDocument("io:Profile", "<io:AdapterProfile><io:AccessPointProfile><wifi:SSID>" +
                                                               Hex("Direct-42") + "</wifi:SSID><io:KeyInfo><io:WpaPassPhraseInfo>"
                                                               "<wifi:PassPhrase>" + Hex("s3cret!!") +
                                                               "</wifi:PassPhrase></io:WpaPassPhraseInfo></io:KeyInfo>"
                                                               "</io:AccessPointProfile></io:AdapterProfile>"));
    CIoMgmtDataAdaptorHelper helper = wifi.Helper();
    WifiProfileInfo profile;
    profile.Key = L"old";
    profile.WEPKeyIndex = 3;
    ASSERT_EQ(S_OK, helper.GetActiveWifiProfile(profile, nullptr));
    EXPECT_EQ(L"Home", profile.SSID);
    EXPECT_EQ(2, profile.CommunicationMode);
    EXPECT_EQ(6, profile.EncryptionType);
    EXPECT_EQ(5, profile.AuthenticationMode);
    EXPECT_EQ(L"", profile.Key);
    EXPECT_EQ(3, profile.WEPKeyIndex);

    // The direct profile is read from AP0's active profile. Both its SSID and its WPA pass phrase
    // come back decoded from Hex.
    WifiProfileInfo direct;
    ASSERT_EQ(S_OK, helper.GetActiveWifiDirectProfile(direct, nullptr));
    EXPECT_EQ(L"Direct-42", direct.SSID);
    EXPECT_EQ(L"s3cret!!", direct.Key);

    // Without AP0 in the adapter list the call fails, and the caller's profile is not touched, so
    // SSID stays "keep".
    WifiPrinter noAccessPoint("on", false);
    WifiProfileInfo untouched;
    untouched.SSID = L"keep";
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible,
              noAccessPoint.Helper().GetActiveWifiDirectProfile(untouched, nullptr));
    EXPECT_EQ(L"keep", untouched.SSID);
}

// With the radio off the helper writes the adapter first and the profile second. The order
// matters: the profile goes out only once the radio is on.
TEST(WifiConnect, ARadioThatIsOffIsSwitchedOnBeforeTheProfileGoesOut)
{
    WifiPrinter wifi("off");
    WifiProfileInfo profile;
    profile.SSID = L"Net";
    profile.CommunicationMode = 2;
    profile.EncryptionType = 1;
    ASSERT_EQ(S_OK, wifi.Helper().SetActiveWifiProfile(profile, nullptr));
    const std::vector<RecordedRequest> writes = wifi.printer.Writes();
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ("/IoMgmt/Adapters/Wifi0", writes[0].path);
    EXPECT_EQ("/IoMgmt/Adapters/Wifi0/Profiles/Active", writes[1].path);
}

// Port types 7 and 6 get a write. Port type 2 (ethernet) returns S_OK with nothing sent, and 15 is
// refused. Method 6 needs a subnet mask, 4 needs no address fields, and 9 is refused. The first
// record must be usable, and an empty list is refused.
TEST(IPSettings, ConfigMethodIsSentOnlyForWirelessAdaptersWithAUsableRecord)
{
    struct Case {
        const char* proves;
        int32_t portType;
        std::vector<IPv4AddressEntry> addresses;
        HRESULT result;
        const wchar_t* golden;
    } const cases[] = {
        {"manual method on the embedded Wi-Fi", 7, {{L"192.168.1.20", L"255.255.255.0", L"192.168.1.1", 6}}, S_OK,
         L"ManualIP.xml"},
        {"DHCP on a Wi-Fi accessory", 6, {{L"", L"", L"", 4}}, S_OK, L"DHCPv4.xml"},
        {"an empty address list", 7, {}, E_INVALIDARG, nullptr},
        {"manual without subnet mask", 7, {{L"192.168.1.20", L"", L"192.168.1.1", 6}}, E_INVALIDARG, nullptr},
        {"an unknown method", 7, {{L"", L"", L"", 9}}, E_INVALIDARG, nullptr},
        {"an unknown port type", 15, {{L"", L"", L"", 4}}, E_INVALIDARG, nullptr},
        {"ethernet: nothing is sent", 2, {{L"", L"", L"", 4}}, S_OK, nullptr},
    };
    for (const Case& c : cases) {
        WifiPrinter wifi;
        IPSettings settings;
        settings.PortType = c.portType;
        settings.IPv4.Addresses = c.addresses;
        EXPECT_EQ(c.result, wifi.Helper().SetConfigMethod(settings, nullptr)) << c.proves;
        const std::vector<RecordedRequest> writes = wifi.printer.Writes();
        // A null golden covers both the refused cases and the ethernet case, which succeeds yet
        // sends nothing.
        if (c.golden == nullptr) {
            EXPECT_TRUE(writes.empty()) << c.proves;
            continue;
        }
        ASSERT_EQ(1u, writes.size()) << c.proves;
        EXPECT_EQ("/IoMgmt/Adapters/Wifi0/Profiles/Active", writes[0].path) << c.proves;
        EXPECT_EQ(GoldenOrDump(c.golden, writes[0].body), writes[0].body) << c.proves;
    }
}

// Eth0 has no resource node, so port type 2 is matched by name against the manifest's
// EthernetAdapter entry. Its protocols are read from the Eth0 path. MacAddress and Connected come
// from the adapter list, and ResourceType is the short name rather than the full key.
TEST(IPSettings, AnAdapterWithoutResourceNodeIsFoundByItsNameInTheManifest)
{
    WifiPrinter wifi;
    wifi.printer.Disk().Serve(L"/IoMgmt/Adapters/Eth0/Protocols",
                              ConfigDocument("io:Protocols",
                                             "<io:Protocol><dd:IPVersionSupport>ipv4</dd:IPVersionSupport><dd:IPv4>enabled"
                                             "</dd:IPv4><dd:DNSServerIPAddress>10.0.0.53</dd:DNSServerIPAddress><io:Addresses>"
                                             "<io:IPv4Addresses><io:IPv4Address><dd:IPv4Address>10.0.0.7</dd:IPv4Address>"
                                             "<dd:SubnetMask>255.0.0.0</dd:SubnetMask><dd:ConfigMethod>DHCPv4</dd:ConfigMethod>"
                                             "</io:IPv4Address></io:IPv4Addresses></io:Addresses></io:Protocol>"
                                             "<io:Protocol><dd:IPVersionSupport>ipv6</dd:IPVersionSupport><dd:IPv4>disabled"
                                             "</dd:IPv4><dd:DNSServerIPAddress>::53</dd:DNSServerIPAddress><io:Addresses>"
                                             "<io:IPv6Addresses><io:IPv6Address><dd:IPv6Address>fe80::7</dd:IPv6Address>"
                                             "<dd:IPAddressPrefixLength>64</dd:IPAddressPrefixLength></io:IPv6Address>"
                                             "</io:IPv6Addresses></io:Addresses></io:Protocol>"));
    IPSettings settings;
    ASSERT_EQ(S_OK, wifi.Helper().GetIPSettings(2, settings, nullptr));
    EXPECT_EQ(2, settings.PortType);
    EXPECT_EQ(L"02:11:22:33:44:55", settings.MacAddress);
    EXPECT_TRUE(settings.Connected);
    EXPECT_EQ(L"EthernetAdapter", settings.ResourceType);
    EXPECT_EQ(1, settings.IPv4.Enabled);
    EXPECT_EQ(L"10.0.0.53", settings.IPv4.DNSServerAddress);
    ASSERT_EQ(1u, settings.IPv4.Addresses.size());
    EXPECT_EQ(L"10.0.0.7", settings.IPv4.Addresses[0].Address);
    // DHCPv4 in ConfigMethod maps to 4.
    EXPECT_EQ(4, settings.IPv4.Addresses[0].ConfigMethod);
    // The second protocol turns IPv6 on through IPVersionSupport ipv6 even though it says IPv4
    // disabled. Its DNS server is not kept because it has no dd:IPv6 enabled.
    EXPECT_EQ(1, settings.IPv6.Enabled) << "by its IP version alone";
    EXPECT_EQ(L"", settings.IPv6.DNSServerAddress) << "no server texts without dd:IPv6 enabled";
    ASSERT_EQ(1u, settings.IPv6.Addresses.size());
    EXPECT_EQ(64, settings.IPv6.Addresses[0].PrefixLength);

    // No adapter has port type 13, so the call fails and the two-entry list is emptied. This
    // differs from the cancel case, which leaves the list alone.
    std::vector<IPSettings> none(2);
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible,
              wifi.Helper().GetIPSettings(std::set<int32_t>{13}, none, nullptr));
    EXPECT_TRUE(none.empty());
}

// Wifi0 has its own resource node, so its protocols are read below its URI. From the set {6, 7}
// only port 7 exists, so one entry results, with the full resource-type key.
TEST(IPSettings, AnAdapterWithItsOwnResourceNodeReadsItsProtocolsBelowIt)
{
    WifiPrinter wifi;
    wifi.printer.Disk().Serve(L"/IoMgmt/Adapters/Wifi0/Protocols",
                              ConfigDocument("io:Protocols", "<io:Protocol><dd:IPVersionSupport>ipv4</dd:IPVersionSupport>"
                                                             "<dd:IPv4>enabled</dd:IPv4><dd:IPv6>enabled</dd:IPv6>"
                                                             "</io:Protocol>"));
    std::vector<IPSettings> list;
    ASSERT_EQ(S_OK, wifi.Helper().GetIPSettings(std::set<int32_t>{6, 7}, list, nullptr));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(7, list[0].PortType);
    EXPECT_EQ(L"io:IoMgmtResourceType/WifiAdapter", list[0].ResourceType);
    EXPECT_EQ(1, list[0].IPv4.Enabled);
    // A single protocol with both dd:IPv4 and dd:IPv6 enabled fills only IPv4, because
    // IPVersionSupport names only ipv4.
    EXPECT_EQ(0, list[0].IPv6.Enabled) << "one protocol with both enabled fills only the IPv4 half";
}

// OnProgress returns false, so the first progress report cancels. The call returns Error_Cancelled
// and the three-entry list stays as it was.
TEST(IPSettings, ACancelAtTheFirstStepLeavesTheListAlone)
{
    class CCancelling : public KvUtils::CProgress {
    public:
        bool OnProgress(double, int, va_list) override { return false; }
    } cancelling;
    KvUtils::CProgressAggregator caller(&cancelling, 1);
    WifiPrinter wifi;
    std::vector<IPSettings> list(3);
    EXPECT_EQ(KvErrorCode::Error_Cancelled, wifi.Helper().GetIPSettings(std::set<int32_t>{2}, list, &caller));
    EXPECT_EQ(3u, list.size());
}

// Severity Warning maps to 4 and an unknown text maps to 0. RuleNumber 4294967301 is 2^32 + 5, so
// keeping the low 32 bits gives 5. The five-entry list is replaced by the two parsed codes.
TEST(WifiDiagnostics, VsaCodesAndTheAdministratorsSwitch)
{
    WifiPrinter wifi;
    wifi.printer.Serve(L"io:IoMgmtResourceType/VsaCodes", L"/IoMgmt/VsaCodes", "io:VsaCodes",
                       "<wifi:VsaVersion>1</wifi:VsaVersion><wifi:VsaCode><dd:Severity>Warning</dd:Severity><wifi:RuleNumber>"
                       "4294967301</wifi:RuleNumber></wifi:VsaCode><wifi:VsaCode><dd:Severity>Loud</dd:Severity>"
                       "<wifi:RuleNumber>12</wifi:RuleNumber></wifi:VsaCode>");
    std::vector<VsaCodeInfo> codes(5);
    ASSERT_EQ(S_OK, wifi.Helper().GetVsaCodes(codes, nullptr));
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ(4, codes[0].Severity);
    EXPECT_EQ(5, codes[0].RuleNumber) << "cut to 32 bits";
    EXPECT_EQ(0, codes[1].Severity);
    EXPECT_EQ(12, codes[1].RuleNumber);
    // Starts as true so the check proves that the call overwrote it with the adapter list's
    // AdminDisabled false.
    bool disabled = true;
    EXPECT_EQ(S_OK, wifi.Helper().IsWifiAdminDisabled(disabled, nullptr));
    EXPECT_FALSE(disabled);
}

} // namespace
