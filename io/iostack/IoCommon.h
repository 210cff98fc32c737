#pragma once
// Abstract base of every connection class: time-outs, wait intervals, session count, reconnection
// state and the three locks, and Read/Write as overlapped I/O on one handle, bounded by the
// time-outs and polled for cancellation.

#include "io/iostack/DeviceConnection.h"

#include <atomic>

namespace KvUtils {
class CTickCountHelper;
}

namespace KvIOStack {

class CIOCommon : public IDeviceConnection {
public:
    CIOCommon(DWORD openTimeout, DWORD readTimeout, DWORD writeTimeout);
    ~CIOCommon() override;
    CIOCommon(const CIOCommon&) = delete;
    CIOCommon& operator=(const CIOCommon&) = delete;

    void LockRead() override { EnterCriticalSection(&m_ReadLock); }
    void UnlockRead() override { LeaveCriticalSection(&m_ReadLock); }
    void LockWrite() override { EnterCriticalSection(&m_WriteLock); }
    void UnlockWrite() override { LeaveCriticalSection(&m_WriteLock); }

    HRESULT Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead,
                 KvUtils::CProgressAggregator* progress) override;
    HRESULT Write(const void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesWritten,
                  KvUtils::CProgressAggregator* progress) override;
    DeviceConnectionType GetConnectionType() override { return static_cast<DeviceConnectionType>(0); }

    DWORD GetOpenTimeout() override { return m_ulOpenTimeout; }
    void SetOpenTimeout(DWORD milliseconds) override { m_ulOpenTimeout = milliseconds; }
    DWORD GetReadTimeout() override { return m_ulReadTimeout; }
    void SetReadTimeout(DWORD milliseconds) override { m_ulReadTimeout = milliseconds; }
    DWORD GetWriteTimeout() override { return m_ulWriteTimeout; }
    void SetWriteTimeout(DWORD milliseconds) override { m_ulWriteTimeout = milliseconds; }
    DWORD GetReadWaitInterval() override { return m_ulReadWaitInterval; }
    void SetReadWaitInterval(DWORD milliseconds) override { m_ulReadWaitInterval = milliseconds; }
    DWORD GetWriteWaitInterval() override { return m_ulWriteWaitInterval; }
    void SetWriteWaitInterval(DWORD milliseconds) override { m_ulWriteWaitInterval = milliseconds; }
    bool GetReconnectionState() override { return m_bReconnected; }
    void SetReconnectionState(bool reconnected) override { m_bReconnected = reconnected; }

    // Device-manager result -> connection result.
    virtual HRESULT MapDeviceManagerError(HRESULT deviceManagerResult);
    // One overlapped write or read on the channel.
    virtual BOOL WriteFileImpl(const void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped);
    virtual BOOL ReadFileImpl(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped);

    LONG GetSessionCount() const { return m_lSessionCount; }

protected:
    enum class EDirection { Read, Write };
    // Completes an I/O that is still pending after its wait turns: cancels it and returns only once
    // the system is done with the OVERLAPPED record and the buffer. True when the request finished
    // before the cancel; *moved holds the bytes it moved either way. A request that was waited for
    // first pauses before its cancel; a look at the channel is cancelled at once.
    bool CancelPending(OVERLAPPED* overlapped, uint32_t* moved, EDirection direction, bool pause);
    // Whether a read that completes with no byte means the peer has closed the channel (a stream
    // socket), rather than that the device has nothing to say yet.
    virtual bool EmptyReadEndsStream() const { return false; }

    DWORD m_ulOpenTimeout;
    DWORD m_ulReadTimeout;
    DWORD m_ulWriteTimeout;
    DWORD m_ulReadWaitInterval;
    DWORD m_ulWriteWaitInterval;
    LONG m_lSessionCount;
    bool m_bReconnected;
    HANDLE m_hIO;
    HANDLE m_hFailureEvent;
    CRITICAL_SECTION m_ReadLock;
    CRITICAL_SECTION m_WriteLock;
    CRITICAL_SECTION m_OpenLock;

private:
    // One overlapped request, waited for in turns that ask the progress object: S_OK when it
    // completed (*moved bytes), S_FALSE when it was cancelled after its wait (*moved bytes went out
    // before the cancel), else the failure. The request is over when this returns. Without `wait`
    // a request that did not complete at once is cancelled at once.
    HRESULT Transfer(EDirection direction, void* buffer, uint32_t size, uint32_t* moved, HANDLE event,
                     const KvUtils::CTickCountHelper& period, KvUtils::CProgressAggregator& progress, bool wait);

    // One event per direction, kept between calls: creating and closing one per call costs two
    // round trips to the system for every firmware block. A call claims the event atomically and
    // makes its own when the event is already in use, so calls need no lock to be safe.
    std::atomic<HANDLE> m_hReadEvent;
    std::atomic<HANDLE> m_hWriteEvent;
};

} // namespace KvIOStack
