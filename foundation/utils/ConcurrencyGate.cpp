/*
 * Counts the threads inside under one mutex. Enter waits on the condition until a place frees or
 * the time-out ends, and Leave frees a place and wakes one waiter. A limit of 0 is raised to 1.
 */
#include "foundation/utils/ConcurrencyGate.h"

#include <chrono>

namespace KvUtils
{

CConcurrencyGate::CConcurrencyGate(unsigned limit, uint32_t timeoutMs)
    : m_limit(limit == 0 ? 1 : limit), m_timeoutMs(timeoutMs)
{
}

bool CConcurrencyGate::Enter()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_turn.wait_for(hold, std::chrono::milliseconds(m_timeoutMs), [this] { return m_inside < m_limit; }))
        return false;
    ++m_inside;
    return true;
}

unsigned CConcurrencyGate::Inside()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inside;
}

void CConcurrencyGate::Leave()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_inside > 0)
            --m_inside;
    }
    m_turn.notify_one();
}

} // namespace KvUtils
