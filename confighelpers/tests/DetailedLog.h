#pragma once
// Every log category at the highest detail into a file, for this test program only: its own key
// below the logging root, removed again at the end. A program that uses it sets it up before the
// first line of any module is written and runs alone.
#include <windows.h>

#include <string>
#include <vector>

namespace KvNetTest {

inline std::wstring ProgramFileName()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(full.find_last_of(L"\\/") + 1);
}

// Every category at the highest detail into a file, for this program only (its own key below the
// logging root, removed again at the end).
class CDetailedLog {
public:
    CDetailedLog()
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        m_file = std::wstring(folder) + ProgramFileName() + L".secrets.log";
        ::DeleteFileW(m_file.c_str());
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            ::RegSetValueExW(key, L"LogFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_file.c_str()),
                             static_cast<DWORD>((m_file.size() + 1) * sizeof(wchar_t)));
            const DWORD categories = 0x2000FFF0;
            const DWORD detail = 15;
            ::RegSetValueExW(key, L"LogCategories", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&categories), sizeof(DWORD));
            ::RegSetValueExW(key, L"LogInfoDetailLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&detail), sizeof(DWORD));
            ::RegCloseKey(key);
        }
    }
    ~CDetailedLog()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
        ::DeleteFileW(m_file.c_str());
    }
    std::string Text() const
    {
        HANDLE file = ::CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::string();
        std::vector<char> bytes(::GetFileSize(file, nullptr));
        DWORD read = 0;
        if (!bytes.empty())
            ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        ::CloseHandle(file);
        // UTF-16LE, narrowed for searching: every secret here is ASCII.
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

private:
    std::wstring m_key = L"Software\\Orv\\Kv\\Logging\\" + ProgramFileName();
    std::wstring m_file;
};

} // namespace KvNetTest
