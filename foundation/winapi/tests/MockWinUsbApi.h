// GoogleMock implementation of the winusb family, for tests that substitute it
// through g_pWinUsbApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/WinUsbApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Each MOCK_METHOD copies the parameter list of one IWinUsbApi operation, and the (override)
// specifier makes the build fail if a signature drifts from the interface. Tests install an
// instance on g_pWinUsbApi with CScopedApiOverride and set expectations per call. A call with no
// action returns the default value of its return type: 0 (FALSE) for BOOL, and a null pointer for
// the two parse operations.
class CMockWinUsbApi : public IWinUsbApi
{
public:
    MOCK_METHOD(BOOL, WinUsb_Initialize, (HANDLE DeviceHandle, PWINUSB_INTERFACE_HANDLE InterfaceHandle), (override));
    MOCK_METHOD(BOOL, WinUsb_Free, (WINUSB_INTERFACE_HANDLE InterfaceHandle), (override));
    MOCK_METHOD(BOOL, WinUsb_GetAssociatedInterface, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AssociatedInterfaceIndex, PWINUSB_INTERFACE_HANDLE AssociatedInterfaceHandle), (override));
    MOCK_METHOD(BOOL, WinUsb_GetDescriptor, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR DescriptorType, UCHAR Index, USHORT LanguageID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred), (override));
    MOCK_METHOD(BOOL, WinUsb_QueryInterfaceSettings, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, PUSB_INTERFACE_DESCRIPTOR UsbAltInterfaceDescriptor), (override));
    // BufferLength is a pointer, so an action that answers a size query writes the length through
    // it rather than returning it.
    MOCK_METHOD(BOOL, WinUsb_QueryDeviceInformation, (WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG InformationType, PULONG BufferLength, PVOID Buffer), (override));
    MOCK_METHOD(BOOL, WinUsb_SetCurrentAlternateSetting, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR SettingNumber), (override));
    MOCK_METHOD(BOOL, WinUsb_GetCurrentAlternateSetting, (WINUSB_INTERFACE_HANDLE InterfaceHandle, PUCHAR SettingNumber), (override));
    MOCK_METHOD(BOOL, WinUsb_QueryPipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR AlternateInterfaceNumber, UCHAR PipeIndex, PWINUSB_PIPE_INFORMATION PipeInformation), (override));
    MOCK_METHOD(BOOL, WinUsb_SetPipePolicy, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, ULONG ValueLength, PVOID Value), (override));
    MOCK_METHOD(BOOL, WinUsb_GetPipePolicy, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, ULONG PolicyType, PULONG ValueLength, PVOID Value), (override));
    // Buffer, LengthTransferred and Overlapped are plain pointers. An action simulating a
    // completed read fills Buffer and stores the byte count through LengthTransferred, because
    // only the BOOL comes back by value.
    MOCK_METHOD(BOOL, WinUsb_ReadPipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped), (override));
    MOCK_METHOD(BOOL, WinUsb_WritePipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped), (override));
    // SetupPacket arrives by value, so a matcher sees a copy of the caller's packet, and an action
    // that changes it changes nothing on the caller's side.
    MOCK_METHOD(BOOL, WinUsb_ControlTransfer, (WINUSB_INTERFACE_HANDLE InterfaceHandle, WINUSB_SETUP_PACKET SetupPacket, PUCHAR Buffer, ULONG BufferLength, PULONG LengthTransferred, LPOVERLAPPED Overlapped), (override));
    MOCK_METHOD(BOOL, WinUsb_ResetPipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID), (override));
    MOCK_METHOD(BOOL, WinUsb_AbortPipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID), (override));
    MOCK_METHOD(BOOL, WinUsb_FlushPipe, (WINUSB_INTERFACE_HANDLE InterfaceHandle, UCHAR PipeID), (override));
    MOCK_METHOD(BOOL, WinUsb_SetPowerPolicy, (WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, ULONG ValueLength, PVOID Value), (override));
    MOCK_METHOD(BOOL, WinUsb_GetPowerPolicy, (WINUSB_INTERFACE_HANDLE InterfaceHandle, ULONG PolicyType, PULONG ValueLength, PVOID Value), (override));
    // lpNumberOfBytesTransferred is an LPDWORD, unlike the PULONG counts of the read and write
    // calls, and an action must write through the declared type.
    MOCK_METHOD(BOOL, WinUsb_GetOverlappedResult, (WINUSB_INTERFACE_HANDLE InterfaceHandle, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait), (override));
    // Without a WillOnce or ON_CALL this returns a null descriptor pointer. A test that wants an
    // interface found must return a pointer into a buffer it keeps alive for the call.
    MOCK_METHOD(PUSB_INTERFACE_DESCRIPTOR, WinUsb_ParseConfigurationDescriptor, (PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor, PVOID StartPosition, LONG InterfaceNumber, LONG AlternateSetting, LONG InterfaceClass, LONG InterfaceSubClass, LONG InterfaceProtocol), (override));
    // The default here is likewise a null PUSB_COMMON_DESCRIPTOR, and a non-null answer has to
    // point into memory the test owns.
    MOCK_METHOD(PUSB_COMMON_DESCRIPTOR, WinUsb_ParseDescriptors, (PVOID DescriptorBuffer, ULONG TotalLength, PVOID StartPosition, LONG DescriptorType), (override));
};

} // namespace KvWinApi
