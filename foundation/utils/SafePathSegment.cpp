/*
 * IsSafePathSegment runs four tests in turn: length, each character, the last character, then the
 * device-name check. ToSafePathSegment replaces what it can and then runs the same test on the
 * result.
 */
#include "foundation/utils/SafePathSegment.h"

#include <cwctype>

namespace KvUtils {

namespace {

bool IsForbiddenCharacter(wchar_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case L'\\': case L'/': case L':': case L'*': case L'?':
    case L'"': case L'<': case L'>': case L'|':
        return true;
    default:
        return false;
    }
}

// "CON", "com1", "Lpt9.txt" ...: Windows maps these to devices in every folder.
bool IsReservedDeviceName(const std::wstring& text)
{
    // The stem ends at the first dot and loses its trailing blanks, so "con .txt" counts as CON,
    // while "COM0" and "COM10" are not reserved.
    std::wstring stem = text.substr(0, text.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(towupper(c));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

} // namespace

bool IsSafePathSegment(const std::wstring& text)
{
    if (text.empty() || text.size() > kMaxPathSegmentLength)
        return false;
    for (wchar_t c : text)
        if (IsForbiddenCharacter(c))
            return false;
    if (text.back() == L'.' || text.back() == L' ')
        return false;  // also covers "." and ".."
    return !IsReservedDeviceName(text);
}

std::wstring ToSafePathSegment(const std::wstring& text, wchar_t replacement)
{
    if (text.find_first_not_of(L". ") == std::wstring::npos)
        return std::wstring();  // "", ".", "..", "   ": nothing of a name to keep
    std::wstring result(text);
    for (wchar_t& c : result)
        if (IsForbiddenCharacter(c))
            c = replacement;
    // Trailing dots and blanks are replaced rather than removed, so "a/b:c." gives "a_b_c_".
    while (!result.empty() && (result.back() == L'.' || result.back() == L' '))
        result.back() = replacement;
    // This final test refuses what replacing cannot fix, such as "CON" or a text longer than 255
    // characters.
    return IsSafePathSegment(result) ? result : std::wstring();
}

} // namespace KvUtils
