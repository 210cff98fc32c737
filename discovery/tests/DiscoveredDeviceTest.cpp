// Discovered devices from the vendor extension, and their completion from the discovery cache and
// from metadata queries to a loopback printer.
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/DiscoveredDevice.h"
#include "discovery/HttpQuery.h"
#include "discovery/tests/DiscoveryTestSupport.h"
#include "foundation/utils/IniFile.h"
#include "WsdH.h"

using namespace KvDiscovery;
using namespace KvDiscoveryTest;

namespace {

// Each field left null stands for an element the message did not carry; only the pointers are
// kept, so the texts must stay alive while the extension built from them is used.
struct ExtensionTexts {
    const char* uuid = nullptr;
    const char* ipv4 = nullptr;
    const char* deviceId = nullptr;
    const char* serial = nullptr;
    const char* services = nullptr;
    const char* adapter = nullptr;
    const char* simAddress = nullptr;
    const char* contract = nullptr;
};

// Builds a zeroed vendor extension around the caller's texts: the casts only fit the generated
// struct's char* members, so the result points into the texts rather than holding copies.
orvd__VendorExtensionType Extension(const ExtensionTexts& texts)
{
    orvd__VendorExtensionType extension = {};
    extension.dd__UUID = const_cast<char*>(texts.uuid);
    extension.dd__IPv4Address = const_cast<char*>(texts.ipv4);
    extension.pwg__DeviceId = const_cast<char*>(texts.deviceId);
    extension.pwg__SerialNumber = const_cast<char*>(texts.serial);
    extension.pwg__Services = const_cast<char*>(texts.services);
    extension.pwg__AdapterType = const_cast<char*>(texts.adapter);
    extension.dd__SimAddress = const_cast<char*>(texts.simAddress);
    extension.dd__ManageabilityContractID = const_cast<char*>(texts.contract);
    return extension;
}

// Every device of these tests is complete or has no address, so none of them queries the network.
TEST(DiscoveredDeviceXpWSDTest, FieldsFromTheVendorExtension)
{
    ExtensionTexts texts;
    texts.uuid = "ext-uuid";
    texts.ipv4 = "10.0.0.9";
    texts.deviceId = "MFG:Acme;MDL:Laser 9;";
    texts.serial = "SN1";
    texts.services = "Print9100 VEDRA";
    texts.adapter = "WifiEmbedded";
    // The arguments are the vendor extension, the endpoint reference, the XAddrs text and whether
    // the session is IPv6, in the order the precedence cases below also use.
    const CDiscoveredDeviceXpWSD device(Extension(texts), "urn:uuid:epr", "http://10.0.0.1/", false);
    EXPECT_STREQ(L"urn:uuid:epr", device.GetUUID());
    EXPECT_STREQ(L"10.0.0.9", device.GetIPAddress());
    // Manufacturer and model come from the MFG and MDL fields of the device ID, without their
    // trailing semicolons.
    EXPECT_STREQ(L"Acme", device.GetManufacturer());
    EXPECT_STREQ(L"Laser 9", device.GetModelName());
    EXPECT_STREQ(L"SN1", device.GetSerialNumber());
    // The two service names give the mask 0x11, and "WifiEmbedded" maps to the wireless adapter
    // type.
    EXPECT_EQ(0x11u, device.GetServices());
    EXPECT_EQ(AdapterType_Wireless, device.GetAdapterType());
}

// One message's inputs (texts, endpoint, XAddrs, IPv6) with the UUID, address and services
// expected from them.
struct PrecedenceCase {
    const char* name;
    ExtensionTexts texts;
    const char* endpoint;
    const char* xaddrs;
    bool ipv6;
    const wchar_t* uuid;
    const wchar_t* ip;
    DeviceServices services;
};

PrecedenceCase MakeCase(const char* name, const char* endpoint, const char* xaddrs, bool ipv6, const wchar_t* uuid,
                        const wchar_t* ip, DeviceServices services, const char* sim = nullptr, const char* contract = nullptr)
{
    PrecedenceCase c{name, {}, endpoint, xaddrs, ipv6, uuid, ip, services};
    c.texts.uuid = "ext-uuid";
    c.texts.ipv4 = "10.0.0.9";
    c.texts.serial = "SN1";
    c.texts.deviceId = "MFG:A;MDL:M;";
    c.texts.services = "EWS";
    c.texts.simAddress = sim;
    c.texts.contract = contract;
    return c;
}

// Traced through the table: without an endpoint the extension's UUID is used. An IPv6 session
// takes the first XAddr's host without brackets (fe80::5), or nothing when that host is a name. A
// SIM address replaces the IPv4 address. The contract "wsmct:MF;wsmcl:EN" clears the services to
// 0, while the lower-case "mf" leaves 0x08, so that match depends on case.
const PrecedenceCase g_precedence[] = {
    MakeCase("NoEndpointTakesExtensionUuid", nullptr, nullptr, false, L"ext-uuid", L"10.0.0.9", 0x08),
    MakeCase("IPv6SessionTakesFirstXAddr", "e", "http://[fe80::5]:80/ http://10.0.0.1/", true, L"e", L"fe80::5", 0x08),
    MakeCase("IPv6SessionHostNameXAddrGivesNoAddress", "e", "http://printer/ http://10.0.0.1/", true, L"e", L"", 0x08),
    MakeCase("SimAddressOverridesIPv4", "e", nullptr, false, L"e", L"10.9.9.9", 0x08, "10.9.9.9"),
    MakeCase("ContractMfEnClearsServices", "e", nullptr, false, L"e", L"10.0.0.9", 0, nullptr, "wsmct:MF;wsmcl:EN"),
    MakeCase("ContractLowerCaseKeepsServices", "e", nullptr, false, L"e", L"10.0.0.9", 0x08, nullptr, "wsmct:mf;wsmcl:EN"),
};

class DevicePrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(DevicePrecedence, UuidAddressAndServices)
{
    const PrecedenceCase& c = GetParam();
    const CDiscoveredDeviceXpWSD device(Extension(c.texts), c.endpoint, c.xaddrs, c.ipv6);
    EXPECT_STREQ(c.uuid, device.GetUUID());
    EXPECT_STREQ(c.ip, device.GetIPAddress());
    EXPECT_EQ(c.services, device.GetServices());
}

// The generator names each instance after its case, so the case names must stay unique and usable
// as test names (letters, digits, underscores).
INSTANTIATE_TEST_SUITE_P(Messages, DevicePrecedence, ::testing::ValuesIn(g_precedence),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& info) { return std::string(info.param.name); });

