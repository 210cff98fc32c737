#pragma once
// A kernel wrapper whose long sleeps pass in a fraction of their time while the tick count jumps to
// where the sleep would have ended: the program's own deadlines (tick-count helper) see the full
// time pass, and the 30 s validation polls and the minutes of a time-out take seconds.
//
// Sleeps that run at the same time advance the clock once, not once each: the clock moves to the
// latest wake-up time it has been asked for, never beyond.
#include "foundation/winapi/KernelApi.h"

#include <atomic>

namespace KvAppTest
{

class CCompressedClockKernelApi : public KvWinApi::CKernelApi
{
public:
    // Sleeps of `compressFromMs` and more pass in 1/`compression` of their time.
    CCompressedClockKernelApi(DWORD compressFromMs, DWORD compression)
        : m_compressFromMs(compressFromMs), m_compression(compression)
    {
    }

    DWORD GetTickCount() override { return static_cast<DWORD>(Now()); }

    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds < m_compressFromMs || milliseconds == INFINITE)
        {
            KvWinApi::CKernelApi::Sleep(milliseconds);
            return;
        }
        const long long wake = Now() + milliseconds;
        KvWinApi::CKernelApi::Sleep(milliseconds / m_compression);
        const long long wanted = wake - static_cast<long long>(::GetTickCount64());
        long long offset = m_offset.load();
        while (wanted > offset && !m_offset.compare_exchange_weak(offset, wanted))
        {
        }
    }

private:
    long long Now() const { return static_cast<long long>(::GetTickCount64()) + m_offset.load(); }

    const DWORD m_compressFromMs;
    const DWORD m_compression;
    std::atomic<long long> m_offset{0};
};

} // namespace KvAppTest
