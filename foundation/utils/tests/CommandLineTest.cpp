// Command lines as Windows splits them: quotes, repeated options, "/" and "-", case.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/CommandLine.h"

#include <map>

#include <gtest/gtest.h>

using KvUtils::CCommandLine;

namespace {

// Each case lists every option the parser should keep, with its value. The size check proves that
// no extra option appears, such as the plain word y in the second case.
TEST(CommandLineTest, OptionsAndValues)
{
    struct Case {
        const char* proves;
        const wchar_t* commandLine;
        std::map<std::wstring, std::wstring> options;  // name as first written -> value
    } const cases[] = {
        {"option with value and option without", L"app.exe /c list.ini /silent", {{L"c", L"list.ini"}, {L"silent", L""}}},
        {"repeated option loses its earlier value, extra plain text ignored", L"app.exe /a x y /a", {{L"a", L""}}},
        {"a value cannot start with a slash or hyphen", L"app.exe /c -x", {{L"c", L""}, {L"x", L""}}},
        {"equals sign is part of the name", L"app.exe -langid=1031", {{L"langid=1031", L""}}},
        {"quoted value keeps its spaces", L"app.exe /c \"C:\\My Lists\\list.ini\"", {{L"c", L"C:\\My Lists\\list.ini"}}},
        {"quoted program path with spaces", L"\"C:\\Program Files\\app.exe\" /pseudo", {{L"pseudo", L""}}},
        {"bare slash leaves the pending option pending", L"app.exe /c / list.ini", {{L"c", L"list.ini"}}},
        {"same option in other case is the same option", L"app.exe /UIDLL a.dll /uidll b.dll", {{L"UIDLL", L"b.dll"}}},
        {"plain arguments before any option are ignored", L"app.exe first /x", {{L"x", L""}}},
        {"program path only", L"app.exe", {}},
    };
    // A fresh parser for each case, with the case's proves text attached to every failed
    // expectation.
    for (const Case& c : cases) {
        const CCommandLine commandLine(c.commandLine);
        EXPECT_EQ(commandLine.GetOptions().size(), c.options.size()) << c.proves;
        for (const auto& option : c.options) {
            // The sentinel shows that GetOption overwrites the value even for an option without
            // one, setting it to empty.
            std::wstring value = L"unchanged";
            EXPECT_TRUE(commandLine.GetOption(option.first, value)) << c.proves;
            EXPECT_EQ(value, option.second) << c.proves;
        }
    }
}

// Mixed-case queries must find options written in upper and in mixed case.
TEST(CommandLineTest, NamesMatchWithoutCase)
{
    const CCommandLine commandLine(L"app.exe /UIDLL x /App y");
    std::wstring value;
    EXPECT_TRUE(commandLine.GetOption(L"uiDll", value));
    EXPECT_EQ(value, L"x");
    EXPECT_TRUE(commandLine.HasOption(L"APP"));
    // A name that is a prefix of another is a different option.
    EXPECT_FALSE(commandLine.HasOption(L"ui"));
    EXPECT_FALSE(commandLine.HasOption(L"uiDllx"));
}

// The cases expect a decimal read with leading blanks and a sign that stops at the first character
// outside 0 to 9. The call's result says whether the option exists, not whether a number was
// found.
TEST(CommandLineTest, NumericValues)
{
    struct Case {
        const char* proves;
        const wchar_t* commandLine;
        bool exists;
        long value;
    } const cases[] = {
        {"decimal", L"app.exe /langid 1031", true, 1031},
        {"not a number gives 0 but the option exists", L"app.exe /langid abc", true, 0},
        {"leading digits", L"app.exe /langid 12abc", true, 12},
        {"sign and blanks", L"app.exe /langid \" -7\"", true, -7},
        {"no value gives 0", L"app.exe /langid", true, 0},
        // The run-time library's wcstol reads these as 1031.
        {"full-width digits are no digits", L"app.exe /langid \uff11\uff10\uff13\uff11", true, 0},
        {"Arabic-Indic digits are no digits", L"app.exe /langid \u0661\u0660\u0663\u0661", true, 0},
        {"the number ends at a Devanagari digit", L"app.exe /langid 10\u0969\u0967", true, 10},
        {"above 32 bits the largest long", L"app.exe /langid 99999999999", true, 2147483647},
        {"missing option leaves the output", L"app.exe /other 5", false, 99},
    };
    for (const Case& c : cases) {
        const CCommandLine commandLine(c.commandLine);
        // 99 marks an untouched output: only the missing option may leave it, and every present
        // option overwrites it, even with 0.
        long value = 99;
        EXPECT_EQ(commandLine.GetOption(L"langid", value), c.exists) << c.proves;
        EXPECT_EQ(value, c.value) << c.proves;
    }
}

// The argument text starts where the first argument, with its quotes removed, first occurs in the
// raw line. When it does not occur, the whole line is returned, as the fi"rst case shows.
TEST(CommandLineTest, ProgramPathFirstArgumentAndArgumentText)
{
    struct Case {
        const char* proves;
        const wchar_t* commandLine;
        const wchar_t* program;
        const wchar_t* first;
        const wchar_t* text;
    } const cases[] = {
        {"plain words", L"program.exe first rest", L"program.exe", L"first", L"first rest"},
        {"quoted program path", L"\"C:\\A B\\p.exe\" /c x", L"C:\\A B\\p.exe", L"/c", L"/c x"},
        {"quoted first argument: the text from its first occurrence", L"p.exe \"first arg\" rest", L"p.exe",
         L"first arg", L"first arg\" rest"},
        {"first argument not found as written: the whole line", L"p.exe \"fi\"rst rest", L"p.exe", L"first",
         L"p.exe \"fi\"rst rest"},
        {"no argument", L"p.exe", L"p.exe", L"", L""},
    };
    for (const Case& c : cases) {
        const CCommandLine commandLine(c.commandLine);
        EXPECT_EQ(commandLine.GetProgramPath(), c.program) << c.proves;
        EXPECT_EQ(commandLine.GetFirstArgument(), c.first) << c.proves;
        EXPECT_EQ(commandLine.GetArgumentText(), c.text) << c.proves;
    }
}

// With null, the parser takes the process command line from the kernel wrapper; here the scripted
// kernel supplies commandLine while g_pKernelApi points at it through ScopedApi.
TEST(CommandLineTest, NullReadsTheProcessCommandLineThroughTheKernelFamily)
{
    KvUtilsTest::ScriptedKernelApi kernel;
    kernel.commandLine = L"UnitRefresh.exe /silent /langid 1049";
    const KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, &kernel);
    const CCommandLine commandLine(nullptr);
    long language = 0;
    EXPECT_TRUE(commandLine.HasOption(L"silent"));
    EXPECT_TRUE(commandLine.GetOption(L"langid", language));
    // The number arrives through the long overload, read the same way as in NumericValues.
    EXPECT_EQ(language, 1049);
    EXPECT_EQ(commandLine.GetProgramPath(), L"UnitRefresh.exe");
}

} // namespace
