// USB printers recognised from a fake device tree: functions, kinds, serial numbers, model names
// and queues; opening by serial number and by port; the enumeration's resilience; removal order.
#include "devices/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/AllDevices.h"
#include "devices/DevNodeCache.h"
#include "devices/DeviceManagerLib.h"
#include "devices/DevNodeManager.h"
#include "devices/USBDevice.h"
#include "foundation/utils/Progress.h"

namespace
{

using namespace KvDeviceManager;
using namespace KvFakeTree;

// Each function reports one of these paths as its address. The print and fax functions of the
// composite printer both report kPrintPath, and the management and scan functions each report
// their own path.
const wchar_t kPrintPath[] = L"\\\\.\\pipe\\usb#vid_7001&pid_1234&mi_00#7&p&0&0000#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const wchar_t kManagementPath[] = L"\\\\.\\pipe\\usb#vid_7001&pid_1234&mi_02#7&p&0&0002#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
const wchar_t kScanPath[] = L"\\\\?\\usb#vid_7001&pid_1234&mi_01#7&p&0&0001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
const wchar_t kContainer[] = L"{5A7E1B2C-0000-4000-8000-000000000001}";

// The library's devnode cache lives while the library is initialised; each test has its own.
class CacheScope
{
public:
    // The constructor and destructor pair CreateInstance with DestroyInstance, so the cache lasts
    // exactly as long as the scope. Each test declares its scope after its CFakeWindows, so the
    // cache is destroyed before the fakes it read from.
    CacheScope() { CDevNodeCache::CreateInstance(); }
    ~CacheScope() { CDevNodeCache::DestroyInstance(); }
};

// Answers true a number of times, then false (the user pressed Cancel).
class CCancelAfter : public KvUtils::CProgress
{
public:
    explicit CCancelAfter(int answers) : m_answers(answers) {}
    // The post-decrement answers true while the count was still positive. With 3 the first three
    // calls continue and the fourth cancels; with 0 or -1 the first call already cancels.
    bool OnProgress(double, int, va_list) override { return m_answers-- > 0; }

private:
    int m_answers;
};

// One function the test expects a device to have. The address is a device path, a drive letter or
// empty.
struct ExpectedFunction
{
    DeviceFunctionKind kind;
    std::wstring friendlyName;
    std::wstring driverName;
    std::wstring address;
};

// Everything ExpectDevice checks on one device. The functions vector lists every function kind the
// device must report, and no others.
struct ExpectedDevice
{
    std::wstring serial;
    std::wstring model;
    std::wstring container;
    bool online;
    bool badDevNodes;
    bool driverMissing;
    std::vector<ExpectedFunction> functions;
};

// ASSERT_NE only returns from this helper, so a null device fails the test without checking the
// other fields. The caller then goes on with its next device.
void ExpectDevice(IDevice* device, const ExpectedDevice& expected)
{
    ASSERT_NE(nullptr, device);
    // The wide serial is narrowed one character at a time for the trace message, which reads
    // correctly for ASCII serials such as those below.
    SCOPED_TRACE(testing::Message() << "device " << std::string(expected.serial.begin(), expected.serial.end()));
    EXPECT_EQ(DeviceConnection_USB, device->GetConnectionType());
    EXPECT_EQ(expected.serial, device->GetSerialNumber());
    EXPECT_EQ(expected.model, device->GetModelName());
    EXPECT_EQ(expected.container, device->GetContainerID());
    EXPECT_EQ(expected.online, device->IsOnline());
    EXPECT_EQ(expected.badDevNodes, device->HasBadDevNodes());
    EXPECT_EQ(expected.driverMissing, device->IsDriverMissing());
    // Every kind from kFirstFunctionKind to kLastFunctionKind is probed, so an extra function the
    // device reports, but the expectation leaves out, makes the counts differ.
    int present = 0;
    for (int kind = kFirstFunctionKind; kind <= kLastFunctionKind; ++kind)
        present += device->HasFunction(static_cast<DeviceFunctionKind>(kind)) ? 1 : 0;
    EXPECT_EQ(static_cast<int>(expected.functions.size()), present);
    for (const ExpectedFunction& f : expected.functions)
    {
        IDeviceFunction* function = nullptr;
        // GetFunction must succeed before the function is dereferenced. The ASSERT leaves the
        // helper rather than read through a null pointer.
        ASSERT_EQ(S_OK, device->GetFunction(f.kind, &function)) << "kind " << f.kind;
        EXPECT_EQ(f.kind, function->GetFunctionType());
        EXPECT_EQ(f.friendlyName, function->GetFriendlyName()) << "kind " << f.kind;
        EXPECT_EQ(f.driverName, function->GetDriverName()) << "kind " << f.kind;
        EXPECT_EQ(f.address, function->GetAddress()) << "kind " << f.kind;
    }
}

// Print and fax share one address. The mass-storage function's address is the drive letter of the
// card reader's volume, checked directly in DriveLetterComesFromTheVolumeOrTheFirstChild.
const ExpectedDevice kCompositePrinter = {
    L"SN0001", L"SimPrinter Alpha", kContainer, true, false, false,
    {{DeviceFunction_Print, L"SimPrinter Alpha (USB)", L"SimPrinter Alpha PCL", kPrintPath},
     {DeviceFunction_Fax, L"SimPrinter Alpha Fax", L"SimPrinter Alpha Fax", kPrintPath},
     {DeviceFunction_Scan, L"SimPrinter Alpha Scanner", L"SimPrinter Alpha Scan", kScanPath},
     {DeviceFunction_Management, L"REST(VEDRA)", L"SimPrinter Alpha REST", kManagementPath},
     {DeviceFunction_MassStorage, L"SimPrinter Card Reader USB Device", L"Disk drive", L"E:"}}};
// Unplugged, and its queue lost its driver: still listed, marked bad.
const ExpectedDevice kStalePrinter = {L"SN0002", L"", L"", false, true, true,
                                      {{DeviceFunction_Print, L"SimPrinter Gamma", L"", L""}}};
// With no printer queue, the model becomes the driver name of its only function. Its address is
// empty because the stick's devnode yields no drive letter.
const ExpectedDevice kUsbStick = {L"5E4B0001", L"Disk drive", L"", true, false, false,
                                  {{DeviceFunction_MassStorage, L"Quillby Stash USB Device", L"Disk drive", L""}}};

TEST(UsbDevices, TheTreesPrintersComeOutWithTheirFunctionsAndQueues)
{
    CFakeWindows windows(CompositePrinterTree());
    CacheScope cache;
    CUSBDevices devices;
    // A null progress sink means the walk is never asked to cancel.
    ASSERT_EQ(S_OK, devices.GetInstalledDevices(nullptr));
    // The hub and the composite device's interfaces ("&MI_") are no devices of their own.
    ASSERT_EQ(3u, devices.GetCount());
    // Devices are checked by index, so this also pins the enumeration order: the composite
    // printer, then the unplugged one, then the stick.
    ExpectDevice(devices.GetDevice(0), kCompositePrinter);
    ExpectDevice(devices.GetDevice(1), kStalePrinter);
    ExpectDevice(devices.GetDevice(2), kUsbStick);
    IUSBDevice* stale = nullptr;
    // The bad-devnode list is reachable only through the IUSBDevice interface. Only the print
    // queue devnode that lost its driver is listed, not the unplugged printer's USB devnode.
    ASSERT_EQ(S_OK, devices.GetDevice(1)->GetUSBDevice(&stale));
    EXPECT_EQ(StringList{L"USBPRINT\\SIMPRINTER_GAMMA\\8&X&0&USB003"}, stale->GetBadDevNodeInstanceIDList());
    // The fakes count handles still open. Zero sets, keys and printers means every handle the
    // enumeration opened was closed again.
    EXPECT_EQ(0, windows.openSets);
    EXPECT_EQ(0, windows.openKeys);
    EXPECT_EQ(0, windows.openPrinters);
}

// The model is taken from the print queue's ModelName value, then from its DriverDesc, and when
// both are missing from the scan function's driver name.
TEST(UsbDevices, ModelNameFallsBackThroughTheFunctionOrder)
{
    struct Case
    {
        const char* name;
        bool withModelValue;
        std::wstring printDriver;
        std::wstring model;
    };
    const Case cases[] = {
        {"PrinterModelValueWins", true, L"SimPrinter Alpha PCL", L"SimPrinter Alpha"},
        {"PrintDriverNameWithoutModelValue", false, L"SimPrinter Alpha PCL", L"SimPrinter Alpha PCL"},
        {"ScanDriverWhenPrintDriverIsEmpty", false, L"", L"SimPrinter Alpha Scan"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        // Index 3 in CompositePrinterTree is the composite printer's print queue,
        // USBPRINT\SIMPRINTER_ALPHA.
        FakeDevNode& queue = tree.devnodes[3];
        // Erasing the value, rather than setting it to empty, is what makes the next source in the
        // order take over.
        if (!c.withModelValue)
            queue.driverValues.erase(L"ModelName");
        if (c.printDriver.empty())
            queue.driverValues.erase(L"DriverDesc");
        else
            queue.driverValues[L"DriverDesc"] = c.printDriver;
        CFakeWindows windows(tree);
        CacheScope cache;
        CUSBDevice device;
        // The last argument false lets Init accept an offline device. These cases change only
        // values, so the printer stays online regardless.
        ASSERT_EQ(S_OK, device.Init(L"SN0001", nullptr, false));
        EXPECT_EQ(c.model, device.GetModelName());
    }
}

// A name is a serial number, compared case-sensitively against the end of the device identifier,
// or a port name in upper case such as USB001. Interface and hub instance parts, and the empty
// name, are refused as invalid rather than reported not found.
TEST(UsbDevices, OpensByNameOrPort)
{
    struct Case
    {
        const char* name;
        const wchar_t* deviceName;
        bool onlineOnly;
        HRESULT result;
        const wchar_t* serial;
    };
    const Case cases[] = {
        {"SerialNumber", L"SN0001", true, S_OK, L"SN0001"},
        {"SerialNumberEndsTheIdentifierExactly", L"sn0001", true, KvErrorCode::DevMgrError_DeviceNotFound, nullptr},
        {"PortNameSelectsItsPrinter", L"USB001", true, S_OK, L"SN0001"},
        {"FaxPortSelectsTheSamePrinter", L"USB002", true, S_OK, L"SN0001"},
        {"LowerCasePortIsASerialNumber", L"usb001", true, KvErrorCode::DevMgrError_DeviceNotFound, nullptr},
        {"UnknownPort", L"USB999", false, KvErrorCode::DevMgrError_DeviceNotFound, nullptr},
        {"OfflinePortWhenOfflineAllowed", L"USB003", false, S_OK, L"SN0002"},
        {"OfflinePortWhenOnlineOnly", L"USB003", true, KvErrorCode::DevMgrError_DeviceNotFound, nullptr},
        {"OfflineSerialWhenOnlineOnly", L"SN0002", true, KvErrorCode::DevMgrError_DeviceNotFound, nullptr},
        {"InterfaceIsNoDevice", L"7&P&0&0000", false, KvErrorCode::DevMgrError_InvalidArg, nullptr},
        {"HubIsNoDevice", L"5&1A2B&0&1", false, KvErrorCode::DevMgrError_InvalidArg, nullptr},
        {"EmptyName", L"", false, KvErrorCode::DevMgrError_InvalidArg, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeWindows windows(CompositePrinterTree());
        CacheScope cache;
        CUSBDevice device;
        // The third Init argument restricts the search to online devices. SN0002 on USB003 is
        // found only when it is false.
        EXPECT_EQ(c.result, device.Init(c.deviceName, nullptr, c.onlineOnly));
        // A null serial marks a failing case; the device's serial is then left unchecked.
        if (c.serial != nullptr)
            EXPECT_EQ(c.serial, device.GetSerialNumber());
        EXPECT_EQ(0, windows.openSets);
    }
}

TEST(UsbDevices, EnumerationSkipsFailingItemsAndStopsOnlyOnOutOfMemoryOrCancel)
{
    struct Case
    {
        const char* name;
        // Index 0 is never broken, so a value of 0 leaves the tree intact.
        size_t brokenDevnode;  // index in the tree
        bool outOfMemory;      // otherwise: its identifier cannot be read
        int progressAnswers;   // -1: no progress sink
        HRESULT result;
        std::vector<std::wstring> serials;
    };
    const Case cases[] = {
        {"UnreadableDevnodeIsSkipped", 9, false, -1, S_OK, {L"SN0001", L"5E4B0001"}},
        {"OutOfMemoryStopsAndKeepsWhatCameBefore", 9, true, -1, KvErrorCode::DevMgrError_OutOfMemory, {L"SN0001"}},
        {"CancelStopsTheWalk", 0, false, 3, KvErrorCode::Error_Cancelled, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        // The walk reaches SN0001 before index 9 and the stick after it. Hence an unreadable index
        // 9 drops only SN0002, while out of memory keeps only SN0001.
        if (c.brokenDevnode != 0)
        {
            FakeDevNode& broken = tree.devnodes[c.brokenDevnode];
            // Guards the hard-coded index: if CompositePrinterTree is reordered, the case fails
            // here instead of breaking some other devnode.
            ASSERT_EQ(L"USB\\VID_7001&PID_5678\\SN0002", broken.id);
            (c.outOfMemory ? broken.throwOnRead : broken.unreadableId) = true;
        }
        CFakeWindows windows(tree);
        CacheScope cache;
        CCancelAfter sink(c.progressAnswers);
        // Passing null instead of the sink means no progress is reported at all. With 3 answers
        // the walk is cancelled on the fourth report, before any device is kept.
        KvUtils::CProgressAggregator progress(c.progressAnswers >= 0 ? &sink : nullptr, 1);
        CUSBDevices devices;
        EXPECT_EQ(c.result, devices.GetInstalledDevices(&progress));
        std::vector<std::wstring> serials;
        for (unsigned i = 0; i < devices.GetCount(); ++i)
            serials.push_back(devices.GetDevice(i)->GetSerialNumber());
        // Even the failing cases check the list, which shows that devices found before an
        // out-of-memory stop stay in the collection.
        EXPECT_EQ(c.serials, serials);
        EXPECT_EQ(0, windows.openSets);
        EXPECT_EQ(0, windows.openKeys);
    }
}

// An exception the library does not know, thrown while reading devnode 9, is turned into
// DevMgrError_Fail. It leaves no devices behind, neither in CAllDevices nor through the library's
// C-style entry points.
TEST(UsbDevices, AForeignExceptionFailsTheSearchInsteadOfTheProcess)
{
    FakeTree tree = CompositePrinterTree();
    tree.devnodes[9].throwForeignOnRead = true;
    CFakeWindows windows(tree);
    {
        CacheScope cache;
        CAllDevices all;
        EXPECT_EQ(KvErrorCode::DevMgrError_Fail, all.GetInstalledDevices(DeviceKind_USB, nullptr));
        EXPECT_EQ(0u, all.GetCount());
    }
    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    IDeviceManager* manager = nullptr;
    ASSERT_EQ(S_OK, OpenDeviceManager(&manager));
    IDevices* devices = nullptr;
    EXPECT_EQ(KvErrorCode::DevMgrError_Fail, manager->GetInstalledDevices(DeviceKind_USB, &devices, nullptr));
    // On failure the out parameter stays null, so the caller has nothing to release.
    EXPECT_EQ(nullptr, devices);
    EXPECT_EQ(S_OK, CloseDeviceManager(manager));
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
    EXPECT_EQ(0, windows.openSets);
    EXPECT_EQ(0, windows.openKeys);
}

// Builds the log entries the fakes record for devnode removals, keeping the given order.
std::vector<std::wstring> Removals(const std::vector<std::wstring>& ids)
{
    std::vector<std::wstring> calls;
    for (const std::wstring& id : ids)
        calls.push_back(L"remove " + id);
    return calls;
}

// Opens the composite printer in the fakes' tree and uninstalls it; the calls it made before are
// left out of the call log.
HRESULT UninstallCompositePrinter(CFakeWindows& windows)
{
    CacheScope cache;
    CUSBDevice device;
    // Only online devices are accepted, since the printer must be plugged in to be uninstalled.
    const HRESULT opened = device.Init(L"SN0001", nullptr, true);
    EXPECT_EQ(S_OK, opened);
    // Clearing the log after Init leaves only the uninstallation's calls in it. If Init failed,
    // its error is returned without an uninstall; the EXPECT_EQ has already marked the test
    // failed.
    windows.calls.clear();
    return opened != S_OK ? opened : device.Uninstall(nullptr, false);
}

// The composite printer's subtree, descendants before their ancestors.
const std::vector<std::wstring> kPrinterSubtreeRemovalOrder = {
    L"USBSTOR\\DISK&VEN_SIMPRINT&PROD_CARD\\8&S&0&000", L"USB\\VID_7001&PID_1234&MI_03\\7&P&0&0003",
    L"USB\\VID_7001&PID_1234&MI_02\\7&P&0&0002",      L"USB\\VID_7001&PID_1234&MI_01\\7&P&0&0001",
    L"USBPRINT\\SIMPRINTER_ALPHA_FAX\\8&Q&0&USB002",       L"USBPRINT\\SIMPRINTER_ALPHA\\8&Q&0&USB001",
    L"USB\\VID_7001&PID_1234&MI_00\\7&P&0&0000",      L"USB\\VID_7001&PID_1234\\SN0001"};

// Uninstalling the printer's USB devnode removes all eight devnodes below and including it. The
// order is kPrinterSubtreeRemovalOrder, so no devnode goes before its descendants.
TEST(DevNodeRemoval, SubtreeGoesDescendantsFirst)
{
    CFakeWindows windows(CompositePrinterTree());
    CacheScope cache;
    CDevNodeManager manager;
    EXPECT_EQ(S_OK, manager.UninstallDevice(CDevNode(L"USB\\VID_7001&PID_1234\\SN0001"), nullptr));
    EXPECT_EQ(Removals(kPrinterSubtreeRemovalOrder), windows.calls);
    EXPECT_EQ(0, windows.openSets);
}

// A container is named by its GUID in braces, compared exactly; a text that names no device's
// own container (none at all, the computer's, the null GUID) is refused before anything is removed.
TEST(DevNodeRemoval, ContainerIdentifierIsComparedExactly)
{
    struct Case
    {
        const char* name;
        std::wstring container;
        HRESULT result;
        size_t removals;
    };
    // The lower-case text is well-formed, so it is accepted, but it matches no devnode's container
    // exactly and removes nothing. Malformed, computer and null containers are refused with
    // InvalidArg before any removal.
    const Case cases[] = {
        {"SameText", kContainer, S_OK, 8},
        {"OtherCase", L"{5a7e1b2c-0000-4000-8000-000000000001}", S_OK, 0},
        {"WithoutBraces", L"5A7E1B2C-0000-4000-8000-000000000001", KvErrorCode::DevMgrError_InvalidArg, 0},
        {"Empty", L"", KvErrorCode::DevMgrError_InvalidArg, 0},
        {"TheComputersContainer", L"{00000000-0000-0000-FFFF-FFFFFFFFFFFF}", KvErrorCode::DevMgrError_InvalidArg, 0},
        {"TheNullGuid", L"{00000000-0000-0000-0000-000000000000}", KvErrorCode::DevMgrError_InvalidArg, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeWindows windows(CompositePrinterTree());
        CacheScope cache;
        // The eight removals of SameText are the printer's subtree, every devnode carrying
        // kContainer in the tree.
        EXPECT_EQ(c.result, CDevNodeManager().UninstallDeviceContainerNodes(c.container, nullptr));
        EXPECT_EQ(c.removals, windows.calls.size());
        EXPECT_EQ(0, windows.openSets);
    }
}

TEST(UsbDevices, UninstallReachesEveryFakeInOrder)
{
    FakeTree tree = CompositePrinterTree();
    // Two pending jobs on the print queue make it be purged before any devnode goes; the purge
    // names the queue by its friendly name.
    tree.queues[0].jobs = 2;
    CFakeWindows windows(tree);
    ASSERT_EQ(S_OK, UninstallCompositePrinter(windows));

    std::vector<std::wstring> expected = {L"purge SimPrinter Alpha (USB)"};
    const std::vector<std::wstring> subtree = Removals(kPrinterSubtreeRemovalOrder);
    expected.insert(expected.end(), subtree.begin(), subtree.end());
    // Then every devnode of the container (the fake keeps them), last enumerated first.
    expected.insert(expected.end(), subtree.begin(), subtree.end());
    // Drivers go after all devnodes. The language monitor goes right after the print driver that
    // uses it, before the fax driver.
    expected.push_back(L"delete driver SimPrinter Alpha PCL");
    expected.push_back(L"delete monitor SimPrinter Language Monitor");
    expected.push_back(L"delete driver SimPrinter Alpha Fax");
    EXPECT_EQ(expected, windows.calls);
    EXPECT_EQ(0, windows.openSets);
    EXPECT_EQ(0, windows.openPrinters);
}

// The devnodes an uninstallation removed, in order.
std::vector<std::wstring> RemovalCalls(const std::vector<std::wstring>& calls)
{
    // Keeps only entries beginning with the seven characters "remove ", dropping purges and driver
    // or monitor deletions while keeping their relative order.
    std::vector<std::wstring> removals;
    for (const std::wstring& call : calls)
        if (call.compare(0, 7, L"remove ") == 0)
            removals.push_back(call);
    return removals;
}

// A printer on a port that Windows counts as not removable sits in the computer's own container.
// Its uninstallation removes its own devnodes (its devnode and those below it) and never the
// computer's, nor a devnode of a container whose identifier is no well-formed GUID; a printer in a
// container of its own still takes that container's devnodes along.
TEST(UsbDevices, UninstallNeverRemovesByTheComputersContainer)
{
    // The container identifier Windows gives the computer's own devices, in the braced upper-case
    // form.
    const std::wstring kComputer = L"{00000000-0000-0000-FFFF-FFFFFFFFFFFF}";
    const std::wstring kPrinterWsdQueue = L"SWD\\PRINTENUM\\{5A7E1B2C-0001}";
    const std::vector<std::wstring> kComputersDevnodes = {L"ROOT\\SIMBOARD\\0000", L"ROOT\\SIMKEYBOARD\\0000"};
    struct Case
    {
        const char* proves;
        std::wstring container;  // the printer's, which the computer's devices share unless it is kContainer
        bool byContainer;        // the container's devnodes are removed after the printer's own
    };
    const Case cases[] = {
        {"the computer's container: only the printer's own devnodes", kComputer, false},
        {"the same in lower case", L"{00000000-0000-0000-ffff-ffffffffffff}", false},
        {"a container without braces is no well-formed GUID", L"00000000-0000-0000-FFFF-FFFFFFFFFFFF", false},
        {"a container that is no GUID at all", L"{SimPrinter}", false},
        {"the null GUID names no device's container", L"{00000000-0000-0000-0000-000000000000}", false},
        {"a container of its own: its devnodes go as well", kContainer, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        FakeTree tree = CompositePrinterTree();
        // Moving every devnode of the printer's container into the case's container keeps the
        // tree's shape and changes only which container is tested.
        for (FakeDevNode& node : tree.devnodes)
            if (node.containerId == kContainer)
                node.containerId = c.container;
        // The queue is appended after all other devnodes, so in a removal by container, which goes
        // last enumerated first, it is the first to be removed.
        FakeDevNode wsdQueue;  // the printer's network queue, not below its USB devnode
        wsdQueue.id = kPrinterWsdQueue;
        wsdQueue.setupClass = kClassPrinter;
        wsdQueue.containerId = c.container;
        tree.devnodes.push_back(wsdQueue);
        for (const std::wstring& id : kComputersDevnodes)
        {
            FakeDevNode computers;
            computers.id = id;
            // Unless the printer has a container of its own, the computer's devnodes share the
            // printer's container. A removal by container would then reach them, which these cases
            // must show never happens.
            computers.containerId = c.container == kContainer ? kComputer : c.container;
            tree.devnodes.push_back(computers);
        }
        CFakeWindows windows(tree);
        EXPECT_EQ(S_OK, UninstallCompositePrinter(windows));

        std::vector<std::wstring> expected = Removals(kPrinterSubtreeRemovalOrder);
        if (c.byContainer)
        {
            // Every devnode of the container (the fake keeps them), last enumerated first.
            expected.push_back(L"remove " + kPrinterWsdQueue);
            const std::vector<std::wstring> subtree = Removals(kPrinterSubtreeRemovalOrder);
            expected.insert(expected.end(), subtree.begin(), subtree.end());
        }
        // Looks up any whole entry in the call log, order aside.
        const auto called = [&windows](const std::wstring& call) {
            return std::find(windows.calls.begin(), windows.calls.end(), call) != windows.calls.end();
        };
        EXPECT_EQ(expected, RemovalCalls(windows.calls));
        for (const std::wstring& id : kComputersDevnodes)
            EXPECT_FALSE(called(L"remove " + id)) << "the computer's devnode stays";
        // Refusing the removal by container must not stop the driver cleanup that follows it.
        EXPECT_TRUE(called(L"delete driver SimPrinter Alpha PCL")) << "the printer's driver still goes";
        EXPECT_EQ(0, windows.openSets);
    }
}

// A reboot request from a devnode removal or from a driver deletion becomes
// DevMgrError_RebootRequired, and the uninstallation still carries on to the last step.
TEST(UsbDevices, UninstallThatNeedsARestartStillRemovesEverything)
{
    struct Case
    {
        const char* name;
        bool devnodeNeedsReboot;
        DWORD printDriverError;
    };
    const Case cases[] = {
        {"DevnodeRemovalAsksForRestart", true, 0},
        {"DriverRemovalAsksForRestart", false, ERROR_SUCCESS_REBOOT_REQUIRED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        // Index 8 is one of the printer subtree's devnodes. The reboot it asks for on removal must
        // not end the walk early.
        tree.devnodes[8].needsRebootOnRemoval = c.devnodeNeedsReboot;
        tree.drivers[0].deleteError = c.printDriverError;
        CFakeWindows windows(tree);
        EXPECT_EQ(KvErrorCode::DevMgrError_RebootRequired, UninstallCompositePrinter(windows));
        ASSERT_FALSE(windows.calls.empty());
        // The fax driver is deleted last in both cases, so the walk never stops at the step that
        // asked for a restart.
        EXPECT_EQ(L"delete driver SimPrinter Alpha Fax", windows.calls.back());
        // 16 devnode removals, both drivers, and the language monitor once its driver went.
        EXPECT_EQ(c.printDriverError != 0 ? 18u : 19u, windows.calls.size());
    }
}

// Badness is read from the queue devnode's config flags: the reinstall flag counts, the
// finish-install flag does not. A Fax parameter of 1 turns the queue into a fax function instead
// of a print one, and any other nonzero value yields neither.
TEST(UsbDevices, DevnodeStateDecidesBadnessAndTheFaxValueTheQueueKind)
{
    struct Case
    {
        const char* name;
        DWORD queueFlags;
        DWORD faxValue;
        bool bad;
        bool print;
        bool fax;
    };
    const Case cases[] = {
        {"CleanQueue", 0, 0, false, true, false},
        {"FinishInstallActionIsNotBad", 0x20000, 0, false, true, false},
        {"ReinstallFlagIsBad", 0x400, 0, true, true, false},
        {"FaxValueOneMakesAFax", 0, 1, false, false, true},
        {"OtherFaxValueMakesNothing", 0, 2, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        tree.devnodes[3].configFlags = c.queueFlags;
        tree.devnodes[3].parameters[L"Fax"] = c.faxValue;
        // Index 4 is the composite printer's fax queue. A value of 7 makes it contribute no
        // function, so the print and fax results come from index 3 alone.
        tree.devnodes[4].parameters[L"Fax"] = 7;  // the fax queue adds nothing in these cases
        CFakeWindows windows(tree);
        CacheScope cache;
        CUSBDevice device;
        ASSERT_EQ(S_OK, device.Init(L"SN0001", nullptr, false));
        EXPECT_EQ(c.bad, device.HasBadDevNodes());
        EXPECT_FALSE(device.IsDriverMissing());
        EXPECT_EQ(c.print, device.HasFunction(DeviceFunction_Print));
        EXPECT_EQ(c.fax, device.HasFunction(DeviceFunction_Fax));
        // A bad queue lists exactly one devnode, the queue itself.
        EXPECT_EQ(c.bad ? 1u : 0u, device.GetBadDevNodeInstanceIDList().size());
    }
}

TEST(DevNodeManager, GetDevicesAppendsAndNeverEmpties)
{
    CFakeWindows windows(CompositePrinterTree());
    // The list starts with a devnode of handle 42 that no enumeration would yield. It shows
    // GetDevices appends to the list instead of replacing it.
    DevNodeList devnodes{CDevNode(42)};
    ASSERT_EQ(S_OK, CDevNodeManager().GetDevices(nullptr, L"USBPRINT", &devnodes, nullptr));
    // 42 plus the tree's three USBPRINT devnodes: Alpha, Alpha Fax and Gamma.
    ASSERT_EQ(4u, devnodes.size());
    EXPECT_EQ(42u, devnodes.front().GetHandle());
    // A null output list is refused as an invalid argument.
    EXPECT_EQ(KvErrorCode::DevMgrError_InvalidArg, CDevNodeManager().GetDevices(nullptr, L"USB", nullptr, nullptr));
    EXPECT_EQ(0, windows.openSets);
}

TEST(UsbDevices, InstallHasNothingToDoForAPluggedInPrinter)
{
    CFakeWindows windows(CompositePrinterTree());
    CacheScope cache;
    CUSBDevice device;
    // Before Init, the device names nothing, so Install is not supported. Once it names a
    // plugged-in printer, Install reports it as already installed.
    EXPECT_EQ(KvErrorCode::DevMgrError_NotSupported, device.Install(nullptr));
    ASSERT_EQ(S_OK, device.Init(L"SN0001", nullptr, true));
    EXPECT_EQ(KvErrorCode::DevMgrError_AlreadyInstalled, device.Install(nullptr));
}

// The cache enumerates the tree once and serves later parent and child lookups from memory,
// enumerating again only after the tree changed.
TEST(DevNodeCache, RebuildsOnlyWhenTheTreeChanged)
{
    FakeTree tree = CompositePrinterTree();
    CFakeWindows windows(tree);
    CacheScope cache;
    const CDevNode printer(L"USB\\VID_7001&PID_1234\\SN0001");
    CDevNode child;
    ASSERT_TRUE(printer.GetFirstChild(child, nullptr));
    std::wstring id;
    ASSERT_TRUE(child.GetDeviceID(id));
    EXPECT_EQ(L"USB\\VID_7001&PID_1234&MI_00\\7&P&0&0000", id);
    // The repeated lookup is answered from the cache, so the fakes still count one enumeration.
    ASSERT_TRUE(printer.GetFirstChild(child, nullptr));
    EXPECT_EQ(1, windows.enumerations);

    // Plugged in again: Windows gave the device a new parent prefix and its interface a new
    // devnode; the old one stays behind as a phantom with the old prefix.
    windows.tree.devnodes[1].parentIdPrefix = L"7&R&0";
    FakeDevNode replugged = windows.tree.devnodes[2];
    replugged.id = L"USB\\VID_7001&PID_1234&MI_00\\7&R&0&0000";
    windows.tree.devnodes.push_back(replugged);
    ASSERT_TRUE(printer.GetFirstChild(child, nullptr));
    EXPECT_EQ(2, windows.enumerations);
    ASSERT_TRUE(child.GetDeviceID(id));
    EXPECT_EQ(L"USB\\VID_7001&PID_1234&MI_00\\7&R&0&0000", id);

    // The serial-number device is nobody's child; its hub has no children at all.
    CDevNode parent;
    // The top USB devnode has no parent in the fake tree, so GetParent returns false.
    EXPECT_FALSE(printer.GetParent(parent));
    EXPECT_FALSE(CDevNode(L"USB\\VID_7002&PID_0001\\5&1A2B&0&1").GetFirstChild(child, nullptr));
}

// The instance part 9&ABC begins with both 9&AB and 9&A, and 9&A sorts before 9&AB. Hence B is
// taken as the parent, not the longer and closer prefix of A.
TEST(DevNodeCache, APrefixThatBeginsAnotherLosesToTheOneSortedFirst)
{
    FakeTree tree;
    FakeDevNode a;
    a.id = L"ROOT\\A\\0000";
    a.parentIdPrefix = L"9&AB";
    FakeDevNode b;
    b.id = L"ROOT\\B\\0000";
    b.parentIdPrefix = L"9&A";
    FakeDevNode c;
    c.id = L"ROOT\\C\\9&ABC";
    FakeDevNode noPart;
    noPart.id = L"HTREE";
    tree.devnodes = {a, b, c, noPart};
    CFakeWindows windows(tree);
    CacheScope cache;
    CDevNode parent;
    ASSERT_TRUE(CDevNode(L"ROOT\\C\\9&ABC").GetParent(parent));
    EXPECT_EQ(windows.HandleOf(L"ROOT\\B\\0000"), parent.GetHandle());
    // An identifier with no instance part has no prefix to match, so it has no parent.
    EXPECT_FALSE(CDevNode(L"HTREE").GetParent(parent));
}

TEST(DevNode, DriveLetterComesFromTheVolumeOrTheFirstChild)
{
    CFakeWindows windows(CompositePrinterTree());
    CacheScope cache;
    std::wstring letter;
    EXPECT_TRUE(CDevNode(L"USBSTOR\\DISK&VEN_SIMPRINT&PROD_CARD\\8&S&0&000").GetDriveLetter(letter));
    EXPECT_EQ(L"E:", letter);
    letter.clear();
    // The interface devnode has no volume of its own, so the drive letter comes from its first
    // child, the card reader's disk.
    EXPECT_TRUE(CDevNode(L"USB\\VID_7001&PID_1234&MI_03\\7&P&0&0003").GetDriveLetter(letter));
    EXPECT_EQ(L"E:", letter);
    // The stick's devnode yields no drive letter, and the call returns false.
    EXPECT_FALSE(CDevNode(L"USB\\VID_7003&PID_0002\\5E4B0001").GetDriveLetter(letter));
    EXPECT_EQ(0, windows.openKeys);
}

// A devnode's setup class is read by the system's GUID parser: the braced form, of ASCII
// hexadecimal digits only (the run-time library's scanners take full-width digits as well).
TEST(DevNode, ClassGuidIsReadOnlyInItsExactForm)
{
    // The value the two accepted texts must parse to.
    const GUID printerClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    struct Case
    {
        const char* proves;
        std::wstring text;
        bool read;
    } cases[] = {
        {"lower case", L"{4d36e979-e325-11ce-bfc1-08002be10318}", true},
        {"upper case", L"{4D36E979-E325-11CE-BFC1-08002BE10318}", true},
        {"a full-width digit", L"{\uff14d36e979-e325-11ce-bfc1-08002be10318}", false},
        {"a full-width letter", L"{4\uff4436e979-e325-11ce-bfc1-08002be10318}", false},
        {"a digit short", L"{4d36e97-e325-11ce-bfc1-08002be10318}", false},
        {"more after the closing brace", L"{4d36e979-e325-11ce-bfc1-08002be10318}0", false},
        {"no braces", L"4d36e979-e325-11ce-bfc1-08002be10318", false},
        {"empty", L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        FakeTree tree = CompositePrinterTree();
        tree.devnodes[3].setupClass = c.text;
        CFakeWindows windows(tree);
        // The target starts zeroed, but a failed read is checked only through the return value,
        // never through what it leaves in read.
        GUID read = {};
        EXPECT_EQ(c.read, CDevNode(L"USBPRINT\\SIMPRINTER_ALPHA\\8&Q&0&USB001").GetClassGUID(read));
        if (c.read)
            EXPECT_TRUE(IsEqualGUID(printerClass, read));
    }
}

// A driver key is used only when its matching device identifier equals, case-sensitively, one of
// the devnode's own hardware or compatible identifiers. Otherwise GetDriverValue returns false and
// leaves the value empty.
TEST(DevNode, DriverKeyOfAnotherDeviceIsNeverUsed)
{
    struct Case
    {
        const char* name;
        std::wstring matchingDeviceId;
        bool used;
    };
    const Case cases[] = {
        {"OwnHardwareId", L"USBPRINT\\SIMPRINTER_ALPHA", true},
        {"OwnCompatibleId", L"USBPRINT\\GenericPCL", true},
        {"AnotherDevicesId", L"USBPRINT\\SIMPRINTER_OMEGA", false},
        {"OtherCaseIsAnotherId", L"usbprint\\simprinter_alpha", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        // The compatible identifier is added only here, so that OwnCompatibleId has an own
        // identifier to match beyond the hardware one.
        tree.devnodes[3].compatibleIds = {L"USBPRINT\\GenericPCL"};
        tree.devnodes[3].matchingDeviceId = c.matchingDeviceId;
        CFakeWindows windows(tree);
        std::wstring value;
        EXPECT_EQ(c.used, CDevNode(L"USBPRINT\\SIMPRINTER_ALPHA\\8&Q&0&USB001").GetDriverValue(L"DriverDesc", value));
        EXPECT_EQ(c.used ? L"SimPrinter Alpha PCL" : L"", value);
    }
}

} // namespace
