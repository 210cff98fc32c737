// The network-application helpers (proxy, direct print, proxy and WPAD states), the usage-data
// consent, the disk drive and the first-use status text.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/DiskDriveCapDataAdaptorHelper.h"
#include "confighelpers/DiskDriveDataAdaptorHelper.h"
#include "confighelpers/NetAppsCapDataAdaptorHelper.h"
#include "confighelpers/NetAppsDynDataAdaptorHelper.h"
#include "confighelpers/NetAppsSecureDynDataAdaptorHelper.h"
#include "confighelpers/OOBEInfoDataAdaptorHelper.h"
#include "confighelpers/UsageDataCollectionSettingDataAdaptorHelper.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;

// Each resource type is paired with the URI it is registered or served at. Tests that read and
// write the same resource share one constant, so the registration and the checked write path stay
// in step.
const wchar_t kNetAppsDyn[] = L"vedra:orvVedraNetAppsDyn";
const wchar_t kNetAppsUri[] = L"/DevMgmt/NetAppsDyn.xml";
const wchar_t kSetting[] = L"nimb:NimbuloResourceType/UsageDataCollectionSetting";
const wchar_t kSettingUri[] = L"/Nimbulo/UsageDataCollection";
const wchar_t kNetAppsCap[] = L"nimb:NimbuloResourceType/NimbuloConfigCap";

// Returns the body of the one PUT or POST the printer received. With zero or several writes it
// returns a marker such as "<0 writes>" or "<2 writes>", so a golden or find check fails and shows
// the count instead of indexing an empty vector.
std::string OnlyBody(CNetPrinter& printer)
{
    const std::vector<RecordedRequest> writes = printer.Writes();
    return writes.size() == 1 ? writes[0].body : "<" + std::to_string(writes.size()) + " writes>";
}

TEST(NetAppsDyn, ProxySettingsAreReadFieldByField)
{
    // Each body goes inside a served nadyn:NetAppsDyn root. In "everything" a second
    // dd:ResourceURI follows the first, and only the first is expected back. "no proxy
    // configuration" expects all four fields empty after the failure.
    struct Case {
        const char* proves;
        std::string body;
        HRESULT result;
        ProxyInfo expected;
    } const cases[] = {
        {"port alone", "<nadyn:ProxyConfig><dd:Port>8080</dd:Port></nadyn:ProxyConfig>", S_OK, {L"", L"8080", L"", L""}},
        {"everything", "<nadyn:ProxyConfig><dd:ResourceURI>http://proxy.test</dd:ResourceURI><dd:ResourceURI>/second"
                       "</dd:ResourceURI><dd:Port>3128</dd:Port><dd:UserName>ann</dd:UserName><dd:Password>pw</dd:Password>"
                       "</nadyn:ProxyConfig>",
         S_OK, {L"http://proxy.test", L"3128", L"ann", L"pw"}},
        {"no proxy configuration", "<nadyn:DirectPrint>enabled</nadyn:DirectPrint>",
         KvErrorCode::ServiceError_ResourceNotAccessible, {}},
    };
    for (const Case& c : cases) {
        // A fresh printer per case keeps one case's served document and recorded requests out of
        // the next.
        CNetPrinter printer;
        printer.Serve(kNetAppsDyn, kNetAppsUri, "nadyn:NetAppsDyn", c.body);
        CNetAppsDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Every field starts as "old", so the checks prove each field is overwritten. Absent
        // fields come back empty, and all four are empty after the failing case.
        ProxyInfo info{L"old", L"old", L"old", L"old"};
        EXPECT_EQ(c.result, helper.GetProxyInfo(info, nullptr)) << c.proves;
        EXPECT_EQ(c.expected.ProxyURI, info.ProxyURI) << c.proves;
        EXPECT_EQ(c.expected.Port, info.Port) << c.proves;
        EXPECT_EQ(c.expected.UserName, info.UserName) << c.proves;
        EXPECT_EQ(c.expected.Password, info.Password) << c.proves;
    }
}

