// Golden log files: registry settings in, exact bytes out.
#include <gtest/gtest.h>

#include <cwchar>
#include <algorithm>
#include <functional>
#include <regex>

#include "foundation/logging/tests/LogTestSupport.h"

using namespace KvLoggingTest;
using KvLogging::CLogFunction;
using KvLogging::CLogSourceFile;

namespace {

// The lines every case writes: an outer function in one source file that logs at every kind and
// calls an inner function of another source file.
void WriteSampleLines(KvLogging::CLogModule* module, CLogSourceFile* outerFile, CLogSourceFile* innerFile)
{
    // The line numbers appear only when a prefix option asks for them. Each golden case shows
    // which of these kinds pass its settings.
    CLogFunction outer(module, outerFile, L"KvTest::COuter::Run", 10, 0, false);
    outer.Log(KvLogging::LogFlagError, 11, L"error %d", 1);
    outer.Log(KvLogging::LogFlagWarning, 12, L"warning %s", L"two");
    outer.Log(KvLogging::LogFlagException, 13, L"exception");
    outer.Log(KvLogging::LogFlagInfoLevel(0), 14, L"info0");
    outer.Log(KvLogging::LogFlagInfoLevel(4), 15, L"info4");
    outer.Log(KvLogging::LogFlagInfoLevel(7), 16, L"info7");
    outer.Log(KvLogging::LogFlagDebug, 17, L"debug");
    {
        // The inner function has its own block, so its exit line comes before the outer one's.
        CLogFunction inner(module, innerFile, L"KvTest::CInner::Step", 20, 0, false);
        inner.Log(KvLogging::LogFlagError, 21, L"inner error");
    }
}

// A case's name also picks the source-file names in WritesExactBytes, so two cases depend on their
// exact spelling.
struct GoldenCase {
    const char* name;
    std::function<void(CLogRegistry&, const std::wstring& logFile)> settings;
    const wchar_t* expected;  // null: no file at all
};

const GoldenCase g_goldenCases[] = {
    {"NoSettingsWritesNothing", [](CLogRegistry&, const std::wstring&) {}, nullptr},
    {"RootKeyWithoutCategoriesWritesNothing",
     [](CLogRegistry& r, const std::wstring& file) { r.SetString(L"", L"LogFileName", file); }, nullptr},
    {"ModuleKeyEnablesAllKinds",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         // Set on the module's key with detail level 4, this gives the expected text info0 and
         // info4 but not info7.
         r.SetDword(ModuleKey(), L"LogCategories", 0xEF0);
         r.SetDword(ModuleKey(), L"LogInfoDetailLevel", 4);
     },
     L"(->) COuter::Run\r\n"
     L"(##) error 1\r\n"
     L"(WN) warning two\r\n"
     L"(EX) exception\r\n"
     L"(I0) info0\r\n"
     L"(I4) info4\r\n"
     L"(DB) debug\r\n"
     L"(->) CInner::Step\r\n"
     L"(##) inner error\r\n"
     L"(<-) CInner::Step\r\n"
     L"(<-) COuter::Run\r\n"},
    {"InfoWithoutFlag0x10PassesLevelsAboveZeroWithoutTag",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetDword(L"", L"LogCategories", 0x80);
         // With level 15 and this categories value, the expected text keeps info4 and info7
         // without a tag and drops info0, as the case name says.
         r.SetDword(L"", L"LogInfoDetailLevel", 15);
     },
     L"(##) error 1\r\n"
     L"info4\r\n"
     L"info7\r\n"
     L"(##) inner error\r\n"},
    {"OneSourceFileOn",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         // Only the module's key for inner_on.cpp gets a categories value, so the outer file logs
         // nothing and the inner file logs entry, error and exit.
         r.SetDword(ModuleKey() + L"\\inner_on.cpp", L"LogCategories", 0xC80);
     },
     L"(->) CInner::Step\r\n"
     L"(##) inner error\r\n"
     L"(<-) CInner::Step\r\n"},
    {"OneSourceFileOffKeepsTheOthers",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetDword(L"", L"LogCategories", 0x400);
         // The inner file's own key, set to 0, removes its lines. The outer file still follows the
         // root value, which leaves only its entry line.
         r.SetDword(ModuleKey() + L"\\inner_off.cpp", L"LogCategories", 0);
     },
     L"(->) COuter::Run\r\n"},
    {"ProgramKeyOverridesRoot",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetDword(L"", L"LogCategories", 0xFFFFFFF0);
         // The program key replaces the root's wide value, so only the exception line remains.
         r.SetDword(ProgramKey(), L"LogCategories", 0x20);
     },
     L"(EX) exception\r\n"},
    {"IndentationByCallDepth",
     [](CLogRegistry& r, const std::wstring& file) {
         r.SetString(L"", L"LogFileName", file);
         r.SetDword(L"", L"LogCategories", 0xC80);
         // The expected text shows two spaces per call depth after the tag. Outer's lines are at
         // depth 1, inner's error is at depth 2, and outer's entry and exit are not indented.
         r.SetDword(L"", L"LogOptions", 0x200000);
     },
     L"(->) COuter::Run\r\n"
     L"(##)   error 1\r\n"
     L"(->)   CInner::Step\r\n"
     L"(##)     inner error\r\n"
     L"(<-)   CInner::Step\r\n"
     L"(<-) COuter::Run\r\n"},
};

