// The vendor extension's value parsers, as the printers' texts come.
#include <gtest/gtest.h>

#include "discovery/VendorExtensionParsers.h"

using namespace KvDiscovery;

namespace {

// name becomes the test name suffix, so it must be unique and made of letters, digits and
// underscores.
struct DeviceIdCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* key;
    const wchar_t* expected;
};

// Keys match without regard to case and only at the start or right after ';'; values keep their
// case and blanks and run to the next ';' or the end.
const DeviceIdCase g_deviceIdCases[] = {
    {"KeyAtStartIgnoresCase", L"MFG:Acme;MDL:Laser 9;CMD:PCL;", L"mfg", L"Acme"},
    {"KeyAfterSemicolonKeepsBlanksInValue", L"MFG:Acme;MDL:Laser 9;CMD:PCL;", L"MDL", L"Laser 9"},
    {"BlankAfterSemicolonHidesKey", L"MFG:Acme; MDL:Laser 9;", L"MDL", L""},
    {"LongerKeyNameIsNotTheKey", L"MANUFACTURER:Acme;MODEL:Laser 9;", L"MFG", L""},
    {"ValueWithoutTrailingSemicolonRunsToEnd", L"MFG:Acme;MDL:Laser 9", L"MDL", L"Laser 9"},
    {"ValueCaseIsKept", L"wsmct:mf;wsmcl:EN", L"WSMCT", L"mf"},
    {"NullKeyGivesEmpty", L"MFG:Acme;", nullptr, L""},
    {"EmptyKeyGivesEmpty", L"MFG:Acme;", L"", L""},
    {"EmptyValue", L"MFG:;MDL:X;", L"MFG", L""},
};

class DeviceIdParserTest : public ::testing::TestWithParam<DeviceIdCase> {};

TEST_P(DeviceIdParserTest, ValueOfKey)
{
    const DeviceIdCase& c = GetParam();
    // Wrapping expected in std::wstring compares text, not pointers.
    EXPECT_EQ(std::wstring(c.expected), CDeviceIdParser(c.text).GetValue(c.key));
}

INSTANTIATE_TEST_SUITE_P(Texts, DeviceIdParserTest, ::testing::ValuesIn(g_deviceIdCases),
                         [](const ::testing::TestParamInfo<DeviceIdCase>& info) { return std::string(info.param.name); });

struct ServicesCase {
    const char* name;
    const wchar_t* text;
    DeviceServices expected;
};

// Tokens are split on blanks only, and each known token sets one bit; 0x51 is VEDRA's 0x10 plus
// 0x41 for Print9100 and eSCL together.
const ServicesCase g_servicesCases[] = {
    {"TokensIgnoreCaseAndEmptyPieces", L"print9100 vedra  eSCL", 0x51},
    {"CommaIsNotASeparator", L"Print9100,RestScan", 0},
    {"BothVedraSpellingsOneBit", L"DSD VEDRA", 0x10},
    {"BothFaxSpellingsOneBit", L"Fax VedraFax", 0x20},
    {"EveryToken", L"Print9100 RestScan CIFS EWS DSD Fax eSCL", 0x7F},
    {"UnknownTokenGivesNothing", L"Telex", 0},
    {"EmptyText", L"", 0},
    {"LeadingAndTrailingBlanks", L" EWS ", 0x08},
};

class ServicesParserTest : public ::testing::TestWithParam<ServicesCase> {};

TEST_P(ServicesParserTest, Bits)
{
    // Reads the public m_services field straight after construction.
    EXPECT_EQ(GetParam().expected, CDeviceServicesParser(GetParam().text).m_services);
}

INSTANTIATE_TEST_SUITE_P(Texts, ServicesParserTest, ::testing::ValuesIn(g_servicesCases),
                         [](const ::testing::TestParamInfo<ServicesCase>& info) { return std::string(info.param.name); });

struct AdapterCase {
    const char* name;
    const wchar_t* text;
    int expected;
};

// Only whole known words match, without regard to case; "Wireless" itself gives none.
const AdapterCase g_adapterCases[] = {
    {"Ethernet", L"Ethernet", AdapterType_Ethernet},
    {"WirelessAnyCase", L"wifiembedded", AdapterType_Wireless},
    {"WirelessAccessory", L"WifiAccessory", AdapterType_Wireless},
    {"OtherWordIsNone", L"Wireless", AdapterType_None},
    {"Empty", L"", AdapterType_None},
};

class AdapterTypeParserTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterTypeParserTest, Type)
{
    EXPECT_EQ(GetParam().expected, CAdapterTypeParser(GetParam().text).m_adapterType);
}

INSTANTIATE_TEST_SUITE_P(Texts, AdapterTypeParserTest, ::testing::ValuesIn(g_adapterCases),
                         [](const ::testing::TestParamInfo<AdapterCase>& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* expected;
};

// Only http (in any case) or a bare address counts; the host must be a numeric IPv4 or bracketed
// IPv6 address, and brackets are dropped.
const AddressCase g_addressCases[] = {
    {"HttpWithPortAndPath", L"http://192.168.1.20:80/wsd", L"192.168.1.20"},
    {"UpperCaseSchemeBarePath", L"HTTP://192.168.1.20/", L"192.168.1.20"},
    {"BracketedIPv6", L"http://[fe80::1]:5357/x", L"fe80::1"},
    {"HostNameIsNotTaken", L"http://printer:80/wsd", L""},
    {"OtherSchemeIsNotTaken", L"https://192.168.1.20/", L""},
    {"BareAddress", L"10.1.2.3", L"10.1.2.3"},
    {"BareAddressWithPort", L"10.1.2.3:5357", L"10.1.2.3"},
    {"ColonInThePathIsNoPort", L"http://192.168.1.20/wsd:x", L"192.168.1.20"},
    {"SignBeforeTheAddressIsNotTaken", L"http://+10.1.2.3/wsd", L""},
    {"BlankBeforeTheAddressIsNotTaken", L"http:// 192.168.1.20/wsd", L""},
    {"BlankInsideTheAddressIsNotTaken", L"http://192. 168.1.20/wsd", L""},
    {"MinusZeroOctetIsNotTaken", L"http://192.168.1.-0/wsd", L""},
    {"BlankBeforeThePortIsNotTaken", L"http://192.168.1.20: 80/wsd", L""},
    {"SignBeforeThePortIsNotTaken", L"http://192.168.1.20:+80/wsd", L""},
    {"FullWidthPortIsNotTaken", L"http://192.168.1.20:\uff18\uff10/wsd", L""},
    {"PortBeyond16BitsIsNotTaken", L"http://192.168.1.20:65536/wsd", L""},
};

class AddressParserTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressParserTest, Host)
{
    EXPECT_EQ(std::wstring(GetParam().expected), CDeviceAddressParser(GetParam().text).GetAddress());
}

INSTANTIATE_TEST_SUITE_P(Urls, AddressParserTest, ::testing::ValuesIn(g_addressCases),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Both the "MF" case and the "EN" language must match exactly.
TEST(ManageabilityContractTest, OnlyUpperCaseMfWithEnMarks)
{
    EXPECT_TRUE(IsManageabilityContractMarked(L"wsmct:MF;wsmcl:EN"));
    EXPECT_FALSE(IsManageabilityContractMarked(L"wsmct:mf;wsmcl:EN"));
    EXPECT_FALSE(IsManageabilityContractMarked(L"wsmct:MF;wsmcl:FR"));
}

} // namespace
