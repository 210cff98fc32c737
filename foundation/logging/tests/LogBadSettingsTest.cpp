// Malformed or hostile settings leave logging off or on its defaults, and never stop the program;
// a log file that another process holds queues the lines until it is free again.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/logging/tests/LogTestSupport.h"

using namespace KvLoggingTest;
using KvLogging::CLogFunction;
using KvLogging::CLogSourceFile;

namespace {

struct BadSettingsCase {
    const char* name;
    std::function<void(CLogRegistry&, const std::wstring& file)> settings;
    const wchar_t* expected;  // null: the file is never created
};

// Each case but three writes its settings for the per-case file from SetUp.
// EnvironmentVariablesAreExpanded passes only if %TEMP% expands to the folder that SetUp's path
// lies in, since the check reads m_file.
const BadSettingsCase g_badCases[] = {
    {"CategoriesAsTextAreIgnored",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetString(L"", L"LogCategories", L"0xFFFFFFFF");
     },
     nullptr},
    {"CategoriesOfWrongSizeAreIgnored",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         // Eight bytes where the categories value is read. The case expects no file, so no part of
         // a wrongly sized value is used.
         const unsigned long long wide = 0xFFFFFFFFFFFFFFFFull;
         r.Set(L"", L"LogCategories", REG_BINARY, &wide, sizeof(wide));
     },
     nullptr},
    {"FileNameAsNumberIsIgnored",
     [](CLogRegistry& r, const std::wstring&) {
         r.SetDword(L"", L"LogFileName", 1);
         r.SetDword(L"", L"LogCategories", 0x80);
     },
     nullptr},
    {"HugeFileNameIsIgnored",
     [](CLogRegistry& r, const std::wstring& file) {
         // 100000 extra characters, far past MAX_PATH. The case expects no file and a run that
         // still completes.
         r.SetString(L"", L"LogFileName", file + std::wstring(100000, L'a'));
         r.SetDword(L"", L"LogCategories", 0x80);
     },
     nullptr},
    {"HugePollTimeAndLevelsAreHarmless",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetDword(L"", L"LogCategories", 0x80);
         // All-ones poll time and detail level. The expected text still holds the level-15 info
         // line, without a tag, after the error line.
         r.SetDword(L"", L"LogParmsPollTime", 0xFFFFFFFF);
         r.SetDword(L"", L"LogInfoDetailLevel", 0xFFFFFFFF);
     },
     L"(##) error\r\ninfo\r\n"},
    {"EnvironmentVariablesAreExpanded",
     [](CLogRegistry& r, const std::wstring&) {
         r.SetString(L"", L"LogFileName", L"%TEMP%\\kvlog_bad_EnvironmentVariablesAreExpanded.log");
         r.SetDword(L"", L"LogCategories", 0x80);
     },
     L"(##) error\r\n"},
    {"FolderThatDoesNotExistWritesNothing",
     [](CLogRegistry& r, const std::wstring&) {
         // Every folder on this path is absent, so the log file cannot be created there.
         r.SetString(L"", L"LogFileName", L"c:\\kv\\missing\\folder\\trace.log");
         r.SetDword(L"", L"LogCategories", 0x80);
     },
     nullptr},
    {"FolderAsFileNameWritesNothing",
     [](CLogRegistry& r, const std::wstring&) {
         // GetTempPathW gives a folder path ending in a backslash, which is used here as the file
         // name.
         wchar_t temp[MAX_PATH];
         GetTempPathW(MAX_PATH, temp);
         r.SetString(L"", L"LogFileName", temp);
         r.SetDword(L"", L"LogCategories", 0x80);
     },
     nullptr},
};

// Each case gets a file named after itself. It is deleted before and after the run, so a leftover
// file from another run cannot decide the check.
class BadSettings : public ::testing::TestWithParam<BadSettingsCase> {
protected:
    void SetUp() override
    {
        const std::string name = GetParam().name;
        m_file = TempFilePath(L"kvlog_bad_" + std::wstring(name.begin(), name.end()) + L".log");
        DeleteFileW(m_file.c_str());
    }
    void TearDown() override { DeleteFileW(m_file.c_str()); }

    CLogRegistry m_registry;
    std::wstring m_file;
};

