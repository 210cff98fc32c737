// The single-segment rule that outside texts (serial numbers, model names, port names, hardware
// identifiers) pass before they become part of a path, a registry key or a spooler name.
#include "foundation/utils/SafePathSegment.h"

#include <gtest/gtest.h>

namespace {

// One table row: `safe` is the answer IsSafePathSegment must give for `text`, and `cleaned` is the
// exact output of ToSafePathSegment. `name` becomes the generated test's name through the lambda
// below, so each name must be unique and made only of letters, digits and underscores.
struct SegmentCase {
    const char* name;
    std::wstring text;
    bool safe;
    std::wstring cleaned;  // ToSafePathSegment with '_'
};

// Where only some characters are refused, the expected cleaning swaps each one for '_' and keeps
// the rest, as "C:evil" gives "C_evil". Where no swap can give an accepted segment (empty, dots or
// blanks only, device names, 256 characters), the cleaning is empty. The NUL row passes an
// explicit length of 4 so the literal keeps both its NUL and the 'x'. 255 characters is the
// longest text accepted.
const SegmentCase kSegmentCases[] = {
    {"PlainSerialIsKept", L"SIM2345678", true, L"SIM2345678"},
    {"HardwareIdPartIsKept", L"VID_7001_PID_1234", true, L"VID_7001_PID_1234"},
    {"ModelWithBlanksIsKept", L"SimPrinter Alpha MFP", true, L"SimPrinter Alpha MFP"},
    {"EmptyIsRefused", L"", false, L""},
    {"DotIsRefused", L".", false, L""},
    {"DotDotIsRefused", L"..", false, L""},
    {"BlanksOnlyAreRefused", L"   ", false, L""},
    {"BackslashClimbsOut", L"..\\..\\Windows", false, L".._.._Windows"},
    {"SlashClimbsOut", L"a/../b", false, L"a_.._b"},
    {"DriveColonIsRefused", L"C:evil", false, L"C_evil"},
    {"StreamColonIsRefused", L"name:stream", false, L"name_stream"},
    {"WildcardIsRefused", L"SN*", false, L"SN_"},
    {"ControlCharacterIsRefused", std::wstring(L"SN\n1"), false, L"SN_1"},
    {"EmbeddedNulIsRefused", std::wstring(L"SN\0x", 4), false, L"SN_x"},
    {"TrailingDotWouldBeDropped", L"SN1.", false, L"SN1_"},
    {"TrailingBlankWouldBeDropped", L"SN1 ", false, L"SN1_"},
    {"DeviceNameIsRefused", L"con", false, L""},
    {"DeviceNameWithExtensionIsRefused", L"LPT1.txt", false, L""},
    {"ComZeroIsNoDevice", L"COM0", true, L"COM0"},
    {"DeviceNamePrefixIsFine", L"CONSOLE", true, L"CONSOLE"},
    {"OverlongIsRefused", std::wstring(256, L'a'), false, L""},
    {"LongestIsKept", std::wstring(255, L'a'), true, std::wstring(255, L'a')},
};

class SafePathSegmentTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(SafePathSegmentTest, DecidesAndCleans)
{
    const SegmentCase& c = GetParam();
    EXPECT_EQ(c.safe, KvUtils::IsSafePathSegment(c.text));
    const std::wstring cleaned = KvUtils::ToSafePathSegment(c.text);
    EXPECT_EQ(c.cleaned, cleaned);
    // Whatever comes out is either nothing or one safe segment.
    EXPECT_TRUE(cleaned.empty() || KvUtils::IsSafePathSegment(cleaned));
}

INSTANTIATE_TEST_SUITE_P(Texts, SafePathSegmentTest, testing::ValuesIn(kSegmentCases),
                         [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

} // namespace
