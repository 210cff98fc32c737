// The compressed test clock. Its followed threads are told apart by thread id while they run; a
// thread's end ends its following.
#include "app/tests/CompressedClock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <vector>

namespace KvAppTest
{

namespace
{

long long Real()
{
    return static_cast<long long>(::GetTickCount64());
}

// A slim lock: a thousand sleepers take it, and under Wine it waits without the wine server.
class CLock
{
public:
    explicit CLock(SRWLOCK& lock) : m_lock(lock) { ::AcquireSRWLockExclusive(&m_lock); }
    ~CLock() { ::ReleaseSRWLockExclusive(&m_lock); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    SRWLOCK& m_lock;
};

} // namespace

// The followed threads of one clock and how far the clock has jumped.
class CCompressedClockKernelApi::CState
{
public:
    long long Offset() const { return m_offset.load(); }

    // The thread's offset; a thread seen for the first time starts from the clock as it is now.
    long long Follow(DWORD thread, bool& added)
    {
        CLock lock(m_lock);
        const auto entry = m_followed.emplace(thread, m_offset.load());
        added = entry.second;
        return entry.first->second;
    }

    void Woken(DWORD thread, long long offset)
    {
        CLock lock(m_lock);
        long long& own = m_followed[thread];
        own = std::max(own, offset);
        MoveToLaggard();
    }

    void Ended(DWORD thread)
    {
        CLock lock(m_lock);
        if (m_followed.erase(thread) != 0)
            MoveToLaggard();
    }

private:
    // The clock goes to the least offset of the followed threads, never back.
    void MoveToLaggard()
    {
        const auto laggard = std::min_element(m_followed.begin(), m_followed.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
        if (laggard != m_followed.end() && laggard->second > m_offset.load())
            m_offset.store(laggard->second);
    }

    SRWLOCK m_lock = SRWLOCK_INIT;
    std::map<DWORD, long long> m_followed;  // thread id: how far its own long sleeps have moved its clock
    std::atomic<long long> m_offset{0};
};

namespace
{

using CState = CCompressedClockKernelApi::CState;

// The clocks that follow a thread, told when it ends, however it ends. Kept in a fiber-local slot,
// whose callback runs as the thread ends: this runtime frees a thread_local object's storage before
// its destructor runs.
struct CEndNotices
{
    DWORD thread = ::GetCurrentThreadId();
    std::vector<std::shared_ptr<CState>> clocks;
};

void WINAPI ThreadEnded(void* notices)
{
    const std::unique_ptr<CEndNotices> ended(static_cast<CEndNotices*>(notices));
    for (const auto& clock : ended->clocks)
        clock->Ended(ended->thread);
}

CEndNotices& EndNoticesOfCurrentThread()
{
    static const DWORD slot = ::FlsAlloc(&ThreadEnded);
    auto* notices = static_cast<CEndNotices*>(::FlsGetValue(slot));
    if (notices == nullptr)
    {
        notices = new CEndNotices;
        ::FlsSetValue(slot, notices);
    }
    return *notices;
}

// Follows the calling thread (from now, when it is new); answers its offset.
long long FollowCurrentThread(const std::shared_ptr<CState>& state)
{
    bool added = false;
    const long long offset = state->Follow(::GetCurrentThreadId(), added);
    if (added)
        EndNoticesOfCurrentThread().clocks.push_back(state);
    return offset;
}

struct CFollowedStart
{
    std::shared_ptr<CState> state;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

DWORD WINAPI RunFollowed(LPVOID parameter)
{
    const std::unique_ptr<CFollowedStart> followed(static_cast<CFollowedStart*>(parameter));
    FollowCurrentThread(followed->state);
    return followed->start(followed->parameter);
}

} // namespace

CCompressedClockKernelApi::CCompressedClockKernelApi(DWORD compressFromMs, DWORD compression)
    : m_compressFromMs(compressFromMs), m_compression(compression), m_state(std::make_shared<CState>())
{
}

DWORD CCompressedClockKernelApi::GetTickCount()
{
    return static_cast<DWORD>(Real() + m_state->Offset());
}

void CCompressedClockKernelApi::Sleep(DWORD milliseconds)
{
    if (milliseconds < m_compressFromMs || milliseconds == INFINITE)
    {
        KvWinApi::CKernelApi::Sleep(milliseconds);
        return;
    }
    const long long wake = Real() + FollowCurrentThread(m_state) + milliseconds;
    KvWinApi::CKernelApi::Sleep(milliseconds / m_compression);
    m_state->Woken(::GetCurrentThreadId(), wake - Real());
}

HANDLE CCompressedClockKernelApi::CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                               LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                               LPDWORD id)
{
    auto* followed = new (std::nothrow) CFollowedStart{m_state, start, parameter};
    if (followed == nullptr)
    {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const HANDLE thread = KvWinApi::CKernelApi::CreateThread(security, stack, &RunFollowed, followed, flags, id);
    if (thread == nullptr)
        delete followed;
    return thread;
}

} // namespace KvAppTest