// ---- metadata queries and the cache against a loopback printer ----

const char* const g_transferAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:mex=\"http://schemas.xmlsoap.org/ws/2004/09/mex\" xmlns:dpws=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\">"
    "<s:Body><mex:Metadata><mex:MetadataSection><dpws:ThisModel><dpws:Manufacturer>Meta Maker</dpws:Manufacturer>"
    "</dpws:ThisModel></mex:MetadataSection><mex:MetadataSection><dpws:ThisDevice><dpws:SerialNumber>META-SN</dpws:SerialNumber>"
    "</dpws:ThisDevice></mex:MetadataSection><mex:MetadataSection><dpws:Relationship><dpws:Hosted>"
    "<dpws:Types>wprt:PrinterServiceType</dpws:Types></dpws:Hosted></dpws:Relationship></mex:MetadataSection>"
    "</mex:Metadata></s:Body></s:Envelope>";

const char* const g_printerElementsAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:wprt=\"http://schemas.microsoft.com/windows/2006/08/wdp/print\"><s:Body><wprt:GetPrinterElementsResponse>"
    "<wprt:PrinterElements><wprt:ElementData><wprt:PrinterDescription><wprt:DeviceId>MFG:Acme;MDL:Laser 9;MCT:MF;MCL:EN;"
    "</wprt:DeviceId></wprt:PrinterDescription></wprt:ElementData></wprt:PrinterElements></wprt:GetPrinterElementsResponse>"
    "</s:Body></s:Envelope>";

const char* const g_treeAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><tree:DiscoveryTree xmlns:tree=\"urn:tree\"><tree:SupportedIfc>"
    "<tree:ResourceType>vedra:eSclManifest</tree:ResourceType></tree:SupportedIfc></tree:DiscoveryTree>";

