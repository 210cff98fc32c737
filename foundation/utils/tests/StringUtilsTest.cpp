// String helpers: conversions, splitting, GUID texts, encodings and address syntax.

#include "foundation/utils/StringUtils.h"

#include <cstdint>
#include <cwchar>

#include <gtest/gtest.h>

using KvUtils::CStringUtils;

namespace {

// Row type shared by the IPv4 and IPv6 tables; `proves` is streamed into each failure message so a
// failing row names itself.
struct AddressCase {
    const char* proves;
    const wchar_t* text;
    bool valid;
};

// The rows pin the IPv4 rule: exactly four dot-separated octets of one to three ASCII digits, each
// at most 255, then optionally a colon and an ASCII-digit port of at most 65535. Leading zeros are
// allowed in both, and nothing may stand before or after.
TEST(StringUtilsTest, IPv4AddressSyntax)
{
    // The port 4294967376 is 2^32 + 80, so a reader that kept it in 32 bits would wrap it to 80
    // and accept the address; the row expects it refused.
    const AddressCase cases[] = {
        {"plain address", L"10.0.0.1", true},
        {"highest port", L"10.0.0.1:65535", true},
        {"port beyond 16 bits", L"10.0.0.1:65536", false},
        {"octet above 255", L"256.0.0.1", false},
        {"colon without port", L"10.0.0.1:", false},
        {"four-digit octet", L"1234.0.0.1", false},
        {"three octets", L"10.0.1", false},
        {"trailing text after port", L"10.0.0.1:80x", false},
        {"separator other than colon", L"10.0.0.1/24", false},
        {"host name", L"printer.local", false},
        {"empty", L"", false},
        {"Arabic-Indic digits in an octet", L"10.0.0.\u0661", false},
        {"full-width digits in an octet", L"\uff11\uff10.0.0.1", false},
        {"an Arabic-Indic port", L"10.0.0.1:\u0668\u0660", false},
        {"leading zeros in an octet", L"010.0.0.001", true},
        {"leading zeros in the port", L"10.0.0.1:0080", true},
        // The run-time library's scanner took a blank or a sign before each of its numbers.
        {"a plus before the first octet", L"+1.2.3.4", false},
        {"a blank before the first octet", L" 1.2.3.4", false},
        {"a blank before an inner octet", L"1. 2.3.4", false},
        {"minus zero as an octet", L"1.2.3.-0", false},
        {"a blank before the port", L"1.2.3.4: 80", false},
        {"a plus before the port", L"1.2.3.4:+80", false},
        {"minus zero as the port", L"1.2.3.4:-0", false},
        {"a port beyond 32 bits", L"1.2.3.4:4294967376", false},
        {"a blank after the address", L"1.2.3.4 ", false},
        {"an empty octet", L"1..3.4", false},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(CStringUtils::IsIPv4Address(c.text), c.valid) << c.proves;
}

// Accepted forms include "::" compression, a decimal zone index after '%', a prefix length after
// '/' and a dotted IPv4 tail. Refused are a second "::", nine groups, a zone that is not ASCII
// decimal, a group digit outside ASCII hex, and a plain IPv4 address.
TEST(StringUtilsTest, IPv6AddressSyntax)
{
    const AddressCase cases[] = {
        {"unspecified address", L"::", true},
        {"loopback", L"::1", true},
        {"zone index", L"fe80::1%12", true},
        {"prefix length", L"2001:db8::/64", true},
        {"IPv4 tail", L"::ffff:10.0.0.1", true},
        {"full form", L"2001:db8:0:0:1:2:3:4", true},
        {"single colon", L":", false},
        {"two double colons", L"1::2::3", false},
        {"zone that is not a number", L"fe80::1%x", false},
        {"eight colons", L"1:2:3:4:5:6:7:8:9", false},
        {"IPv4 tail with four dots", L"::ffff:10.0.0.1.5", false},
        {"IPv4 tail with a letter", L"::ffff:10.0.a.1", false},
        {"non-hex digit", L"fe80::g", false},
        // The run-time library calls these digits too; no address text holds them.
        {"Arabic-Indic digits in a group", L"fe80::\u0661\u0662", false},
        {"a full-width digit in a group", L"fe80::\uff11", false},
        {"an Arabic-Indic zone", L"fe80::1%\u0664", false},
        {"an Arabic-Indic prefix length", L"2001:db8::/\u0666\u0664", false},
        {"an Arabic-Indic digit in the IPv4 tail", L"::ffff:10.0.0.\u0661", false},
        {"IPv4 address", L"10.0.0.1", false},
        {"empty", L"", false},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(CStringUtils::IsIPv6Address(c.text), c.valid) << c.proves;
}

// The rows show the splitting rule. A leading '[' needs its ']', the host is what lies between,
// and a port may follow only after "]:". Otherwise a colon splits host from port only when a dot
// comes before it, so "printer:8080" stays whole as the host, and a text with neither dot nor
// colon fails. A missing port leaves the port empty.
TEST(StringUtilsTest, SplitHostPort)
{
    struct Case {
        const char* proves;
        const wchar_t* text;
        bool ok;
        const wchar_t* host;
        const wchar_t* port;
    } const cases[] = {
        {"IPv4 with port", L"192.168.1.5:9100", true, L"192.168.1.5", L"9100"},
        {"IPv4 without port", L"192.168.1.5", true, L"192.168.1.5", L""},
        {"bracketed IPv6 with port", L"[fe80::1]:80", true, L"fe80::1", L"80"},
        {"bracketed IPv6 without port", L"[fe80::1]", true, L"fe80::1", L""},
        {"unclosed bracket", L"[fe80::1", false, L"", L""},
        {"colon before any dot keeps the whole text as host", L"printer:8080", true, L"printer:8080", L""},
        {"name without dot or colon", L"printer", false, L"", L""},
        {"dotted name with port", L"printer.local:631", true, L"printer.local", L"631"},
    };
    for (const Case& c : cases) {
        std::wstring host, port;
        EXPECT_EQ(CStringUtils::SplitHostPort(c.text, host, port), c.ok) << c.proves;
        // The table gives no host or port for a refused text, so only the return value is checked.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.proves;
        EXPECT_EQ(port, c.port) << c.proves;
    }
}

// Each character that is not a letter or one of the marks kept in the second row becomes '%' plus
// two upper-case hex digits of its low byte, so U+2013 gives "%13". ToHex writes those two digits
// for every character, so "a b" gives 61 20 62.
TEST(StringUtilsTest, UrlEncodeAndHexKeepTheLowByte)
{
    struct Case {
        const char* proves;
        const wchar_t* text;
        const wchar_t* encoded;
        const wchar_t* hex;
    } const cases[] = {
        {"space", L"a b", L"a%20b", L"612062"},
        {"unreserved marks stay", L"-_.!*'()", L"-_.!*'()", L"2D5F2E212A272829"},
        {"reserved characters", L"/?&=", L"%2F%3F%26%3D", L"2F3F263D"},
        {"non-letter above U+00FF keeps only its low byte", L"\u2013", L"%13", L"13"},
        {"empty", L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStringUtils::UrlEncode(c.text), c.encoded) << c.proves;
        EXPECT_EQ(CStringUtils::ToHex(c.text), c.hex) << c.proves;
    }
    // A letter above U+00FF is copied when the run-time library calls it a letter, else its low byte.
    const std::wstring capitalLWithStroke(1, L'\u0141');
    // U+0141 has the low byte 0x41, hence "%41". The expectation is computed from iswalpha at run
    // time because the library decides whether the character counts as a letter.
    EXPECT_EQ(CStringUtils::UrlEncode(capitalLWithStroke), iswalpha(L'\u0141') ? capitalLWithStroke : L"%41");
}

// Tokenize drops every empty token, so leading, trailing and repeated delimiters leave nothing
// behind. An empty delimiter set returns the whole text as one token.
TEST(StringUtilsTest, Tokenize)
{
    struct Case {
        const char* proves;
        const wchar_t* text;
        const wchar_t* delimiters;
        std::vector<std::wstring> tokens;
    } const cases[] = {
        {"runs of delimiters give no empty tokens", L"a;;b", L";", {L"a", L"b"}},
        {"leading and trailing delimiters", L";A;B;;C;", L";", {L"A", L"B", L"C"}},
        {"several delimiter characters", L"a b,c", L" ,", {L"a", L"b", L"c"}},
        {"no delimiters: the whole text", L"a;b", L"", {L"a;b"}},
        {"empty text", L"", L";", {}},
    };
    for (const Case& c : cases) {
        // The vector starts non-empty so each row also proves that Tokenize clears it first;
        // otherwise the empty-text row would still hold "left over".
        std::vector<std::wstring> tokens{L"left over"};
        EXPECT_EQ(CStringUtils::Tokenize(c.text, c.delimiters, tokens), S_OK) << c.proves;
        EXPECT_EQ(tokens, c.tokens) << c.proves;
    }
}

// GuidToString writes the braced upper-case form. StringToGuid takes either case and tolerates a
// missing closing brace, but it needs the opening brace and every hex digit, and it refuses digits
// outside ASCII.
TEST(StringUtilsTest, GuidTexts)
{
    // GUID_DEVINTERFACE_USBPRINT
    const GUID usbPrint = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
    std::wstring text;
    EXPECT_TRUE(CStringUtils::GuidToString(usbPrint, text));
    EXPECT_EQ(text, L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}");

    struct Case {
        const char* proves;
        const wchar_t* text;
        bool ok;
    } const cases[] = {
        {"upper case", L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}", true},
        {"lower case", L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", true},
        {"missing closing brace is accepted", L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2", true},
        {"missing last byte", L"{28D78FAD-5A12-11D1-AE5B-0000F803A8}", false},
        {"no braces", L"28D78FAD-5A12-11D1-AE5B-0000F803A8C2", false},
        {"empty", L"", false},
        // swscanf's %x reads these as 2 and 8.
        {"full-width digits", L"{\uff12\uff18D78FAD-5A12-11D1-AE5B-0000F803A8C2}", false},
    };
    for (const Case& c : cases) {
        // Starts zeroed and is compared only after a successful parse, since the table gives no
        // expected value for a refused text.
        GUID parsed = {};
        EXPECT_EQ(CStringUtils::StringToGuid(c.text, parsed), c.ok) << c.proves;
        if (c.ok) {
            EXPECT_TRUE(IsEqualGUID(parsed, usbPrint)) << c.proves;
        }
    }
}

// A null pointer in either direction gives an empty string. A count covers every code unit it
// names: "ab" with count 3 reaches the terminator, which is dropped, and "abcdef" with count 2
// keeps "ab".
TEST(StringUtilsTest, Utf8Conversions)
{
    EXPECT_EQ(CStringUtils::Utf8ToWide(nullptr), L"");
    EXPECT_EQ(CStringUtils::WideToUtf8(nullptr), "");
    EXPECT_EQ(CStringUtils::Utf8ToWide("\xC3\xA4\xE2\x82\xAC"), L"\u00e4\u20ac");
    EXPECT_EQ(CStringUtils::WideToUtf8(L"\u00e4\u20ac"), "\xC3\xA4\xE2\x82\xAC");
    // A counted input that holds its terminator gives a string without it.
    EXPECT_EQ(CStringUtils::Utf8ToWide("ab", 3), L"ab");
    EXPECT_EQ(CStringUtils::WideToUtf8(L"ab", 3), "ab");
    // A counted input is cut at the count.
    EXPECT_EQ(CStringUtils::Utf8ToWide("abcdef", 2), L"ab");
    EXPECT_EQ(CStringUtils::Utf8ToWide("", 0), L"");
    // Characters outside the BMP survive the round trip as surrogate pairs.
    EXPECT_EQ(CStringUtils::WideToUtf8(CStringUtils::Utf8ToWide("\xF0\x9F\x96\xA8").c_str()), "\xF0\x9F\x96\xA8");
}

// Matches are found left to right, and scanning resumes after the inserted text. In "aaa" the
// match at 0 is replaced, and the lone 'a' left over cannot match "aa", giving "ba". Replacing "a"
// by "aa" yields "aab" rather than endless growth. An empty pattern returns the text unchanged.
TEST(StringUtilsTest, ReplaceAll)
{
    struct Case {
        const char* proves;
        const wchar_t* text;
        const wchar_t* what;
        const wchar_t* with;
        const wchar_t* result;
    } const cases[] = {
        {"every occurrence", L"a.b.c", L".", L"::", L"a::b::c"},
        {"occurrences do not overlap", L"aaa", L"aa", L"b", L"ba"},
        {"replacement is not rescanned", L"ab", L"a", L"aa", L"aab"},
        {"empty replacement removes", L"a-b-c", L"-", L"", L"abc"},
        {"empty pattern leaves the text", L"abc", L"", L"x", L"abc"},
        {"empty text", L"", L"a", L"b", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CStringUtils::ReplaceAll(c.text, c.what, c.with), c.result) << c.proves;
}

// OneLine turns each of these into one blank, one for one: every C0 control (NUL, tab and escape
// included), DEL, the C1 range U+0080 to U+009F, and U+2028 and U+2029. So "\r\n" becomes two
// blanks and the length never changes. Of "\x1B[2J" only the escape goes, leaving "[2J" as visible
// text. No-break space, ideographic space and U+FEFF stay.
TEST(StringUtilsTest, OneLineBlanksWhatCouldEndOrSteerALine)
{
    // In the separator row the literal is split after each \x escape because a hex escape runs on
    // through any following hex digits; written as one literal, "\x2028b" would swallow the 'b'.
    struct Case {
        const char* proves;
        const wchar_t* text;
        const wchar_t* shown;
    } const cases[] = {
        {"CR LF and a forged line", L"A\r\nUpdating 1: ok\r\n", L"A  Updating 1: ok  "},
        {"LF and CR alone", L"a\nb\rc", L"a b c"},
        {"the other C0 controls, tab and escape among them", L"\x01\t\x0B\x0C\x1B[2J\x1F", L"     [2J "},
        {"DEL and the C1 controls, NEL and CSI among them", L"\x7F\x80\x85\x9B\x9F", L"     "},
        {"the line and paragraph separators", L"a\x2028" L"b\x2029" L"c", L"a b c"},
        {"letters, blanks and symbols are kept", L"Mod\x00E8le 2.10-\x00A0\x20AC\x3000\xFEFF",
         L"Mod\x00E8le 2.10-\x00A0\x20AC\x3000\xFEFF"},
        {"an empty text", L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CStringUtils::OneLine(c.text), c.shown) << c.proves;
    // A NUL inside the text is a control like the others, not its end.
    EXPECT_EQ(CStringUtils::OneLine(std::wstring(L"a\0b", 3)), L"a b");
}

// IsHexString needs a non-empty text made only of ASCII hex digits, so "0x1" fails on its 'x'.
TEST(StringUtilsTest, CharacterClasses)
{
    EXPECT_TRUE(CStringUtils::IsHexString(L"09afAF"));
    EXPECT_FALSE(CStringUtils::IsHexString(L"0x1"));
    EXPECT_FALSE(CStringUtils::IsHexString(L""));
    EXPECT_FALSE(CStringUtils::IsHexString(L"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"));
    // Digits of other scripts, which iswdigit takes, are neither hex nor decimal digits here.
    const wchar_t others[] = {L'\u0660', L'\u0669', L'\u06f4', L'\u0966', L'\uff10', L'\uff19', L'\u00b2', L'/', L':'};
    // '/' and ':' sit just below '0' and just above '9' in ASCII, so they test both ends of the
    // range; the other entries are digits of other scripts and a superscript.
    for (wchar_t c : others) {
        EXPECT_FALSE(CStringUtils::IsHexDigit(c)) << static_cast<unsigned>(c);
        EXPECT_FALSE(CStringUtils::IsDecimalDigit(c)) << static_cast<unsigned>(c);
    }
    for (wchar_t c = L'0'; c <= L'9'; ++c) {
        EXPECT_TRUE(CStringUtils::IsHexDigit(c));
        EXPECT_TRUE(CStringUtils::IsDecimalDigit(c));
    }
    EXPECT_FALSE(CStringUtils::IsDecimalDigit(L'a'));
    EXPECT_TRUE(CStringUtils::IsAscii(L"abc~"));
    EXPECT_FALSE(CStringUtils::IsAscii(L"ab\u00e4"));
    // An empty text does not count as ASCII.
    EXPECT_FALSE(CStringUtils::IsAscii(L""));
}

// The one reader of decimal numbers in outside text: ASCII digits only, otherwise as wcstol.
TEST(StringUtilsTest, DecimalNumbers)
{
    using Lead = CStringUtils::DecimalLead;
    // BlanksAndSign skips leading blanks and one sign as wcstol does; with DigitsOnly the text
    // must start at an ASCII digit.
    const Lead kBlanks = Lead::BlanksAndSign;
    const Lead kDigits = Lead::DigitsOnly;
    struct Case {
        const char* proves;
        const wchar_t* text;
        Lead lead;
        int64_t minimum, maximum;
        int64_t value;
        size_t end;
        bool inRange;
        bool asWcstol;  // the run-time library's wcstol reads the same (32-bit bounds)
    } const cases[] = {
        {"ASCII digits", L"34", kBlanks, INT32_MIN, INT32_MAX, 34, 2, true, true},
        {"zero", L"0", kBlanks, INT32_MIN, INT32_MAX, 0, 1, true, true},
        {"leading zeros", L"007", kBlanks, INT32_MIN, INT32_MAX, 7, 3, true, true},
        {"ends at a letter", L"30min", kBlanks, INT32_MIN, INT32_MAX, 30, 2, true, true},
        {"no digits", L"abc", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"empty", L"", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"full-width digits", L"\uff13\uff14", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"Arabic-Indic digits", L"\u0663\u0664", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"Extended Arabic-Indic digits", L"\u06f3\u06f4", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"Devanagari digits", L"\u0969\u096a", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"Bengali digit", L"\u09e9", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"ends at a full-width digit", L"3\uff14", kBlanks, INT32_MIN, INT32_MAX, 3, 1, true, false},
        {"full-width digits after a sign", L"-\uff13", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, false},
        {"a superscript is no digit", L"\u00b2", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"ASCII blanks lead", L" \t\r\n\v\f34", kBlanks, INT32_MIN, INT32_MAX, 34, 8, true, true},
        {"other scripts' blanks lead as in wcstol", L"\u3000\u00a034", kBlanks, INT32_MIN, INT32_MAX, 34, 4, true, true},
        {"plus", L"+34", kBlanks, INT32_MIN, INT32_MAX, 34, 3, true, true},
        {"minus", L"-34", kBlanks, INT32_MIN, INT32_MAX, -34, 3, true, true},
        {"blanks then a sign", L"  -34", kBlanks, INT32_MIN, INT32_MAX, -34, 5, true, true},
        {"no blank between sign and digits", L"- 34", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"one sign only", L"+-34", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"a full-width plus is no sign", L"\uff0b34", kBlanks, INT32_MIN, INT32_MAX, 0, 0, true, true},
        {"minus zero", L"-0", kBlanks, INT32_MIN, INT32_MAX, 0, 2, true, true},
        {"no hexadecimal", L"0x1f", kBlanks, INT32_MIN, INT32_MAX, 0, 1, true, true},
        {"the largest 32-bit number", L"2147483647", kBlanks, INT32_MIN, INT32_MAX, INT32_MAX, 10, true, true},
        {"above 32 bits", L"2147483648", kBlanks, INT32_MIN, INT32_MAX, INT32_MAX, 10, false, true},
        {"the smallest 32-bit number", L"-2147483648", kBlanks, INT32_MIN, INT32_MAX, INT32_MIN, 11, true, true},
        {"below 32 bits", L"-2147483649", kBlanks, INT32_MIN, INT32_MAX, INT32_MIN, 11, false, true},
        {"beyond 64 bits", L"99999999999999999999999", kBlanks, INT32_MIN, INT32_MAX, INT32_MAX, 23, false, true},
        {"beyond 64 bits below", L"-99999999999999999999999", kBlanks, INT32_MIN, INT32_MAX, INT32_MIN, 24, false, true},
        {"the largest 64-bit number", L"9223372036854775807", kBlanks, INT64_MIN, INT64_MAX, INT64_MAX, 19, true, false},
        {"above 64 bits", L"9223372036854775808", kBlanks, INT64_MIN, INT64_MAX, INT64_MAX, 19, false, false},
        {"the smallest 64-bit number", L"-9223372036854775808", kBlanks, INT64_MIN, INT64_MAX, INT64_MIN, 20, true, false},
        {"below 64 bits", L"-9223372036854775809", kBlanks, INT64_MIN, INT64_MAX, INT64_MIN, 20, false, false},
        {"above 2^64", L"18446744073709551617", kBlanks, INT64_MIN, INT64_MAX, INT64_MAX, 20, false, false},
        {"below a bound of 0", L"-5", kBlanks, 0, 100, 0, 2, false, false},
        {"above a small bound", L"101", kBlanks, 0, 100, 100, 3, false, false},
        {"digits only: leading digits", L"30min", kDigits, 0, INT32_MAX, 30, 2, true, false},
        {"digits only: no blank", L" 30", kDigits, 0, INT32_MAX, 0, 0, true, false},
        {"digits only: no sign", L"+30", kDigits, 0, INT32_MAX, 0, 0, true, false},
        {"digits only: full-width digits", L"\uff13\uff10", kDigits, 0, INT32_MAX, 0, 0, true, false},
        {"digits only: saturates", L"99999999999999999999", kDigits, 0, INT32_MAX, INT32_MAX, 20, false, false},
    };
    for (const Case& c : cases) {
        // "above 2^64" is 18446744073709551617, which is 2^64 + 1; an unsigned 64-bit accumulator
        // would wrap it to 1. The row instead expects INT64_MAX with all 20 digits consumed.
        const CStringUtils::DecimalNumber read = CStringUtils::ReadDecimal(c.text, c.minimum, c.maximum, c.lead);
        EXPECT_EQ(c.value, read.value) << c.proves;
        EXPECT_EQ(c.end, read.end) << c.proves;
        EXPECT_EQ(c.inRange, read.inRange) << c.proves;
        // The 32-bit and digits-only helpers must give the same value as ReadDecimal on the rows
        // whose bounds and lead mode match them.
        if (c.minimum == INT32_MIN && c.maximum == INT32_MAX && c.lead == kBlanks) {
            EXPECT_EQ(c.value, CStringUtils::LeadingInt32(c.text)) << c.proves;
        }
        if (c.lead == kDigits && c.maximum == INT32_MAX) {
            EXPECT_EQ(c.value, CStringUtils::LeadingDigits(c.text)) << c.proves;
        }
        // wcstol clamps to LONG_MAX or LONG_MIN on overflow, which is why the saturated 32-bit
        // rows can be flagged. Rows whose reading differs from wcstol, or whose bounds are not
        // 32-bit, are flagged false.
        if (c.asWcstol) {
            // What is read beside the digits is wcstol's (its long has 32 bits here).
            wchar_t* end = nullptr;
            EXPECT_EQ(c.value, std::wcstol(c.text, &end, 10)) << c.proves;
            // When nothing is converted, wcstol sets end back to the start of the text, which
            // matches an end of 0.
            EXPECT_EQ(c.end, static_cast<size_t>(end - c.text)) << c.proves;
        }
    }
}

// A command line's number: the whole text, nothing cut to its leading digits or to a bound.
TEST(StringUtilsTest, ReadWholeDecimal)
{
    // The whole text must be one number: leading blanks and one sign as wcstol takes them, then
    // ASCII digits to the end with nothing after, not even a blank. The value must lie within
    // minimum and maximum inclusive. On any refusal the output is left as it was.
    struct Case {
        const char* proves;
        const wchar_t* text;
        int64_t minimum;
        int64_t maximum;
        bool read;
        int64_t value;  // what the value holds afterwards (it starts as 77)
    } const cases[] = {
        {"a number", L"1500", 0, INT32_MAX, true, 1500},
        {"the lowest bound", L"0", 0, INT32_MAX, true, 0},
        {"the highest bound", L"2147483647", 0, INT32_MAX, true, INT32_MAX},
        {"blanks and a sign as in wcstol", L" +15", 0, INT32_MAX, true, 15},
        {"a negative number within the bounds", L"-15", -20, 20, true, -15},
        {"bounds that do not hold 0", L"3", 1, 10, true, 3},
        {"below bounds that do not hold 0", L"0", 1, 10, false, 77},
        {"within negative bounds", L"-3", -10, -1, true, -3},
        {"above negative bounds", L"0", -10, -1, false, 77},
        {"above the highest bound", L"2147483648", 0, INT32_MAX, false, 77},
        {"below the lowest bound", L"-1", 0, INT32_MAX, false, 77},
        {"beyond 64 bits", L"99999999999999999999", INT64_MIN, INT64_MAX, false, 77},
        {"text after the number", L"5x", 0, INT32_MAX, false, 77},
        {"a blank after the number", L"5 ", 0, INT32_MAX, false, 77},
        {"full-width digits", L"\uff15", 0, INT32_MAX, false, 77},
        {"a full-width digit after ASCII ones", L"5\uff15", 0, INT32_MAX, false, 77},
        {"no digits", L"-", 0, INT32_MAX, false, 77},
        {"empty", L"", 0, INT32_MAX, false, 77},
    };
    for (const Case& c : cases) {
        // Starting at 77 rather than 0 makes an untouched output visible. For example, the row
        // reading "0" with bounds 1 to 10 would show 0 if the value were written before the bound
        // check.
        int64_t value = 77;
        EXPECT_EQ(c.read, CStringUtils::ReadWholeDecimal(c.text, c.minimum, c.maximum, value)) << c.proves;
        EXPECT_EQ(c.value, value) << c.proves;
    }
}

// Firmware versions as a person reads them; every row is also checked the other way round.
TEST(StringUtilsTest, CompareVersions)
{
    // Runs of ASCII digits compare as numbers: leading zeros are ignored, a longer remaining run
    // is larger, and runs of equal length compare digit by digit. So texts beyond 64 bits still
    // order, the 22-digit run beating the 21-digit one. Other characters compare by code unit, so
    // 'B' (0x42) comes before 'a' (0x61), and U+FF11 comes before U+FF19. A text that is a prefix
    // of the other comes first.
    struct Case {
        const char* proves;
        const wchar_t* a;
        const wchar_t* b;
        int order;
    } const cases[] = {
        {"a number of two digits after one of one", L"2.10.0", L"2.9.0", 1},
        {"the first part decides", L"10.0.0", L"9.99.99", 1},
        {"the same text", L"2.9.0", L"2.9.0", 0},
        {"leading zeros aside", L"2.010.0", L"2.10.0", 0},
        {"zeros alone are zero", L"2.00", L"2.0", 0},
        {"a zero run before a number", L"2.0", L"2.01", -1},
        {"a longer number after leading zeros", L"2.0010", L"2.9", 1},
        {"numbers beyond 64 bits", L"1.123456789012345678901", L"1.123456789012345678900", 1},
        {"a longer number beyond 64 bits", L"1.1000000000000000000000", L"1.999999999999999999999", 1},
        {"a text that goes on comes later", L"2.9.0.1", L"2.9.0", 1},
        {"a suffix is text that goes on", L"2.9.0-beta", L"2.9.0", 1},
        {"text by code unit", L"2.9.0b", L"2.9.0a", 1},
        {"upper case before lower case", L"2.9.0B", L"2.9.0a", -1},
        {"a digit against text by code unit", L"2.9.1", L"2.9.a", -1},
        {"a number inside text", L"rev10b", L"rev9b", 1},
        {"full-width digits are text", L"2.\uff11\uff10", L"2.\uff19", -1},
        {"an empty text first", L"", L"0", -1},
        {"two empty texts", L"", L"", 0},
    };
    for (const Case& c : cases) {
        // Exactly -1, 0 or 1 is expected, not just a sign, and swapping the arguments must negate
        // it.
        EXPECT_EQ(c.order, CStringUtils::CompareVersions(c.a, c.b)) << c.proves;
        EXPECT_EQ(-c.order, CStringUtils::CompareVersions(c.b, c.a)) << c.proves << " (reversed)";
    }
}

// Equality and searches ignore case. "model" is found at index 9, after the eight letters of
// "USBPRINT" and the backslash, and "PRINT" last starts at 3. A text with an extra digit stays
// unequal.
TEST(StringUtilsTest, CaseInsensitiveStringComparesAndSearchesWithoutCase)
{
    const KvUtils::CaseInsensitiveString id(L"USBPRINT\\Model123\\7&1");
    EXPECT_TRUE(id == KvUtils::CaseInsensitiveString(L"usbprint\\MODEL123\\7&1"));
    EXPECT_EQ(id.find(L"model"), 9u);
    EXPECT_EQ(id.find(L'm'), 9u);
    EXPECT_EQ(id.rfind(L"PRINT"), 3u);
    EXPECT_FALSE(id == KvUtils::CaseInsensitiveString(L"usbprint\\model1234\\7&1"));
}

} // namespace
