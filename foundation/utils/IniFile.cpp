#include "foundation/utils/IniFile.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

#include "foundation/utils/StringUtils.h"

namespace KvUtils {

namespace {

const DWORD kReadChunk = 512;

// The profile functions do not say how long a value is: read again with a bigger buffer while
// the answer fills it (a list of key names that does not fit ends two characters short).
std::wstring ReadProfileValue(const wchar_t* section, const wchar_t* key, const std::wstring& path)
{
    std::vector<wchar_t> buffer;
    DWORD size = 0;
    DWORD length = 0;
    do {
        size += kReadChunk;
        buffer.assign(size, L'\0');
        length = GetPrivateProfileStringW(section, key, L"", buffer.data(), size, path.c_str());
    } while (length + 2 >= size);
    return std::wstring(buffer.data(), length);
}

// Narrow arguments are text in the ANSI code page, as the narrow profile functions take them.
// They go through the wide functions so that the file is the one the wide path names, whatever
// characters the path holds.
std::wstring AnsiToWide(const char* text)
{
    if (text == nullptr) return std::wstring();
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text, -1, buffer.data(), needed);
    return std::wstring(buffer.data());
}

std::string WideToAnsi(const std::wstring& text)
{
    if (text.empty()) return std::string();
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer.data(), needed, nullptr, nullptr);
    return std::string(buffer.data());
}

// A null narrow section or key keeps its meaning (whole section, every key) on the wide call.
const wchar_t* OrNull(const char* narrow, const std::wstring& wide) { return narrow == nullptr ? nullptr : wide.c_str(); }

} // namespace

CIniFile::CIniFile() = default;
CIniFile::~CIniFile() = default;

bool CIniFile::SetFileName(const std::wstring& path)
{
    if (path.empty()) return false;
    m_path = path;
    return true;
}

std::wstring CIniFile::GetFileName() const { return m_path; }

// No exception leaves the ini interface: running out of memory reads as an absent value.
bool CIniFile::ReadString(const wchar_t* section, const wchar_t* key, std::wstring& value)
{
    try {
        value = ReadProfileValue(section, key, m_path);
    } catch (...) {
        value.clear();
    }
    return !value.empty();
}

bool CIniFile::GetString(const wchar_t* section, const wchar_t* key, std::wstring& value)
{
    std::wstring read;
    if (!ReadString(section, key, read)) return false;
    value.swap(read);
    return true;
}

std::vector<std::wstring> CIniFile::GetKeyNames(const wchar_t* section)
{
    std::vector<std::wstring> names;
    try {
        // Without a key the answer is the section's key names, each ended by a null character.
        const std::wstring list = ReadProfileValue(section, nullptr, m_path);
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(L'\0', at);
            if (end == std::wstring::npos) end = list.size();
            if (end > at) names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    } catch (...) {
        names.clear();
    }
    return names;
}

bool CIniFile::GetStringA(const char* section, const char* key, std::string& value)
{
    try {
        const std::wstring wideSection = AnsiToWide(section);
        const std::wstring wideKey = AnsiToWide(key);
        value = WideToAnsi(ReadProfileValue(OrNull(section, wideSection), OrNull(key, wideKey), m_path));
    } catch (...) {
        value.clear();
    }
    return !value.empty();
}

bool CIniFile::GetBool(const wchar_t* section, const wchar_t* key, bool& value)
{
    std::wstring text;
    if (!ReadString(section, key, text)) return false;
    value = _wcsicmp(text.c_str(), L"true") == 0;
    return true;
}

bool CIniFile::GetYesNo(const wchar_t* section, const wchar_t* key, int& value)
{
    std::wstring text;
    if (!ReadString(section, key, text)) return false;
    value = _wcsicmp(text.c_str(), L"Yes") == 0 ? 1 : 0;
    return true;
}

bool CIniFile::GetInt(const wchar_t* section, const wchar_t* key, int& value)
{
    std::wstring text;
    if (!ReadString(section, key, text)) return false;
    value = CStringUtils::LeadingInt32(text);
    return value != 0 || text == L"0";
}

bool CIniFile::GetDouble(const wchar_t* section, const wchar_t* key, double& value)
{
    std::wstring text;
    if (!ReadString(section, key, text)) return false;
    value = std::wcstod(text.c_str(), nullptr);
    return value != 0.0 || text == L"0";
}

bool CIniFile::WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    return WritePrivateProfileStringW(section, key, value, m_path.c_str()) != FALSE;
}

bool CIniFile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    return WriteValue(section, key, value);
}

bool CIniFile::SetString(const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    return WriteString(section, key, value.c_str());
}

bool CIniFile::SetStringA(const char* section, const char* key, const std::string& value)
{
    try {
        const std::wstring wideSection = AnsiToWide(section);
        const std::wstring wideKey = AnsiToWide(key);
        const std::wstring wideValue = AnsiToWide(value.c_str());
        return WriteValue(OrNull(section, wideSection), OrNull(key, wideKey), wideValue.c_str());
    } catch (...) {
        return false;
    }
}

bool CIniFile::SetBool(const wchar_t* section, const wchar_t* key, bool value)
{
    return WriteValue(section, key, value ? L"true" : L"false");
}

bool CIniFile::SetYesNo(const wchar_t* section, const wchar_t* key, int value)
{
    return WriteValue(section, key, value == 1 ? L"Yes" : L"No");
}

bool CIniFile::SetInt(const wchar_t* section, const wchar_t* key, int value)
{
    wchar_t text[32] = {};
    if (_snwprintf(text, 31, L"%d", value) < 0) return false;
    return WriteValue(section, key, text);
}

bool CIniFile::SetDouble(const wchar_t* section, const wchar_t* key, double value)
{
    wchar_t text[260] = {};
    if (_snwprintf(text, 259, L"%f", value) < 0) return false;
    return WriteValue(section, key, text);
}

bool CIniFile::DeleteKey(const wchar_t* section, const wchar_t* key)
{
    return WritePrivateProfileStringW(section, key, nullptr, m_path.c_str()) != FALSE;
}

} // namespace KvUtils
