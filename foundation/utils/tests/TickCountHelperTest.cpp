// Tick-count time-outs across the counter's wrap at 2^32, with a scripted tick counter.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/TickCountHelper.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TickCountHelperTest : public ::testing::Test {
protected:
    KvUtilsTest::ScriptedKernelApi m_kernel;
    // m_kernel is declared first, so it is built before the global is pointed at it and destroyed
    // only after the pointer is restored.
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_kernel};
};

TEST_F(TickCountHelperTest, ExpiryAndRemainingAlongTheCounter)
{
    // One reading of the scripted clock and the answers expected at that tick.
    struct Step {
        DWORD now;
        bool expired;
        DWORD remaining;
    };
    struct Case {
        const char* proves;
        DWORD start;
        DWORD timeout;
        std::vector<Step> steps;
    } const cases[] = {
        {"plain time-out", 1000, 500, {{1000, false, 501}, {1499, false, 2}, {1500, true, 0}, {9000, true, 0}}},
        {"started 500 ms before the wrap: not expired until the wrapped counter reaches the deadline",
         0xFFFFFFFFu - 499, 1000,
         {{0xFFFFFFFFu - 499, false, 1000}, {0xFFFFFFFFu, false, 501}, {0, false, 500}, {499, false, 1}, {500, true, 0},
          {600, true, 0}}},
        {"deadline just below 2^32 still expires when the counter has wrapped before the check", 0xFFFFFF00u, 0x80,
         {{0xFFFFFF10u, false, 0x71}, {0x10, true, 0}}},
        {"zero time-out is expired at once", 5000, 0, {{5000, true, 0}}},
    };
    for (const Case& c : cases) {
        // The counter is set before construction so that the time-out begins at c.start; each step
        // then moves only the clock.
        m_kernel.tickCount = c.start;
        const KvUtils::CTickCountHelper timeout(c.timeout);
        for (const Step& step : c.steps) {
            m_kernel.tickCount = step.now;
            EXPECT_EQ(timeout.IsExpired(), step.expired) << c.proves << " at " << step.now;
            EXPECT_EQ(timeout.GetRemaining(), step.remaining) << c.proves << " at " << step.now;
        }
    }
}

TEST_F(TickCountHelperTest, InfiniteNeverExpires)
{
    m_kernel.tickCount = 123;
    KvUtils::CTickCountHelper timeout(INFINITE);
    // 122 is 2^32 - 1 ticks after the start of 123, the longest elapsed time the counter can
    // express.
    for (DWORD now : {123u, 0xFFFFFFFFu, 0u, 122u}) {
        m_kernel.tickCount = now;
        EXPECT_FALSE(timeout.IsExpired());
        EXPECT_EQ(timeout.GetRemaining(), INFINITE);
    }
    m_kernel.tickCount = 200;
    // At 200 a time-out of 10 ends at 210, so the check at 210 must report expiry.
    timeout.Reset(10);
    m_kernel.tickCount = 210;
    EXPECT_TRUE(timeout.IsExpired()) << "Reset starts a finite time-out from now";
}

// The fake clock of long waits: each Sleep moves the counter, so a time-out ends after exactly the
// rounds it allows, across the wrap too, and the local clock stays where the test put it.
TEST_F(TickCountHelperTest, SleepMovesTheScriptedClockAndTheLocalTimeStaysFixed)
{
    struct Case {
        const char* proves;
        DWORD start;
        DWORD timeout;
        DWORD round;
        DWORD rounds;
    } const cases[] = {
        {"ten rounds of 500 ms fill a 5000 ms time-out", 1000, 5000, 500, 10},
        {"a round that overshoots still ends the wait", 0, 1200, 500, 3},
        {"rounds across the wrap", 0xFFFFFFFFu - 700, 2000, 500, 4},
    };
    for (const Case& c : cases) {
        m_kernel.tickCount = c.start;
        m_kernel.sleepCalls = 0;
        m_kernel.sleptMs = 0;
        const KvUtils::CTickCountHelper timeout(c.timeout);
        DWORD rounds = 0;
        // The cap of 100 rounds turns a time-out that never expires into a count mismatch instead
        // of a hang; e.g. 1200 ms in rounds of 500 expires after the third round, at 1500 ms.
        while (!timeout.IsExpired() && rounds < 100) {
            g_pKernelApi->Sleep(c.round);
            ++rounds;
        }
        EXPECT_EQ(c.rounds, rounds) << c.proves;
        EXPECT_EQ(c.rounds, m_kernel.sleepCalls) << c.proves;
        // The scripted Sleep adds each round to sleptMs, e.g. 3 rounds of 500 give 1500.
        EXPECT_EQ(c.rounds * c.round, m_kernel.sleptMs) << c.proves;
    }
    SYSTEMTIME first = {}, second = {};
    g_pKernelApi->GetLocalTime(&first);
    g_pKernelApi->Sleep(60000);
    // Sleep moved only the tick counter, so the fixed localTime is returned before and after a
    // minute's sleep.
    g_pKernelApi->GetLocalTime(&second);
    EXPECT_EQ(0, std::memcmp(&first, &second, sizeof(SYSTEMTIME)));
    EXPECT_EQ(m_kernel.localTime.wHour, first.wHour);
    EXPECT_EQ(m_kernel.localTime.wMinute, first.wMinute);
}

} // namespace
