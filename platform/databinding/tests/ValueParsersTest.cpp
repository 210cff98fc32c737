// The numeral rules and messages of the typed reads, as one table per target type.
#include "platform/databinding/ValueParsers.h"

#include "platform/databinding/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace altova {

// Readable failures for the date-time rows.
void PrintTo(const DateTime& value, std::ostream* out)
{
    *out << value.Year() << "-" << value.Month() << "-" << value.Day() << " " << value.Hour() << ":" << value.Minute()
         << ":" << value.Second() << "+" << value.FractionTicks() << (value.HasTimezone() ? " zone " : " no zone ")
         << value.TimezoneMinutes();
}

namespace {

// Says which exception a row expects: RangeError for OutOfRangeException, ParseError for
// StringParseException.
enum class Outcome { Value, ParseError, RangeError };

// One row of a parser table, typed by the parser's result.
template <class T>
struct Case
{
    const char* proves;
    const wchar_t* text;
    Outcome outcome;
    // Compared only when outcome is Value; rows that expect an error fill it with a zero or
    // default value.
    T expected;
};

// Feeds every row's text to parse and checks either the value or the exact message of the
// exception thrown. Any other exception type escapes and fails the whole test.
template <class T>
void RunCases(const std::vector<Case<T>>& cases, const std::function<T(const std::wstring&)>& parse,
              const std::wstring& typeName)
{
    for (const Case<T>& c : cases)
    {
        // Attaches the row's description to every failure raised in this iteration.
        SCOPED_TRACE(c.proves);
        try
        {
            const T value = parse(c.text);
            // ASSERT returns from RunCases, so a text accepted against expectation stops the
            // remaining rows; the printed value shows what it became.
            ASSERT_EQ(Outcome::Value, c.outcome) << "parsed to " << ::testing::PrintToString(value);
            EXPECT_EQ(c.expected, value);
        }
        catch (const OutOfRangeException& e)
        {
            ASSERT_EQ(Outcome::RangeError, c.outcome);
            // For int and "2147483648" this is "Source value '2147483648' of type string cannot be
            // converted to int".
            EXPECT_EQ(L"Source value '" + std::wstring(c.text) + L"' of type string cannot be converted to " + typeName,
                      e.message());
        }
        catch (const StringParseException& e)
        {
            ASSERT_EQ(Outcome::ParseError, c.outcome);
            // For int and "abc" this is "'abc' could not be parsed as int".
            EXPECT_EQ(L"'" + std::wstring(c.text) + L"' could not be parsed as " + typeName, e.message());
        }
    }
}

// Integer numerals are checked exactly, even past 64 bits, while decimal and floating numerals
// pass through a double and are truncated toward zero. So "12.9" gives 12 and "1.5E3" gives 1500.
TEST(ValueParsers, IntFollowsXmlSchemaNumerals)
{
    // "NaN" and "INF" count as numerals that fall out of range, whereas lower-case "inf" is no
    // numeral at all and gives a parse error.
    RunCases<int32_t>({
        {"plain integer", L"42", Outcome::Value, 42},
        {"surrounding white space is ignored", L" \t42\r\n", Outcome::Value, 42},
        {"leading plus sign", L"+7", Outcome::Value, 7},
        {"negative zero", L"-0", Outcome::Value, 0},
        {"lowest value", L"-2147483648", Outcome::Value, INT32_MIN},
        {"highest value", L"2147483647", Outcome::Value, INT32_MAX},
        {"one past the highest", L"2147483648", Outcome::RangeError, 0},
        {"one below the lowest", L"-2147483649", Outcome::RangeError, 0},
        {"integer beyond 64 bits", L"99999999999999999999999", Outcome::RangeError, 0},
        {"decimal numeral truncates through a double", L"12.9", Outcome::Value, 12},
        {"floating numeral", L"1.5E3", Outcome::Value, 1500},
        {"decimal out of range", L"3000000000.5", Outcome::RangeError, 0},
        {"NaN is out of range", L"NaN", Outcome::RangeError, 0},
        {"INF is out of range", L"INF", Outcome::RangeError, 0},
        {"-INF is out of range", L"-INF", Outcome::RangeError, 0},
        {"empty text is no numeral", L"", Outcome::ParseError, 0},
        {"letters are no numeral", L"abc", Outcome::ParseError, 0},
        {"hexadecimal is no numeral", L"0x10", Outcome::ParseError, 0},
        {"inner white space", L"4 2", Outcome::ParseError, 0},
        {"exponent without digits", L"1E", Outcome::ParseError, 0},
        {"lone sign", L"-", Outcome::ParseError, 0},
        {"lower-case inf is no numeral", L"inf", Outcome::ParseError, 0},
    }, ParseInt, L"int");
}

TEST(ValueParsers, UnsignedIntRefusesNegatives)
{
    // "-0.5" truncates to 0, which is in range, whereas the integer "-1" is refused as out of
    // range.
    RunCases<uint32_t>({
        {"highest value", L"4294967295", Outcome::Value, 4294967295u},
        {"minus one", L"-1", Outcome::RangeError, 0},
        {"one past the highest", L"4294967296", Outcome::RangeError, 0},
        {"negative decimal", L"-0.5", Outcome::Value, 0},
        {"letters", L"abc", Outcome::ParseError, 0},
    }, ParseUnsignedInt, L"unsignedInt");
}

TEST(ValueParsers, LongAndUnsignedLongAreExactForIntegers)
{
    // 9.3E18 goes through a double and exceeds INT64_MAX (9223372036854775807), so the row expects
    // a range error rather than a wrapped value.
    RunCases<int64_t>({
        {"lowest long", L"-9223372036854775808", Outcome::Value, INT64_MIN},
        {"highest long", L"9223372036854775807", Outcome::Value, INT64_MAX},
        {"one past the highest long", L"9223372036854775808", Outcome::RangeError, 0},
        {"a double at 2^63 is out of range", L"9.3E18", Outcome::RangeError, 0},
    }, ParseLong, L"long");
    // 18446744073709551615 is UINT64_MAX itself, and one more is refused as out of range.
    RunCases<uint64_t>({
        {"highest unsigned long", L"18446744073709551615", Outcome::Value, UINT64_MAX},
        {"one past it", L"18446744073709551616", Outcome::RangeError, 0},
        {"minus one", L"-1", Outcome::RangeError, 0},
    }, ParseUnsignedLong, L"unsignedLong");
}

TEST(ValueParsers, DoubleRefusesSpecialValuesAndOverflow)
{
    // 1E400 lies beyond the largest double, so it gives a range error like the special values do,
    // not infinity.
    RunCases<double>({
        {"decimal", L"2.5", Outcome::Value, 2.5},
        {"exponent", L"-1e-3", Outcome::Value, -0.001},
        {"integer", L" 7 ", Outcome::Value, 7.0},
        {"overflow", L"1E400", Outcome::RangeError, 0.0},
        {"INF", L"INF", Outcome::RangeError, 0.0},
        {"NaN", L"NaN", Outcome::RangeError, 0.0},
        {"text", L"two", Outcome::ParseError, 0.0},
    }, ParseDouble, L"double");
}

TEST(ValueParsers, DateTimeReadsDateTimesAndDates)
{
    // -90 minutes is the "-01:30" offset in the third row below.
    DateTime zoned(2024, 3, 5, 7, 8, 9);
    zoned.SetTimezone(-90);
    // A fraction of .5 seconds is 5000000 units of 100 ns.
    RunCases<DateTime>({
        {"date and time", L"2024-03-05T07:08:09", Outcome::Value, DateTime(2024, 3, 5, 7, 8, 9)},
        {"fraction in 100 ns units", L"2024-03-05T07:08:09.5", Outcome::Value, DateTime(2024, 3, 5, 7, 8, 9, 5000000)},
        {"time zone offset", L"2024-03-05T07:08:09-01:30", Outcome::Value, zoned},
        {"date alone is midnight", L"2024-03-05", Outcome::Value, DateTime(2024, 3, 5, 0, 0, 0)},
        {"leap day", L"2024-02-29T00:00:00", Outcome::Value, DateTime(2024, 2, 29, 0, 0, 0)},
        {"no leap day in 2023", L"2023-02-29T00:00:00", Outcome::ParseError, DateTime()},
        {"month 13", L"2024-13-01T00:00:00", Outcome::ParseError, DateTime()},
        {"hour 24", L"2024-03-05T24:00:00", Outcome::ParseError, DateTime()},
        {"zone beyond 14 hours", L"2024-03-05T07:08:09+15:00", Outcome::ParseError, DateTime()},
        {"two-digit year", L"24-03-05", Outcome::ParseError, DateTime()},
        {"text", L"yesterday", Outcome::ParseError, DateTime()},
    }, ParseDateTime, L"dateTime");
}

TEST(ValueParsers, BoolIsFalseOnlyForFalseAndZero)
{
    // Only the exact texts "false" and "0" give false; upper case, surrounding white space and
    // empty text all give true.
    struct BoolCase { const wchar_t* text; bool expected; } cases[] = {
        {L"true", true}, {L"1", true}, {L"yes", true}, {L"", true}, {L"FALSE", true}, {L" false", true},
        {L"false", false}, {L"0", false},
    };
    for (const BoolCase& c : cases)
        EXPECT_EQ(c.expected, ParseBool(c.text)) << "text [" << std::string(c.text, c.text + wcslen(c.text)) << "]";
}

TEST(ValueParsers, BinaryForms)
{
    // Hex digits may be in either case, surrounding white space is dropped, and empty text gives
    // no bytes.
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xFF}), ParseHexBinary(L"0aff"));
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x1B}), ParseHexBinary(L" 0A1B "));
    EXPECT_TRUE(ParseHexBinary(L"").empty());
    // Padding ends the text, and a line break inside base64 is skipped.
    EXPECT_EQ((std::vector<uint8_t>{'M', 'a'}), ParseBase64Binary(L"TWE="));
    EXPECT_EQ((std::vector<uint8_t>{'M', 'a', 'n'}), ParseBase64Binary(L"TW\nFu"));

    // The rows are an odd number of hex digits, a non-hex digit, a base64 length that is not a
    // multiple of four, and padding before data.
    struct BadCase { const wchar_t* text; const wchar_t* type; std::vector<uint8_t> (*parse)(const std::wstring&); } bad[] = {
        {L"0A1", L"hexBinary", ParseHexBinary},
        {L"0G", L"hexBinary", ParseHexBinary},
        {L"TWE", L"base64Binary", ParseBase64Binary},
        {L"T=WE", L"base64Binary", ParseBase64Binary},
    };
    for (const BadCase& c : bad)
    {
        try
        {
            c.parse(c.text);
            ADD_FAILURE() << "no exception";
        }
        catch (const StringParseException& e)
        {
            EXPECT_EQ(L"'" + std::wstring(c.text) + L"' could not be parsed as " + c.type, e.message());
        }
    }
}

TEST(Exceptions, CarryTheMessageWideAndNarrow)
{
    const ConversionException e(L"Enumeration index out of range.");
    EXPECT_EQ(L"Enumeration index out of range.", e.message());
    // what() carries the same text in narrow form.
    EXPECT_STREQ("Enumeration index out of range.", e.what());
    // A code is not given, so it is 0.
    EXPECT_EQ(0, e.code());
    const Exception& base = e;  // the whole family is caught as altova::Exception
    EXPECT_EQ(e.message(), base.message());
}

} // namespace
} // namespace altova
