#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/TickCountHelper.h"

namespace KvUtils {

CTickCountHelper::CTickCountHelper(DWORD timeoutMs) { Reset(timeoutMs); }

CTickCountHelper::~CTickCountHelper() = default;

void CTickCountHelper::Reset(DWORD timeoutMs)
{
    m_start = g_pKernelApi->GetTickCount();
    m_infinite = timeoutMs == INFINITE;
    m_deadline = m_infinite ? 0 : m_start + timeoutMs;
    m_wrapped = !m_infinite && m_deadline < m_start;
}

bool CTickCountHelper::IsExpired() const
{
    if (m_infinite) return false;
    // Elapsed time, not a comparison with the deadline: a deadline just below 2^32 must still
    // expire when the counter has wrapped to a small value before the next check.
    const DWORD elapsed = g_pKernelApi->GetTickCount() - m_start;
    return elapsed >= m_deadline - m_start;
}

DWORD CTickCountHelper::GetRemaining() const
{
    if (m_infinite) return INFINITE;
    const DWORD now = g_pKernelApi->GetTickCount();
    if (now - m_start >= m_deadline - m_start) return 0;
    return m_deadline - now + (m_wrapped ? 0 : 1);
}

} // namespace KvUtils
