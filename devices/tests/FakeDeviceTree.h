#pragma once
// A small Windows device tree described as data, served to the device manager through fakes of
// the SetupAPI/Configuration Manager, registry and spooler families (assigned to g_pSetupApi,
// g_pRegistryApi and g_pSpoolerApi for a test's lifetime). Every call that changes something
// (devnode removal, driver and monitor deletion, purges, port commands) is written to one call
// log so a test can check what reached Windows and in which order.
#include "foundation/winapi/WinApiPlatform.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/winapi/tests/MockKernelApi.h"
#include "foundation/winapi/tests/MockRegistryApi.h"
#include "foundation/winapi/tests/MockSetupApi.h"
#include "foundation/winapi/tests/MockSpoolerApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

namespace KvFakeTree
{

// Setup classes and interface classes the device manager knows, as the texts the tree uses.
extern const wchar_t kClassUsb[];
extern const wchar_t kClassPrinter[];
extern const wchar_t kClassImage[];
extern const wchar_t kClassDiskDrive[];
extern const wchar_t kClassUsbDevice[];
extern const wchar_t kInterfaceUsbPrint[];
extern const wchar_t kInterfaceImage[];
extern const wchar_t kInterfaceVolume[];

// What a faulty layer below might throw: nothing the standard library knows.
struct ForeignFault
{
};

struct FakeDevNode
{
    std::wstring id;  // device instance identifier
    std::wstring setupClass;
    std::wstring parentIdPrefix;
    std::wstring containerId;
    std::map<std::wstring, std::wstring> driverValues;  // DriverDesc, ModelName, FriendlyName, CreateFileName
    std::map<std::wstring, DWORD> parameters;           // Device Parameters DWORDs
    std::map<std::wstring, std::wstring> textParameters;
    std::map<std::wstring, std::wstring> interfaces;  // interface class text -> path
    std::wstring friendlyName;
    std::vector<std::wstring> compatibleIds;
    std::wstring matchingDeviceId;  // of its driver key; empty: its own hardware identifier
    DWORD configFlags = 0;
    ULONG problem = 0;  // 45: phantom (not plugged in)
    bool needsRebootOnRemoval = false;
    bool throwOnRead = false;  // any property read throws std::bad_alloc (out of memory)
    bool throwForeignOnRead = false;  // any property read throws something no standard class describes
    bool unreadableId = false;
};

struct FakeQueue
{
    std::wstring name;
    std::wstring deviceInstanceId;
    int jobs = 0;
    bool purgeClearsJobs = true;
    std::wstring driver;
    // Printer data by "key/value": type and bytes as stored (the device instance identifier is
    // served from deviceInstanceId unless given here).
    std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> data;
    DWORD dataError = 0;  // answered by every printer-data call when set
};

struct FakePort
{
    std::wstring name;
    std::wstring monitor;
};

struct FakeDriver
{
    std::wstring name;
    std::wstring monitor;
    std::wstring hardwareId;
    int inUseAnswers = 0;  // DeletePrinterDriverEx answers "in use" this many times
    DWORD deleteError = 0;
    DWORD monitorDeleteError = 0;
};

struct FakeTree
{
    std::vector<FakeDevNode> devnodes;  // handle = index + 1
    std::vector<FakeQueue> queues;
    std::vector<FakeDriver> drivers;
    std::map<std::wstring, std::wstring> mountedDevices;  // "\DosDevices\E:" -> text stored
    std::wstring driverDirectory;                          // the printer driver directory
    std::vector<FakePort> ports;
};

// The composite printer of most tests: print (USB001), fax, scan, management, mass storage.
FakeTree CompositePrinterTree();

class CFakeWindows;

class CFakeSetupApi : public KvWinApi::CMockSetupApi
{
public:
    explicit CFakeSetupApi(CFakeWindows& windows) : m_w(windows) {}
    CONFIGRET CM_Locate_DevNode(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) override;
    CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) override;
    CONFIGRET CM_Get_Device_ID(DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG ulFlags) override;
    CONFIGRET CM_Get_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType, PVOID Buffer,
                                               PULONG pulLength, ULONG ulFlags) override;
    HDEVINFO SetupDiGetClassDevs(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) override;
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) override;
    BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiOpenDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags,
                               PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid,
                                     DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) override;
    BOOL SetupDiGetDeviceInterfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                         DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                         PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiGetDeviceInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) override;
    BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) override;
    BOOL SetupDiSetClassInstallParams(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                      PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize) override;

private:
    CFakeWindows& m_w;
};

class CFakeRegistryApi : public KvWinApi::CMockRegistryApi
{
public:
    explicit CFakeRegistryApi(CFakeWindows& windows) : m_w(windows) {}
    LONG OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) override;
    LONG CloseKey(HKEY hKey) override;
    LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) override;

private:
    CFakeWindows& m_w;
};

class CFakeSpoolerApi : public KvWinApi::CMockSpoolerApi
{
public:
    explicit CFakeSpoolerApi(CFakeWindows& windows) : m_w(windows) {}
    BOOL OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) override;
    BOOL ClosePrinter(HANDLE hPrinter) override;
    BOOL EnumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                      LPDWORD pcReturned) override;
    // Level 2: the queue's name, driver and port (its devnode's PortName parameter).
    BOOL GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) override;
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
    DWORD SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                           DWORD cbData) override;
    BOOL GetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                          LPDWORD pcbNeeded) override;
    BOOL EnumPorts(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    BOOL XcvData(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                 DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) override;

private:
    CFakeWindows& m_w;
};

// The fakes of one test, assigned to the global wrapper pointers while the object lives.
class CFakeWindows
{
public:
    explicit CFakeWindows(FakeTree tree);
    ~CFakeWindows();
    CFakeWindows(const CFakeWindows&) = delete;
    CFakeWindows& operator=(const CFakeWindows&) = delete;

    FakeTree tree;
    std::vector<std::wstring> calls;  // "remove <id>", "delete driver <name>", "purge <queue>" ...
    std::vector<BYTE> lastXcvInput;
    DWORD sleptMs = 0;
    int enumerations = 0;  // full enumerations of the device tree (cache rebuilds)
    int openSets = 0;      // device-information sets not yet destroyed
    int openKeys = 0;
    int openPrinters = 0;

    // Handle of the devnode with this identifier; 0 when none.
    DEVINST HandleOf(const std::wstring& id) const;
    FakeDevNode* Find(DEVINST handle);

private:
    testing::NiceMock<CFakeSetupApi> m_setup;
    testing::NiceMock<CFakeRegistryApi> m_registry;
    testing::NiceMock<CFakeSpoolerApi> m_spooler;
    testing::NiceMock<KvWinApi::CMockKernelApi> m_kernel;
    KvWinApi::CScopedApiOverride<KvWinApi::ISetupApi> m_setupOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::IRegistryApi> m_registryOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::ISpoolerApi> m_spoolerOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> m_kernelOverride;
};

} // namespace KvFakeTree
