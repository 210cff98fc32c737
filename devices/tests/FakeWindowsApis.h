/*
 * Declares three fakes, one each for the configuration manager and SetupDi family, the registry
 * and the spooler. Each derives from the matching mock class and overrides only the calls listed
 * in it. Every fake holds a reference to one CFakeWindows, the shared state its overridden calls
 * work on. The constructors do nothing but store that reference, so a fake must not outlive the
 * CFakeWindows it was given. Any call a fake does not override keeps the mock base's behavior.
 */
#pragma once
// The Windows API fakes behind CFakeWindows: mocks of the setup, registry and spooler families whose
// calls answer from the fake device tree. Only the fake tree's own sources include this header.
#include "devices/tests/FakeDeviceTree.h"

#include <gmock/gmock.h>

#include "foundation/winapi/tests/MockKernelApi.h"
#include "foundation/winapi/tests/MockRegistryApi.h"
#include "foundation/winapi/tests/MockSetupApi.h"
#include "foundation/winapi/tests/MockSpoolerApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

namespace KvFakeTree
{

// Only declared here. The fakes hold it by reference, which needs no complete type.
class CFakeWindows;

// Each override replaces the matching virtual of CMockSetupApi. Calls not listed here keep the
// mock base's behavior.
class CFakeSetupApi : public KvWinApi::CMockSetupApi
{
public:
    // Stores the reference only. The CFakeWindows passed in must stay alive as long as this fake,
    // since every override reaches it through m_w.
    explicit CFakeSetupApi(CFakeWindows& windows) : m_w(windows) {}
    CONFIGRET CM_Locate_DevNode(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) override;
    CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) override;
    CONFIGRET CM_Get_Device_ID(DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG ulFlags) override;
    // Callers follow the real call's contract: pulLength goes in as the buffer size and comes back
    // as the size of the property's data.
    CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType, PVOID Buffer,
                                               PULONG pulLength, ULONG ulFlags) override;
    // With the real API, sets from this call or from SetupDiCreateDeviceInfoList are given back
    // through SetupDiDestroyDeviceInfoList.
    HDEVINFO SetupDiGetClassDevs(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) override;
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) override;
    // As with the real enumeration, callers walk MemberIndex up from zero until the call returns
    // FALSE.
    BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiOpenDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags,
                               PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid,
                                     DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) override;
    // With the real API, callers first pass no detail buffer to learn RequiredSize, then call
    // again with a buffer of that size.
    BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                         DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                         PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) override;
    BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                      PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize) override;
    BOOL SetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceName, const GUID* ClassGuid, PCWSTR DeviceDescription,
                                 HWND hwndParent, DWORD CreationFlags, PSP_DEVINFO_DATA DeviceInfoData) override;
    CONFIGRET CM_Set_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PCVOID Buffer, ULONG ulLength,
                                               ULONG ulFlags) override;
    BOOL SetupDiSetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) override;
    // With the real API, a driver list built here is paired with SetupDiDestroyDriverInfoList for
    // the same set, device and DriverType.
    BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) override;
    BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) override;
    HKEY SetupDiCreateDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile,
                                DWORD KeyType, HINF InfHandle, PCWSTR InfSectionName) override;

private:
    // A made devnode's DIF request: logged, failed or flagged as scripted, and what the class
    // installer would do (a queue for a printer, driver values for every function).
    BOOL InstallRequest(DI_FUNCTION function, FakeDevNode& node);
    // Shared fake state, referenced and not owned. The registry and spooler fakes hold the same
    // kind of reference.
    CFakeWindows& m_w;
};

// Overrides five calls of CMockRegistryApi; any other registry call keeps the base mock's
// behavior.
class CFakeRegistryApi : public KvWinApi::CMockRegistryApi
{
public:
    explicit CFakeRegistryApi(CFakeWindows& windows) : m_w(windows) {}
    LONG OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) override;
    LONG CloseKey(HKEY hKey) override;
    // As in the real API, lpcbData is in-out: the buffer's size going in, the value's size coming
    // back.
    LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) override;
    LONG SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) override;
    LONG CreateKey(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult,
                   LPDWORD lpdwDisposition) override;

private:
    // Not owned; CFakeWindows must outlive this fake.
    CFakeWindows& m_w;
};

// Its overrides replace CMockSpoolerApi's and reach CFakeWindows through m_w, as the other fakes
// do.
class CFakeSpoolerApi : public KvWinApi::CMockSpoolerApi
{
public:
    explicit CFakeSpoolerApi(CFakeWindows& windows) : m_w(windows) {}
    // As with the real spooler, a handle opened here is given back through ClosePrinter.
    BOOL OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) override;
    BOOL ClosePrinter(HANDLE hPrinter) override;
    // Follows the real API's two-step sizing: pcbNeeded reports the bytes required and pcReturned
    // the number of entries written.
    BOOL EnumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                      LPDWORD pcReturned) override;
    // Level 2: the queue's name, driver and port (its devnode's PortName parameter).
    BOOL GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) override;
    // Unlike the BOOL calls, the real GetPrinterDataEx and SetPrinterDataEx return a Win32 error
    // code directly instead of setting the last error.
    DWORD GetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                           LPDWORD pcbNeeded) override;
    BOOL EnumPrinterDrivers(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    BOOL DeletePrinterDriverEx(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag,
                               DWORD dwVersionFlag) override;
    BOOL GetPrinterDriverDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                   LPDWORD pcbNeeded) override;
    BOOL DeleteMonitor(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) override;
    BOOL EnumJobs(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
                  LPDWORD pcReturned) override;
    BOOL SetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) override;
    BOOL DeletePrinter(HANDLE hPrinter) override;
    DWORD SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                           DWORD cbData) override;
    BOOL GetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                          LPDWORD pcbNeeded) override;
    BOOL EnumPorts(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    // In the real API, pdwStatus carries the port monitor's own status, apart from the BOOL the
    // call returns.
    BOOL XcvData(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                 DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) override;

private:
    // Not owned; CFakeWindows must outlive this fake.
    CFakeWindows& m_w;
};

} // namespace KvFakeTree