// Three loopback HTTP peers stand in for a printer's discovery tree, WS-Transfer and print ports.
// Each test starts with the cache file deleted, so the first device of a UUID is always a miss.
class MetadataQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paired with CoUninitialize in TearDown, so every test leaves COM as it found it.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Points the fixture's INI reader at the library's own cache path, so a test can seed
        // entries before a device is built and read them back afterwards.
        m_cacheFile.SetFileName(CDiscoveredDeviceBase::GetCacheFilePath());
        // Deleted so that entries left by an earlier test or run cannot turn a miss into a hit.
        DeleteFileW(CDiscoveredDeviceBase::GetCacheFilePath().c_str());
        // The ports go in the order tree, transfer, print, each taken from its loopback peer.
        CDiscoveredDeviceBase::SetQueryPorts(m_tree.Port(), m_transfer.Port(), m_print.Port());
    }
    void TearDown() override
    {
        // Puts back the ports used outside the tests, so later suites do not query dead loopback
        // ports.
        CDiscoveredDeviceBase::SetQueryPorts(80, 3911, 3910);
        CoUninitialize();
    }

    // A device with an address but no services: it asks the loopback printer.
    ExtensionTexts Incomplete(const char* uuid)
    {
        ExtensionTexts texts;
        texts.uuid = uuid;
        texts.ipv4 = "127.0.0.1";
        texts.serial = "EXT-SN";
        texts.deviceId = "MFG:Ext;MDL:ExtModel;";
        return texts;
    }

    // Declared before the peers, so Winsock is started before they open their sockets and cleaned
    // up only after they close them.
    CWinsock m_winsock;
    bool m_transferFails = false;
    std::string m_serialOverride;
    std::string m_treeBody = g_treeAnswer;
    std::string m_transferBody = g_transferAnswer;
    // The body is read when a request arrives, so a test may change m_treeBody after the peer has
    // started, as long as it does so before the device is built.
    CHttpPeer m_tree{[this](const std::string&, const std::string&, const std::string&) {
        return CHttpPeer::Answer{200, m_treeBody};
    }};
    CHttpPeer m_transfer{[this](const std::string&, const std::string&, const std::string& body) {
        std::string answer = m_transferBody;
        // Overwrites the seven characters of "META-SN", so an override needs a body that still
        // contains that text; otherwise find returns npos and replace throws.
        if (!m_serialOverride.empty()) answer.replace(answer.find("META-SN"), 7, m_serialOverride);
        // The answer is 200 only when the request names transfer/Get and no failure is forced;
        // otherwise the same body comes back as 404.
        const bool ok = !m_transferFails && body.find("transfer/Get") != std::string::npos;
        return CHttpPeer::Answer{ok ? 200 : 404, answer};
    }};
    CHttpPeer m_print{[](const std::string&, const std::string&, const std::string& body) {
        // Any print request other than GetPrinterElements gets an empty 200 answer.
        return CHttpPeer::Answer{200, body.find("GetPrinterElements") != std::string::npos ? g_printerElementsAnswer : ""};
    }};
    KvUtils::CIniFile m_cacheFile;
};

// A metadata query's time-out bounds the whole exchange, not each read of the answer.
TEST(HttpQueryTest, AnswerMustArriveWithinTheTimeOutAsAWhole)
{
    struct Case {
        const char* proves;
        DWORD dripMs;
        bool answered;
    } const cases[] = {
        {"an answer at once is read", 0, true},
        {"an answer dripping far past the time-out is refused", 3, false},
    };
    // The 2000-byte answer is the same in both cases; only the delay between its pieces changes.
    CWinsock winsock;
    CHttpPeer peer([](const std::string&, const std::string&, const std::string&) {
        return CHttpPeer::Answer{200, std::string(2000, 'm')};
    });
    for (const Case& c : cases) {
        peer.SetDripMs(c.dripMs);
        // A new query for each case, so nothing read in one case carries into the next.
        CHttpQuery query(L"127.0.0.1", peer.Port());
        std::string answer;
        // The 800 ms limit is passed per call. With a 3 ms drip each piece arrives quickly, yet
        // the whole answer takes longer than 800 ms, so the query must fail even though no single
        // read times out.
        EXPECT_EQ(c.answered, query.Query(L"/DevMgmt/DiscoveryTree.xml", L"GET", L"", "", answer, 800)) << c.proves;
        if (c.answered)
            EXPECT_EQ(std::string(2000, 'm'), answer) << c.proves;
    }
}

