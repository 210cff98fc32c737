/*
 * Turns element and attribute text into typed numbers, dates, booleans and byte arrays. Integer
 * targets share one path: the text is trimmed, classified as an integer, decimal, floating or
 * special numeral, read either exactly as a 64-bit sign and magnitude or as a double truncated
 * toward zero, and then checked against the target's bounds. Dates go through a scanner that fills
 * a DateTime and then its zone. Text of the wrong form raises StringParseException, while a
 * well-formed value the target cannot hold raises OutOfRangeException.
 */
#include "platform/databinding/ValueParsers.h"

#include "platform/databinding/DataBindingInternal.h"
#include "platform/databinding/Exceptions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace altova {
namespace {

// The message quotes the caller's original text, not the trimmed copy.
[[noreturn]] void ThrowParse(const std::wstring& text, const wchar_t* typeName)
{
    throw StringParseException(L"'" + text + L"' could not be parsed as " + typeName);
}

[[noreturn]] void ThrowRange(const std::wstring& text, const wchar_t* typeName)
{
    throw OutOfRangeException(L"Source value '" + text + L"' of type string cannot be converted to " + typeName);
}

// Text made only of white space trims to empty, which Classify then reports as None.
std::wstring Trim(const std::wstring& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

enum class Numeral { None, Integer, Decimal, Floating, Special };

// Classifies a trimmed text by the XML Schema lexical spaces of integer, decimal and double.
Numeral Classify(const std::wstring& s)
{
    // Only these four exact spellings are special, so "inf" or "+NaN" fall through and come out
    // None.
    if (s == L"NaN" || s == L"INF" || s == L"-INF" || s == L"+INF")
        return Numeral::Special;
    size_t i = 0;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-'))
        ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++intDigits;
    bool point = false;
    if (i < s.size() && s[i] == L'.')
    {
        point = true;
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++fracDigits;
    }
    // A lone sign or a lone "." has no digits and is None, while "5." and ".5" both count as
    // Decimal.
    if (intDigits + fracDigits == 0)
        return Numeral::None;
    if (i == s.size())
        return point ? Numeral::Decimal : Numeral::Integer;
    // Any trailing character other than an exponent marker, as in "12a", makes the whole text
    // None.
    if (s[i] != L'e' && s[i] != L'E')
        return Numeral::None;
    ++i;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-'))
        ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++expDigits;
    // The exponent needs at least one digit, so "1e" and "1e+" are None, while "1e5" and "-.5E-3"
    // are Floating.
    return (expDigits > 0 && i == s.size()) ? Numeral::Floating : Numeral::None;
}

// An integer numeral as sign and magnitude; false when the magnitude does not fit 64 bits.
bool IntegerMagnitude(const std::wstring& s, bool& negative, uint64_t& magnitude)
{
    size_t i = 0;
    // Callers pass only a nonempty Integer numeral, so s[0] exists and every character after the
    // sign is a digit.
    negative = s[0] == L'-';
    if (s[0] == L'-' || s[0] == L'+')
        ++i;
    magnitude = 0;
    for (; i < s.size(); ++i)
    {
        const uint64_t digit = s[i] - L'0';
        // Checks before multiplying. With magnitude 1844674407370955161 and digit 6, the bound
        // (2^64-1-6)/10 is 1844674407370955160, so the value is refused; digit 5 passes and yields
        // exactly 2^64-1.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

double NumeralAsDouble(const std::wstring& s)
{
    // Classify has already shown the whole string is a numeral; a value too large for a double
    // comes back as infinity and is caught by the isfinite checks.
    return std::wcstod(s.c_str(), nullptr);
}

// A numeral read for an integer target: an integer numeral exactly (magnitude and sign, or too big
// for 64 bits), any other numeral as a double truncated toward zero. Special values and text that
// is no numeral throw here.
struct IntegerNumeral
{
    // Set only for Integer numerals; fits, negative and magnitude are meaningful only then, and
    // truncated only otherwise.
    bool exact = false;
    bool negative = false;
    bool fits = false;
    uint64_t magnitude = 0;
    double truncated = 0.0;
};

IntegerNumeral ReadIntegerNumeral(const std::wstring& text, const wchar_t* typeName)
{
    const std::wstring s = Trim(text);
    IntegerNumeral numeral;
    switch (Classify(s))
    {
    // Both throw helpers are noreturn, so neither case falls through into the next.
    case Numeral::None: ThrowParse(text, typeName);
    case Numeral::Special: ThrowRange(text, typeName);
    case Numeral::Integer:
        numeral.exact = true;
        numeral.fits = IntegerMagnitude(s, numeral.negative, numeral.magnitude);
        break;
    default:
        // Decimal and Floating go through a double: "12.9" gives 12, "-0.7" gives -0.0, and
        // "1e400" becomes infinity and throws a range error.
        numeral.truncated = std::trunc(NumeralAsDouble(s));
        if (!std::isfinite(numeral.truncated))
            ThrowRange(text, typeName);
        break;
    }
    return numeral;
}

// Parses to a signed target with the bounds [minimum, maximum].
int64_t ParseSigned(const std::wstring& text, const wchar_t* typeName, int64_t minimum, int64_t maximum)
{
    const IntegerNumeral n = ReadIntegerNumeral(text, typeName);
    if (!n.exact)
    {
        // 2^63 is exact as a double; the maximum of a 64-bit target is not.
        if (n.truncated < static_cast<double>(minimum) || n.truncated >= static_cast<double>(maximum) + 1.0)
            ThrowRange(text, typeName);
        return static_cast<int64_t>(n.truncated);
    }
    // For int32, minimum -2147483648 gives -(minimum+1) = 2147483647 and then 2147483648; writing
    // it this way never negates the int64 minimum.
    const uint64_t limit = n.negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
    if (!n.fits || n.magnitude > limit)
        ThrowRange(text, typeName);
    // A magnitude of 2^63 for long becomes -(2^63-1)-1 without overflowing, and "-0" gives 0.
    return n.negative ? (n.magnitude == 0 ? 0 : -static_cast<int64_t>(n.magnitude - 1) - 1) : static_cast<int64_t>(n.magnitude);
}

uint64_t ParseUnsigned(const std::wstring& text, const wchar_t* typeName, uint64_t maximum)
{
    const IntegerNumeral n = ReadIntegerNumeral(text, typeName);
    if (!n.exact)
    {
        // "-0.7" truncates to -0.0, which is not below 0.0, so it yields 0; for unsignedLong,
        // maximum+1.0 rounds to 2^64.
        if (n.truncated < 0.0 || n.truncated >= static_cast<double>(maximum) + 1.0)
            ThrowRange(text, typeName);
        return static_cast<uint64_t>(n.truncated);
    }
    // "-0" is accepted as 0, and any other negative integer numeral throws.
    if (!n.fits || (n.negative && n.magnitude != 0) || n.magnitude > maximum)
        ThrowRange(text, typeName);
    return n.magnitude;
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads exactly `count` digits at position i into value.
bool ReadDigits(const std::wstring& s, size_t& i, size_t count, int& value)
{
    // Advances i past the digits it has read even when it fails; callers then give up on the whole
    // text.
    value = 0;
    for (size_t n = 0; n < count; ++n, ++i)
    {
        if (i >= s.size() || !IsDigit(s[i]))
            return false;
        value = value * 10 + (s[i] - L'0');
    }
    return true;
}

bool Expect(const std::wstring& s, size_t& i, wchar_t c)
{
    if (i < s.size() && s[i] == c)
    {
        ++i;
        return true;
    }
    return false;
}

bool ParseZone(const std::wstring& s, size_t& i, DateTime& value)
{
    // The zone is optional: at the end of the text, the zone of value is left as the constructor
    // set it.
    if (i == s.size())
        return true;
    if (Expect(s, i, L'Z'))
    {
        value.SetTimezone(0);
        // "Z" must be the last character.
        return i == s.size();
    }
    if (s[i] != L'+' && s[i] != L'-')
        return false;
    const int sign = s[i++] == L'-' ? -1 : 1;
    int hours, minutes;
    if (!ReadDigits(s, i, 2, hours) || !Expect(s, i, L':') || !ReadDigits(s, i, 2, minutes) || i != s.size())
        return false;
    // "+14:00" passes, while "+14:01" and "+13:60" are refused.
    if (minutes > 59 || hours * 60 + minutes > 14 * 60)
        return false;
    value.SetTimezone(sign * (hours * 60 + minutes));
    return true;
}

bool ParseDateTimeText(const std::wstring& s, DateTime& result)
{
    size_t i = 0;
    // A leading '-' marks a negative year.
    const bool negativeYear = Expect(s, i, L'-');
    size_t yearStart = i;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    const size_t yearDigits = i - yearStart;
    // "2024" and "12345" pass; "02024" (a leading zero beyond four digits), "123" and ten-digit
    // years are refused, and nine digits still fit an int.
    if (yearDigits < 4 || yearDigits > 9 || (yearDigits > 4 && s[yearStart] == L'0'))
        return false;
    // Rewinds so that exactly the counted year digits are read.
    i = yearStart;
    int year, month, day, hour = 0, minute = 0, second = 0;
    int64_t fraction = 0;
    if (!ReadDigits(s, i, yearDigits, year))
        return false;
    year = negativeYear ? -year : year;
    if (!Expect(s, i, L'-') || !ReadDigits(s, i, 2, month) || !Expect(s, i, L'-') || !ReadDigits(s, i, 2, day))
        return false;
    // DaysInMonth takes the year, so February 29 is checked per year.
    if (month < 1 || month > 12 || day < 1 || day > DateTime::DaysInMonth(year, month))
        return false;
    // Without a 'T' the time fields stay at zero, which is midnight.
    if (Expect(s, i, L'T'))
    {
        if (!ReadDigits(s, i, 2, hour) || !Expect(s, i, L':') || !ReadDigits(s, i, 2, minute) || !Expect(s, i, L':') ||
            !ReadDigits(s, i, 2, second))
            return false;
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        if (Expect(s, i, L'.'))
        {
            // Each digit's weight is a tenth of the one before, starting at a tenth of a second in
            // ticks; once integer division takes the weight to zero, further digits add nothing.
            int64_t scale = DateTime::kTicksPerSecond;
            const size_t start = i;
            for (; i < s.size() && IsDigit(s[i]); ++i)
            {
                scale /= 10;
                fraction += (s[i] - L'0') * scale;  // digits beyond 100 ns add nothing
            }
            // A '.' must be followed by at least one digit.
            if (i == start)
                return false;
        }
    }
    // Built before the zone so that ParseZone can set it; result is assigned only after full
    // success and is left untouched on failure.
    DateTime value(year, month, day, hour, minute, second, fraction);
    if (!ParseZone(s, i, value))
        return false;
    result = value;
    return true;
}

} // namespace

int32_t ParseInt(const std::wstring& text)
{
    // ParseSigned has already enforced the int32 bounds, so the narrowing cast keeps the value.
    return static_cast<int32_t>(ParseSigned(text, L"int", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t ParseUnsignedInt(const std::wstring& text)
{
    return static_cast<uint32_t>(ParseUnsigned(text, L"unsignedInt", std::numeric_limits<uint32_t>::max()));
}

int64_t ParseLong(const std::wstring& text)
{
    return ParseSigned(text, L"long", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

uint64_t ParseUnsignedLong(const std::wstring& text)
{
    return ParseUnsigned(text, L"unsignedLong", std::numeric_limits<uint64_t>::max());
}

double ParseDouble(const std::wstring& text)
{
    const std::wstring s = Trim(text);
    const Numeral kind = Classify(s);
    if (kind == Numeral::None)
        ThrowParse(text, L"double");
    // Every special text, "NaN" included, becomes infinity, so each one throws a range error just
    // as "INF" does.
    const double value = kind == Numeral::Special ? std::numeric_limits<double>::infinity() : NumeralAsDouble(s);
    if (!std::isfinite(value))
        ThrowRange(text, L"double");
    return value;
}

DateTime ParseDateTime(const std::wstring& text)
{
    DateTime result;
    if (!ParseDateTimeText(Trim(text), result))
        ThrowParse(text, L"dateTime");
    return result;
}

bool ParseBool(const std::wstring& text)
{
    // No trimming and no case folding: " false" and "FALSE" both give true.
    return !(text == L"false" || text == L"0");
}

std::vector<uint8_t> ParseHexBinary(const std::wstring& text)
{
    const std::wstring s = Trim(text);
    // Odd length is a parse error; empty text gives an empty vector.
    if (s.size() % 2 != 0)
        ThrowParse(text, L"hexBinary");
    std::vector<uint8_t> bytes;
    bytes.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2)
    {
        const int high = HexValue(s[i]), low = HexValue(s[i + 1]);
        if (high < 0 || low < 0)
            ThrowParse(text, L"hexBinary");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::vector<uint8_t> ParseBase64Binary(const std::wstring& text)
{
    // A character's position in this string is its 6-bit value.
    static const std::wstring kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring digits;
    // White space is dropped everywhere, not just at the ends.
    for (wchar_t c : text)
    {
        if (!IsSpace(c))
            digits += c;
    }
    if (digits.size() % 4 != 0)
        ThrowParse(text, L"base64Binary");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 4)
    {
        uint32_t chunk = 0;
        int padding = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            const wchar_t c = digits[i + k];
            const bool lastGroup = i + 4 == digits.size();
            // '=' is accepted only in the last group, at the third or fourth position, and a
            // third-position '=' needs a fourth one too: "QQ==" and "QUE=" pass, "Q=E=" does not.
            if (c == L'=' && lastGroup && k >= 2 && (k == 3 || digits[i + 3] == L'='))
            {
                ++padding;
                chunk <<= 6;
                continue;
            }
            const size_t value = kAlphabet.find(c);
            // Any other character, including a misplaced '=', is refused.
            if (value == std::wstring::npos || padding > 0)
                ThrowParse(text, L"base64Binary");
            // Four 6-bit values fill a 24-bit chunk, and each padding step shifts in zeros
            // instead.
            chunk = (chunk << 6) | static_cast<uint32_t>(value);
        }
        // "QQ==" gives chunk 4259840, whose top byte 0x41 is the only one emitted because padding
        // is 2.
        bytes.push_back(static_cast<uint8_t>(chunk >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<uint8_t>(chunk >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<uint8_t>(chunk));
    }
    return bytes;
}

} // namespace altova
