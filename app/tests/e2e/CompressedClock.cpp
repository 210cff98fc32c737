// Linked into UnitRefreshFastClock.exe only: the program itself with a kernel wrapper whose long
// sleeps pass in a sixtieth of their time while the tick count jumps to where the sleep would have
// ended. The 30 s validation polls and the 5-minute minimum time-out then take seconds, and the
// program's own deadlines (tick-count helper) see the full time pass.
//
// Sleeps that run at the same time advance the clock once, not once each: the clock moves to the
// latest wake-up time it has been asked for, never beyond.
#include "foundation/winapi/KernelApi.h"

#include <atomic>

namespace
{

constexpr DWORD kCompressFromMs = 10000;
constexpr DWORD kCompression = 60;

class CCompressedClockKernelApi : public KvWinApi::CKernelApi
{
public:
    DWORD GetTickCount() override { return static_cast<DWORD>(Now()); }

    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds < kCompressFromMs || milliseconds == INFINITE)
        {
            KvWinApi::CKernelApi::Sleep(milliseconds);
            return;
        }
        const long long wake = Now() + milliseconds;
        KvWinApi::CKernelApi::Sleep(milliseconds / kCompression);
        const long long wanted = wake - static_cast<long long>(::GetTickCount64());
        long long offset = m_offset.load();
        while (wanted > offset && !m_offset.compare_exchange_weak(offset, wanted))
        {
        }
    }

private:
    long long Now() const { return static_cast<long long>(::GetTickCount64()) + m_offset.load(); }

    std::atomic<long long> m_offset{0};
};

CCompressedClockKernelApi s_compressedClock;

// Dynamic initialisation of this unit; the wrapper pointer itself is constant-initialised, so every
// user sees either the real wrapper (before) or this one (from here on), never garbage.
const bool s_installed = (g_pKernelApi = &s_compressedClock, true);

} // namespace
