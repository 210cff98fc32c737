// WinUSB functions, bound at run time from winusb.dll.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IWinUsbApi
{
public:
    // An entry point missing from winusb.dll (or the library itself) makes its
    // operation answer FALSE, or a null descriptor, without touching the
    // thread's last-error code.
    virtual BOOL WinUsb_Initialize(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle) = 0;
    // Releases a handle obtained from WinUsb_Initialize or WinUsb_GetAssociatedInterface; each
    // such handle is released once.
    virtual BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE InterfaceHandle) = 0;
    // Index 0 names the first interface after the one InterfaceHandle refers to, 1 the next, and
    // so on.
    virtual BOOL WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, PWINUSB_INTERFACE_HANDLE AssociatedInterfaceHandle) = 0;
    // LanguageID matters only for string descriptors; *LengthTransferred receives how many bytes
    // of Buffer were filled.
    virtual BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred) = 0;
    virtual BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor) = 0;
    // BufferLength is both in and out: the size of Buffer going in, the bytes written coming back.
    virtual BOOL WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG InformationType, PULONG BufferLength, PVOID Buffer) = 0;
    // Switches the interface to another alternate setting, which changes which pipes
    // WinUsb_QueryPipe reports.
    virtual BOOL WinUsb_SetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR SettingNumber) = 0;
    virtual BOOL WinUsb_GetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, PUCHAR SettingNumber) = 0;
    // PipeIndex counts the endpoints of the given alternate setting from zero; the endpoint
    // address it returns is the PipeID the pipe operations below expect.
    virtual BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex, PWINUSB_PIPE_INFORMATION PipeInformation) = 0;
    // Value points to ValueLength bytes, whose required size depends on PolicyType.
    virtual BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value) = 0;
    // ValueLength is in and out, as with WinUsb_QueryDeviceInformation.
    virtual BOOL WinUsb_GetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, PULONG ValueLength, PVOID Value) = 0;
    // PipeID is an endpoint address with the IN direction bit set; with Overlapped null, the call
    // blocks until the read ends.
    virtual BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) = 0;
    // PipeID is an OUT endpoint address, whose direction bit is clear.
    virtual BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) = 0;
    // The request type in SetupPacket decides whether Buffer is sent or filled; BufferLength gives
    // the room in Buffer.
    virtual BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) = 0;
    // Clears a stall on the pipe and resets its data toggle.
    virtual BOOL WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) = 0;
    // Cancels every transfer still pending on the pipe.
    virtual BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) = 0;
    // Discards data the driver has buffered for the pipe.
    virtual BOOL WinUsb_FlushPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) = 0;
    // Policies here apply to the whole device, not to one pipe.
    virtual BOOL WinUsb_SetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, ULONG ValueLength, PVOID Value) = 0;
    virtual BOOL WinUsb_GetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, PULONG ValueLength, PVOID Value) = 0;
    // Collects the result of a transfer started with a non-null OVERLAPPED on this interface.
    virtual BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE InterfaceHandle, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait) = 0;
    // Scans forward from StartPosition for an interface descriptor that matches every filter not
    // set to -1.
    virtual PUSB_INTERFACE_DESCRIPTOR WinUsb_ParseConfigurationDescriptor(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor, PVOID StartPosition, LONG InterfaceNumber, LONG AlternateSetting, LONG InterfaceClass, LONG InterfaceSubClass, LONG InterfaceProtocol) = 0;
    // Walks the descriptors in the first TotalLength bytes of DescriptorBuffer from StartPosition
    // and returns the first of DescriptorType, or null.
    virtual PUSB_COMMON_DESCRIPTOR WinUsb_ParseDescriptors(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition, LONG DescriptorType) = 0;

protected:
    // Protected and non-virtual: an object cannot be destroyed through an IWinUsbApi pointer, so
    // holders of g_pWinUsbApi can call operations but never delete it.
    ~IWinUsbApi() = default;
};

