// Function traces: entry and exit lines, duration, error text, last error, name shortening.
#include <gtest/gtest.h>

#include <regex>

#include "foundation/logging/tests/LogTestSupport.h"
#include "foundation/utils/Win32Exception.h"

using namespace KvLoggingTest;
using KvLogging::CLogFunction;
using KvLogging::CLogSourceFile;

namespace {

struct ShortenCase {
    const char* name;
    const wchar_t* qualified;
    const wchar_t* className;
    const wchar_t* shortName;
};

const ShortenCase g_shortenCases[] = {
    {"NamespaceClassMethod", L"KvUtils::CDisposable::AddRefImpl", L"CDisposable", L"CDisposable::AddRefImpl"},
    {"TemplateArgumentsDropped", L"KvTest::TFoo<int>::Run", L"TFoo", L"TFoo::Run"},
    {"NestedTemplateArguments", L"Ns::TMap<std::pair<int, Ns::CKey>, long>::Find", L"TMap", L"TMap::Find"},
    {"NoScopeIsItsOwnShortName", L"WinMain", L"", L"WinMain"},
    {"ClassAndMethodOnly", L"CFoo::Run", L"CFoo", L"CFoo::Run"},
    {"LeadingScopeOperator", L"::GlobalFunction", L"", L"::GlobalFunction"},
    {"Empty", L"", L"", L""},
};

class ShortenFunctionName : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenFunctionName, SplitsClassAndShortName)
{
    // Both outputs start as "stale" so each case shows that the function overwrites them,
    // including setting the class name to empty for unscoped and empty names.
    std::wstring className = L"stale";
    std::wstring shortName = L"stale";
    KvLogging::ShortenFunctionName(GetParam().qualified, className, shortName);
    EXPECT_EQ(className, GetParam().className);
    EXPECT_EQ(shortName, GetParam().shortName);
}

// The fourth argument names each generated test after the case's name field, so a failure reports,
// for example, Names/ShortenFunctionName.TemplateArgumentsDropped.
INSTANTIATE_TEST_SUITE_P(Names, ShortenFunctionName, ::testing::ValuesIn(g_shortenCases),
                         [](const ::testing::TestParamInfo<ShortenCase>& info) { return std::string(info.param.name); });

// The input is 300 characters long, and only the first 255 are used: the 3 of "A::" plus 252 of
// 'b'. The cut happens before the name is split, so the class name is still "A".
TEST(ShortenFunctionNameLength, UsesTheFirst255Characters)
{
    // "A::" followed by 297 characters: only 252 of them are kept.
    const std::wstring longName = L"A::" + std::wstring(297, L'b');
    std::wstring className;
    std::wstring shortName;
    KvLogging::ShortenFunctionName(longName.c_str(), className, shortName);
    EXPECT_EQ(shortName, L"A::" + std::wstring(252, L'b'));
    EXPECT_EQ(className, L"A");
}

TEST(LogSourceFileName, IsTheLowerCaseFileName)
{
    // The path is cut after its last separator and the rest is lower-cased. The wide and narrow
    // constructors both accept either separator style.
    EXPECT_EQ(CLogSourceFile(L"C:\\Src\\Foundation\\HttpClient.CPP").GetName(), L"httpclient.cpp");
    EXPECT_EQ(CLogSourceFile("/src/io/IoCommon.cpp").GetName(), L"iocommon.cpp");
    // A lone separator at the very start is not removed, so "\\Lead.cpp" keeps its backslash.
    EXPECT_EQ(CLogSourceFile(L"\\Lead.cpp").GetName(), L"\\lead.cpp");
}

class LogFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is deleted first so that ReadLogFile sees only what this test writes.
        DeleteFileW(m_file.c_str());
        m_registry.SetString(L"", L"LogFileName", m_file);
        // These values are written under the root key before any module is made, because
        // MakeModule reads the settings when it is constructed.
        m_registry.SetDword(L"", L"LogCategories", 0x2000FFF0);
        m_registry.SetDword(L"", L"LogInfoDetailLevel", 15);
    }
    void TearDown() override { DeleteFileW(m_file.c_str()); }

    CLogRegistry m_registry;
    std::wstring m_file = TempFileOfThisTest(L"kvlog_function_test");
    // Every trace in the fixture is attributed to this one source file object, which must outlive
    // the traces that point to it.
    CLogSourceFile m_source{L"logfunctiontest.cpp"};
};

