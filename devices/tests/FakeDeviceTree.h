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
    // Devnodes the installation made: the name it gave (SetupDiCreateDeviceInfo), its description,
    // the hardware-identifier list as written, the scanner's "DeviceData" values.
    std::wstring rootName;
    std::wstring description;
    std::vector<BYTE> hardwareIdBytes;
    std::map<std::wstring, std::wstring> deviceData;
    bool created = false;
    bool removed = false;  // a made devnode that DIF_REMOVE took away is no longer found
    bool needsRestart = false;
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
    // Scripted failures: "<call> <name>" or "<call>" -> the error the call answers. Calls are the
    // SetupAPI function or DIF names ("DIF_INSTALLDEVICE Scanner", "SetupDiBuildDriverInfoList
    // Printer", "SetupDiGetClassDevs USB" with the enumerator), "OpenPrinter" (transceive names),
    // "SetValue <value name>", "CreateKey DeviceData".
    std::map<std::wstring, DWORD> failures;
    std::set<std::wstring> restartAfter;  // "DIF_INSTALLDEVICE Printer": the class installer asks for a restart
    // The statuses XcvData answers per command, one per call in order; then 0.
    std::map<std::wstring, std::vector<DWORD>> xcvStatuses;
};

// The composite printer of most tests: print (USB001), fax, scan, management, mass storage.
FakeTree CompositePrinterTree();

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
    std::vector<std::pair<std::wstring, std::vector<BYTE>>> xcvInputs;  // command and input, every call
    std::wstring openTransceiver;                                       // the last ",Xcv..." name opened
    std::vector<SP_DEVINSTALL_PARAMS_W> installParams;                  // every SetupDiSetDeviceInstallParams

    // The error scripted for the call (with the devnode's name, or alone); 0 when none.
    DWORD FailureOf(const std::wstring& call, const std::wstring& name = std::wstring()) const;
    DWORD sleptMs = 0;
    int enumerations = 0;  // full enumerations of the device tree (cache rebuilds)
    int openSets = 0;      // device-information sets not yet destroyed
    int openKeys = 0;
    int openPrinters = 0;

    // Handle of the devnode with this identifier; 0 when none.
    DEVINST HandleOf(const std::wstring& id) const;
    FakeDevNode* Find(DEVINST handle);

private:
    // The fakes and their assignment to the wrapper pointers, out of this header: their mock bases
    // cost every file that instantiates them dearly to compile.
    struct Fakes;
    std::unique_ptr<Fakes> m_fakes;
};

} // namespace KvFakeTree
