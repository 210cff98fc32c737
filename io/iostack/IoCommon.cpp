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
// After CancelIo the system completes the request promptly; this only bounds a misbehaving driver.
const DWORD kCancelCompletionWait = 5000;

// The event of one Read or Write, borrowed from the connection's slot for its direction (or made
// afresh when another call holds it) and given back when the call ends. ReadFile and WriteFile set
// the event to non-signalled when they begin a request, so a returned event needs no reset. An
// event whose request may still be in flight (cancelled or abandoned) is closed, never given back.
class CIoEvent {
public:
    explicit CIoEvent(std::atomic<HANDLE>& slot) : m_slot(slot), m_h(slot.exchange(nullptr)), m_bSettled(true)
    {
        if (!m_h)
            m_h = g_pKernelApi->CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~CIoEvent()
    {
        if (!m_h)
            return;
        HANDLE empty = nullptr;
        if (!m_bSettled || !m_slot.compare_exchange_strong(empty, m_h))
            g_pKernelApi->CloseHandle(m_h);
    }
    CIoEvent(const CIoEvent&) = delete;
    CIoEvent& operator=(const CIoEvent&) = delete;
    HANDLE Get() const { return m_h; }
    // A request on this event is pending (false) or known to be over (true).
    void SetSettled(bool settled) { m_bSettled = settled; }

private:
    std::atomic<HANDLE>& m_slot;
    HANDLE m_h;
    bool m_bSettled;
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

bool CIOCommon::CancelPending(OVERLAPPED* overlapped, uint32_t* moved, EDirection direction)
{
    KV_LOG_FUNCTION(&KvLogModule_IOCommon(), L"KvIOStack::CIOCommon::CancelPending");
    g_pKernelApi->Sleep(100);
    if (!CancelIo(m_hIO))
        KV_LOG_ERROR(L"CancelIO failed with error (%d)", static_cast<int>(GetLastError()));
    DWORD count = 0;
    if (GetOverlappedResult(m_hIO, overlapped, &count, FALSE)) {
        *moved = count;
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) {
        // The request must be finished before its OVERLAPPED record and buffer leave scope.
        g_pKernelApi->WaitForSingleObject(overlapped->hEvent, kCancelCompletionWait);
        if (GetOverlappedResult(m_hIO, overlapped, &count, FALSE)) {
            *moved = count;
            return true;
        }
        error = GetLastError();
    }
    if (error != ERROR_OPERATION_ABORTED)
        KV_LOG_ERROR(L"GetOverlappedResult returned (%d)", static_cast<int>(error));
    (void)direction;
    return false;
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
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.Get();
        KvUtils::CTickCountHelper period(m_ulReadTimeout);
        HRESULT hr = S_OK;
        uint32_t bytesRead = 0;
        do {
            bool complete = false;
            uint32_t moved = 0;
            if (ReadFileImpl(pBuffer, ulBufferSize, &moved, &overlapped)) {
                bytesRead = moved;
                complete = true;
                KV_LOG_DEBUG(L"ReadFile (immediate) succeeded, *pulBytesRead = %d",
                          static_cast<int>(bytesRead));
            } else if (GetLastError() != ERROR_IO_PENDING) {
                KV_LOG_ERROR(L"ReadFile failed with %d", static_cast<int>(GetLastError()));
                if (m_hFailureEvent != INVALID_HANDLE_VALUE && m_hFailureEvent)
                    g_pKernelApi->SetEvent(m_hFailureEvent);
                hr = IOError_Fail;
            } else {
                event.SetSettled(false);
                while (!complete && !period.IsExpired() && hr == S_OK) {
                    const DWORD turn = std::max(kMinReadWaitTurn, std::min(m_ulReadWaitInterval, period.GetRemaining()));
                    const DWORD wait = g_pKernelApi->WaitForSingleObject(event.Get(), turn);
                    if (wait == WAIT_OBJECT_0) {
                        DWORD count = 0;
                        if (GetOverlappedResult(m_hIO, &overlapped, &count, TRUE)) {
                            bytesRead = count;
                            complete = true;
                            event.SetSettled(true);
                            KV_LOG_DEBUG(L"ReadFile (overlapped) succeeded, *pulBytesRead = %d",
                                      static_cast<int>(bytesRead));
                        } else {
                            KV_LOG_ERROR(L"ReadFile failed with %d", static_cast<int>(GetLastError()));
                            complete = true;  // the request is over; nothing left to cancel
                            event.SetSettled(true);
                            hr = IOError_Fail;
                        }
                    } else if (wait != WAIT_TIMEOUT) {
                        KV_LOG_DEBUG(L"WaitForSingleObject failed with %d", static_cast<int>(wait));
                        hr = IOError_Fail;
                    }
                    if (!localProgress.SetMessage(0))
                        hr = IOError_Aborted;
                }
                if (!complete) {
                    uint32_t late = 0;
                    if (CancelPending(&overlapped, &late, EDirection::Read)) {
                        bytesRead = late;
                        hr = S_OK;
                    }
                }
            }
        } while (!period.IsExpired() && hr == S_OK && bytesRead == 0);

        if ((period.IsExpired() && bytesRead == 0) || (hr == S_OK && bytesRead == 0))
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
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.Get();
        KvUtils::CTickCountHelper period(m_ulWriteTimeout);
        const uint8_t* bytes = static_cast<const uint8_t*>(pBuffer);
        HRESULT hr = S_OK;
        uint32_t total = 0;
        do {
            const uint32_t piece = std::min(ulBufferSize - total, kMaxWritePiece);
            bool complete = false;
            uint32_t moved = 0;
            if (WriteFileImpl(bytes + total, piece, &moved, &overlapped)) {
                total += moved;
                complete = true;
                KV_LOG_DEBUG(L"WriteFile succeeded, pulBytesWritten = %d", static_cast<int>(total));
            } else if (GetLastError() != ERROR_IO_PENDING) {
                KV_LOG_DEBUG(L"WriteFile failed with %d", static_cast<int>(GetLastError()));
                if (m_hFailureEvent != INVALID_HANDLE_VALUE && m_hFailureEvent)
                    g_pKernelApi->SetEvent(m_hFailureEvent);
                hr = IOError_Fail;
            } else {
                event.SetSettled(false);
                while (!complete && !period.IsExpired() && hr == S_OK) {
                    const DWORD turn = std::min(m_ulWriteWaitInterval, period.GetRemaining());
                    const DWORD wait = g_pKernelApi->WaitForSingleObject(event.Get(), turn);
                    if (wait == WAIT_OBJECT_0) {
                        DWORD count = 0;
                        if (GetOverlappedResult(m_hIO, &overlapped, &count, TRUE)) {
                            total += count;
                            KV_LOG_DEBUG(L"WriteFile succeeded, pulBytesWritten = %d",
                                      static_cast<int>(total));
                        } else {
                            KV_LOG_DEBUG(L"WriteFile failed with %d", static_cast<int>(GetLastError()));
                            hr = IOError_Fail;
                        }
                        complete = true;
                        event.SetSettled(true);
                    } else if (wait != WAIT_TIMEOUT) {
                        KV_LOG_DEBUG(L"WaitForSingleObject failed with %d", static_cast<int>(wait));
                        hr = IOError_Fail;
                    }
                    if (!localProgress.SetMessage(0))
                        hr = IOError_Aborted;
                }
                if (!complete) {
                    uint32_t late = 0;
                    if (CancelPending(&overlapped, &late, EDirection::Write)) {
                        total += late;
                        hr = S_OK;
                    }
                }
            }
        } while (!period.IsExpired() && hr == S_OK && total < ulBufferSize);

        if ((period.IsExpired() && total == 0) || (hr == S_OK && total == 0))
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