TEST(NetAppsDyn, ProxyAndDirectPrintBodiesAreTheWireFormat)
{
    // The port is text. "8080x" goes only into the Proxy.xml golden, "abc" must appear as 0, and
    // 65535 and 1 must appear unchanged. The last case has a password but no user name and must
    // match the anonymous golden.
    struct Case {
        const char* proves;
        ProxyInfo info;
        const wchar_t* golden;
        const char* contains;
    } const cases[] = {
        {"a named proxy", {L"http://proxy.test", L"8080x", L"ann", L"s3cret"}, L"Proxy.xml", nullptr},
        {"port abc goes out as 0", {L"http://proxy.test", L"abc", L"", L""}, nullptr, ">0</Port>"},
        {"the highest port", {L"http://proxy.test", L"65535", L"", L""}, nullptr, ">65535</Port>"},
        {"the lowest port", {L"http://proxy.test", L"1", L"", L""}, nullptr, ">1</Port>"},
        {"no user name: no password either", {L"", L"", L"", L"s3cret"}, L"ProxyAnonymous.xml", nullptr},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        // The resource is registered but nothing is served, because only what SetProxyInfo writes
        // is checked.
        printer.Register(kNetAppsDyn, kNetAppsUri);
        CNetAppsDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        EXPECT_EQ(S_OK, helper.SetProxyInfo(c.info, nullptr)) << c.proves;
        const std::string body = OnlyBody(printer);
        // A case is checked either against a whole golden file or against a fragment, whichever of
        // the two it names.
        if (c.golden)
            EXPECT_EQ(GoldenOrDump(c.golden, body), body) << c.proves;
        if (c.contains)
            EXPECT_NE(std::string::npos, body.find(c.contains)) << c.proves << "\n" << body;
        // The write goes to the NetAppsDyn URI registered above, whatever the case.
        EXPECT_EQ("/DevMgmt/NetAppsDyn.xml", printer.Writes().at(0).path) << c.proves;
    }
    // A port of digits that names no TCP port is refused, nothing sent: no other port in its place.
    // Other scripts' digits are no digits: such a port is absent, as "abc" is.
    const struct {
        const wchar_t* port;
        HRESULT result;
    } ports[] = {{L"99999", E_INVALIDARG}, {L"1234567", E_INVALIDARG}, {L"65536", E_INVALIDARG},
                 {L"0", E_INVALIDARG},     {L"00", E_INVALIDARG},      {L"\u0663\u0664", S_OK},
                 {L"\u0663\u0664\u0665\u0666", S_OK}};
    for (const auto& p : ports) {
        CNetPrinter printer;
        printer.Register(kNetAppsDyn, kNetAppsUri);
        CNetAppsDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // The proxy URI is fixed, so only the port decides between refusal and a write.
        EXPECT_EQ(p.result, helper.SetProxyInfo({L"http://proxy.test", p.port, L"", L""}, nullptr))
            << KvDocumentsTest::Utf8(p.port);
        // A refused port must leave the printer with no recorded request at all.
        if (FAILED(p.result)) {
            EXPECT_TRUE(printer.Writes().empty()) << KvDocumentsTest::Utf8(p.port);
            continue;
        }
        // An accepted port here is one of the other-script digit strings, and it must go out as 0,
        // just as "abc" did above.
        EXPECT_NE(std::string::npos, OnlyBody(printer).find(">0</Port>")) << KvDocumentsTest::Utf8(p.port);
    }
    const struct {
        const wchar_t* state;
        const wchar_t* golden;
    } states[] = {{L"enabled", L"DirectPrint.xml"}, {L"Enabled", L"DirectPrintNothing.xml"}};
    for (const auto& s : states) {
        CNetPrinter printer;
        printer.Register(kNetAppsDyn, kNetAppsUri);
        CNetAppsDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        EXPECT_EQ(S_OK, helper.SetDirectPrint(s.state, nullptr));
        const std::string body = OnlyBody(printer);
        EXPECT_EQ(GoldenOrDump(s.golden, body), body);
    }
}

TEST(NetAppsSecure, StatesIgnoreCaseAndAnAbsentStateLeavesTheAnswer)
{
    struct Case {
        const char* proves;
        std::string body;
        HRESULT proxyResult;
        bool proxy;
        HRESULT wpadResult;
        bool wpad;
    } const cases[] = {
        {"Enabled and removed", "<nasdyn:ProxyConfig><nasdyn:State>Enabled</nasdyn:State></nasdyn:ProxyConfig><nasdyn:WPADConfig>"
                                "<nasdyn:State>removed</nasdyn:State></nasdyn:WPADConfig>",
         S_OK, true, S_OK, false},
        {"no state, no WPAD", "<nasdyn:ProxyConfig/>", S_OK, true, KvErrorCode::ServiceError_ResourceNotAccessible, true},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn", L"/NetAppsSecure", "nasdyn:NetAppsSecureDyn", c.body);
        CNetAppsSecureDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Both start true, so any false seen afterwards was written by the helper.
        bool proxy = true;
        bool wpad = true;
        EXPECT_EQ(c.proxyResult, helper.IsProxyConfigEnabled(proxy, nullptr)) << c.proves;
        EXPECT_EQ(c.proxy, proxy) << c.proves;
        EXPECT_EQ(c.wpadResult, helper.IsWPADConfigEnabled(wpad, nullptr)) << c.proves;
        EXPECT_EQ(c.wpad, wpad) << c.proves;
    }
    CNetPrinter printer;
    // The capability document is served with an empty body. IsProxySupported then fails but still
    // sets supported to false, unlike the secure helper above, which leaves its output alone.
    printer.Serve(L"vedra:orvVedraNetAppsCap", L"/DevMgmt/NetAppsCap.xml", "nacap:NetAppsCap", "");
    CNetAppsCapDataAdaptorHelper cap(printer.Cache());
    bool supported = true;
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, cap.IsProxySupported(supported, nullptr));
    EXPECT_FALSE(supported);
}

