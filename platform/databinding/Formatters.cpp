/*
 * Turns DateTime, bool, integer, double and byte values into XML Schema lexical text. Shared
 * helpers build the date, time and zone pieces, and each date-like formatter joins only the pieces
 * its type shows. The binary formatters pair a writer with the matching parser from ValueParsers.
 * DefaultFormatterOf maps each value family to one of the constant instances defined here, with
 * the general formatter as fallback.
 */
#include "platform/databinding/Formatters.h"

#include "platform/databinding/Exceptions.h"
#include "platform/databinding/ValueParsers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace altova {

// One instance per formatter class; the general, floating, decimal and dateTime families have no
// class of their own and share xmlFormatter.
const XmlFormatter xmlFormatter;
const XmlIntegerFormatter xmlIntegerFormatter;
const XmlHexBinaryFormatter xmlHexBinaryFormatter;
const XmlDateFormatter xmlDateFormatter;
const XmlTimeFormatter xmlTimeFormatter;
const XmlGYearFormatter xmlGYearFormatter;
const XmlGMonthFormatter xmlGMonthFormatter;
const XmlGDayFormatter xmlGDayFormatter;
const XmlGYearMonthFormatter xmlGYearMonthFormatter;
const XmlGMonthDayFormatter xmlGMonthDayFormatter;