TEST_P(BadSettings, LeaveLoggingOffOrOnItsDefaults)
{
    // The settings are written before the module is made, so its first read of the settings sees
    // them.
    GetParam().settings(m_registry, m_file);
    CLogSourceFile source(L"badsettingstest.cpp");
    {
        // This block closes before the file is read, so the trace and the module are gone when the
        // check runs.
        auto module = MakeModule();
        CLogFunction trace(module.get(), &source, L"KvTest::CBad::Run", 1, 0, false);
        // Three expiries in a row, each forcing a fresh read. The expected text must hold after
        // repeated reads as well as after one.
        for (int i = 0; i < 3; ++i) module->ExpireSettings();
        trace.Log(KvLogging::LogFlagError, 2, L"error");
        trace.Log(KvLogging::LogFlagInfoLevel(15), 3, L"info");
    }
    // The helper's "<missing>" marker stands for a file it could not read, which is what a case
    // with a null expected text requires.
    if (GetParam().expected == nullptr) {
        EXPECT_EQ(ReadLogFile(m_file), L"<missing>");
    } else {
        EXPECT_EQ(ReadLogFile(m_file), GetParam().expected);
    }
}

// Tests are named after the case names, so the names must be valid gtest identifiers and unique.
INSTANTIATE_TEST_SUITE_P(Registry, BadSettings, ::testing::ValuesIn(g_badCases),
                         [](const ::testing::TestParamInfo<BadSettingsCase>& info) { return std::string(info.param.name); });

// Starts kv_logging_file_holder, which opens the log file with no sharing and keeps it until the
// Release event is set or 10 s pass.
class HeldLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteFileW(m_file.c_str());
        m_registry.SetString(L"", L"LogFileName", m_file);
        m_registry.SetDword(L"", L"LogCategories", 0x80);
        // The events are manual-reset and created unsignalled before the holder starts. The holder
        // only opens them by name and exits with 3 if they are absent.
        m_ready = CreateEventW(nullptr, TRUE, FALSE, (m_prefix + L"Ready").c_str());
        m_release = CreateEventW(nullptr, TRUE, FALSE, (m_prefix + L"Release").c_str());
    }
    void TearDown() override
    {
        // Releasing first frees a holder that is still waiting, instead of leaving it for its 10 s
        // timeout. Waiting for it then lets the file be deleted.
        SetEvent(m_release);
        // A null process handle means StartHolder never created the process, so there is nothing
        // to wait for or close.
        if (m_process.hProcess != nullptr) {
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        CloseHandle(m_ready);
        CloseHandle(m_release);
        DeleteFileW(m_file.c_str());
    }
    void StartHolder()
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring holder = self;
        // The holder executable must sit beside the test binary. With no separator, find_last_of
        // gives npos, and npos + 1 wraps to 0.
        holder = holder.substr(0, holder.find_last_of(L"\\/") + 1) + L"kv_logging_file_holder.exe";
        std::wstring commandLine = L"\"" + holder + L"\" \"" + m_file + L"\" " + m_prefix;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into the command-line buffer, so it receives the string's own
        // writable characters rather than c_str().
        ASSERT_TRUE(CreateProcessW(holder.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &m_process));
        // Logging starts only after the holder reports that it holds the file. Otherwise the lines
        // could reach the file before it is locked.
        ASSERT_EQ(WaitForSingleObject(m_ready, 10000), WAIT_OBJECT_0);
    }
    void StopHolder()
    {
        SetEvent(m_release);
        // Waiting for the holder to exit ensures its handle is closed before the "after" line is
        // logged.
        ASSERT_EQ(WaitForSingleObject(m_process.hProcess, 10000), WAIT_OBJECT_0);
    }

    CLogRegistry m_registry;
    std::wstring m_file = TempFileOfThisTest(L"kvlog_held");
    // The process id keeps event names distinct between test processes running at the same time.
    std::wstring m_prefix = L"KvLogHolder" + std::to_wstring(GetCurrentProcessId());
    HANDLE m_ready = nullptr;
    HANDLE m_release = nullptr;
    PROCESS_INFORMATION m_process = {};
};

TEST_F(HeldLogFile, LinesWaitInTheQueueBehindMarkers)
{
    CLogSourceFile source(L"heldfile.cpp");
    auto module = MakeModule();
    StartHolder();
    {
        CLogFunction trace(module.get(), &source, L"KvTest::CHeld::Run", 1, 0, false);
        const DWORD start = GetTickCount();
        trace.Log(KvLogging::LogFlagError, 2, L"while held %d", 1);
        trace.Log(KvLogging::LogFlagError, 3, L"while held %d", 2);
        // Each line was retried for the whole window before it was queued.
        EXPECT_GE(GetTickCount() - start, 200u);
        StopHolder();
        trace.Log(KvLogging::LogFlagError, 4, L"after");
    }
    EXPECT_EQ(ReadLogFile(m_file), L"--- Queued Lines Start ---\r\n"
                                   L"(##) while held 1\r\n"
                                   L"(##) while held 2\r\n"
                                   L"--- Queued Lines End ---\r\n"
                                   L"(##) after\r\n");
}

} // namespace
