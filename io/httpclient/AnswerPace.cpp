/*
 * Measures one answer's pace against the tick count. Start sets the clock and the per-window
 * floor, Count stamps each arrival and adds body bytes, and BeginBody opens the first body window.
 * IsBehind judges the answer and keeps its verdict in m_behind until the next Start. Count and
 * IsBehind both use CloseEndedWindows, and tick differences are taken as unsigned DWORDs, so they
 * stay right when GetTickCount wraps.
 */
#include "io/httpclient/AnswerPace.h"

#include "foundation/winapi/KernelApi.h"

namespace KvIOStack {

CAnswerPace::CAnswerPace()
    : m_active(false), m_inBody(false), m_behind(EBehind::No), m_readTimeout(0), m_start(0), m_lastBytes(0),
      m_windowStart(0), m_windowBytes(0), m_floorBytes(0)
{
}

void CAnswerPace::Start(DWORD readTimeoutMs)
{
    // The upper bound keeps m_readTimeout * kResponseReadTimeouts in IsBehind within a DWORD. A
    // time-out of 0 stays inactive too, which keeps CloseEndedWindows from running: its loop
    // cannot advance past a window of length 0.
    m_active = readTimeoutMs != 0 && readTimeoutMs < INFINITE / kResponseReadTimeouts;
    m_inBody = false;
    m_behind = EBehind::No;
    m_readTimeout = readTimeoutMs;
    m_start = g_pKernelApi->GetTickCount();
    m_lastBytes = m_start;
    m_windowStart = m_start;
    m_windowBytes = 0;
    // This is what the body must bring per window. For example, 1024 * 30000 / 1000 = 30720 bytes
    // for a 30 s time-out. It is 64-bit, so the product cannot overflow, and it is never below 1.
    const uint64_t floor = static_cast<uint64_t>(kMinBodyBytesPerSecond) * readTimeoutMs / 1000;
    m_floorBytes = floor != 0 ? floor : 1;
}

void CAnswerPace::Stop()
{
    m_active = false;
    m_behind = EBehind::No;
}

void CAnswerPace::BeginBody(uint64_t heldBodyBytes)
{
    m_inBody = true;
    m_windowStart = g_pKernelApi->GetTickCount();
    m_windowBytes = heldBodyBytes;
}

void CAnswerPace::Count(uint64_t bytes)
{
    if (!m_active || bytes == 0)
        return;
    m_lastBytes = g_pKernelApi->GetTickCount();
    if (!m_inBody)
        return;
    // Bytes that arrive after a window's end count for the window they arrived in.
    CloseEndedWindows();
    m_windowBytes += bytes;
}

void CAnswerPace::CloseEndedWindows()
{
    // Windows follow each other without a gap, each one read time-out long.
    DWORD elapsed = g_pKernelApi->GetTickCount() - m_windowStart;
    // Example with a 1000 ms time-out: from windowStart 0 at tick 2500, the first window closes if
    // it held the floor, windowStart moves to 1000, and the window 1000–2000, which got 0 bytes,
    // puts the answer behind.
    while (m_behind == EBehind::No && elapsed >= m_readTimeout) {
        if (m_windowBytes < m_floorBytes) {
            m_behind = EBehind::Body;
            return;
        }
        m_windowStart += m_readTimeout;
        elapsed -= m_readTimeout;
        m_windowBytes = 0;
    }
}

bool CAnswerPace::IsBehind()
{
    if (!m_active || m_behind != EBehind::No)
        return m_behind != EBehind::No;
    const DWORD now = g_pKernelApi->GetTickCount();
    // A silence of a whole read time-out is left to the read's own time-out, even if a limit has
    // already passed.
    if (now - m_lastBytes >= m_readTimeout)
        return false;
    const DWORD elapsed = now - m_start;
    // The whole-answer limit is checked first, so it wins over the header and body limits once ten
    // time-outs have passed.
    if (elapsed >= m_readTimeout * kResponseReadTimeouts)
        m_behind = EBehind::Whole;
    else if (!m_inBody && elapsed >= m_readTimeout)
        m_behind = EBehind::Header;
    else if (m_inBody)
        CloseEndedWindows();
    return m_behind != EBehind::No;
}

const wchar_t* CAnswerPace::Describe() const
{
    switch (m_behind) {
    case EBehind::Header: return L"its header was not complete within one read time-out";
    case EBehind::Body: return L"its body came slower than the floor over a read time-out";
    case EBehind::Whole: return L"it was not complete within ten read time-outs";
    default: return L"it kept its pace";
    }
}

} // namespace KvIOStack
