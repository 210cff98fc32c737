#pragma once
// A counting gate for work that only needs processor time: at most a fixed number of threads are
// inside at once, the others wait their turn. The wait is bounded: a thread that waited the whole
// time-out goes ahead without a place, so the gate can slow work down but never stop it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace KvUtils
{

class CConcurrencyGate
{
public:
    CConcurrencyGate(unsigned limit, uint32_t timeoutMs);
    CConcurrencyGate(const CConcurrencyGate&) = delete;
    CConcurrencyGate& operator=(const CConcurrencyGate&) = delete;

    // Whether the caller holds a place (false: it passed after the time-out, holding none).
    bool Enter();
    void Leave();
    unsigned Limit() const { return m_limit; }
    unsigned Inside();

private:
    const unsigned m_limit;
    const uint32_t m_timeoutMs;
    unsigned m_inside = 0;
    std::mutex m_lock;
    std::condition_variable m_turn;
};

} // namespace KvUtils