// Holds the module handle and one function pointer per operation, all fixed during construction
// and afterwards only read by the forwarding operations.
class CWinUsbApi : public IWinUsbApi
{
public:
    // Binds to winusb.dll; a failed load leaves every operation on its fallback instead of
    // throwing.
    CWinUsbApi();
    CWinUsbApi(const CWinUsbApi&) = delete;
    // Copying is disabled because each object owns a loaded-library reference that the destructor
    // releases once.
    CWinUsbApi& operator=(const CWinUsbApi&) = delete;
    // Not virtual; deletion through the base is already ruled out by its protected destructor.
    ~CWinUsbApi();

    BOOL WinUsb_Initialize(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle) override;
    BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE InterfaceHandle) override;
    BOOL WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, PWINUSB_INTERFACE_HANDLE AssociatedInterfaceHandle) override;
    BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred) override;
    BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor) override;
    BOOL WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG InformationType, PULONG BufferLength, PVOID Buffer) override;
    BOOL WinUsb_SetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR SettingNumber) override;
    BOOL WinUsb_GetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, PUCHAR SettingNumber) override;
    BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex, PWINUSB_PIPE_INFORMATION PipeInformation) override;
    BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value) override;
    BOOL WinUsb_GetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, PULONG ValueLength, PVOID Value) override;
    BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) override;
    BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) override;
    BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped) override;
    BOOL WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) override;
    BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) override;
    BOOL WinUsb_FlushPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID) override;
    BOOL WinUsb_SetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, ULONG ValueLength, PVOID Value) override;
    BOOL WinUsb_GetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, PULONG ValueLength, PVOID Value) override;
    BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE InterfaceHandle, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait) override;
    PUSB_INTERFACE_DESCRIPTOR WinUsb_ParseConfigurationDescriptor(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor, PVOID StartPosition, LONG InterfaceNumber, LONG AlternateSetting, LONG InterfaceClass, LONG InterfaceSubClass, LONG InterfaceProtocol) override;
    PUSB_COMMON_DESCRIPTOR WinUsb_ParseDescriptors(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition, LONG DescriptorType) override;

protected:
    // Binds to the given library instead of "winusb.dll"; whatever it does not
    // export stays unbound.
    explicit CWinUsbApi(LPCWSTR libraryName);

