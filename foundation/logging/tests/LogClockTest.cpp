// The clocks behind logging: each module's settings poll on a scripted tick count, and the
// microsecond counter of the line prefix on scripted counter values and frequencies.
#include "foundation/winapi/KernelApi.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/logging/LogInternal.h"
#include "foundation/logging/tests/LogTestSupport.h"

namespace {

using namespace KvLoggingTest;
using KvLogging::CLogFunction;
using KvLogging::CLogModule;
using KvLogging::CLogSourceFile;

class CScriptedTicks : public KvWinApi::CKernelApi {
public:
    DWORD tickCount = 1000;
    DWORD GetTickCount() override { return tickCount; }
};

class LogPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteFileW(m_file.c_str());
        m_saved = g_pKernelApi;
        g_pKernelApi = &m_ticks;
        m_registry.SetString(L"", L"LogFileName", m_file);
        m_registry.SetDword(L"", L"LogCategories", 0x80);
    }
    void TearDown() override
    {
        g_pKernelApi = m_saved;
        DeleteFileW(m_file.c_str());
    }

    CLogRegistry m_registry;
    CScriptedTicks m_ticks;
    KvWinApi::IKernelApi* m_saved = nullptr;
    std::wstring m_file = TempFileOfThisTest(L"kvlog_poll_test");
    CLogSourceFile m_source{L"logclocktest.cpp"};
};

// A module that logs nothing still sees its settings change at its next poll, however busy the
// other modules of the program are.
TEST_F(LogPollTest, EachModulePollsOnItsOwnSchedule)
{
    const std::wstring silentKey = ProgramKey() + L"\\SilentModule";
    m_registry.SetDword(silentKey, L"LogCategories", 0);
    CLogModule busy(L"BusyModule", "Jan  1 2024", "12:00:00", nullptr, 30);
    CLogModule silent(L"SilentModule", "Jan  1 2024", "12:00:00", nullptr, 30);
    CLogFunction busyTrace(&busy, &m_source, L"KvTest::CBusy::Run", 1, 0, false);
    CLogFunction silentTrace(&silent, &m_source, L"KvTest::CSilent::Run", 1, 0, false);

    struct Step {
        DWORD advanceMs;
        bool silentEnabled;
        const wchar_t* busyLine;
        const wchar_t* silentLine;
    } steps[] = {
        {0, false, L"busy 1", L"silent dropped"},
        {1000, true, L"busy 2", L"silent dropped before its poll is due"},
        // The busy module polls first and often; the silent one is due all the same.
        {29500, true, L"busy 3", L"silent after its poll"},
        {100, true, L"busy 4", L"silent again"},
    };
    for (const Step& step : steps) {
        m_ticks.tickCount += step.advanceMs;
        m_registry.SetDword(silentKey, L"LogCategories", step.silentEnabled ? 0x80 : 0);
        busyTrace.Log(KvLogging::LogFlagError, 2, step.busyLine);
        silentTrace.Log(KvLogging::LogFlagError, 2, step.silentLine);
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(##) busy 1\r\n(##) busy 2\r\n(##) busy 3\r\n(##) silent after its poll\r\n"
                                   L"(##) busy 4\r\n(##) silent again\r\n");
}

// Without settings a module drops its lines without its lock; it must still see settings that
// appear at its next poll, or at once after ExpireSettings, and function entries dropped before
// then must leave nothing behind.
TEST_F(LogPollTest, AModuleWithoutSettingsSeesNewOnesAtItsPollOrWhenExpired)
{
    CLogRegistry::Clear();
    CLogModule module(L"LateModule", "Jan  1 2024", "12:00:00", nullptr, 30);
    struct Step {
        DWORD advanceMs;
        bool settingsWritten;
        bool expire;
        const wchar_t* line;
    } steps[] = {
        {0, false, false, L"dropped: no settings"},
        {1000, true, false, L"dropped: written after the last poll"},
        {28000, true, false, L"dropped: poll not due yet"},
        {1500, true, false, L"after the poll"},
        {0, false, false, L"kept: settings stay until the next poll"},
        {1000, false, true, L"dropped: expired, settings gone"},
        {100, true, false, L"dropped: written again, no poll due"},
        {0, true, true, L"after ExpireSettings"},
    };
    for (const Step& step : steps) {
        m_ticks.tickCount += step.advanceMs;
        if (step.settingsWritten) {
            m_registry.SetString(L"", L"LogFileName", m_file);
            m_registry.SetDword(L"", L"LogCategories", 0x80);
        } else {
            CLogRegistry::Clear();
        }
        if (step.expire)
            module.ExpireSettings();
        CLogFunction trace(&module, &m_source, L"KvTest::CLate::Run", 1, 0, false);
        trace.Log(KvLogging::LogFlagError, 2, step.line);
    }
    EXPECT_EQ(ReadLogFile(m_file), L"(##) after the poll\r\n(##) kept: settings stay until the next poll\r\n"
                                   L"(##) after ExpireSettings\r\n");
}

// When a poll falls due while many threads log, one of their lines reads the settings again and the
// others are dropped as the last poll said; whichever line it was, the next due poll reads them again.
TEST_F(LogPollTest, APollThatFallsDueUnderManyThreadsIsTakenOnceAndAgainLater)
{
    CLogRegistry::Clear();
    CLogModule module(L"CrowdedModule", "Jan  1 2024", "12:00:00", nullptr, 30);
    CLogFunction first(&module, &m_source, L"KvTest::CCrowded::Run", 1, 0, false);
    first.Log(KvLogging::LogFlagError, 2, L"dropped: no settings");  // the first poll
    m_ticks.tickCount += 31000;  // due for every thread below
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                CLogFunction trace(&module, &m_source, L"KvTest::CCrowded::Work", 1, 0, false);
                trace.Log(KvLogging::LogFlagError, 2, L"dropped: still no settings");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    m_registry.SetString(L"", L"LogFileName", m_file);
    m_registry.SetDword(L"", L"LogCategories", 0x80);
    first.Log(KvLogging::LogFlagError, 2, L"dropped: the poll was taken, the next one is not due");
    m_ticks.tickCount += 31000;
    first.Log(KvLogging::LogFlagError, 2, L"after the next poll");
    EXPECT_EQ(ReadLogFile(m_file), L"(##) after the next poll\r\n");
}

TEST(LogCounterTest, MicrosecondsAreExactForAnyUptime)
{
    const LONGLONG day = 86400;
    struct Case {
        const char* name;
        LONGLONG ticks;
        LONGLONG frequency;
        LONGLONG microseconds;
    } cases[] = {
        {"start", 0, 10000000, 0},
        {"one tick of 10 MHz", 1, 10000000, 0},
        {"ten ticks of 10 MHz", 10, 10000000, 1},
        {"ten days at 10 MHz", 10 * day * 10000000, 10000000, 10 * day * 1000000},
        {"eleven days at 10 MHz (past the old limit)", 11 * day * 10000000 + 25, 10000000, 11 * day * 1000000 + 2},
        {"a year at 10 MHz", 365 * day * 10000000, 10000000, 365 * day * 1000000},
        {"a year at 3.579545 MHz", 365 * day * 3579545 + 3579544, 3579545, 365 * day * 1000000 + 999999},
        {"thirty days at 3 GHz", 30 * day * 3000000000LL + 1500000000LL, 3000000000LL, 30 * day * 1000000 + 500000},
        {"a negative span", -25, 10000000, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.microseconds, KvLogging::CounterMicroseconds(c.ticks, c.frequency)) << c.name;
}

} // namespace
