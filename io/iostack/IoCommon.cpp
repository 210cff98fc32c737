#include "io/iostack/IoCommon.h"
#include "io/iostack/IoStackInternal.h"

#include "devices/DeviceErrors.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"

#include <algorithm>

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"IOCommon");

namespace {

const uint32_t kMaxWritePiece = 32768;
const DWORD kDefaultWaitInterval = 1000;
const DWORD kMinReadWaitTurn = 10;
// After CancelIo the system completes the request promptly; the cancel is repeated at the first
// interval while it has not, and the wait is logged at the second.
const DWORD kCancelRetryWait = 100;
const DWORD kCancelReportInterval = 5000;

// The event of one Read or Write, borrowed from the connection's slot for its direction (or made
// afresh when another call holds it) and given back when the call ends. ReadFile and WriteFile set
// the event to non-signalled when they begin a request, so a returned event needs no reset; every
// request is over before its call ends (a cancelled one is waited for), so no late completion can
// signal an event that was given back.
class CIoEvent {
public:
    explicit CIoEvent(std::atomic<HANDLE>& slot) : m_slot(slot), m_h(slot.exchange(nullptr))
    {
        if (!m_h)
            m_h = g_pKernelApi->CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~CIoEvent()
    {
        HANDLE empty = nullptr;
        if (m_h && !m_slot.compare_exchange_strong(empty, m_h))
            g_pKernelApi->CloseHandle(m_h);
    }
    CIoEvent(const CIoEvent&) = delete;
    CIoEvent& operator=(const CIoEvent&) = delete;
    HANDLE Get() const { return m_h; }

private:
    std::atomic<HANDLE>& m_slot;
    HANDLE m_h;
};

void CloseSlot(std::atomic<HANDLE>& slot)
{
    if (HANDLE h = slot.exchange(nullptr))
        g_pKernelApi->CloseHandle(h);
}
} // namespace

CIOCommon::CIOCommon(DWORD openTimeout, DWORD readTimeout, DWORD writeTimeout)
    : m_ulOpenTimeout(openTimeout), m_ulReadTimeout(readTimeout), m_ulWriteTimeout(writeTimeout),
      m_ulReadWaitInterval(kDefaultWaitInterval), m_ulWriteWaitInterval(kDefaultWaitInterval),
      m_lSessionCount(0), m_bReconnected(false), m_hIO(INVALID_HANDLE_VALUE),
      m_hFailureEvent(INVALID_HANDLE_VALUE), m_hReadEvent(nullptr), m_hWriteEvent(nullptr)
{
    InitializeCriticalSection(&m_ReadLock);
    InitializeCriticalSection(&m_WriteLock);
    InitializeCriticalSection(&m_OpenLock);
}

CIOCommon::~CIOCommon()
{
    CloseSlot(m_hReadEvent);
    CloseSlot(m_hWriteEvent);
    if (m_hFailureEvent != INVALID_HANDLE_VALUE && m_hFailureEvent != nullptr)
        g_pKernelApi->CloseHandle(m_hFailureEvent);
    DeleteCriticalSection(&m_OpenLock);
    DeleteCriticalSection(&m_WriteLock);
    DeleteCriticalSection(&m_ReadLock);
}

HRESULT CIOCommon::MapDeviceManagerError(HRESULT deviceManagerResult)
{
    KV_LOG_FUNCTION(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::MapDeviceManagerError");
    switch (deviceManagerResult) {
    case S_OK:
        return S_OK;
    case DevMgrError_DeviceFiltered:
    case DevMgrError_AccessDenied:
    case DevMgrError_DeviceError:
    case DevMgrError_DeviceNotFound:
        return IOError_DeviceError;
    case Error_Cancelled:
        return IOError_Aborted;
    default:
        return IOError_Fail;
    }
}

BOOL CIOCommon::WriteFileImpl(const void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped)
{
    DWORD count = 0;
    const BOOL ok = g_pKernelApi->WriteFile(m_hIO, buffer, size, &count, overlapped);
    if (moved)
        *moved = count;
    return ok;
}

BOOL CIOCommon::ReadFileImpl(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped)
{
    DWORD count = 0;
    const BOOL ok = ReadFile(m_hIO, buffer, size, &count, overlapped);
    if (moved)
        *moved = count;
    return ok;
}

bool CIOCommon::CancelPending(OVERLAPPED* overlapped, uint32_t* moved, EDirection direction, bool pause)
{
    KV_LOG_FUNCTION(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::CancelPending");
    if (pause)
        g_pKernelApi->Sleep(100);
    // The system writes into the OVERLAPPED record and the buffer until the request completes, and
    // both belong to the caller's frame: this never returns before the request did. The cancel is
    // repeated while the request is still pending: a cancel that meets the request while the
    // system is resuming it can be lost (seen under Wine with a write on a full socket).
    DWORD count = 0;
    DWORD waited = 0;
    for (;;) {
        if (!CancelIo(m_hIO) && waited == 0)
            KV_LOG_ERROR(L"CancelIO failed with error (%d)", static_cast<int>(GetLastError()));
        if (GetOverlappedResult(m_hIO, overlapped, &count, FALSE))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_IO_INCOMPLETE) {
            if (error != ERROR_OPERATION_ABORTED)
                KV_LOG_ERROR(L"GetOverlappedResult returned (%d)", static_cast<int>(error));
            // A cancelled write may have sent part of its piece: those bytes are on their way.
            *moved = count;
            return false;
        }
        const DWORD wait = g_pKernelApi->WaitForSingleObject(overlapped->hEvent, kCancelRetryWait);
        if (wait == WAIT_TIMEOUT) {
            waited += kCancelRetryWait;
            if (waited % kCancelReportInterval == 0)
                KV_LOG_ERROR(L"The cancelled %s has not completed after %lu ms; still waiting",
                             direction == EDirection::Read ? L"read" : L"write", static_cast<unsigned long>(waited));
        } else if (wait != WAIT_OBJECT_0) {
            // The event cannot be waited on: let the system wait on the handle instead.
            if (GetOverlappedResult(m_hIO, overlapped, &count, TRUE))
                break;
            *moved = count;
            return false;
        }
    }
    *moved = count;
    return true;
}

HRESULT CIOCommon::Transfer(EDirection direction, void* buffer, uint32_t size, uint32_t* moved, HANDLE event,
                            const KvUtils::CTickCountHelper& period, KvUtils::CProgressAggregator& progress,
                            bool wait)
{
    KV_LOG_FUNCTION(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::Transfer");
    const bool reading = direction == EDirection::Read;
    const wchar_t* what = reading ? L"ReadFile" : L"WriteFile";
    *moved = 0;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    uint32_t count = 0;
    const BOOL done = reading ? ReadFileImpl(buffer, size, &count, &overlapped)
                              : WriteFileImpl(buffer, size, &count, &overlapped);
    if (done) {
        *moved = count;
        KV_LOG_DEBUG(L"%s (immediate) succeeded, %lu bytes", what, static_cast<unsigned long>(count));
        return KV_LOG_RETURN(S_OK);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        KV_LOG_ERROR(L"%s failed with %d", what, static_cast<int>(error));
        if (m_hFailureEvent != INVALID_HANDLE_VALUE && m_hFailureEvent)
            g_pKernelApi->SetEvent(m_hFailureEvent);
        return KV_LOG_RETURN(IOError_Fail);
    }
    HRESULT hr = S_OK;
    if (!wait) {
        // A look at the channel: what has already arrived, or nothing, at once.
        uint32_t late = 0;
        const bool finished = CancelPending(&overlapped, &late, direction, false);
        *moved = late;
        return KV_LOG_RETURN(finished ? S_OK : S_FALSE);
    }
    for (;;) {
        const DWORD interval = reading ? m_ulReadWaitInterval : m_ulWriteWaitInterval;
        // A write waits one whole turn, whatever its deadline says: the tick count may have jumped
        // (a system resumed from standby) while the peer kept taking bytes.
        const DWORD turn = reading ? std::max(kMinReadWaitTurn, std::min(interval, period.GetRemaining())) : interval;
        const DWORD wait = g_pKernelApi->WaitForSingleObject(event, turn);
        if (wait == WAIT_OBJECT_0) {
            DWORD completed = 0;
            if (!GetOverlappedResult(m_hIO, &overlapped, &completed, TRUE)) {
                KV_LOG_ERROR(L"%s failed with %d", what, static_cast<int>(GetLastError()));
                *moved = completed;
                return KV_LOG_RETURN(IOError_Fail);
            }
            *moved = completed;
            KV_LOG_DEBUG(L"%s (overlapped) succeeded, %lu bytes", what, static_cast<unsigned long>(completed));
            return KV_LOG_RETURN(progress.SetMessage(0) ? S_OK : IOError_Aborted);
        }
        if (wait != WAIT_TIMEOUT) {
            KV_LOG_DEBUG(L"WaitForSingleObject failed with %d", static_cast<int>(wait));
            hr = IOError_Fail;
        } else if (!progress.SetMessage(0)) {
            hr = IOError_Aborted;
        }
        // A pending write is never cancelled before its deadline: cancelling a send may leave a
        // stream socket indeterminate or reset, and a printer that flashes may pause its reading
        // for seconds.
        if (hr != S_OK || period.IsExpired())
            break;
    }
    uint32_t late = 0;
    const bool finished = CancelPending(&overlapped, &late, direction, true);
    *moved = late;
    // A request that finished before the cancel is the caller's, whatever ended the wait.
    if (finished)
        return KV_LOG_RETURN(S_OK);
    return KV_LOG_RETURN(hr == S_OK ? S_FALSE : hr);
}

HRESULT CIOCommon::Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead,
                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::Read", L"ulBufferSize=%lu",
                     static_cast<unsigned long>(ulBufferSize));
    if (!pBuffer || !pulBytesRead) {
        KV_LOG_ERROR(L"Invalid argument, pBuffer = %d, pulBytesRead = %d", pBuffer != nullptr,
                  pulBytesRead != nullptr);
        return KV_LOG_RETURN(IOError_Fail);
    }
    *pulBytesRead = 0;
    if (m_hIO == INVALID_HANDLE_VALUE) {
        KV_LOG_ERROR(L"m_hIO == INVALID_HANDLE_VALUE, returning IOError_Fail");
        return KV_LOG_RETURN(IOError_Fail);
    }
    try {
        KvUtils::CProgressAggregator localProgress(progress, 1);
        CIoEvent event(m_hReadEvent);
        if (!event.Get()) {
            KV_LOG_ERROR(L"CreateEvent failed with err = %d", static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(IOError_Fail);
        }
        KvUtils::CTickCountHelper period(m_ulReadTimeout);
        // A read time-out of 0 never waits: the read takes what has arrived, if anything.
        const bool wait = m_ulReadTimeout != 0;
        HRESULT hr = S_OK;
        uint32_t bytesRead = 0;
        bool closed = false;
        for (;;) {
            hr = Transfer(EDirection::Read, pBuffer, ulBufferSize, &bytesRead, event.Get(), period, localProgress,
                          wait);
            if (hr != S_OK || bytesRead > 0)
                break;
            if (EmptyReadEndsStream()) {
                KV_LOG_INFO(1, L"ReadFile completed with no byte: the peer closed the connection");
                closed = true;
                hr = IOError_Fail;
                break;
            }
            // Nothing there yet: pause a short turn, so that asking again never spins a core.
            g_pKernelApi->Sleep(std::min(kMinReadWaitTurn, period.GetRemaining()));
            if (!localProgress.SetMessage(0))
                hr = IOError_Aborted;
            if (hr != S_OK || period.IsExpired())
                break;
        }
        if (hr == S_FALSE)
            hr = S_OK;  // the time-out ended the wait
        if (!closed && bytesRead == 0 && (period.IsExpired() || hr == S_OK))
            hr = IOError_Timeout;
        *pulBytesRead = bytesRead;
        // Only the length: the bytes may carry credentials or a customer's document.
        KV_LOG_INFO(7, L"%lu bytes read", static_cast<unsigned long>(bytesRead));
        return KV_LOG_RETURN(hr);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOCommon::Read");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

HRESULT CIOCommon::Write(const void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesWritten,
                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::Write", L"ulBufferSize=%lu",
                     static_cast<unsigned long>(ulBufferSize));
    if (!pBuffer || !pulBytesWritten) {
        KV_LOG_ERROR(L"Invalid argument, pBuffer = %d, pulBytesWritten = %d", pBuffer != nullptr,
                  pulBytesWritten != nullptr);
        return KV_LOG_RETURN(IOError_Fail);
    }
    *pulBytesWritten = 0;
    if (m_hIO == INVALID_HANDLE_VALUE) {
        KV_LOG_ERROR(L"m_hIO == INVALID_HANDLE_VALUE, returning IOError_Fail");
        return KV_LOG_RETURN(IOError_Fail);
    }
    try {
        KvUtils::CProgressAggregator localProgress(progress, 1);
        if (!localProgress.SetMessage(0)) {
            KV_LOG_INFO(0, L"Operation was aborted before CIOCommon::Write");
            return KV_LOG_RETURN(IOError_Aborted);
        }
        CIoEvent event(m_hWriteEvent);
        if (!event.Get()) {
            KV_LOG_ERROR(L"CreateEvent failed with err = %d", static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(IOError_Fail);
        }
        KvUtils::CTickCountHelper period(m_ulWriteTimeout);
        // The system only reads this buffer; the cast serves the one signature of both directions.
        uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(pBuffer));
        HRESULT hr = S_OK;
        uint32_t total = 0;
        bool lastAttempt = false;
        while (hr == S_OK && total < ulBufferSize) {
            uint32_t moved = 0;
            const uint32_t piece = std::min(ulBufferSize - total, kMaxWritePiece);
            hr = Transfer(EDirection::Write, bytes + total, piece, &moved, event.Get(), period, localProgress, true);
            total += std::min(moved, piece);
            if (!period.IsExpired())
                continue;
            // The deadline passed while a piece waited: one fresh attempt of a whole turn decides.
            // A jump of the tick count alone never cuts a stream the peer still takes, and a socket
            // layer that left a queued write unresumed after the peer's window opened again (Wine
            // does, the socket idle and empty) gets the rest issued anew, which goes out at once.
            if (lastAttempt || hr != S_FALSE)
                break;
            lastAttempt = true;
            hr = S_OK;
        }
        if (hr == S_FALSE)
            hr = S_OK;  // the time-out ended the wait: the count tells how far the buffer got
        if (total == 0 && (period.IsExpired() || hr == S_OK))
            hr = IOError_Timeout;
        *pulBytesWritten = total;
        KV_LOG_INFO(7, L"%lu bytes written", static_cast<unsigned long>(total));
        return KV_LOG_RETURN(hr);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOCommon::Write");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

} // namespace KvIOStack
