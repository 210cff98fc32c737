#pragma once
// Trace-log settings for this test program only: its own key below the logging root, removed again
// at the end, and a log file of its own. A program that uses them sets them up before the first line
// of any module is written, and runs alone or in a Wine prefix of its own.
#include <windows.h>

#include <initializer_list>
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

// The program's key and log file; what the log takes is set by the classes below.
class CProgramLog {
public:
    CProgramLog(const CProgramLog&) = delete;
    CProgramLog& operator=(const CProgramLog&) = delete;
    ~CProgramLog()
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
        // UTF-16LE, narrowed for searching: every text the tests look for is ASCII.
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

protected:
    explicit CProgramLog(const wchar_t* fileSuffix)
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        m_file = std::wstring(folder) + ProgramFileName() + fileSuffix;
        ::DeleteFileW(m_file.c_str());
        SetString(L"", L"LogFileName", m_file);
    }
    // subkey: "" for the program's key, "<module>" or "<module>\\<source file>" below it.
    void SetDword(const std::wstring& subkey, const wchar_t* name, DWORD value)
    {
        Set(subkey, name, REG_DWORD, &value, sizeof(DWORD));
    }
    void SetString(const std::wstring& subkey, const wchar_t* name, const std::wstring& value)
    {
        Set(subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    void Set(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        const std::wstring path = subkey.empty() ? m_key : m_key + L"\\" + subkey;
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
            ::RegCloseKey(key);
        }
    }

    std::wstring m_key = L"Software\\Orv\\Kv\\Logging\\" + ProgramFileName();
    std::wstring m_file;
};

// Every category at the highest detail.
class CDetailedLog : public CProgramLog {
public:
    CDetailedLog() : CProgramLog(L".secrets.log")
    {
        SetDword(L"", L"LogCategories", 0x2000FFF0);
        SetDword(L"", L"LogInfoDetailLevel", 15);
    }
};

// The entry and exit lines of the named source files of one module (their lower-case file names,
// as the trace knows them), and nothing else.
class CSourceFileLog : public CProgramLog {
public:
    CSourceFileLog(const wchar_t* module, std::initializer_list<const wchar_t*> sourceFiles)
        : CProgramLog(L".sources.log")
    {
        for (const wchar_t* sourceFile : sourceFiles)
            SetDword(std::wstring(module) + L"\\" + sourceFile, L"LogCategories", 0xC00);
    }
};

} // namespace KvNetTest
