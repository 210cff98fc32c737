#pragma once
// String helpers shared by every library: UTF-8 conversions, list splitting, GUID texts,
// percent-encoding, hex dumps and the syntax tests for address texts. Nothing here logs
// or touches the system.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace KvUtils {

// Character traits that compare by upper-case form, so that device identifiers
// (hardware ids, instance paths) compare and search without regard to case.
struct CaseInsensitiveTraits : public std::char_traits<wchar_t> {
    static bool eq(wchar_t a, wchar_t b) { return towupper(a) == towupper(b); }
    static bool ne(wchar_t a, wchar_t b) { return !eq(a, b); }
    static bool lt(wchar_t a, wchar_t b) { return towupper(a) < towupper(b); }
    static int compare(const wchar_t* a, const wchar_t* b, size_t n) { return _wcsnicmp(a, b, n); }
    static const wchar_t* find(const wchar_t* s, size_t n, wchar_t c)
    {
        const wchar_t upper = static_cast<wchar_t>(towupper(c));
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<wchar_t>(towupper(s[i])) == upper) return s + i;
        }
        return nullptr;
    }
};

typedef std::basic_string<wchar_t, CaseInsensitiveTraits> CaseInsensitiveString;

class CStringUtils {
public:
    // byteCount/charCount -1: the terminated text including its terminator.
    static std::wstring Utf8ToWide(const char* bytes, int byteCount = -1);
    static std::string WideToUtf8(const wchar_t* text, int charCount = -1);

    // Clears the list, then appends every non-empty token. S_OK, E_OUTOFMEMORY or E_FAIL.
    static HRESULT Tokenize(const std::wstring& text, const std::wstring& delimiters,
                            std::vector<std::wstring>& tokens);

    static bool StringToGuid(const std::wstring& text, GUID& guid);
    static bool GuidToString(const GUID& guid, std::wstring& text);

    static std::wstring ReplaceAll(const std::wstring& text, const std::wstring& what,
                                   const std::wstring& with);

    // Text from outside (a printer's model, serial number, version, host name or address) as one
    // line of a report or log: every character that could end the line or steer a console becomes
    // a blank (C0 and C1 controls, NEL among them, DEL, and the Unicode line and paragraph
    // separators), so such a text can never forge a line of its own. Everything else is kept.
    static std::wstring OneLine(const std::wstring& text);

    // The text itself when it has at most maxLength characters; otherwise its start, "~" and 16
    // hexadecimal digits of a hash of the whole text, maxLength characters in all (at least 17):
    // a bounded name that every process derives alike from the same text.
    static std::wstring ShortenWithHash(const std::wstring& text, size_t maxLength);

    // Both keep only the low byte of each character: the device protocols that consume
    // these texts are byte-oriented and never see characters above U+00FF.
    static std::wstring UrlEncode(const std::wstring& text);
    static std::wstring ToHex(const std::wstring& text);

    static bool SplitHostPort(const std::wstring& text, std::wstring& host, std::wstring& port);
    static bool IsIPv4Address(const std::wstring& text);
    static bool IsIPv6Address(const std::wstring& text);
    static bool IsAscii(const std::wstring& text);
    static bool IsHexString(const std::wstring& text);
    static bool IsHexDigit(wchar_t c);
    // "0" to "9" only: the run-time library's digit test also takes the other scripts' digits,
    // which no protocol number or printer address holds.
    static bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

    // Decimal numbers in texts from outside: printer documents, HTTP answers, ini files, the command
    // line. The run-time library's wcstol, wcstoul and _wtoi read Arabic-Indic, Devanagari and
    // full-width digits as well (_wtoi of a full-width "34" is 34), which no such text means as a
    // number; these read "0" to "9" only and otherwise do what wcstol does: white space and one sign
    // may lead (BlanksAndSign), the number ends at the first other character, and a number beyond
    // the bounds gives the nearer bound. The bounds must hold 0.
    enum class DecimalLead { BlanksAndSign, DigitsOnly };
    struct DecimalNumber {
        int64_t value = 0;    // 0 without digits
        size_t end = 0;       // the index after the last digit; 0 without digits
        bool inRange = true;  // false when value is a bound that the digits went beyond
    };
    static DecimalNumber ReadDecimal(const std::wstring& text, int64_t minimum, int64_t maximum,
                                     DecimalLead lead = DecimalLead::BlanksAndSign);
    // The whole text as one number read so, within the bounds (which need not hold 0): false, value
    // untouched, for a text without digits, with anything after them, or with a number beyond the
    // bounds, which a command-line value or a protocol's field must not quietly become.
    static bool ReadWholeDecimal(const std::wstring& text, int64_t minimum, int64_t maximum, int64_t& value,
                                 DecimalLead lead = DecimalLead::BlanksAndSign);
    // wcstol's number on this platform, whose long has 32 bits.
    static int32_t LeadingInt32(const std::wstring& text);
    // Only the leading digits count, no blanks or sign: "30min" is 30, "abc" and " 3" are 0; a
    // number above INT_MAX gives INT_MAX.
    static int LeadingDigits(const std::wstring& text);

    // Orders two version texts as a person reads them: runs of ASCII digits compare as numbers
    // (leading zeros aside, so 2.010 equals 2.10, and 2.10.0 comes after 2.9.0), everything else by
    // code unit, and a text that goes on after the other has ended comes after it. -1, 0 or 1.
    static int CompareVersions(const std::wstring& a, const std::wstring& b);

    // The run-time library's secure scanf on a string (a %c/%lc field takes a buffer size).
    template <typename... Args>
    static int ScanFormat(const wchar_t* text, const wchar_t* format, Args... args)
    {
        if (text == nullptr || format == nullptr) return 0;
        return swscanf_s(text, format, args...);
    }
};

} // namespace KvUtils
