// Configuration-manager and device-installation functions (setupapi).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class ISetupApi
{
public:
    // The CM_ operations report through CONFIGRET, which is CR_SUCCESS on success, and do not set
    // the last error. A null device ID locates the root of the device tree.
    virtual CONFIGRET CM_Locate_DevNode(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) = 0;
    // pulProblemNumber is meaningful only when the returned status has DN_HAS_PROBLEM set.
    virtual CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) = 0;
    // BufferLen counts characters.
    virtual CONFIGRET CM_Get_Device_ID(DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG ulFlags) = 0;
    // pulLength counts bytes in both directions; a buffer that is too small gives CR_BUFFER_SMALL
    // along with the size needed.
    virtual CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType, PVOID Buffer, PULONG pulLength, ULONG ulFlags) = 0;
    virtual CONFIGRET CM_Set_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PCVOID Buffer, ULONG ulLength, ULONG ulFlags) = 0;
    virtual CONFIGRET CM_Disable_DevNode(DEVINST dnDevInst, ULONG ulFlags) = 0;
    // Failure returns INVALID_HANDLE_VALUE, not null. Every set obtained here or from
    // SetupDiCreateDeviceInfoList must be freed with SetupDiDestroyDeviceInfoList.
    virtual HDEVINFO SetupDiGetClassDevs(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) = 0;
    virtual HDEVINFO SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent) = 0;
    virtual BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) = 0;
    // DeviceInfoData's cbSize must hold sizeof(SP_DEVINFO_DATA) before the call. To enumerate,
    // count MemberIndex up from 0 until the call returns FALSE with ERROR_NO_MORE_ITEMS.
    virtual BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    // The usual pattern calls once to learn RequiredSize, which fails with
    // ERROR_INSUFFICIENT_BUFFER, then calls again with a buffer of that many bytes.
    virtual BOOL SetupDiGetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize, PDWORD RequiredSize) = 0;
    virtual BOOL SetupDiOpenDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    virtual BOOL SetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceName, const GUID* ClassGuid, PCWSTR DeviceDescription, HWND hwndParent, DWORD CreationFlags, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    virtual BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid, DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) = 0;
    // Uses the same two-call pattern. The detail struct's cbSize must be
    // sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W), the fixed part only, even though the buffer
    // passed is larger so it can hold the path.
    virtual BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData, PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData, DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    // Changing install parameters is read-modify-write: get them, change the fields, then pass
    // them back to SetupDiSetDeviceInstallParams.
    virtual BOOL SetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) = 0;
    virtual BOOL SetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) = 0;
    // Runs the class installer for one DIF code. For codes that take parameters,
    // SetupDiSetClassInstallParams must store them before this call.
    virtual BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    // These key functions return INVALID_HANDLE_VALUE on failure, and a key they return is closed
    // with RegCloseKey.
    virtual HKEY SetupDiOpenClassRegKey(const GUID* ClassGuid, REGSAM samDesired) = 0;
    virtual HKEY SetupDiCreateDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, HINF InfHandle, PCWSTR InfSectionName) = 0;
    virtual HKEY SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, REGSAM samDesired) = 0;
    // A built driver list stays attached to the set or device until SetupDiDestroyDriverInfoList
    // is called with the same DriverType.
    virtual BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) = 0;
    virtual BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) = 0;
    virtual BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) = 0;
    virtual BOOL SetupDiGetSelectedDriver(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData) = 0;
    // Follows the same size query as the other detail functions: RequiredSize reports the bytes
    // needed when DriverInfoDetailDataSize is too small.
    virtual BOOL SetupDiGetDriverInfoDetail(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData, PSP_DRVINFO_DETAIL_DATA_W DriverInfoDetailData, DWORD DriverInfoDetailDataSize, PDWORD RequiredSize) = 0;
    // Failure returns INVALID_HANDLE_VALUE, and ErrorLine can report the line that failed to
    // parse. A handle from here is closed with SetupCloseInfFile.
    virtual HINF SetupOpenInfFile(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine) = 0;
    // Fills Context with the first line of Section, or with the first line carrying Key when Key
    // is given, so that SetupGetLineText can read it.
    virtual BOOL SetupFindFirstLine(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context) = 0;
    // With Context non-null, the InfHandle, Section and Key arguments are ignored;
    // ReturnBufferSize and RequiredSize count characters.
    virtual BOOL SetupGetLineText(PINFCONTEXT Context, HINF InfHandle, PCWSTR Section, PCWSTR Key, PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize) = 0;
    virtual void SetupCloseInfFile(HINF InfHandle) = 0;
    // Returns WAIT_OBJECT_0 once no installs are pending, WAIT_TIMEOUT if dwTimeout runs out
    // first, or WAIT_FAILED.
    virtual DWORD CMP_WaitNoPendingInstallEvents(DWORD dwTimeout) = 0;
    // ClassInstallParams begins with an SP_CLASSINSTALL_HEADER whose InstallFunction names the DIF
    // code. ClassInstallParamsSize covers the whole struct, such as sizeof(SP_PROPCHANGE_PARAMS).
    virtual BOOL SetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize) = 0;

    // The virtual destructor allows deletion through an ISetupApi pointer.
    virtual ~ISetupApi() {}
};

class CSetupApi : public ISetupApi
{
public:
    CSetupApi();
    CSetupApi(const CSetupApi&) = delete;
    CSetupApi& operator=(const CSetupApi&) = delete;
    ~CSetupApi() override;

    CONFIGRET CM_Locate_DevNode(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) override;
    CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) override;
    CONFIGRET CM_Get_Device_ID(DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG ulFlags) override;
    CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType, PVOID Buffer, PULONG pulLength, ULONG ulFlags) override;
    CONFIGRET CM_Set_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PCVOID Buffer, ULONG ulLength, ULONG ulFlags) override;
    CONFIGRET CM_Disable_DevNode(DEVINST dnDevInst, ULONG ulFlags) override;
    HDEVINFO SetupDiGetClassDevs(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) override;
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) override;
    BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiGetDeviceRegistryProperty(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize, PDWORD RequiredSize) override;
    BOOL SetupDiOpenDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceName, const GUID* ClassGuid, PCWSTR DeviceDescription, HWND hwndParent, DWORD CreationFlags, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid, DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) override;
    BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData, PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData, DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) override;
    BOOL SetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) override;
    BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) override;
    HKEY SetupDiOpenClassRegKey(const GUID* ClassGuid, REGSAM samDesired) override;
    HKEY SetupDiCreateDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, HINF InfHandle, PCWSTR InfSectionName) override;
    HKEY SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile, DWORD KeyType, REGSAM samDesired) override;
    BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) override;
    BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) override;
    BOOL SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiGetSelectedDriver(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData) override;
    BOOL SetupDiGetDriverInfoDetail(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_DRVINFO_DATA_W DriverInfoData, PSP_DRVINFO_DETAIL_DATA_W DriverInfoDetailData, DWORD DriverInfoDetailDataSize, PDWORD RequiredSize) override;
    HINF SetupOpenInfFile(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine) override;
    BOOL SetupFindFirstLine(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context) override;
    BOOL SetupGetLineText(PINFCONTEXT Context, HINF InfHandle, PCWSTR Section, PCWSTR Key, PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize) override;
    void SetupCloseInfFile(HINF InfHandle) override;
    DWORD CMP_WaitNoPendingInstallEvents(DWORD dwTimeout) override;
    BOOL SetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize) override;
};

} // namespace KvWinApi

// Callers reach the device functions through this pointer, so it can point at any ISetupApi
// implementation.
extern KvWinApi::ISetupApi* g_pSetupApi;
