#pragma once
// The connection to a USB printer: one device interface of the printer, opened by its
// device-interface path (the address of a device function). Most interfaces are files with
// overlapped reads and writes; the makers' REST interfaces are WinUSB bulk pipes. A named event in
// the global namespace, one per interface path, keeps two processes off one channel, and on the
// printer class interface a 2048-byte read-ahead buffer turns small reads into whole packets.

#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "io/iostack/IoCommon.h"

namespace KvIOStack {

class CIOUSB : public IDisposableImpl, public CIOCommon {
public:
    // The read-ahead buffer of the printer class interface; inactive while data is null.
    struct ShadowBuffer {
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        uint32_t position = 0;
        uint32_t fill = 0;
        HRESULT CopyData(void* destination, uint32_t size, uint32_t* copied);
        void Release();
    };

    CIOUSB();
    ~CIOUSB() override;

    IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* address, void* reserved) override;
    HRESULT Initialize(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds) override;
    HRESULT Initialize(const wchar_t* path) override;
    bool IsSecure() override { return false; }
    HRESULT Navigate(IHTTPNavigateParams* params, CHTTPClient* client, KvUtils::CProgressAggregator* progress) override;
    HRESULT Open(KvUtils::CProgressAggregator* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT ShutDown() override { return S_OK; }
    HRESULT JustClose() override { return S_OK; }
    HRESULT Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead,
                 KvUtils::CProgressAggregator* progress) override;
    DeviceConnectionType GetConnectionType() override { return KvDeviceManager::DeviceConnection_USB; }
    const wchar_t* GetAddress() override { return L"localhost"; }
    const wchar_t* GetPort() override { return nullptr; }
    void SetPort(const wchar_t*) override {}
    const wchar_t* GetServiceAddress() override;

    BOOL WriteFileImpl(const void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped) override;
    BOOL ReadFileImpl(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped) override;

    virtual HRESULT Init(const wchar_t* path);
    virtual void Cleanup();
    // Finds the first kept kind whose channel can be locked and opened; its function comes back.
    virtual HRESULT LockChannel(KvDeviceManager::IDeviceFunction** function);
    virtual HRESULT LockChannelObject(const std::wstring& name);
    virtual void UnlockChannelObject();

    // "Global\" and the path with every "\" made "#".
    static std::wstring ChannelLockName(const std::wstring& path);
    DeviceFunctionKind GetLockedKind() const { return m_LockedKind; }
    bool IsWinUSB() const { return m_bWinUSB; }
    bool HasShadowBuffer() const { return m_Shadow.data != nullptr; }

private:
    HANDLE OpenChannelFile() const;
    void OpenWinUsbInterface();
    void FreeWinUsbInterface();
    HRESULT RefreshAndLock(KvUtils::CProgressAggregator& progress);
    // Releases the WinUSB interface, the file and the channel lock; the caller holds the open lock.
    void CloseUnlocked();

    KvDeviceManager::IUSBDevice* m_pDevice;
    DeviceFunctionKinds m_KeptKinds;
    DeviceFunctionKind m_LockedKind;
    std::wstring m_strDevicePath;
    HANDLE m_hChannelLock;
    bool m_bWinUSB;
    WINUSB_INTERFACE_HANDLE m_hWinUSB;
    UCHAR m_ucBulkInPipe;
    UCHAR m_ucBulkOutPipe;
    ShadowBuffer m_Shadow;
};

} // namespace KvIOStack