TEST(UsageDataCollection, UserLocationFollowsTheFirmwareGeneration)
{
    struct Case {
        const char* proves;
        int32_t code;
        bool newerFirmware;
        const wchar_t* golden;
    } const cases[] = {
        {"61 on current firmware", 61, true, L"UserLocation61.xml"},
        {"61 on older firmware", 61, false, L"UserLocation61Older.xml"},
        {"32 on current firmware", 32, true, L"UserLocation32.xml"},
        {"an unknown code still goes out", 7, true, L"UserLocationUndefined.xml"},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Register(kSetting, kSettingUri);
        // The capability lists homePersonal always, and homeWorkUse only for newer firmware. The
        // same code 61 therefore yields different goldens depending on that list.
        printer.Serve(kNetAppsCap, L"/Nimbulo/Cap", "nimbcap:NimbuloConfigCap",
                      std::string("<nimbcap:UsageDataCollectionSetting><nimbcap:UserLocation><nimbcap:DevicePurposeSupport>"
                                  "<nimbcap:DevicePurpose>homePersonal</nimbcap:DevicePurpose>") +
                          (c.newerFirmware ? "<nimbcap:DevicePurpose>homeWorkUse</nimbcap:DevicePurpose>" : "") +
                          "</nimbcap:DevicePurposeSupport></nimbcap:UserLocation></nimbcap:UsageDataCollectionSetting>");
        CUsageDataCollectionSettingDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Code 7 is not rejected. The case expects S_OK and one write, compared with the
        // UserLocationUndefined golden.
        EXPECT_EQ(S_OK, helper.SetUserLocation(printer.Client(), c.code, nullptr)) << c.proves;
        const std::string body = OnlyBody(printer);
        EXPECT_EQ(GoldenOrDump(c.golden, body), body) << c.proves;
    }
}

TEST(UsageDataCollection, ConsentGoesOutAloneAndSettingsAreRead)
{
    CNetPrinter printer;
    // The body has an admin setting, a consent state and a user location whose employee count has
    // a Min of 10 but no Max.
    printer.Serve(kSetting, kSettingUri, "nimb:UsageDataCollectionSetting",
                  "<nimb:AdminSetting>removed</nimb:AdminSetting><nimb:UserConsent>optedOut</nimb:UserConsent>"
                  "<nimb:UserLocation><nimb:DevicePurpose>business</nimb:DevicePurpose><dd:NumberOfEmployees><dd:Min>10"
                  "</dd:Min></dd:NumberOfEmployees></nimb:UserLocation>");
    CUsageDataCollectionSettingDataAdaptorHelper helper(printer.Cache(), printer.Client());
    std::wstring text;
    EXPECT_EQ(S_OK, helper.AdminSetting(text, nullptr));
    EXPECT_EQ(L"removed", text);
    EXPECT_EQ(S_OK, helper.UserConsentState(text, nullptr));
    EXPECT_EQ(L"optedOut", text);
    // The served body has nothing this getter can read, so it reports the resource as not
    // accessible.
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, helper.GetCollectedBy(text, nullptr));
    EXPECT_EQ(S_OK, helper.GetDevicePurpose(text, nullptr));
    EXPECT_EQ(L"business", text);
    // Both start at -5, so each bound can be seen to be set or left alone.
    int64_t minimum = -5;
    int64_t maximum = -5;
    EXPECT_EQ(S_OK, helper.GetUserLocationNumberOfEmployee(minimum, maximum, nullptr));
    EXPECT_EQ(10, minimum);
    EXPECT_EQ(-5, maximum) << "no dd:Max leaves the caller's";

    // The getters above send no PUT or POST. If they did, OnlyBody would report several writes and
    // the golden comparison would fail.
    EXPECT_EQ(S_OK, helper.SetUserConsentState(printer.Client(), L"optedIn", nullptr));
    const std::string body = OnlyBody(printer);
    EXPECT_EQ(GoldenOrDump(L"ConsentOptedIn.xml", body), body);
}

