/*
 * Loads winusb.dll, or a library named by a subclass, once. It looks up each WinUSB export by name
 * and keeps the address in a member pointer whose type mirrors that export. Every operation checks
 * its own pointer and either forwards the call unchanged or returns FALSE or null, so a host
 * without WinUSB, or one lacking some exports, still runs. Binding happens only in the
 * constructor, and the library stays loaded until the destructor frees it. The single instance is
 * placed in start-up order by KV_WINAPI_INSTANCE and published through g_pWinUsbApi.
 */
#include "foundation/winapi/WinUsbApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

// Delegates to the named-library constructor so both paths share one binding sequence.
CWinUsbApi::CWinUsbApi()
    : CWinUsbApi(L"winusb.dll")
{
}

// Loaded directly rather than through the kernel family: the entry points are
// fixed here, before any thread can call them, and never change afterwards.
CWinUsbApi::CWinUsbApi(LPCWSTR libraryName)
    : m_hWinUsb(::LoadLibraryW(libraryName))
{
    // When the load fails, every entry point keeps its in-class null, and every operation takes
    // its fallback.
    if (!m_hWinUsb)
        return;
    // Each export is looked up separately, so one missing name leaves only that operation unbound;
    // the strings must match the export names exactly, since GetProcAddress compares them
    // case-sensitively.
    Bind(m_pfnWinUsb_Initialize, "WinUsb_Initialize");
    Bind(m_pfnWinUsb_Free, "WinUsb_Free");
    Bind(m_pfnWinUsb_GetAssociatedInterface, "WinUsb_GetAssociatedInterface");
    Bind(m_pfnWinUsb_GetDescriptor, "WinUsb_GetDescriptor");
    Bind(m_pfnWinUsb_QueryInterfaceSettings, "WinUsb_QueryInterfaceSettings");
    Bind(m_pfnWinUsb_QueryDeviceInformation, "WinUsb_QueryDeviceInformation");
    Bind(m_pfnWinUsb_SetCurrentAlternateSetting, "WinUsb_SetCurrentAlternateSetting");
    Bind(m_pfnWinUsb_GetCurrentAlternateSetting, "WinUsb_GetCurrentAlternateSetting");
    Bind(m_pfnWinUsb_QueryPipe, "WinUsb_QueryPipe");
    Bind(m_pfnWinUsb_SetPipePolicy, "WinUsb_SetPipePolicy");
    Bind(m_pfnWinUsb_GetPipePolicy, "WinUsb_GetPipePolicy");
    Bind(m_pfnWinUsb_ReadPipe, "WinUsb_ReadPipe");
    Bind(m_pfnWinUsb_WritePipe, "WinUsb_WritePipe");
    Bind(m_pfnWinUsb_ControlTransfer, "WinUsb_ControlTransfer");
    Bind(m_pfnWinUsb_ResetPipe, "WinUsb_ResetPipe");
    Bind(m_pfnWinUsb_AbortPipe, "WinUsb_AbortPipe");
    Bind(m_pfnWinUsb_FlushPipe, "WinUsb_FlushPipe");
    Bind(m_pfnWinUsb_SetPowerPolicy, "WinUsb_SetPowerPolicy");
    Bind(m_pfnWinUsb_GetPowerPolicy, "WinUsb_GetPowerPolicy");
    Bind(m_pfnWinUsb_GetOverlappedResult, "WinUsb_GetOverlappedResult");
    Bind(m_pfnWinUsb_ParseConfigurationDescriptor, "WinUsb_ParseConfigurationDescriptor");
    Bind(m_pfnWinUsb_ParseDescriptors, "WinUsb_ParseDescriptors");
}

// FreeLibrary is paired only with a load that succeeded; once it runs, the bound addresses point
// into an unloaded module, so no operation may be called after destruction.
CWinUsbApi::~CWinUsbApi()
{
    if (m_hWinUsb)
        ::FreeLibrary(m_hWinUsb);
}