TEST_F(LogFunctionTest, SuccessWritesEntryAndExitOnly)
{
    {
        // The inner braces destroy the trace, which writes the exit line, and then the module,
        // before the file is read.
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::Succeed", 1, 0, false);
        trace.SetResult(0);
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(->) CTrace::Succeed\r\n(<-) CTrace::Succeed\r\n");
}

TEST_F(LogFunctionTest, FailureAddsTheErrorText)
{
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::Fail", 1, 0, false);
        // The last error is cleared so that the error line comes from the result code alone. The
        // regex accepts the bracketed code with or without a message after it.
        SetLastError(0);
        trace.SetResult(0x80004005);
    }
    const std::wstring text = ReadLogFile(m_file);
    EXPECT_TRUE(std::regex_match(text, std::wregex(L"\\(->\\) CTrace::Fail\r\n\\(<-\\) CTrace::Fail\r\n"
                                                   L"\\(\\*\\*\\) \\[Err: 0x80004005\\]( [^\r\n]*[^ \r\n])?\r\n")))
        << std::string(text.begin(), text.end());
}

TEST_F(LogFunctionTest, ErrorTextCarriesTheSystemMessageWithoutItsLineEnd)
{
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::Denied", 1, 0, false);
        // SetResult(5) is written as 0x00000005. The prefix searched for below is 23 characters
        // long, so the message starts right after it.
        SetLastError(0);
        trace.SetResult(ERROR_ACCESS_DENIED);
    }
    const std::wstring text = ReadLogFile(m_file);
    const size_t start = text.find(L"(**) [Err: 0x00000005] ");
    ASSERT_NE(start, std::wstring::npos) << std::string(text.begin(), text.end());
    const std::wstring message = text.substr(start + 23);
    EXPECT_GT(message.size(), 2u);
    // The system message's own trailing CRLF must be stripped, leaving only the CRLF that ends the
    // log line.
    EXPECT_EQ(message.find(L"\r\n"), message.size() - 2);  // exactly one line end, the line's own
}

TEST_F(LogFunctionTest, ParametersOnTheEntryLineAndDuration)
{
    // With these option and category values, the entry line gains an "(IP)" tag and the formatted
    // parameters, and the exit line gains a duration in microseconds followed by a trailing space.
    m_registry.SetDword(L"", L"LogOptions", 0x400000);
    m_registry.SetDword(L"", L"LogCategories", 0x4000C00);
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::Params", 1, 0, false, L"uri=%s, n=%d",
                           L"/DevMgmt/x.xml", 3);
    }
    const std::wstring text = ReadLogFile(m_file);
    EXPECT_TRUE(std::regex_match(text, std::wregex(L"\\(->\\) \\(IP\\) CTrace::Params, uri=/DevMgmt/x.xml, n=3\r\n"
                                                   L"\\(<-\\) CTrace::Params \\(Dur: \\d+ us\\) \r\n")))
        << std::string(text.begin(), text.end());
}

TEST_F(LogFunctionTest, BoolTraceLogsItsReturnValue)
{
    {
        auto module = MakeModule();
        KvLogging::CLogFunctionT<bool> trace(&KvLogging::LogBoolReturn, module.get(), &m_source,
                                             L"KvTest::CTrace::IsReady", 1, 0, false);
        // LogBoolReturn treats false as failure. With the last error cleared, the error line
        // carries code 1.
        SetLastError(0);
        trace.SetReturn(false);
    }
    const std::wstring text = ReadLogFile(m_file);
    // 0x10000000 is not in the mask: the return line is dropped, its error text of code 1 is not.
    EXPECT_TRUE(std::regex_match(text, std::wregex(L"\\(->\\) CTrace::IsReady\r\n\\(<-\\) CTrace::IsReady\r\n"
                                                   L"\\(\\*\\*\\) \\[Err: 0x00000001\\][^\r\n]*\r\n")))
        << std::string(text.begin(), text.end());
}