TEST_F(MetadataQueries, IncompleteDeviceIsAskedThenCachedThenServedFromTheCache)
{
    // A cache miss: the serial META-SN from the transfer answer replaces the message's EXT-SN, and
    // Acme/Laser 9 from the printer's DeviceId replace Ext/ExtModel. The service bits gather all
    // three answers.
    const CDiscoveredDeviceXpWSD first(Extension(Incomplete("cache-uuid")), nullptr, nullptr, false);
    EXPECT_STREQ(L"META-SN", first.GetSerialNumber());
    EXPECT_STREQ(L"Acme", first.GetManufacturer());
    EXPECT_STREQ(L"Laser 9", first.GetModelName());
    EXPECT_EQ(DeviceService_Print9100 | DeviceService_ManageabilityContract | DeviceService_Vedra | DeviceService_eSCL,
              first.GetServices());
    // Total counts every request to a peer. One request to "/" of the print peer means exactly one
    // SOAP call, GetPrinterElements.
    EXPECT_EQ(1, m_transfer.Total());
    EXPECT_EQ(0, m_print.Count("/") - 1);  // GetPrinterElements only
    EXPECT_EQ(1, m_tree.Count("/DevMgmt/DiscoveryTree.xml"));
    std::wstring serial;
    // A miss that got answers is written to the cache under the device's UUID as its section.
    EXPECT_TRUE(m_cacheFile.GetString(L"cache-uuid", L"SerialNumber", serial));
    EXPECT_EQ(L"META-SN", serial);

    // The same UUID again: this time it is served from the entry just written, so the request
    // totals stay at one.
    const CDiscoveredDeviceXpWSD second(Extension(Incomplete("cache-uuid")), nullptr, nullptr, false);
    EXPECT_STREQ(L"META-SN", second.GetSerialNumber());
    EXPECT_EQ(first.GetServices(), second.GetServices());
    EXPECT_EQ(1, m_transfer.Total());  // a cache hit asks nothing
    EXPECT_EQ(1, m_tree.Total());
}

struct CacheEntryCase {
    const char* name;
    const wchar_t* serial;
    const wchar_t* services;
    bool hit;
};

// A Services value that is not a number is a miss, but "0" is a hit, so zero is not read as
// absent. A missing serial makes a miss even when Services is valid (17).
const CacheEntryCase g_cacheEntries[] = {
    {"ServicesNotANumberIsAMiss", L"C-SN", L"abc", false},
    {"ServicesZeroIsAHit", L"C-SN", L"0", true},
    {"MissingSerialIsAMissThatKeepsTheMessagesSerial", nullptr, L"17", false},
};

class CacheEntry : public MetadataQueries, public ::testing::WithParamInterface<CacheEntryCase> {};

