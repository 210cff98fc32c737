// The test clock of the whole-program runs: long sleeps pass quickly while the tick count jumps, one
// tick count for every thread, and no jump past a followed thread that has not slept as far, so one
// thread's deadlines are never run out by other threads' sleeps (a thousand printers' validation
// polls against one printer's validation window, or against another printer's firmware stream).
#include <winsock2.h>  // before windows.h: the kernel wrapper brings Winsock 2
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/CompressedClock.h"

namespace
{

// Five minutes pass in 300 ms: far below anything a verdict here compares with the real time.
constexpr DWORD kLongSleepMs = 300000;
constexpr DWORD kCompression = 1000;

class CompressedClock : public testing::Test
{
protected:
    KvAppTest::CCompressedClockKernelApi clock{10000, kCompression};

    // Runs `work` on a thread made through the clock's CreateThread, as the update makes its workers.
    HANDLE Start(std::function<void()>* work)
    {
        return clock.CreateThread(nullptr, 0, &CompressedClock::Run, work, 0, nullptr);
    }
    static void Join(HANDLE thread)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
        CloseHandle(thread);
    }

private:
    static DWORD WINAPI Run(LPVOID work)
    {
        (*static_cast<std::function<void()>*>(work))();
        return 0;
    }
};

TEST_F(CompressedClock, ALongSleepMovesTheTickCountOfEveryThreadByItsLength)
{
    const DWORD before = clock.GetTickCount();
    DWORD woken = 0;
    std::function<void()> sleeper = [&] {
        clock.Sleep(kLongSleepMs);
        woken = clock.GetTickCount();
    };
    Join(Start(&sleeper));
    EXPECT_GE(woken - before, kLongSleepMs);
    // One tick count: read here after the sleeper, it is not behind what the sleeper read (which
    // would wrap the difference round).
    EXPECT_LT(clock.GetTickCount() - woken, kLongSleepMs);
}

TEST_F(CompressedClock, SleepsOfThreadsMadeTogetherMoveTheTickCountOnce)
{
    const DWORD before = clock.GetTickCount();
    std::function<void()> sleeper = [&] { clock.Sleep(kLongSleepMs); };
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(Start(&sleeper));
    for (HANDLE thread : threads)
        Join(thread);
    const DWORD moved = clock.GetTickCount() - before;
    EXPECT_GE(moved, kLongSleepMs);
    EXPECT_LT(moved, 2 * kLongSleepMs);
}

// The fault this clock had: every sleep moved the one tick count, so a thread busy with real work
// (a printer's requests, a firmware stream) saw its deadline pass in the other threads' sleeps.
TEST_F(CompressedClock, OtherThreadsSleepsNeverRunOutTheDeadlineOfAThreadThatHasNotSleptAsFar)
{
    const HANDLE sleepersDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE busyStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD busyBegan = 0;
    DWORD busyEnded = 0;
    std::function<void()> busy = [&] {
        busyBegan = clock.GetTickCount();
        SetEvent(busyStarted);
        WaitForSingleObject(sleepersDone, INFINITE);  // real work, no sleep of its own
        busyEnded = clock.GetTickCount();
    };
    const HANDLE busyThread = Start(&busy);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(busyStarted, INFINITE));

    // Sleepers made through the clock and elsewhere, each sleeping twice in a row.
    std::function<void()> sleeper = [&] {
        clock.Sleep(kLongSleepMs);
        clock.Sleep(kLongSleepMs);
    };
    std::vector<HANDLE> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Start(&sleeper));
    std::vector<std::thread> elsewhere;
    for (int i = 0; i < 3; ++i)
        elsewhere.emplace_back(sleeper);
    for (HANDLE thread : made)
        Join(thread);
    for (std::thread& thread : elsewhere)
        thread.join();
    SetEvent(sleepersDone);
    Join(busyThread);
    CloseHandle(sleepersDone);
    CloseHandle(busyStarted);

    // The busy thread waited a few real seconds at most, far below one long sleep.
    EXPECT_LT(busyEnded - busyBegan, kLongSleepMs);

    // Once it has ended, the sleepers' time is everybody's.
    const DWORD before = clock.GetTickCount();
    std::thread([&] { clock.Sleep(kLongSleepMs); }).join();
    EXPECT_GE(clock.GetTickCount() - before, kLongSleepMs);
}

TEST_F(CompressedClock, AThreadThatEndedWithoutSleepingNeverHoldsTheTickCount)
{
    std::function<void()> nothing = [] {};
    Join(Start(&nothing));
    const DWORD before = clock.GetTickCount();
    std::function<void()> sleeper = [&] { clock.Sleep(kLongSleepMs); };
    Join(Start(&sleeper));
    EXPECT_GE(clock.GetTickCount() - before, kLongSleepMs);
}

TEST_F(CompressedClock, ShortSleepsPassInRealTime)
{
    // Timed by the performance counter: under Wine the tick count is the wine server's, which
    // a loaded machine updates late.
    const auto realBefore = std::chrono::steady_clock::now();
    const DWORD before = clock.GetTickCount();
    clock.Sleep(50);
    EXPECT_GE(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(40));
    EXPECT_LT(clock.GetTickCount() - before, 10000u);
}

} // namespace