TEST(DiskDrive, CapabilitiesAndClaimState)
{
    struct Case {
        const char* proves;
        std::string body;
        HRESULT result;
        int32_t length;
    } const cases[] = {
        {"length 64", "<rddcap:DiskClaimState><dd:Version/><rddcap:DeviceId typeof=\"string\" length=\"64\" elementXPath=\"x\"/>"
                      "</rddcap:DiskClaimState>",
         S_OK, 64},
        {"no claim state leaves the record", "", S_OK, 7},
        {"no length attribute", "<rddcap:DiskClaimState><rddcap:DeviceId typeof=\"string\"/></rddcap:DiskClaimState>",
         KvErrorCode::ServiceError_ResourceNotAccessible, 7},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(L"rdd:DiskDriveResourceType/DiskDriveCap", L"/DiskDrive/Cap", "rddcap:DiskDriveCap", c.body);
        CDiskDriveCapDataAdaptorHelper helper(printer.Cache());
        DiskDriveConfig config;
        config.DeviceIdLength = 7;
        config.DiskDrivePresent = true;
        EXPECT_EQ(c.result, helper.GetDiskDriveConfig(config, nullptr)) << c.proves;
        EXPECT_EQ(c.length, config.DeviceIdLength) << c.proves;
        EXPECT_TRUE(config.DiskDrivePresent) << c.proves;
    }
    CNetPrinter printer;
    // The claim-state body has a ClaimStatus but no device id, so the caller's "keep" must survive
    // while ClaimStatus becomes true.
    printer.Serve(L"rdd:DiskDriveResourceType/DiskClaimState", L"/DiskDrive/Claim", "rdd:DiskClaimState",
                  "<dd:Version/><rdd:ClaimStatus>true</rdd:ClaimStatus>");
    CDiskDriveDataAdaptorHelper helper(printer.Cache());
    DiskDriveData data;
    data.DeviceId = L"keep";
    EXPECT_EQ(S_OK, helper.GetDiskDriveData(data, nullptr));
    EXPECT_EQ(L"keep", data.DeviceId);
    EXPECT_TRUE(data.ClaimStatus);
    EXPECT_FALSE(data.ScanToNetworkCloud);
}

TEST(OOBEInfo, StatusTextIsDecodedAsUtf8AndKeptForTheService)
{
    CNetPrinter printer;
    // The body is raw bytes with multi-byte UTF-8 sequences. It is served straight from the fake
    // disk rather than wrapped by ConfigDocument, so the helper sees exactly these bytes.
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OOBEStatus>Gr\xC3\xBC\xC3\x9F" "e \xE7\x8C\xAB</OOBEStatus>";
    printer.Register(L"ob:OOBEResourceType/Status", L"/OOBE/Status");
    printer.Disk().Serve(L"/OOBE/Status", body);
    COOBEInfoDataAdaptorHelper helper(printer.Cache());
    std::wstring text;
    ASSERT_EQ(S_OK, helper.GetOOBEStatusXMLData(text, nullptr));
    // The wide text must contain the same characters written as UTF-16 escapes, which proves the
    // bytes were decoded as UTF-8 and not byte by byte.
    EXPECT_NE(std::wstring::npos, text.find(L"Gr\u00fc\u00dfe \u732b"));
    std::wstring again;
    EXPECT_EQ(S_OK, helper.GetOOBEStatusXMLData(again, nullptr));
    EXPECT_EQ(text, again);
    // Two calls but one disk request: the second answer must be the text kept from the first.
    EXPECT_EQ(1u, printer.Disk().RequestsFor(L"/OOBE/Status")) << "the second call is served from the kept text";

    CNetPrinter failing;
    failing.Register(L"ob:OOBEResourceType/Status", L"/OOBE/Status");
    // The disk read fails with this HRESULT. The helper must return it unchanged and leave the
    // caller's string as it was.
    failing.Disk().Fail(L"/OOBE/Status", static_cast<HRESULT>(0x80190194));
    COOBEInfoDataAdaptorHelper failed(failing.Cache());
    std::wstring untouched = L"keep";
    EXPECT_EQ(static_cast<HRESULT>(0x80190194), failed.GetOOBEStatusXMLData(untouched, nullptr));
    EXPECT_EQ(L"keep", untouched);
}

} // namespace
