// The processor-work gate: never more than its limit inside, a leaver lets the next one in, and a
// waiter that waited out the time-out passes without holding a place.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/ConcurrencyGate.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using KvUtils::CConcurrencyGate;

namespace {

TEST(ConcurrencyGateTest, NeverMoreThanTheLimitInsideAndEveryoneGetsThrough)
{
    CConcurrencyGate gate(2, 60000);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            const bool held = gate.Enter();
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --inside;
            if (held)
                gate.Leave();
            passed += held ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(16, passed.load());
    EXPECT_LE(most.load(), 2);
    EXPECT_GE(most.load(), 1);
}

TEST(ConcurrencyGateTest, AWaiterPassesAfterTheTimeOutHoldingNoPlace)
{
    CConcurrencyGate gate(1, 50);
    ASSERT_TRUE(gate.Enter());
    EXPECT_FALSE(gate.Enter());  // the place is taken: passes after 50 ms, holding none
    EXPECT_EQ(1u, gate.Inside());
    gate.Leave();
    // Only the first place was held: one Leave frees the gate for the next.
    EXPECT_TRUE(gate.Enter());
    gate.Leave();
}

TEST(ConcurrencyGateTest, ALimitOfNoneIsOne)
{
    CConcurrencyGate gate(0, 50);
    EXPECT_EQ(1u, gate.Limit());
    ASSERT_TRUE(gate.Enter());
    EXPECT_FALSE(gate.Enter());
    gate.Leave();
}

} // namespace