namespace {

std::wstring TwoDigits(int value)
{
    wchar_t buffer[8];
    std::swprintf(buffer, 8, L"%02d", value);
    return buffer;
}

std::wstring YearText(int year)
{
    wchar_t buffer[16];
    // At least four digits, with the sign written apart, so year 5 gives "0005" and year -44 gives
    // "-0044"; a year above 9999 keeps all its digits.
    std::swprintf(buffer, 16, L"%s%04d", year < 0 ? L"-" : L"", year < 0 ? -year : year);
    return buffer;
}

std::wstring DatePart(const DateTime& v)
{
    return YearText(v.Year()) + L"-" + TwoDigits(v.Month()) + L"-" + TwoDigits(v.Day());
}

// hh:mm:ss, then "." and the fraction in seven digits less trailing zeros when it is not zero.
std::wstring TimePart(const DateTime& v)
{
    std::wstring text = TwoDigits(v.Hour()) + L":" + TwoDigits(v.Minute()) + L":" + TwoDigits(v.Second());
    // FractionTicks is below kTicksPerSecond, so seven digits fit in the int; 1,250,000 ticks
    // print as "1250000", and removing trailing zeros leaves ".125".
    if (const int64_t fraction = v.FractionTicks())
    {
        wchar_t digits[16];
        std::swprintf(digits, 16, L"%07d", static_cast<int>(fraction));
        std::wstring tail(digits);
        tail.erase(tail.find_last_not_of(L'0') + 1);
        text += L"." + tail;
    }
    return text;
}

std::wstring ZonePart(const DateTime& v)
{
    if (!v.HasTimezone())
        return std::wstring();
    const int offset = v.TimezoneMinutes();
    // A zero offset prints as "Z" rather than "+00:00"; any other offset prints as sign, then
    // hours and minutes of its magnitude, so -330 gives "-05:30".
    if (offset == 0)
        return L"Z";
    const int magnitude = offset < 0 ? -offset : offset;
    return (offset < 0 ? L"-" : L"+") + TwoDigits(magnitude / 60) + L":" + TwoDigits(magnitude % 60);
}

const wchar_t kBase64Alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::wstring XmlFormatter::FormatDateTime(const DateTime& value) const
{
    return DatePart(value) + L"T" + TimePart(value) + ZonePart(value);
}

std::wstring XmlFormatter::FormatBool(bool value) const
{
    return value ? L"true" : L"false";
}

std::wstring XmlFormatter::FormatInt(int64_t value) const
{
    return std::to_wstring(value);
}

std::wstring XmlFormatter::FormatUInt(uint64_t value) const
{
    return std::to_wstring(value);
}

std::wstring XmlFormatter::FormatDouble(double value) const
{
    if (std::isnan(value))
        return L"NaN";
    if (std::isinf(value))
        return value < 0 ? L"-INF" : L"INF";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
    std::string text(buffer, result.ptr);
    // XML Schema writes the exponent in upper case, so 1e+20 becomes "1E+20"; the text from
    // to_chars is ASCII, so widening it character by character loses nothing.
    for (char& c : text)
        c = (c == 'e') ? 'E' : c;
    return std::wstring(text.begin(), text.end());
}

std::wstring XmlFormatter::FormatBinary(const std::vector<uint8_t>& value) const
{
    std::wstring text;
    // Each group of three bytes is packed into a 24-bit chunk and read as four 6-bit indices into
    // the alphabet. A short last group is padded with '=': two bytes get one, one byte gets two.
    // For example, the single byte 0x4D gives chunk 0x4D0000, indices 19 and 16, and the text
    // "TQ==". An empty vector gives empty text.
    for (size_t i = 0; i < value.size(); i += 3)
    {
        const uint32_t chunk = (value[i] << 16) | (i + 1 < value.size() ? value[i + 1] << 8 : 0) |
                               (i + 2 < value.size() ? value[i + 2] : 0);
        text += kBase64Alphabet[(chunk >> 18) & 63];
        text += kBase64Alphabet[(chunk >> 12) & 63];
        text += i + 1 < value.size() ? kBase64Alphabet[(chunk >> 6) & 63] : L'=';
        text += i + 2 < value.size() ? kBase64Alphabet[chunk & 63] : L'=';
    }
    return text;
}

std::vector<uint8_t> XmlFormatter::ParseBinary(const std::wstring& text) const
{
    return ParseBase64Binary(text);
}

std::wstring XmlHexBinaryFormatter::FormatBinary(const std::vector<uint8_t>& value) const
{
    // Upper-case digits with the high nibble first, so byte 0x3C gives "3C".
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(value.size() * 2);
    for (uint8_t byte : value)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::vector<uint8_t> XmlHexBinaryFormatter::ParseBinary(const std::wstring& text) const
{
    return ParseHexBinary(text);
}

std::wstring XmlDateFormatter::FormatDateTime(const DateTime& value) const
{
    return DatePart(value) + ZonePart(value);
}

std::wstring XmlTimeFormatter::FormatDateTime(const DateTime& value) const
{
    return TimePart(value) + ZonePart(value);
}

std::wstring XmlGYearFormatter::FormatDateTime(const DateTime& value) const
{
    return YearText(value.Year()) + ZonePart(value);
}

std::wstring XmlGMonthFormatter::FormatDateTime(const DateTime& value) const
{
    // Only the month is read; the year, day and time of the value are ignored, so any day of March
    // gives "--03".
    return L"--" + TwoDigits(value.Month()) + ZonePart(value);
}

std::wstring XmlGDayFormatter::FormatDateTime(const DateTime& value) const
{
    return L"---" + TwoDigits(value.Day()) + ZonePart(value);
}

std::wstring XmlGYearMonthFormatter::FormatDateTime(const DateTime& value) const
{
    return YearText(value.Year()) + L"-" + TwoDigits(value.Month()) + ZonePart(value);
}

std::wstring XmlGMonthDayFormatter::FormatDateTime(const DateTime& value) const
{
    return L"--" + TwoDigits(value.Month()) + L"-" + TwoDigits(value.Day()) + ZonePart(value);
}

// Families without a class of their own, and any value outside the enum, get the general
// formatter.
const ValueFormatter* DefaultFormatterOf(FormatterFamily family)
{
    switch (family)
    {
    case kFamilyInteger: return &xmlIntegerFormatter;
    case kFamilyHexBinary: return &xmlHexBinaryFormatter;
    case kFamilyDate: return &xmlDateFormatter;
    case kFamilyTime: return &xmlTimeFormatter;
    case kFamilyGYear: return &xmlGYearFormatter;
    case kFamilyGMonth: return &xmlGMonthFormatter;
    case kFamilyGDay: return &xmlGDayFormatter;
    case kFamilyGYearMonth: return &xmlGYearMonthFormatter;
    case kFamilyGMonthDay: return &xmlGMonthDayFormatter;
    default: return &xmlFormatter;
    }
}

} // namespace altova
