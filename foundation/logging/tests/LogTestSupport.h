#pragma once
// What the logging tests share: registry settings written and removed by the test, log files in
// the temporary folder read back as text, and a module built for one test.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModule.h"

namespace KvLoggingTest {

const wchar_t* const g_wszRoot = L"Software\\Orv\\Kv\\Logging";
const wchar_t* const g_wszModuleName = L"TestModule";

// The settings tree under HKEY_CURRENT_USER, removed on construction and destruction.
class CLogRegistry {
public:
    CLogRegistry() { Clear(); }
    ~CLogRegistry() { Clear(); }
    static void Clear() { RegDeleteTreeW(HKEY_CURRENT_USER, g_wszRoot); }

    // relative: "" for the root, "<program>" or "<program>\\TestModule\\file.cpp" below it.
    static std::wstring KeyPath(const std::wstring& relative)
    {
        return relative.empty() ? std::wstring(g_wszRoot) : std::wstring(g_wszRoot) + L"\\" + relative;
    }
    void SetDword(const std::wstring& relative, const wchar_t* name, DWORD value)
    {
        Set(relative, name, REG_DWORD, &value, sizeof(value));
    }
    void SetString(const std::wstring& relative, const wchar_t* name, const std::wstring& value)
    {
        Set(relative, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    void Set(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(relative).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
            RegCloseKey(key);
        }
    }
};

inline std::wstring ProgramFileName()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(full.find_last_of(L"\\/") + 1);
}

inline std::wstring ProgramKey() { return ProgramFileName(); }
inline std::wstring ModuleKey() { return ProgramFileName() + L"\\" + g_wszModuleName; }

inline std::wstring TempFilePath(const std::wstring& name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// A log file of the running test's own. The process keeps a log file's record (the file opened once,
// its header written once) while any module lives, and the libraries' own modules may live for the
// whole run: a file shared by two tests would see the second start on the first one's record.
inline std::wstring TempFileOfThisTest(const std::wstring& prefix)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    for (char& c : name)
        if (c == '/') c = '_';
    return TempFilePath(prefix + L"_" + std::wstring(name.begin(), name.end()) + L".log");
}

// The file's bytes as UTF-16LE text; "<missing>" when it does not exist.
inline std::wstring ReadLogFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"<missing>";
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (bytes.size() % 2 != 0) return L"<odd byte count>";
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

inline std::unique_ptr<KvLogging::CLogModule> MakeModule()
{
    return std::unique_ptr<KvLogging::CLogModule>(
        new KvLogging::CLogModule(g_wszModuleName, "Jan  1 2024", "12:00:00", nullptr, 30));
}

} // namespace KvLoggingTest