TEST_F(LogFunctionTest, ReturnLineHasNoTag)
{
    // This mask includes 0x10000000, so the untagged "Return: TRUE" line sits between the entry
    // and exit lines.
    m_registry.SetDword(L"", L"LogCategories", 0x10000C00);
    {
        auto module = MakeModule();
        KvLogging::CLogFunctionT<bool> trace(&KvLogging::LogBoolReturn, module.get(), &m_source,
                                             L"KvTest::CTrace::IsReady", 1, 0, false);
        trace.SetReturn(true);
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(->) CTrace::IsReady\r\nReturn: TRUE\r\n(<-) CTrace::IsReady\r\n");
}

TEST_F(LogFunctionTest, PendingTranslatedExceptionMarksTheExitLine)
{
    {
        auto module = MakeModule();
        EXCEPTION_RECORD record = {};
        record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
        // The exception object is declared before the trace, so it is destroyed after it. It is
        // therefore still live when the trace's destructor writes the exit line with the pending
        // marker.
        KvUtils::CWin32Exception alive(record);
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::Unwinding", 1, 0, false);
    }
    EXPECT_EQ(ReadLogFile(m_file),
              L"(->) CTrace::Unwinding\r\n(<-) CTrace::Unwinding   *** UNHANDLED EXCEPTION PENDING ***\r\n");
}

TEST_F(LogFunctionTest, CallerSeesTheLastErrorTheFunctionLeft)
{
    struct Case {
        const char* name;
        const wchar_t* logFile;  // opening it (or failing to) must not leak its error code
    } cases[] = {
        {"file written", m_file.c_str()},
        {"file in a missing folder", L"c:\\no\\such\\folder\\kv.log"},
    };
    // A new module is made for each log file setting. The second path cannot be opened, so both a
    // successful open and a failed open are checked.
    for (const Case& c : cases) {
        m_registry.SetString(L"", L"LogFileName", c.logFile);
        auto module = MakeModule();
        {
            CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::SetsLastError", 1, 0, false);
            SetLastError(ERROR_FILE_EXISTS);
            trace.Log(KvLogging::LogFlagError, 2, L"line %d", 1);
            // Logging a line inside the function must leave the caller's last error untouched.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << c.name;
            SetLastError(ERROR_BAD_FORMAT);
            trace.SetResult(ERROR_BAD_FORMAT);
        }
        // Both the exit line and the module's teardown must preserve the error that SetResult
        // reported.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT)) << c.name;
    }
}

TEST(LogFunctionWithoutModule, WritesNothingAndKeepsTheLastError)
{
    CLogSourceFile source(L"nomodule.cpp");
    SetLastError(ERROR_INVALID_DATA);
    {
        // With a null module the trace has nowhere to write. The test checks only that
        // constructing, logging and destroying it leave the last error unchanged.
        CLogFunction trace(nullptr, &source, L"KvTest::CTrace::NoModule", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 2, L"nowhere");
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

} // namespace

namespace {

TEST_F(LogFunctionTest, FaultWhileFormattingLosesOnlyThatLine)
{
    {
        auto module = MakeModule();
        CLogFunction trace(module.get(), &m_source, L"KvTest::CTrace::BadArgument", 1, 0, false);
        // The argument is an invalid pointer, so formatting this line faults. The expectation
        // below is that only this line is lost and the next one is still written.
        trace.Log(KvLogging::LogFlagError, 2, L"bad %s", reinterpret_cast<const wchar_t*>(0x10));
        trace.Log(KvLogging::LogFlagError, 3, L"good %s", L"text");
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(->) CTrace::BadArgument\r\n(##) good text\r\n(<-) CTrace::BadArgument\r\n");
    // No translated exception object may remain alive after the fault has been handled inside Log.
    EXPECT_EQ(KvUtils::CWin32Exception::GetLiveCount(), 0);
}

} // namespace
