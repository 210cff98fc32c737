// GoogleMock implementation of the setup family, for tests that substitute it
// through g_pSetupApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/SetupApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// With no expectation, a CM_ call returns 0, which is CR_SUCCESS, while a SetupDi BOOL call
// returns FALSE. Methods that return HDEVINFO, HKEY or HINF return nullptr, not
// INVALID_HANDLE_VALUE. A caller that compares only against INVALID_HANDLE_VALUE therefore treats
// the default as a usable handle. No buffer or size out-parameter is filled unless the test adds
// SetArgPointee or SetArrayArgument.
class CMockSetupApi : public ISetupApi
{
public:
    MOCK_METHOD(CONFIGRET, CM_Locate_DevNode, (PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags), (override));
    // The status and the problem number are arguments 0 and 1. SetArgPointee<1>(CM_PROB_DISABLED)
    // together with Return(CR_SUCCESS) models a device reported as disabled.
    MOCK_METHOD(CONFIGRET, CM_Get_DevNode_Status, (PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags), (override));
    // The test copies the device ID into Buffer, which is argument 1, with SetArrayArgument<1>.
    MOCK_METHOD(CONFIGRET, CM_Get_Device_ID, (DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG ulFlags), (override));
    MOCK_METHOD(CONFIGRET, CM_Get_DevNode_Registry_Property, (DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType, PVOID Buffer, PULONG pulLength, ULONG ulFlags), (override));
    MOCK_METHOD(CONFIGRET, CM_Set_DevNode_Registry_Property, (DEVINST dnDevInst, ULONG ulProperty, PCVOID Buffer, ULONG ulLength, ULONG ulFlags), (override));
    MOCK_METHOD(CONFIGRET, CM_Disable_DevNode, (DEVINST dnDevInst, ULONG ulFlags), (override));
    MOCK_METHOD(HDEVINFO, SetupDiGetClassDevs, (const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags), (override));
    MOCK_METHOD(HDEVINFO, SetupDiCreateDeviceInfoList, (const GUID* ClassGuid, HWND hwndParent), (override));
    MOCK_METHOD(BOOL, SetupDiDestroyDeviceInfoList, (HDEVINFO DeviceInfoSet), (override));
    // Under the default FALSE, an enumeration over MemberIndex stops at index 0. A test for N
    // devices returns TRUE N times and then FALSE.
    MOCK_METHOD(BOOL, SetupDiEnumDeviceInfo, (HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData), (override));
    // Callers that size the buffer first read RequiredSize, argument 6, from a call that returns
    // FALSE. To model the two-call pattern, one action sets argument 6 and a second action fills
    // PropertyBuffer, which is argument 4.
    MOCK_METHOD(BOOL, SetupDiGetDeviceRegistryProperty, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize, PDWORD RequiredSize), (override));
    MOCK_METHOD(BOOL, SetupDiOpenDeviceInfo, (HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags, PSP_DEVINFO_DATA DeviceInfoData), (override));
    MOCK_METHOD(BOOL, SetupDiCreateDeviceInfo, (HDEVINFO DeviceInfoSet, PCWSTR DeviceName, const GUID* ClassGuid, PCWSTR DeviceDescription, HWND hwndParent, DWORD CreationFlags, PSP_DEVINFO_DATA DeviceInfoData), (override));
    MOCK_METHOD(BOOL, SetupDiEnumDeviceInterfaces, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid, DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData), (override));
    // Here RequiredSize is argument 4. DeviceInterfaceDetailDataSize, argument 3, is the size the
    // caller allocated, so a second expectation can match on it to return the detail.
    MOCK_METHOD(BOOL, SetupDiGetDeviceInterfaceDetail, (HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData, PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData, DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData), (override));
    MOCK_METHOD(BOOL, SetupDiGetDeviceInstallParams, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams), (override));
    MOCK_METHOD(BOOL, SetupDiSetDeviceInstallParams, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams), (override));
    MOCK_METHOD(BOOL, SetupDiCallClassInstaller, (DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData), (override));
    MOCK_METHOD(HKEY, SetupDiOpenClassRegKey, (const GUID* ClassGuid, REGSAM samDesired), (override));
    MOCK_METHOD(HKEY, SetupDiCreateDevRegKey, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, HINF InfHandle, PCWSTR InfSectionName), (override));
    MOCK_METHOD(HKEY, SetupDiOpenDevRegKey, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, REGSAM samDesired), (override));
    MOCK_METHOD(BOOL, SetupDiBuildDriverInfoList, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType), (override));
    MOCK_METHOD(BOOL, SetupDiDestroyDriverInfoList, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType), (override));
    MOCK_METHOD(BOOL, SetupDiRemoveDevice, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData), (override));
    MOCK_METHOD(BOOL, SetupDiGetSelectedDriver, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData), (override));
    MOCK_METHOD(BOOL, SetupDiGetDriverInfoDetail, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData, PSP_DRVINFO_DETAIL_DATA_W DriverInfoDetailData, DWORD DriverInfoDetailDataSize, PDWORD RequiredSize), (override));
    MOCK_METHOD(HINF, SetupOpenInfFile, (PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine), (override));
    MOCK_METHOD(BOOL, SetupFindFirstLine, (HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context), (override));
    // RequiredSize is argument 6 and ReturnBuffer is argument 4, so the text and its length are
    // supplied with SetArrayArgument<4> and SetArgPointee<6>.
    MOCK_METHOD(BOOL, SetupGetLineText, (PINFCONTEXT Context, HINF InfHandle, PCWSTR Section, PCWSTR Key, PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize), (override));
    // The return type is void, so the default action does nothing. An EXPECT_CALL with Times(1)
    // checks that an opened INF handle is closed exactly once.
    MOCK_METHOD(void, SetupCloseInfFile, (HINF InfHandle), (override));
    // The DWORD default is 0, which equals WAIT_OBJECT_0, the real call's result when no install
    // events are pending.
    MOCK_METHOD(DWORD, CMP_WaitNoPendingInstallEvents, (DWORD dwTimeout), (override));
    MOCK_METHOD(BOOL, SetupDiSetClassInstallParams, (HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize), (override));
};

} // namespace KvWinApi