// TFunction is deduced from the member passed in, so each lookup is converted to the exact pointer
// type of its member; a name the library does not export yields null.
template <typename TFunction>
void CWinUsbApi::Bind(TFunction& entryPoint, LPCSTR name)
{
    // Going through void* avoids a direct cast between unrelated function pointer types, which
    // compilers warn about.
    entryPoint = reinterpret_cast<TFunction>(reinterpret_cast<void*>(::GetProcAddress(m_hWinUsb, name)));
}

// A function the library lacks answers FALSE (or a null descriptor) and leaves
// the thread's last-error code alone.

BOOL CWinUsbApi::WinUsb_Initialize(HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    // On success the caller owns *InterfaceHandle and must release it with WinUsb_Free.
    return m_pfnWinUsb_Initialize ? m_pfnWinUsb_Initialize(DeviceHandle, InterfaceHandle) : FALSE;
}

BOOL CWinUsbApi::WinUsb_Free(WINUSB_INTERFACE_HANDLE InterfaceHandle)
{
    return m_pfnWinUsb_Free ? m_pfnWinUsb_Free(InterfaceHandle) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, PWINUSB_INTERFACE_HANDLE AssociatedInterfaceHandle)
{
    // The associated handle is separate from InterfaceHandle and needs its own WinUsb_Free.
    return m_pfnWinUsb_GetAssociatedInterface ? m_pfnWinUsb_GetAssociatedInterface(InterfaceHandle, AssociatedInterfaceIndex, AssociatedInterfaceHandle) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred)
{
    return m_pfnWinUsb_GetDescriptor ? m_pfnWinUsb_GetDescriptor(InterfaceHandle, DescriptorType, Index, LanguageID, Buffer, BufferLength, LengthTransferred) : FALSE;
}

BOOL CWinUsbApi::WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor)
{
    return m_pfnWinUsb_QueryInterfaceSettings ? m_pfnWinUsb_QueryInterfaceSettings(InterfaceHandle, AlternateInterfaceNumber, UsbAltInterfaceDescriptor) : FALSE;
}

BOOL CWinUsbApi::WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG InformationType, PULONG BufferLength, PVOID Buffer)
{
    return m_pfnWinUsb_QueryDeviceInformation ? m_pfnWinUsb_QueryDeviceInformation(InterfaceHandle, InformationType, BufferLength, Buffer) : FALSE;
}

BOOL CWinUsbApi::WinUsb_SetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR SettingNumber)
{
    return m_pfnWinUsb_SetCurrentAlternateSetting ? m_pfnWinUsb_SetCurrentAlternateSetting(InterfaceHandle, SettingNumber) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE InterfaceHandle, PUCHAR SettingNumber)
{
    return m_pfnWinUsb_GetCurrentAlternateSetting ? m_pfnWinUsb_GetCurrentAlternateSetting(InterfaceHandle, SettingNumber) : FALSE;
}

BOOL CWinUsbApi::WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex, PWINUSB_PIPE_INFORMATION PipeInformation)
{
    return m_pfnWinUsb_QueryPipe ? m_pfnWinUsb_QueryPipe(InterfaceHandle, AlternateInterfaceNumber, PipeIndex, PipeInformation) : FALSE;
}

BOOL CWinUsbApi::WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value)
{
    return m_pfnWinUsb_SetPipePolicy ? m_pfnWinUsb_SetPipePolicy(InterfaceHandle, PipeID, PolicyType, ValueLength, Value) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetPipePolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, PULONG ValueLength, PVOID Value)
{
    return m_pfnWinUsb_GetPipePolicy ? m_pfnWinUsb_GetPipePolicy(InterfaceHandle, PipeID, PolicyType, ValueLength, Value) : FALSE;
}

BOOL CWinUsbApi::WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped)
{
    // With a non-null Overlapped, a FALSE result whose last error is ERROR_IO_PENDING means the
    // read is still running; WinUsb_GetOverlappedResult collects it.
    return m_pfnWinUsb_ReadPipe ? m_pfnWinUsb_ReadPipe(InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped) : FALSE;
}

