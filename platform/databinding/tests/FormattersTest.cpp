// The lexical forms the runtime's formatters write.
#include "platform/databinding/Formatters.h"

#include <gtest/gtest.h>

namespace altova {
namespace {

// Takes the value by copy and returns it with a signed offset in minutes, so one base value serves
// several cases. Example: -330 is written -05:30.
DateTime Zoned(DateTime value, int minutes)
{
    value.SetTimezone(minutes);
    return value;
}

TEST(Formatters, DateTimeForms)
{
    const DateTime plain(2024, 3, 5, 7, 8, 9);
    // The last argument is the fraction in units of 10^-7 second: 5000000 is written .5 and 1 is
    // written .0000001.
    const DateTime fraction(2024, 3, 5, 7, 8, 9, 5000000);
    // Each case holds its formatter by reference, so the same DateTime is checked in several
    // lexical forms.
    struct Case { const char* proves; const ValueFormatter& formatter; DateTime value; const wchar_t* expected; } cases[] = {
        {"zero fraction and offset 0 gives Z", xmlFormatter, Zoned(plain, 0), L"2024-03-05T07:08:09Z"},
        {"fraction without zone, trailing zeros dropped", xmlFormatter, fraction, L"2024-03-05T07:08:09.5"},
        {"seven fraction digits", xmlFormatter, DateTime(2024, 3, 5, 7, 8, 9, 1), L"2024-03-05T07:08:09.0000001"},
        {"negative offset", xmlFormatter, Zoned(plain, -330), L"2024-03-05T07:08:09-05:30"},
        {"positive offset", xmlFormatter, Zoned(plain, 60), L"2024-03-05T07:08:09+01:00"},
        {"year padded to four digits", xmlFormatter, DateTime(33, 1, 2, 0, 0, 0), L"0033-01-02T00:00:00"},
        {"year below 0 gets a minus", xmlFormatter, DateTime(-44, 3, 15, 12, 0, 0), L"-0044-03-15T12:00:00"},
        {"integer formatter writes dates as the general one", xmlIntegerFormatter, plain, L"2024-03-05T07:08:09"},
        {"date formatter", xmlDateFormatter, Zoned(plain, 0), L"2024-03-05Z"},
        {"time formatter", xmlTimeFormatter, fraction, L"07:08:09.5"},
        {"gYear", xmlGYearFormatter, plain, L"2024"},
        {"gMonth", xmlGMonthFormatter, plain, L"--03"},
        {"gDay", xmlGDayFormatter, plain, L"---05"},
        {"gYearMonth", xmlGYearMonthFormatter, plain, L"2024-03"},
        {"gMonthDay", xmlGMonthDayFormatter, plain, L"--03-05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.formatter.FormatDateTime(c.value)) << c.proves;
}

TEST(Formatters, DateTimeComponentsRoundTrip)
{
    // The fraction 1234567 needs all seven digits. Year 1601 and the negative year check that
    // components come back exactly as given.
    const DateTime value(1601, 1, 1, 23, 59, 58, 1234567);
    EXPECT_EQ(1601, value.Year());
    EXPECT_EQ(1, value.Month());
    EXPECT_EQ(1, value.Day());
    EXPECT_EQ(23, value.Hour());
    EXPECT_EQ(59, value.Minute());
    EXPECT_EQ(58, value.Second());
    EXPECT_EQ(1234567, value.FractionTicks());
    EXPECT_EQ(-44, DateTime(-44, 3, 15, 0, 0, 0).Year());
    EXPECT_EQ(15, DateTime(-44, 3, 15, 0, 0, 0).Day());
}

TEST(Formatters, NumbersBooleansAndBytes)
{
    // The largest 64-bit and 32-bit unsigned values are written in full, without sign or exponent.
    EXPECT_EQ(L"18446744073709551615", xmlIntegerFormatter.FormatUInt(18446744073709551615ull));
    EXPECT_EQ(L"4294967295", xmlIntegerFormatter.FormatUInt(4294967295u));
    EXPECT_EQ(L"-5", xmlFormatter.FormatInt(-5));
    EXPECT_EQ(L"true", xmlFormatter.FormatBool(true));
    EXPECT_EQ(L"false", xmlFormatter.FormatBool(false));
    EXPECT_EQ(L"0AFF", xmlHexBinaryFormatter.FormatBinary({0x0A, 0xFF}));
    // Base64: three bytes give four characters, and one or two trailing bytes are padded with two
    // or one '='.
    EXPECT_EQ(L"TWFu", xmlFormatter.FormatBinary({'M', 'a', 'n'}));
    EXPECT_EQ(L"TWE=", xmlFormatter.FormatBinary({'M', 'a'}));
    EXPECT_EQ(L"TQ==", xmlFormatter.FormatBinary({'M'}));
    EXPECT_EQ(L"2.5", xmlFormatter.FormatDouble(2.5));
    // Infinity is written INF, the XML Schema spelling.
    EXPECT_EQ(L"INF", xmlFormatter.FormatDouble(1.0 / 0.0));
}

TEST(Formatters, FamiliesMapToTheirFormatters)
{
    // The families map to shared formatter objects, so the test compares addresses. Date-times and
    // decimals share the general formatter.
    EXPECT_EQ(&xmlIntegerFormatter, DefaultFormatterOf(kFamilyInteger));
    EXPECT_EQ(&xmlFormatter, DefaultFormatterOf(kFamilyDateTime));
    EXPECT_EQ(&xmlFormatter, DefaultFormatterOf(kFamilyDecimal));
    EXPECT_EQ(&xmlHexBinaryFormatter, DefaultFormatterOf(kFamilyHexBinary));
    EXPECT_EQ(&xmlTimeFormatter, DefaultFormatterOf(kFamilyTime));
    EXPECT_EQ(&xmlGMonthDayFormatter, DefaultFormatterOf(kFamilyGMonthDay));
}

} // namespace
} // namespace altova
