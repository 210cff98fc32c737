#pragma once
// A kernel wrapper whose long sleeps pass in a fraction of their time while the tick count jumps to
// where the sleep would have ended: the program's own deadlines (tick-count helper) see the full
// time pass, and the 30 s validation polls and the minutes of a time-out take seconds.
//
// There is one tick count for all threads (a tick count taken on one thread may be compared on
// another), and it jumps no further than the laggard among the threads it follows: each of them
// keeps how far its own long sleeps have taken it, and the clock moves to the least of these. A
// thread counts from its start when it was made through this wrapper (the update's workers), any
// other from its first long sleep, and no longer once it has ended. So no deadline of a followed
// thread passes faster than its own sleeps and the real time: a thousand printers' polls cannot run
// one printer's validation window out while its requests take real seconds, nor jump the clock under
// another printer's firmware stream. Sleeps that run at the same time advance the clock once.
#include "foundation/winapi/KernelApi.h"

#include <memory>

namespace KvAppTest
{

class CCompressedClockKernelApi : public KvWinApi::CKernelApi
{
public:
    // Sleeps of `compressFromMs` and more pass in 1/`compression` of their time.
    CCompressedClockKernelApi(DWORD compressFromMs, DWORD compression);

    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    // The new thread is followed from its first instruction: until it has slept as far, no other
    // thread's sleep moves the clock past it.
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                        DWORD flags, LPDWORD id) override;

    class CState;

private:
    const DWORD m_compressFromMs;
    const DWORD m_compression;
    // Shared with the followed threads' end notices, which may come after the wrapper is gone.
    const std::shared_ptr<CState> m_state;
};

} // namespace KvAppTest
