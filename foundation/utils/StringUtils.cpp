/*
 * Holds the string helpers: UTF-8 and UTF-16 conversion, tokenizing, GUID texts, replacement,
 * percent and hex encoding, and the syntax tests for addresses and numbers. Both conversion
 * directions run through ConvertCounted with a lambda that wraps the Windows conversion call. The
 * number readers share ReadDecimal, which IsIPv4Address, LeadingInt32, LeadingDigits and
 * ReadWholeDecimal build on. Nothing here holds state between calls.
 */
#include "foundation/utils/StringUtils.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace KvUtils {

namespace {

// Both conversion directions share one shape: copy the counted input into a terminated
// buffer, ask for the output size, convert, and drop a converted terminator.
template <typename In, typename Out, typename Convert>
std::basic_string<Out> ConvertCounted(const In* input, int count, size_t terminatedLength, Convert convert)
{
    std::basic_string<Out> result;
    if (input == nullptr) return result;
    try {
        // A negative count means the terminated text. For "ab" with count -1, units is 3, so the
        // terminator is converted too and dropped at the end.
        const size_t units = count < 0 ? terminatedLength + 1 : static_cast<size_t>(count);
        // One extra zero unit terminates the copy even when the caller's counted input has no
        // terminator of its own.
        std::vector<In> source(units + 1, In());
        std::memcpy(source.data(), input, units * sizeof(In));
        const int needed = convert(source.data(), static_cast<int>(units), nullptr, 0);
        // Zero or less means the input is empty or cannot be converted; either way the result
        // stays empty.
        if (needed <= 0) return result;
        std::vector<Out> output(static_cast<size_t>(needed), Out());
        int written = convert(source.data(), static_cast<int>(units), output.data(), needed);
        // Only the last unit is checked, so a terminator that was converted as part of the input
        // is removed, while zeros inside the text stay.
        if (written > 0 && output[static_cast<size_t>(written) - 1] == Out()) --written;
        if (written > 0) result.assign(output.data(), static_cast<size_t>(written));
    } catch (...) {
        // An allocation failure yields an empty string instead of an exception.
        result.clear();
    }
    return result;
}

} // namespace

std::wstring CStringUtils::Utf8ToWide(const char* bytes, int byteCount)
{
    // The length is measured only when the count is negative, since ConvertCounted uses it only
    // then.
    const size_t length = bytes != nullptr && byteCount < 0 ? std::strlen(bytes) : 0;
    return ConvertCounted<char, wchar_t>(bytes, byteCount, length,
        [](const char* in, int n, wchar_t* out, int capacity) {
            return MultiByteToWideChar(CP_UTF8, 0, in, n, out, capacity);
        });
}

std::string CStringUtils::WideToUtf8(const wchar_t* text, int charCount)
{
    const size_t length = text != nullptr && charCount < 0 ? std::wcslen(text) : 0;
    return ConvertCounted<wchar_t, char>(text, charCount, length,
        [](const wchar_t* in, int n, char* out, int capacity) {
            return WideCharToMultiByte(CP_UTF8, 0, in, n, out, capacity, nullptr, nullptr);
        });
}