TEST_P(CacheEntry, HitOrMiss)
{
    const CacheEntryCase& c = GetParam();
    // The serial is written only when the case has one, so the entry lacks that key in the last
    // case.
    if (c.serial) m_cacheFile.WriteString(L"entry-uuid", L"SerialNumber", c.serial);
    m_cacheFile.WriteString(L"entry-uuid", L"ModelName", L"C-Model");
    m_cacheFile.WriteString(L"entry-uuid", L"Manufacturer", L"C-Maker");
    m_cacheFile.WriteString(L"entry-uuid", L"Services", c.services);
    // The WS-Transfer query fails here, and a miss keeps the message's model, so the expected
    // model alone tells a hit from a miss.
    m_transferFails = true;
    ExtensionTexts texts = Incomplete("entry-uuid");
    const CDiscoveredDeviceXpWSD device(Extension(texts), nullptr, nullptr, false);
    if (c.hit) {
        EXPECT_STREQ(L"C-Model", device.GetModelName());
        // A hit asks the discovery tree nothing; a miss asks it once.
        EXPECT_EQ(0, m_tree.Total());
    } else {
        EXPECT_STREQ(L"ExtModel", device.GetModelName()) << "a miss keeps what the message carried";
        EXPECT_EQ(1, m_tree.Total());
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, CacheEntry, ::testing::ValuesIn(g_cacheEntries),
                         [](const ::testing::TestParamInfo<CacheEntryCase>& info) { return std::string(info.param.name); });

TEST_F(MetadataQueries, MissingSerialInTheCacheDoesNotWipeTheMessagesSerial)
{
    // An entry with only a model name is a partial entry, and the expectations show that it is a
    // miss that applies none of its values.
    m_cacheFile.WriteString(L"partial-uuid", L"ModelName", L"C-Model");
    // The printer answers no metadata: the serial can only come from the message.
    CDiscoveredDeviceBase::SetQueryPorts(m_tree.Port(), 1, 1);
    const CDiscoveredDeviceXpWSD device(Extension(Incomplete("partial-uuid")), nullptr, nullptr, false);
    EXPECT_STREQ(L"EXT-SN", device.GetSerialNumber());
    EXPECT_STREQ(L"ExtModel", device.GetModelName());
}

// The tree peer answers HTML. It is still asked once, but the answer sets no Vedra bit.
TEST_F(MetadataQueries, TreeAnswerThatIsNotXmlSetsNoVedraBit)
{
    m_treeBody = "<html>not a discovery tree";
    // Port 1 for transfer and print leaves the tree as the only answer that could set any service
    // bit.
    CDiscoveredDeviceBase::SetQueryPorts(m_tree.Port(), 1, 1);
    const CDiscoveredDeviceXpWSD device(Extension(Incomplete("tree-uuid")), nullptr, nullptr, false);
    EXPECT_EQ(1, m_tree.Total());
    EXPECT_EQ(0u, device.GetServices() & DeviceService_Vedra);
}

// Markup that a parser must not be trusted with: each metadata answer passes the input screen and
// the DOM settings of every XML document from the network, so a refused answer counts for nothing
// and whatever it names is never fetched.
struct HostileMarkupCase {
    const char* name;
    std::string (*answer)(const std::string& entityUrl);
    // It decides which peer serves the hostile text and which answers are expected to still count.
    bool inTheTree;  // the discovery tree carries it; otherwise the WS-Transfer metadata
    const wchar_t* reason;  // in the trace
};

// Inserts the prolog just after the XML declaration's "?>", where a DOCTYPE is allowed, then
// replaces the first occurrence of from with to. Both find calls must succeed.
std::string WithProlog(const char* answer, const std::string& prolog, const char* from = nullptr, const char* to = nullptr)
{
    std::string text = answer;
    text.insert(text.find("?>") + 2, prolog);
    if (from != nullptr) text.replace(text.find(from), std::strlen(from), to);
    return text;
}

// Wraps the body's content in 300 nested <x> elements. The document stays well formed but far
// deeper than its real content, and the expected trace is a parse error.
std::string NestedTooDeep(const char* answer)
{
    std::string text = answer;
    const size_t body = text.find("<s:Body>") + std::strlen("<s:Body>");
    std::string open, close;
    for (int level = 0; level < 300; ++level) {
        open += "<x>";
        close += "</x>";
    }
    text.insert(text.find("</s:Body>"), close);
    text.insert(body, open);
    return text;
}

// In each entity case the entity takes the place of a value the answer normally carries (META-SN
// or eSclManifest). If it were expanded, the answer would look usable, with ENTITY-SN from either
// the literal or the entity peer, or an eSCL manifest from the tree. The expectations therefore
// show that it was not expanded.
const HostileMarkupCase g_hostileMarkup[] = {
    {"InternalEntityInTheMetadata",
     [](const std::string&) {
         return WithProlog(g_transferAnswer, "<!DOCTYPE s:Envelope [<!ENTITY sn \"ENTITY-SN\">]>", "META-SN", "&sn;");
     },
     false, L"DTD is prohibited."},
    {"ExternalEntityInTheMetadata",
     [](const std::string& url) {
         return WithProlog(g_transferAnswer, "<!DOCTYPE s:Envelope [<!ENTITY sn SYSTEM \"" + url + "/sn\">]>", "META-SN", "&sn;");
     },
     false, L"DTD is prohibited."},
    {"ExternalDtdOfTheMetadata",
     [](const std::string& url) { return WithProlog(g_transferAnswer, "<!DOCTYPE s:Envelope SYSTEM \"" + url + "/m.dtd\">"); },
     false, L"DTD is prohibited."},
    {"MetadataNestedTooDeep", [](const std::string&) { return NestedTooDeep(g_transferAnswer); }, false,
     L"Metadata answer not used: Parse error while loading: "},
    {"EntityInTheDiscoveryTree",
     [](const std::string&) {
         return WithProlog(g_treeAnswer, "<!DOCTYPE tree:DiscoveryTree [<!ENTITY m \"eSclManifest\">]>", "eSclManifest", "&m;");
     },
     true, L"DTD is prohibited."},
};

class HostileMarkup : public MetadataQueries, public ::testing::WithParamInterface<HostileMarkupCase> {
protected:
    // Any fetch of an external entity or DTD that a parser made would land on this peer and raise
    // its total.
    CHttpPeer m_entities{[](const std::string&, const std::string&, const std::string&) {
        return CHttpPeer::Answer{200, "ENTITY-SN"};
    }};
};

TEST_P(HostileMarkup, AnswerIsRefusedByTheInputScreen)
{
    const HostileMarkupCase& c = GetParam();
    // The URL points at the entity peer, so the external cases name a real loopback address that
    // would answer.
    const std::string answer = c.answer("http://127.0.0.1:" + std::to_string(m_entities.Port()));
    if (c.inTheTree)
        m_treeBody = answer;
    else
        m_transferBody = answer;
    // Collects the trace written while the device is built, so the refusal reason can be counted.
    CTraceCapture trace;
    const CDiscoveredDeviceXpWSD device(Extension(Incomplete("hostile-uuid")), nullptr, nullptr, false);
    EXPECT_EQ(0, m_entities.Total()) << "nothing an answer names is fetched";
    EXPECT_LE(1, trace.Count(c.reason)) << "the refusal and its reason are traced";
    if (c.inTheTree) {
        // The refused tree answer sets neither the Vedra nor the eSCL bit, while the transfer
        // answer still supplies META-SN.
        EXPECT_EQ(0u, device.GetServices() & (DeviceService_Vedra | DeviceService_eSCL));
        EXPECT_STREQ(L"META-SN", device.GetSerialNumber()) << "the other answers still count";
    } else {
        // The refused transfer answer leaves the message's serial and manufacturer and sets no
        // Print9100 bit, while the tree still sets Vedra.
        EXPECT_STREQ(L"EXT-SN", device.GetSerialNumber()) << "the message's serial stays";
        EXPECT_STREQ(L"Ext", device.GetManufacturer());
        EXPECT_EQ(0u, device.GetServices() & DeviceService_Print9100);
        EXPECT_NE(0u, device.GetServices() & DeviceService_Vedra) << "the other answers still count";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileMarkup, ::testing::ValuesIn(g_hostileMarkup),
                         [](const ::testing::TestParamInfo<HostileMarkupCase>& info) { return std::string(info.param.name); });

struct UnsafeCase {
    const char* name;
    const char* uuid;
    const char* serialAnswer;
};

// Each case puts a line break or a closing bracket into a value that would become an INI section
// name or value, which could forge a section or key of its own.
const UnsafeCase g_unsafe[] = {
    {"LineBreakInUuid", "bad\r\n[evil]\r\nuuid", "META-SN"},
    {"BracketInUuid", "bad]uuid", "META-SN"},
    {"LineBreakInSerial", "good-uuid", "SN\n[injected]"},
};

class UnsafeCacheValues : public MetadataQueries, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeCacheValues, NeverReachTheFile)
{
    // Swaps the serial in the transfer answer for the case's text through the fixture's override.
    m_serialOverride = GetParam().serialAnswer;
    const CDiscoveredDeviceXpWSD device(Extension(Incomplete(GetParam().uuid)), nullptr, nullptr, false);
    // The file is read as raw bytes rather than through the INI reader, so a forged line shows up
    // as plain text.
    HANDLE file = CreateFileW(CDiscoveredDeviceBase::GetCacheFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // No cache file means nothing was written at all, which passes.
    if (file == INVALID_HANDLE_VALUE) return;  // nothing written at all
    char bytes[4096] = {};
    DWORD read = 0;
    ReadFile(file, bytes, sizeof(bytes) - 1, &read, nullptr);
    CloseHandle(file);
    const std::string text(bytes, read);
    // The texts "injected" and "evil" occur only inside the unsafe values, so finding either means
    // such a value reached the file.
    EXPECT_EQ(std::string::npos, text.find("injected"));
    EXPECT_EQ(std::string::npos, text.find("evil"));
}

INSTANTIATE_TEST_SUITE_P(Values, UnsafeCacheValues, ::testing::ValuesIn(g_unsafe),
                         [](const ::testing::TestParamInfo<UnsafeCase>& info) { return std::string(info.param.name); });

} // namespace
