// Tick-count time-outs across the counter's wrap at 2^32, with a scripted tick counter.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/TickCountHelper.h"

#include <gtest/gtest.h>

namespace {

class TickCountHelperTest : public ::testing::Test {
protected:
    KvUtilsTest::ScriptedKernelApi m_kernel;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_kernel};
};

TEST_F(TickCountHelperTest, ExpiryAndRemainingAlongTheCounter)
{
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
    for (DWORD now : {123u, 0xFFFFFFFFu, 0u, 122u}) {
        m_kernel.tickCount = now;
        EXPECT_FALSE(timeout.IsExpired());
        EXPECT_EQ(timeout.GetRemaining(), INFINITE);
    }
    m_kernel.tickCount = 200;
    timeout.Reset(10);
    m_kernel.tickCount = 210;
    EXPECT_TRUE(timeout.IsExpired()) << "Reset starts a finite time-out from now";
}

} // namespace