HRESULT CStringUtils::Tokenize(const std::wstring& text, const std::wstring& delimiters,
                               std::vector<std::wstring>& tokens)
{
    try {
        tokens.clear();
        if (text.empty()) return S_OK;
        if (delimiters.empty()) {
            tokens.push_back(text);
            return S_OK;
        }
        // wcstok_s writes terminators into the text it scans, so it works on a writable,
        // terminated copy.
        std::vector<wchar_t> buffer(text.begin(), text.end());
        buffer.push_back(L'\0');
        wchar_t* context = nullptr;
        for (wchar_t* token = wcstok_s(buffer.data(), delimiters.c_str(), &context); token != nullptr;
             token = wcstok_s(nullptr, delimiters.c_str(), &context)) {
            // Empty tokens are not stored, so adjacent delimiters add nothing to the list.
            if (*token != L'\0') tokens.push_back(token);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

bool CStringUtils::StringToGuid(const std::wstring& text, GUID& guid)
{
    // A GUID text is ASCII: some of the run-time library's scanners read full-width digits as hex
    // digits (swscanf does, swscanf_s does not).
    if (text.empty() || !IsAscii(text)) return false;
    unsigned int f[11] = {};
    const int stored = ScanFormat(text.c_str(), L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &f[0], &f[1], &f[2],
                                  &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]);
    // All 11 fields must be read; a text with fewer hex groups, or with a missing dash or brace,
    // is rejected.
    if (stored != 11) return false;
    guid.Data1 = f[0];
    guid.Data2 = static_cast<unsigned short>(f[1]);
    guid.Data3 = static_cast<unsigned short>(f[2]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(f[3 + i]);
    return true;
}

bool CStringUtils::GuidToString(const GUID& guid, std::wstring& text)
{
    // A GUID text is 38 characters with braces; the zeroed 39th keeps the buffer terminated.
    wchar_t buffer[39] = {};
    _snwprintf(buffer, 38, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
               static_cast<unsigned int>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
               guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    text = buffer;
    return true;
}

std::wstring CStringUtils::ReplaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    if (text.empty()) return std::wstring();
    // An empty pattern returns the text unchanged; without this check, find would match at the
    // same place forever.
    if (what.empty()) return text;
    std::wstring result;
    size_t from = 0;
    // Matches are found left to right and do not overlap. Replacing "aa" with "b" in "aaa" gives
    // "ba".
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, from)) {
        result.append(text, from, at - from);
        result.append(with);
        from = at + what.size();
    }
    result.append(text, from, std::wstring::npos);
    return result;
}

namespace {
const wchar_t kUpperHex[] = L"0123456789ABCDEF";

void AppendLowByteHex(std::wstring& out, wchar_t c)
{
    // Only the low byte is encoded. U+00E9 gives "E9", and U+0141 gives "41".
    const unsigned lowByte = static_cast<unsigned>(c) & 0xFFu;
    out.push_back(kUpperHex[lowByte >> 4]);
    out.push_back(kUpperHex[lowByte & 0xFu]);
}
} // namespace

std::wstring CStringUtils::UrlEncode(const std::wstring& text)
{
    std::wstring result;
    for (const wchar_t* p = text.c_str(); *p != L'\0'; ++p) {
        // Letters and digits are tested with iswalpha and iswdigit, so non-ASCII letters also pass
        // through unencoded.
        if (iswdigit(*p) || iswalpha(*p) || std::wcschr(L"-_.!*'()", *p) != nullptr) {
            result.push_back(*p);
        } else {
            result.push_back(L'%');
            AppendLowByteHex(result, *p);
        }
    }
    return result;
}

std::wstring CStringUtils::OneLine(const std::wstring& text)
{
    std::wstring shown = text;
    for (wchar_t& c : shown) {
        if (c < L' ' || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = L' ';
    }
    return shown;
}

std::wstring CStringUtils::ShortenWithHash(const std::wstring& text, size_t maxLength)
{
    const size_t kTagLength = 17;
    // A limit under 17 cannot hold the tag, so the text is then returned whole even when it is
    // longer.
    if (text.size() <= maxLength || maxLength < kTagLength) return text;
    // FNV-1a over the UTF-16 code units.
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t ch : text) {
        hash ^= static_cast<uint16_t>(ch);
        hash *= 1099511628211ull;
    }
    wchar_t tag[kTagLength + 1] = {};
    // The tag is "~" plus 16 hex digits, exactly 17 characters. The zeroed extra element
    // terminates it.
    _snwprintf(tag, kTagLength, L"~%016I64X", static_cast<unsigned long long>(hash));
    // With maxLength 20, 3 characters of the text are kept and the tag is appended, 20 in all.
    return text.substr(0, maxLength - kTagLength) + tag;
}

std::wstring CStringUtils::ToHex(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size() * 2);
    for (wchar_t c : text) AppendLowByteHex(result, c);
    return result;
}