private:
    // Looks one export up by name in m_hWinUsb and stores it, or null, in entryPoint; valid only
    // once m_hWinUsb is set.
    template <typename TFunction>
    void Bind(TFunction& entryPoint, LPCSTR name);

    // Each typedef repeats the signature of its operation with the WINAPI calling convention;
    // GetProcAddress checks neither, so a typedef that drifts from the real export compiles but
    // breaks at run time.
    typedef BOOL(WINAPI* PFN_WinUsb_Initialize)(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle);
    typedef BOOL(WINAPI* PFN_WinUsb_Free)(WINUSB_INTERFACE_HANDLE InterfaceHandle);
    typedef BOOL(WINAPI* PFN_WinUsb_GetAssociatedInterface)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, PWINUSB_INTERFACE_HANDLE AssociatedInterfaceHandle);
    typedef BOOL(WINAPI* PFN_WinUsb_GetDescriptor)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred);
    typedef BOOL(WINAPI* PFN_WinUsb_QueryInterfaceSettings)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor);
    typedef BOOL(WINAPI* PFN_WinUsb_QueryDeviceInformation)(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG InformationType, PULONG BufferLength, PVOID Buffer);
    typedef BOOL(WINAPI* PFN_WinUsb_SetCurrentAlternateSetting)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR SettingNumber);
    typedef BOOL(WINAPI* PFN_WinUsb_GetCurrentAlternateSetting)(WINUSB_INTERFACE_HANDLE InterfaceHandle, PUCHAR SettingNumber);
    typedef BOOL(WINAPI* PFN_WinUsb_QueryPipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex, PWINUSB_PIPE_INFORMATION PipeInformation);
    typedef BOOL(WINAPI* PFN_WinUsb_SetPipePolicy)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value);
    typedef BOOL(WINAPI* PFN_WinUsb_GetPipePolicy)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, PULONG ValueLength, PVOID Value);
    typedef BOOL(WINAPI* PFN_WinUsb_ReadPipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped);
    typedef BOOL(WINAPI* PFN_WinUsb_WritePipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped);
    typedef BOOL(WINAPI* PFN_WinUsb_ControlTransfer)(WINUSB_INTERFACE_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped);
    typedef BOOL(WINAPI* PFN_WinUsb_ResetPipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID);
    typedef BOOL(WINAPI* PFN_WinUsb_AbortPipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID);
    typedef BOOL(WINAPI* PFN_WinUsb_FlushPipe)(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID);
    typedef BOOL(WINAPI* PFN_WinUsb_SetPowerPolicy)(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, ULONG ValueLength, PVOID Value);
    typedef BOOL(WINAPI* PFN_WinUsb_GetPowerPolicy)(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, PULONG ValueLength, PVOID Value);
    typedef BOOL(WINAPI* PFN_WinUsb_GetOverlappedResult)(WINUSB_INTERFACE_HANDLE InterfaceHandle, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
    typedef PUSB_INTERFACE_DESCRIPTOR(WINAPI* PFN_WinUsb_ParseConfigurationDescriptor)(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor, PVOID StartPosition, LONG InterfaceNumber, LONG AlternateSetting, LONG InterfaceClass, LONG InterfaceSubClass, LONG InterfaceProtocol);
    typedef PUSB_COMMON_DESCRIPTOR(WINAPI* PFN_WinUsb_ParseDescriptors)(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition, LONG DescriptorType);

    // Every pointer starts null through its in-class initialiser, so one left unbound, or all of
    // them after a failed load, selects the fallback in its operation.
    PFN_WinUsb_Initialize m_pfnWinUsb_Initialize = nullptr;
    PFN_WinUsb_Free m_pfnWinUsb_Free = nullptr;
    PFN_WinUsb_GetAssociatedInterface m_pfnWinUsb_GetAssociatedInterface = nullptr;
    PFN_WinUsb_GetDescriptor m_pfnWinUsb_GetDescriptor = nullptr;
    PFN_WinUsb_QueryInterfaceSettings m_pfnWinUsb_QueryInterfaceSettings = nullptr;
    PFN_WinUsb_QueryDeviceInformation m_pfnWinUsb_QueryDeviceInformation = nullptr;
    PFN_WinUsb_SetCurrentAlternateSetting m_pfnWinUsb_SetCurrentAlternateSetting = nullptr;
    PFN_WinUsb_GetCurrentAlternateSetting m_pfnWinUsb_GetCurrentAlternateSetting = nullptr;
    PFN_WinUsb_QueryPipe m_pfnWinUsb_QueryPipe = nullptr;
    PFN_WinUsb_SetPipePolicy m_pfnWinUsb_SetPipePolicy = nullptr;
    PFN_WinUsb_GetPipePolicy m_pfnWinUsb_GetPipePolicy = nullptr;
    PFN_WinUsb_ReadPipe m_pfnWinUsb_ReadPipe = nullptr;
    PFN_WinUsb_WritePipe m_pfnWinUsb_WritePipe = nullptr;
    PFN_WinUsb_ControlTransfer m_pfnWinUsb_ControlTransfer = nullptr;
    PFN_WinUsb_ResetPipe m_pfnWinUsb_ResetPipe = nullptr;
    PFN_WinUsb_AbortPipe m_pfnWinUsb_AbortPipe = nullptr;
    PFN_WinUsb_FlushPipe m_pfnWinUsb_FlushPipe = nullptr;
    PFN_WinUsb_SetPowerPolicy m_pfnWinUsb_SetPowerPolicy = nullptr;
    PFN_WinUsb_GetPowerPolicy m_pfnWinUsb_GetPowerPolicy = nullptr;
    PFN_WinUsb_GetOverlappedResult m_pfnWinUsb_GetOverlappedResult = nullptr;
    PFN_WinUsb_ParseConfigurationDescriptor m_pfnWinUsb_ParseConfigurationDescriptor = nullptr;
    PFN_WinUsb_ParseDescriptors m_pfnWinUsb_ParseDescriptors = nullptr;

    // Set from LoadLibraryW in the constructor's initialiser list, before the body binds anything,
    // and null when the load failed; it has no in-class initialiser, so every constructor must set
    // it.
    HMODULE m_hWinUsb;
};

} // namespace KvWinApi

// Every WinUSB call goes through this pointer; it refers to the global CWinUsbApi unless
// reassigned.
extern KvWinApi::IWinUsbApi* g_pWinUsbApi;
