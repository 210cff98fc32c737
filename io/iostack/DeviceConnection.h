#pragma once
// Every byte the program exchanges with a printer passes through IDeviceConnection: a USB channel,
// a raw TCP socket, an HTTPS session over WinINet, or the file-backed test double. Connections are
// made only by KvIOStack::CIOFactory and are reference counted (one reference for the receiver).
//
// A connection adds no reference to the device it works on; the device must outlive it.

// Winsock 2 before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <windows.h>
#include <cstdint>

#include "devices/DeviceModel.h"
#include "foundation/utils/Disposable.h"
#include "io/iostack/IOErrors.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvIOStack {

class IHTTPNavigateParams;
class CHTTPClient;

using KvDeviceManager::DeviceConnectionType;
using KvDeviceManager::DeviceFunctionKind;
using KvDeviceManager::DeviceFunctionKinds;

class IDeviceConnection : public virtual IDisposable {
public:
    virtual ~IDeviceConnection() {}

    // A new connection of the same family initialised like this one, with one reference; null on
    // failure. The flag chooses between the plain and the secure network class.
    virtual IDeviceConnection* Clone(bool secure) = 0;
    virtual HRESULT Initialize(const wchar_t* address, void* reserved) = 0;
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds) = 0;
    virtual HRESULT Initialize(const wchar_t* address) = 0;
    // True only for HTTPS: the HTTP client then hands whole exchanges to Navigate.
    virtual bool IsSecure() = 0;
    virtual HRESULT Navigate(IHTTPNavigateParams* params, CHTTPClient* client,
                             KvUtils::CProgressAggregator* progress) = 0;
    // Opens the channel, or counts one more session on an open one.
    virtual HRESULT Open(KvUtils::CProgressAggregator* progress) = 0;
    virtual bool IsOpen() = 0;
    // Counts one session down and closes the channel at zero.
    virtual HRESULT Close() = 0;
    virtual HRESULT ShutDown() = 0;
    virtual HRESULT JustClose() = 0;
    virtual void LockRead() = 0;
    virtual void UnlockRead() = 0;
    virtual void LockWrite() = 0;
    virtual void UnlockWrite() = 0;
    // Returns as soon as some bytes arrived.
    virtual HRESULT Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead,
                         KvUtils::CProgressAggregator* progress) = 0;
    // Writes all bytes unless the write time-out ends it: then 0 with a smaller count.
    virtual HRESULT Write(const void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesWritten,
                          KvUtils::CProgressAggregator* progress) = 0;
    virtual DeviceConnectionType GetConnectionType() = 0;
    virtual const wchar_t* GetAddress() = 0;
    virtual const wchar_t* GetPort() = 0;
    virtual void SetPort(const wchar_t* port) = 0;
    virtual const wchar_t* GetServiceAddress() = 0;
    virtual DWORD GetOpenTimeout() = 0;
    virtual void SetOpenTimeout(DWORD milliseconds) = 0;
    virtual DWORD GetReadTimeout() = 0;
    virtual void SetReadTimeout(DWORD milliseconds) = 0;
    virtual DWORD GetWriteTimeout() = 0;
    virtual void SetWriteTimeout(DWORD milliseconds) = 0;
    virtual DWORD GetReadWaitInterval() = 0;
    virtual void SetReadWaitInterval(DWORD milliseconds) = 0;
    virtual DWORD GetWriteWaitInterval() = 0;
    virtual void SetWriteWaitInterval(DWORD milliseconds) = 0;
    virtual bool GetReconnectionState() = 0;
    virtual void SetReconnectionState(bool reconnected) = 0;
};

// Holds a connection's read or write lock for a scope.
class CConnectionReadLock {
public:
    explicit CConnectionReadLock(IDeviceConnection* connection) : m_p(connection) { m_p->LockRead(); }
    ~CConnectionReadLock() { m_p->UnlockRead(); }
    CConnectionReadLock(const CConnectionReadLock&) = delete;
    CConnectionReadLock& operator=(const CConnectionReadLock&) = delete;

private:
    IDeviceConnection* m_p;
};

class CConnectionWriteLock {
public:
    explicit CConnectionWriteLock(IDeviceConnection* connection) : m_p(connection) { m_p->LockWrite(); }
    ~CConnectionWriteLock() { m_p->UnlockWrite(); }
    CConnectionWriteLock(const CConnectionWriteLock&) = delete;
    CConnectionWriteLock& operator=(const CConnectionWriteLock&) = delete;

private:
    IDeviceConnection* m_p;
};

} // namespace KvIOStack