BOOL CWinUsbApi::WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped)
{
    return m_pfnWinUsb_WritePipe ? m_pfnWinUsb_WritePipe(InterfaceHandle, PipeID, Buffer, BufferLength, LengthTransferred, Overlapped) : FALSE;
}

BOOL CWinUsbApi::WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped)
{
    // The direction bit in SetupPacket's request type decides whether Buffer is sent to the device
    // or filled from it.
    return m_pfnWinUsb_ControlTransfer ? m_pfnWinUsb_ControlTransfer(InterfaceHandle, SetupPacket, Buffer, BufferLength, LengthTransferred, Overlapped) : FALSE;
}

BOOL CWinUsbApi::WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID)
{
    return m_pfnWinUsb_ResetPipe ? m_pfnWinUsb_ResetPipe(InterfaceHandle, PipeID) : FALSE;
}

BOOL CWinUsbApi::WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID)
{
    return m_pfnWinUsb_AbortPipe ? m_pfnWinUsb_AbortPipe(InterfaceHandle, PipeID) : FALSE;
}

BOOL CWinUsbApi::WinUsb_FlushPipe(WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID)
{
    return m_pfnWinUsb_FlushPipe ? m_pfnWinUsb_FlushPipe(InterfaceHandle, PipeID) : FALSE;
}

BOOL CWinUsbApi::WinUsb_SetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, ULONG ValueLength, PVOID Value)
{
    return m_pfnWinUsb_SetPowerPolicy ? m_pfnWinUsb_SetPowerPolicy(InterfaceHandle, PolicyType, ValueLength, Value) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetPowerPolicy(WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, PULONG ValueLength, PVOID Value)
{
    return m_pfnWinUsb_GetPowerPolicy ? m_pfnWinUsb_GetPowerPolicy(InterfaceHandle, PolicyType, ValueLength, Value) : FALSE;
}

BOOL CWinUsbApi::WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE InterfaceHandle, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait)
{
    // With bWait TRUE this blocks until the overlapped transfer ends; with FALSE an unfinished
    // transfer gives FALSE and ERROR_IO_INCOMPLETE.
    return m_pfnWinUsb_GetOverlappedResult ? m_pfnWinUsb_GetOverlappedResult(InterfaceHandle, lpOverlapped, lpNumberOfBytesTransferred, bWait) : FALSE;
}

PUSB_INTERFACE_DESCRIPTOR CWinUsbApi::WinUsb_ParseConfigurationDescriptor(PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor, PVOID StartPosition, LONG InterfaceNumber, LONG AlternateSetting, LONG InterfaceClass, LONG InterfaceSubClass, LONG InterfaceProtocol)
{
    // Any of the LONG filters set to -1 matches every value; the result points into
    // ConfigurationDescriptor rather than being a copy.
    return m_pfnWinUsb_ParseConfigurationDescriptor ? m_pfnWinUsb_ParseConfigurationDescriptor(ConfigurationDescriptor, StartPosition, InterfaceNumber, AlternateSetting, InterfaceClass, InterfaceSubClass, InterfaceProtocol) : nullptr;
}

PUSB_COMMON_DESCRIPTOR CWinUsbApi::WinUsb_ParseDescriptors(PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition, LONG DescriptorType)
{
    // The result points into DescriptorBuffer; null means no descriptor of DescriptorType lies
    // between StartPosition and the end of the TotalLength bytes.
    return m_pfnWinUsb_ParseDescriptors ? m_pfnWinUsb_ParseDescriptors(DescriptorBuffer, TotalLength, StartPosition, DescriptorType) : nullptr;
}

} // namespace KvWinApi

namespace {
// Constructed before other static objects, so static constructors elsewhere already see the
// library bound.
KvWinApi::CWinUsbApi s_winUsbApi KV_WINAPI_INSTANCE;
}

// The address is a constant, so the pointer holds it before any dynamic initialisation runs.
KvWinApi::IWinUsbApi* g_pWinUsbApi = &s_winUsbApi;