bool CStringUtils::SplitHostPort(const std::wstring& text, std::wstring& host, std::wstring& port)
{
    // The first dot or colon decides the form: a dot first means an IPv4 address or host name with
    // an optional port after the next colon.
    const size_t first = text.find_first_of(L":.");
    if (first == std::wstring::npos) return false;
    if (text[first] == L'.') {
        const size_t colon = text.find(L':', first + 1);
        host = colon == std::wstring::npos ? text : text.substr(0, colon);
        port = colon == std::wstring::npos ? std::wstring() : text.substr(colon + 1);
        return true;
    }
    // Only a bracketed text gives a port after a colon, e.g. "[::1]:80" gives host "::1" and port
    // "80".
    if (text[0] == L'[') {
        const size_t close = text.find(L']', first);
        if (close == std::wstring::npos) return false;
        host = text.substr(1, close - 1);
        port = close + 1 < text.size() && text[close + 1] == L':' ? text.substr(close + 2) : std::wstring();
        return true;
    }
    // An unbracketed text whose first separator is a colon is taken whole as the host, with no
    // port.
    host = text;
    port.clear();
    return true;
}

bool CStringUtils::IsIPv4Address(const std::wstring& text)
{
    // Four parts of one to three ASCII digits, then at most a port of ASCII digits: no blank, sign or
    // other script's digit anywhere (the run-time library's scanner let all of them in).
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != L'.')) return false;
        // At most three characters are offered, so "1234" reads 123 and then fails on the missing
        // dot.
        const DecimalNumber octet = ReadDecimal(text.substr(at, 3), 0, 255, DecimalLead::DigitsOnly);
        if (octet.end == 0 || !octet.inRange) return false;
        at += octet.end;
    }
    if (at == text.size()) return true;
    int64_t port = 0;
    // Whatever follows the fourth part must be ":" and a port from 0 to 65535 that uses up the
    // rest.
    return text[at] == L':' && ReadWholeDecimal(text.substr(at + 1), 0, 65535, port, DecimalLead::DigitsOnly);
}

namespace {
// The rest of the text after a colon must be a dotted IPv4 tail: digits and exactly three dots.
bool IsDottedTail(const std::wstring& text, size_t from)
{
    int dots = 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == L'.') {
            if (++dots > 3) return false;
        } else if (!CStringUtils::IsDecimalDigit(text[i])) {
            return false;
        }
    }
    return dots == 3;
}

bool OnlyDigitsFrom(const std::wstring& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (!CStringUtils::IsDecimalDigit(text[i])) return false;
    }
    return true;
}
} // namespace

bool CStringUtils::IsIPv6Address(const std::wstring& text)
{
    if (text.empty()) return false;
    int colons = 0;
    int doubleColons = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L':') {
            // The first colon is only counted. From the second one on, a colon right after another
            // forms the one "::" allowed.
            if (++colons < 2) continue;
            if (colons > 7) return false;
            if (text[i - 1] == L':' && ++doubleColons > 1) return false;
            const size_t next = text.find_first_of(L":.", i + 1);
            if (next != std::wstring::npos && text[next] == L'.') return IsDottedTail(text, i + 1);
        } else if (c == L'%' || c == L'/') {
            // A zone or prefix suffix must be digits only, and ends the scan.
            if (!OnlyDigitsFrom(text, i + 1)) return false;
            break;
        } else if (!IsHexDigit(c)) {
            return false;
        }
    }
    return colons >= 2 && colons <= 7 && doubleColons <= 1;
}

bool CStringUtils::IsAscii(const std::wstring& text)
{
    // An empty text is not ASCII here, so StringToGuid and other callers reject it.
    if (text.empty()) return false;
    for (wchar_t c : text) {
        if (static_cast<unsigned>(c) >= 128u) return false;
    }
    return true;
}