class GoldenLogFile : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override
    {
        m_file = TempFilePath(std::wstring(L"kvlog_golden_") +
                              std::wstring(GetParam().name, GetParam().name + strlen(GetParam().name)) + L".log");
        DeleteFileW(m_file.c_str());
    }
    void TearDown() override { DeleteFileW(m_file.c_str()); }

    CLogRegistry m_registry;
    std::wstring m_file;
};

TEST_P(GoldenLogFile, WritesExactBytes)
{
    GetParam().settings(m_registry, m_file);
    // Source-file settings outlive a module in the image's shared block: each case names its own.
    const std::string name = GetParam().name;
    // The two source-file cases use the fixed names that their registry keys name. The others get
    // names unique to the case, so no earlier case's file settings apply.
    const bool innerOn = name == "OneSourceFileOn";
    const bool innerOff = name == "OneSourceFileOffKeepsTheOthers";
    const std::wstring wideName(name.begin(), name.end());
    CLogSourceFile outerFile((L"c:\\src\\Outer_" + wideName + L".cpp").c_str());
    const std::wstring innerName = innerOn ? L"inner_on.cpp" : innerOff ? L"inner_off.cpp" : L"inner_" + wideName + L".cpp";
    CLogSourceFile innerFile(innerName.c_str());
    {
        // The module is destroyed at the end of the block, before the file is checked.
        auto module = MakeModule();
        WriteSampleLines(module.get(), &outerFile, &innerFile);
    }
    if (GetParam().expected == nullptr) {
        // Checks that the file does not exist rather than reading it, because ReadLogFile is not
        // used for absent files here.
        EXPECT_EQ(GetFileAttributesW(m_file.c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
        EXPECT_EQ(ReadLogFile(m_file), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, GoldenLogFile, ::testing::ValuesIn(g_goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileW(m_file.c_str()); }
    void TearDown() override { DeleteFileW(m_file.c_str()); }
    // Every setting goes on the root key, so later values from the program or module keys can
    // still override it.
    void Configure(DWORD categories, DWORD options)
    {
        m_registry.SetString(L"", L"LogFileName", m_file);
        m_registry.SetDword(L"", L"LogCategories", categories);
        m_registry.SetDword(L"", L"LogOptions", options);
    }

    CLogRegistry m_registry;
    std::wstring m_file = TempFileOfThisTest(L"kvlog_file_test");
    CLogSourceFile m_source{L"logfiletest.cpp"};
};

TEST_F(LogFileTest, HeaderLinesPrecedeTheFirstLine)
{
    // The expected text shows that this categories value writes the (++) header record before the
    // first line.
    Configure(0x40000080, 0);
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CHeader::Run", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 2, L"first");
    }
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    // Only nFileSizeLow goes into the expected text, so the comparison covers programs smaller
    // than 4 GB.
    ASSERT_TRUE(GetFileAttributesExW(program, GetFileExInfoStandard, &attributes));
    // The record keeps the configured name lower-cased.
    std::wstring fullLogPath = m_file;
    for (wchar_t& c : fullLogPath) c = towlower(c);
    // The process-ID line keeps a trailing space after the closing bracket, and the build stamp is
    // the one MakeModule passes.
    const std::wstring expected =
        std::wstring(L"(++) Module File Name: ") + program + L" (" + std::to_wstring(attributes.nFileSizeLow) +
        L" bytes)\r\n" + L"(++)     Command Line: " + GetCommandLineW() + L"\r\n" +
        L"(++)     File Version: <no version info>\r\n" + L"(++)       Process ID: [" +
        std::to_wstring(GetCurrentProcessId()) + L"] \r\n" + L"(++)         Built on: Jan  1 2024 12:00:00\r\n" +
        L"(++)    Log File Name: <" + fullLogPath + L">\r\n" + L"(##) first\r\n";
    EXPECT_EQ(ReadLogFile(m_file), expected);
}

TEST_F(LogFileTest, PrefixPartsInTheirOrder)
{
    Configure(0x80, 0x0C000000 | 0x20000000);
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CPrefix::Run", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 42, L"numbered");
        trace.Log(KvLogging::LogFlagError, 0, L"unnumbered");
    }
    wchar_t ids[64];
    // Brackets and braces are escaped because the ids become part of a regex.
    swprintf(ids, 64, L"\\[%lu\\] \\{tid: 0x%04X\\} ", GetCurrentProcessId(), GetCurrentThreadId());
    const std::wregex expected(std::wstring(L"\\d{10} ") + ids + L"0042: \\(##\\) numbered\r\n" + L"\\d{10} " + ids +
                               L"      \\(##\\) unnumbered\r\n");
    const std::wstring text = ReadLogFile(m_file);
    EXPECT_TRUE(std::regex_match(text, expected)) << std::string(text.begin(), text.end());
}

TEST_F(LogFileTest, DateAndTimeLongAndCompact)
{
    struct Case {
        DWORD options;
        const wchar_t* pattern;
    } cases[] = {
        {0x03000000, L"\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\(##\\) dated\r\n"},
        {0x03800000, L"\\d{14}\\(##\\) dated\r\n"},
    };
    for (const Case& c : cases) {
        // The file is deleted each round, so the second pattern does not also meet the first
        // round's appended line.
        DeleteFileW(m_file.c_str());
        Configure(0x80, c.options);
        {
            auto module = MakeModule();
            CLogFunction trace(module.get(), &m_source, L"KvTest::CDate::Run", 1, 0, false);
            trace.Log(KvLogging::LogFlagError, 2, L"dated");
        }
        const std::wstring text = ReadLogFile(m_file);
        EXPECT_TRUE(std::regex_match(text, std::wregex(c.pattern))) << std::string(text.begin(), text.end());
    }
}

TEST_F(LogFileTest, SizeLimitStopsAfterTheCrossingLineWithItsMessage)
{
    Configure(0x80, 1);  // 1 KB
    const std::wstring filler(60, L'x');
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CLimit::Run", 1, 0, false);
        for (int i = 0; i < 20; ++i) trace.Log(KvLogging::LogFlagError, 2, L"%02d %s", i, filler.c_str());
    }
    // Each line is 5 + 3 + 60 + 2 = 70 characters, 140 bytes: the eighth line crosses 1024.
    std::wstring expected;
    // Seven lines are 980 bytes, below 1024, and the eighth reaches 1120. The crossing line is
    // still written, then logging stops.
    for (int i = 0; i < 8; ++i) {
        wchar_t number[8];
        swprintf(number, 8, L"%02d ", i);
        expected += L"(##) " + std::wstring(number) + filler + L"\r\n";
    }
    // The message ends with no line break and names the module from MakeModule.
    expected += L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR TestModule MODULE ***";
    EXPECT_EQ(ReadLogFile(m_file), expected);
}

TEST_F(LogFileTest, TwoModulesShareOneFileRecord)
{
    // Both traces indent from one shared depth. The second module's entry is indented under the
    // first module's function.
    Configure(0xC80, 0x200000);
    {
        auto first = MakeModule();
        KvLogging::CLogModule second(L"SecondModule", "Jan  1 2024", "12:00:00", nullptr, 30);
        CLogFunction outer(first.get(), &m_source, L"KvTest::CFirst::Run", 1, 0, false);
        CLogFunction inner(&second, &m_source, L"KvTest::CSecond::Run", 1, 0, false);
        inner.Log(KvLogging::LogFlagError, 2, L"shared indentation");
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(->) CFirst::Run\r\n"
                                   L"(->)   CSecond::Run\r\n"
                                   L"(##)     shared indentation\r\n"
                                   L"(<-)   CSecond::Run\r\n"
                                   L"(<-) CFirst::Run\r\n");
}

TEST_F(LogFileTest, ChangedSourceFileKeyIsReadAgainAfterThePoll)
{
    Configure(0x80, 0);
    CLogSourceFile source(L"changing_source.cpp");
    const std::wstring sourceKey = ModuleKey() + L"\\changing_source.cpp";
    // The source file's key is 0 before the module is made, so its first read turns that file off.
    m_registry.SetDword(sourceKey, L"LogCategories", 0);
    auto module = MakeModule();
    {
        // Logging through m_source under the root settings creates the file while the changing
        // source file is still off.
        CLogFunction opener(module.get(), &m_source, L"KvTest::CPoll::Open", 1, 0, false);
        opener.Log(KvLogging::LogFlagError, 2, L"opens the file");
        CLogFunction trace(module.get(), &source, L"KvTest::CPoll::Run", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 2, L"dropped");
        Sleep(20);  // a last-write time that is surely newer
        m_registry.SetDword(sourceKey, L"LogCategories", 0x80);
        trace.Log(KvLogging::LogFlagError, 3, L"still dropped before the poll");
        module->ExpireSettings();
        trace.Log(KvLogging::LogFlagError, 4, L"written");
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(##) opens the file\r\n(##) written\r\n");
}

TEST_F(LogFileTest, SecretBuffersAreLoggedByLengthOnly)
{
    Configure(0x90, 0);
    m_registry.SetDword(L"", L"LogInfoDetailLevel", 7);
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CSecret::Run", 1, 0, false);
        const char password[] = "hunter2";
        // Only the name and the byte count reach the file. The count is 7 because sizeof includes
        // the terminating null.
        trace.LogBufferLength(KvLogging::LogFlagInfoLevel(7), 2, L"Authorization", sizeof(password) - 1);
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(I7) Authorization: 7 bytes (content not logged)\r\n");
}

} // namespace

namespace {

// Writes the wide characters as they are, with no byte-order mark. CREATE_ALWAYS replaces any
// earlier file.
void WriteUtf16(const std::wstring& path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

TEST_F(LogFileTest, ExistingFileIsAppendedToOrStartedEmpty)
{
    struct Case {
        const char* name;
        DWORD options;
        const wchar_t* expected;
    } cases[] = {
        {"append by default", 0, L"old\r\n(##) new\r\n"},
        {"0x10000 starts it empty", 0x10000, L"(##) new\r\n"},
    };
    // The fixture's file name is restored at the end, so TearDown deletes the right file.
    const std::wstring testFile = m_file;
    for (const Case& c : cases) {
        // A file of its own per case: the process keeps a log file's record (opened once) while any
        // module lives, and a program's own modules (the utilities' one among them) may.
        m_file = testFile + L"." + std::to_wstring(&c - cases);
        WriteUtf16(m_file, L"old\r\n");
        // Called after m_file changes, so the registry names the per-case file.
        Configure(0x80, c.options);
        {
            auto module = MakeModule();
            CLogFunction trace(module.get(), &m_source, L"KvTest::CExisting::Run", 1, 0, false);
            trace.Log(KvLogging::LogFlagError, 2, L"new");
        }
        EXPECT_EQ(ReadLogFile(m_file), c.expected) << c.name;
        // Deleted here because TearDown only sees the restored name.
        DeleteFileW(m_file.c_str());
    }
    m_file = testFile;
}

TEST_F(LogFileTest, RotationStartsANewTemporaryFileAtTheLimit)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folder unique. The options combine rotation with the 1 KB limit.
    const std::wstring folder = std::wstring(temp) + L"kvlog_rotation_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    m_registry.SetString(L"", L"LogFileName", folder + L"\\rotated.log");
    m_registry.SetDword(L"", L"LogCategories", 0x80);
    m_registry.SetDword(L"", L"LogOptions", 0x30000 | 1);
    const std::wstring filler(60, L'x');
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CRotate::Run", 1, 0, false);
        for (int i = 0; i < 20; ++i) trace.Log(KvLogging::LogFlagError, 2, L"%02d %s", i, filler.c_str());
    }
    // 8 lines fill a file; every file is a new temporary one made from the configured name.
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(ReadLogFile(folder + L"\\" + found.cFileName));
            // Each rotated file name starts with the first letters of the configured name, in any
            // case.
            EXPECT_EQ(_wcsnicmp(found.cFileName, L"rot", 3), 0) << found.cFileName;
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    RemoveDirectoryW(folder.c_str());
    // Each file starts with its own first two-digit number, so sorting by content restores write
    // order.
    std::sort(files.begin(), files.end());
    // Twenty lines at eight per file give 8, 8 and 4, which is three files.
    ASSERT_EQ(files.size(), 3u);
    const std::wstring limitMessage = L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR TestModule MODULE ***";
    for (int f = 0; f < 3; ++f) {
        std::wstring expected;
        for (int i = f * 8; i < 20 && i < (f + 1) * 8; ++i) {
            wchar_t number[8];
            swprintf(number, 8, L"%02d ", i);
            expected += L"(##) " + std::wstring(number) + filler + L"\r\n";
        }
        // Only the first two files reach the limit. The last holds four lines.
        if (f < 2) expected += limitMessage;
        EXPECT_EQ(files[f], expected) << "file " << f;
    }
}

} // namespace

namespace {

TEST_F(LogFileTest, ModuleNamedLikeTheProgramReadsOnlyTheProgramKey)
{
    // Root categories are 0, so any line that appears must come from the program key.
    Configure(0x0, 0);
    std::wstring baseName = ProgramFileName();
    baseName.resize(baseName.find_last_of(L'.'));
    m_registry.SetDword(ProgramKey(), L"LogCategories", 0x80);
    m_registry.SetDword(ProgramKey() + L"\\" + baseName, L"LogCategories", 0x0);  // never read
    {
        // A module whose name is the program's base name, without its extension.
        KvLogging::CLogModule module(baseName.c_str(), "Jan  1 2024", "12:00:00", nullptr, 30);
        CLogFunction trace(&module, &m_source, L"KvTest::CProgram::Run", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 2, L"from the program key");
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(##) from the program key\r\n");
}

TEST_F(LogFileTest, LinesWithoutATraceOpenTheFileToo)
{
    Configure(0x40000080, 0);
    {
        auto module = MakeModule();
        // A null function pointer: the line belongs to no trace but must still open the file with
        // its header.
        module->LogFormattedString(nullptr, KvLogging::LogFlagError, L"free line %d", 1);
    }
    const std::wstring text = ReadLogFile(m_file);
    EXPECT_EQ(text.find(L"(++) Module File Name: "), 0u);
    EXPECT_EQ(text.substr(text.size() - 18), L"(##) free line 1\r\n");
}

} // namespace
