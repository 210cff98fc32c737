// The live-object set names a leaked object in the trace log when the process ends.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/utils/Disposable.h"

namespace {

// Logging settings are written under this HKCU key for the helper process to read; every test
// deletes the whole tree before and after it runs.
const wchar_t* const g_wszRoot = L"Software\\Orv\\Kv\\Logging";

// The result is the folder of the running test executable with file appended. If the path has no
// separator at all, npos + 1 wraps to 0 and file is returned on its own.
std::wstring HereAnd(const wchar_t* file)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + file;
}

// Reads the whole file as UTF-16 without skipping a byte-order mark. An odd trailing byte is
// dropped by read / 2, and a file that cannot be opened yields the text "<missing>".
std::wstring ReadUtf16(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"<missing>";
    std::vector<wchar_t> text(GetFileSize(file, nullptr) / 2 + 1, L'\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>((text.size() - 1) * 2), &read, nullptr);
    CloseHandle(file);
    return std::wstring(text.data(), read / 2);
}

// ASSERT_EQ inside a void helper only returns from this helper; the calling test carries on
// regardless.
void SetValue(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
}

class LeakReport : public ::testing::Test {
protected:
    // Clearing the settings and the log first ensures that output left by an earlier run cannot
    // satisfy the checks.
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, g_wszRoot);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_log = std::wstring(temp) + L"kv_leak_report.log";
        DeleteFileW(m_log.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, g_wszRoot);
        DeleteFileW(m_log.c_str());
    }
    // The return value is the helper's exit code, GetLastError when the process cannot start, or
    // WAIT_TIMEOUT when the helper does not end within 30 seconds. The tests accept only 0.
    DWORD RunHelper()
    {
        std::wstring helper = HereAnd(L"kv_refcount_leak_helper.exe");
        // The executable path is quoted in case it contains spaces, and it is passed as a writable
        // buffer because CreateProcessW may modify its command line.
        std::wstring commandLine = L"\"" + helper + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(helper.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            return GetLastError();
        }
        DWORD exitCode = WAIT_TIMEOUT;
        if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return exitCode;
    }

    std::wstring m_log;
};

TEST_F(LeakReport, NamesTheLeakedObjectOnceWithItsCount)
{
    const std::wstring root = g_wszRoot;
    // The size is in bytes and includes the terminating null.
    SetValue(root, L"LogFileName", REG_SZ, m_log.c_str(), static_cast<DWORD>((m_log.size() + 1) * 2));
    const DWORD categories = 0x40000080;  // header and errors
    SetValue(root, L"LogCategories", REG_DWORD, &categories, sizeof(categories));
    ASSERT_EQ(RunHelper(), 0u);

    const std::wstring text = ReadUtf16(m_log);
    // The pattern matches one report line for the object that was referenced twice, with its
    // address as 16 hexadecimal digits; the characters (, ) and ## are escaped for the regex.
    const std::wregex leakLine(L"\\(##\\) <GetTypeName\\(\\): class identification disabled, refer to "
                               L"IDisposableImpl> \\([0-9A-F]{16}\\) remains in object set with ref count of 2\r\n");
    const auto begin = std::wsregex_iterator(text.begin(), text.end(), leakLine);
    // The count must be exactly one, so a leak reported twice also fails. On failure the log is
    // printed, narrowed to char.
    EXPECT_EQ(std::distance(begin, std::wsregex_iterator()), 1) << std::string(text.begin(), text.end());
    // The log must also contain the header line that carries the file version.
    EXPECT_NE(text.find(L"(++)     File Version: 1.2.3.4\r\n"), std::wstring::npos);
    // The object that was released and disposed must not appear in the report with a count of
    // zero.
    EXPECT_EQ(text.find(L"remains in object set with ref count of 0"), std::wstring::npos);
}

TEST_F(LeakReport, WithoutSettingsNothingIsWritten)
{
    ASSERT_EQ(RunHelper(), 0u);
    // With no registry settings the helper writes nothing, so no log file exists afterwards.
    EXPECT_EQ(ReadUtf16(m_log), L"<missing>");
}

} // namespace