bool CStringUtils::IsHexString(const std::wstring& text)
{
    if (text.empty()) return false;
    for (wchar_t c : text) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

CStringUtils::DecimalNumber CStringUtils::ReadDecimal(const std::wstring& text, int64_t minimum, int64_t maximum,
                                                     DecimalLead lead)
{
    DecimalNumber number;
    size_t i = 0;
    bool negative = false;
    if (lead == DecimalLead::BlanksAndSign) {
        // The white space wcstol skips, non-ASCII spaces included: only the digits differ.
        while (i < text.size() && iswspace(text[i])) ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    }
    const size_t first = i;
    uint64_t magnitude = 0;
    bool beyond64Bits = false;
    for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - L'0');
        // Checked before multiplying, so the magnitude never wraps. Once beyond 64 bits, later
        // digits are still consumed so that end covers them.
        if (magnitude > (UINT64_MAX - digit) / 10)
            beyond64Bits = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (i == first) return number;
    number.end = i;
    // Compared by magnitude, so that no value beyond the bounds is ever formed.
    const uint64_t largest = negative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
    if (beyond64Bits || magnitude > largest) {
        number.value = negative ? minimum : maximum;
        number.inRange = false;
    } else if (negative) {
        // Subtracting one before the negation lets a magnitude of 2^63 become INT64_MIN without
        // ever forming +2^63.
        number.value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    } else {
        number.value = static_cast<int64_t>(magnitude);
    }
    return number;
}

int32_t CStringUtils::LeadingInt32(const std::wstring& text)
{
    // Leading blanks and a sign are allowed; a number out of range is clamped to INT32_MIN or
    // INT32_MAX.
    return static_cast<int32_t>(ReadDecimal(text, INT32_MIN, INT32_MAX).value);
}

bool CStringUtils::ReadWholeDecimal(const std::wstring& text, int64_t minimum, int64_t maximum, int64_t& value,
                                   DecimalLead lead)
{
    // ReadDecimal's bounds must hold 0; these need not (a count of at least 1).
    const DecimalNumber number = ReadDecimal(text, std::min(minimum, int64_t{0}), std::max(maximum, int64_t{0}), lead);
    // Any character after the digits, such as "12 " or "5x", fails here.
    if (number.end == 0 || number.end != text.size() || !number.inRange) return false;
    // For bounds 1 to 10, "0" reads as 0 within the widened bounds, then fails this check.
    if (number.value < minimum || number.value > maximum) return false;
    value = number.value;
    return true;
}

int CStringUtils::LeadingDigits(const std::wstring& text)
{
    // A text with no leading digit gives 0.
    return static_cast<int>(ReadDecimal(text, 0, INT_MAX, DecimalLead::DigitsOnly).value);
}

namespace {
// The digit run of the text that starts at `at`: moves `at` past it and answers where its
// significant digits begin (past its leading zeros).
size_t SkipVersionDigitRun(const std::wstring& text, size_t& at)
{
    while (at < text.size() && text[at] == L'0') ++at;
    const size_t significant = at;
    while (at < text.size() && CStringUtils::IsDecimalDigit(text[at])) ++at;
    return significant;
}
} // namespace

int CStringUtils::CompareVersions(const std::wstring& a, const std::wstring& b)
{
    size_t i = 0;
    size_t j = 0;
    // Each pass either compares one whole digit run on both sides or one pair of other code units.
    while (i < a.size() && j < b.size()) {
        if (IsDecimalDigit(a[i]) && IsDecimalDigit(b[j])) {
            // Numbers of any length: more significant digits is larger, else the first digit that
            // differs decides.
            const size_t startA = SkipVersionDigitRun(a, i);
            const size_t startB = SkipVersionDigitRun(b, j);
            const size_t lengthA = i - startA;
            const size_t lengthB = j - startB;
            // Leading zeros are already skipped, so a longer significant run is the larger number:
            // 10 beats 9. Runs made only of zeros have length 0 and count as equal.
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            const int digits = a.compare(startA, lengthA, b, startB, lengthB);
            if (digits != 0) return digits < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text ends first, the longer text is the larger: "1.0" versus "1.0.1" gives -1.
    return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

bool CStringUtils::IsHexDigit(wchar_t c)
{
    // ASCII hex digits only; full-width letters and digits are rejected.
    return IsDecimalDigit(c) || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

} // namespace KvUtils
