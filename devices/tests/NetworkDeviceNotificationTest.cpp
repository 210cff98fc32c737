// What Function Discovery's reports do to a network device: a new instance joins the device's
// collection, a known one does not, and every added instance wakes this device's own installation
// and no other device's, even when two run at once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/EmulatedFunctionInstance.h"
#include "devices/NetworkDevice.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeFunctionDiscovery.h"
#include "foundation/utils/Win32Exception.h"
#include "foundation/winapi/tests/MockComApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvPlatform;
using namespace KvFakeFD;

namespace
{

// The device with its collection and its event in reach of the test.
class CDevice : public CNetworkDevice
{
public:
    // Stores the collection in the device's own member and takes a reference to it. At the end of
    // each case the collection's count is expected back at 1 once the device is gone, so this
    // reference is the one the device gives back. Null leaves the device without a collection.
    explicit CDevice(CCollection* collection)
    {
        m_pFunctionInstanceCollection = collection;
        if (collection != nullptr)
            collection->AddRef();
    }
    // Polls the event with a zero timeout, so it never blocks. The two-device case checks b twice
    // and expects true both times, so looking does not consume the signal; only Reset clears it.
    bool Woken() const { return WaitForSingleObject(m_operationSucceeded, 0) == WAIT_OBJECT_0; }
    // Sets the fields a saved record would hold. Removal and the online check can then look the
    // printer up by its recorded instance id or by its container.
    void Recorded(const std::wstring& printerInstanceId, const std::wstring& containerId)
    {
        m_printerInstanceId = printerInstanceId;
        m_wsdContainerId = containerId;
    }
    // Clears only this device's event, so later checks see only wakes that come after it.
    void Reset() { ResetEvent(m_operationSucceeded); }
};

TEST(NetworkDeviceNotificationTest, ReportsFillTheCollectionAndWakeTheDevice)
{
    // first and again carry the same id, so the duplicate case proves the match is by id and not
    // by object. second's id differs.
    CEmulatedFunctionInstance first(L"urn:uuid:0001");
    CEmulatedFunctionInstance again(L"urn:uuid:0001");
    CEmulatedFunctionInstance second(L"urn:uuid:0002");
    // Each case sends its reports in order. failAdd is what the fake collection's add answers,
    // collected is the expected item count afterwards, and woken is the expected state of the
    // event.
    struct Case
    {
        const char* proves;
        std::vector<std::pair<QueryUpdateAction, IFunctionInstance*>> reports;
        bool withCollection;
        HRESULT failAdd;
        size_t collected;
        bool woken;
    } cases[] = {
        {"a new instance", {{QUA_ADD, &first}}, true, S_OK, 1, true},
        {"the same instance twice still wakes", {{QUA_ADD, &first}, {QUA_ADD, &again}}, true, S_OK, 1, true},
        {"a second instance is kept too", {{QUA_ADD, &first}, {QUA_ADD, &second}}, true, S_OK, 2, true},
        {"removals and changes do not wake", {{QUA_REMOVE, &first}, {QUA_CHANGE, &second}}, true, S_OK, 0, false},
        {"no collection yet: woken, nothing kept", {{QUA_ADD, &first}}, false, S_OK, 0, true},
        {"no instance", {{QUA_ADD, nullptr}}, true, S_OK, 0, true},
        {"the collection refuses it", {{QUA_ADD, &first}}, true, E_OUTOFMEMORY, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // The collection lives outside the inner scope so its reference count can still be read
        // after the device is destroyed.
        CCollection collection;
        collection.failAdd = c.failAdd;
        {
            CDevice device(c.withCollection ? &collection : nullptr);
            // A new device's event starts unsignaled; otherwise every woken expectation below
            // would prove nothing.
            ASSERT_FALSE(device.Woken());
            for (const auto& report : c.reports)
                EXPECT_EQ(S_OK, device.OnUpdate(report.first, 0, report.second));
            // For example, first then again yields one item, because the second add carries an id
            // that is already kept.
            EXPECT_EQ(c.collected, collection.items.size());
            EXPECT_EQ(c.woken, device.Woken());
        }
        EXPECT_EQ(1, collection.references) << "the device gives its collection back";
    }
    // After every collection and device is gone, first holds no reference beyond its own.
    EXPECT_EQ(1, first.GetReferenceCount());
}

// A write the compiler cannot see through: the fault happens at run time.
__attribute__((noipa)) void WriteTo(volatile int* address)
{
    *address = 1;
}

// An instance whose GetID fails as no COM method should: by throwing, or by a fault.
class CFaultyInstance : public CPnpInstance
{
public:
    explicit CFaultyInstance(int fault) : CPnpInstance(L"urn:uuid:00fa", L"Faulty", L"127.64.0.60"), m_fault(fault) {}
    // The failure depends on m_fault: 0 throws a standard exception, 1 throws a type outside the
    // standard hierarchy, and any other value writes through an invalid pointer so that the fault
    // is raised by the hardware.
    HRESULT STDMETHODCALLTYPE GetID(PWSTR*) override
    {
        if (m_fault == 0)
            throw std::runtime_error("GetID");
        if (m_fault == 1)
            throw KvFakeTree::ForeignFault();
        WriteTo(reinterpret_cast<int*>(0x10));
        // Reached only if the write does not fault.
        return E_UNEXPECTED;
    }

private:
    int m_fault;
};

// Function Discovery calls OnUpdate on its own threads through COM: whatever a report does inside,
// nothing leaves the callback, its answer is S_OK and the waiting installation is still woken.
TEST(NetworkDeviceNotificationTest, NothingLeavesTheReportCallback)
{
    struct Case
    {
        const char* proves;
        int fault;
    } cases[] = {
        {"a standard exception", 0},
        {"an exception no standard class describes", 1},
        {"an access violation", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // Without structured-exception translation an access violation cannot become a C++
        // exception, so this case would end the process instead of testing the callback.
        if (c.fault == 2 && !KvUtils::IsSeTranslationSupported())
            continue;
        CCollection collection;
        CDevice device(&collection);
        CFaultyInstance instance(c.fault);
        // Both values start at what a failure would leave. The checks below therefore prove that
        // OnUpdate both returned S_OK and threw nothing.
        HRESULT answered = E_FAIL;
        bool escaped = false;
        // The report runs on another thread, as Function Discovery's do. catch(...) records
        // anything that escapes OnUpdate.
        std::thread reporter([&] {
            try
            {
                answered = device.OnUpdate(QUA_ADD, 0, &instance);
            }
            catch (...)
            {
                escaped = true;
            }
        });
        // The join comes before the checks, so the thread's writes to answered and escaped are
        // visible to them.
        reporter.join();
        EXPECT_FALSE(escaped);
        EXPECT_EQ(S_OK, answered);
        // The installation is still woken although GetID failed, and nothing is added to the
        // collection.
        EXPECT_TRUE(device.Woken());
        EXPECT_TRUE(collection.items.empty());
    }
}

TEST(NetworkDeviceNotificationTest, TwoInstallationsAtOnceWakeOnlyThemselves)
{
    CCollection collectionA;
    CCollection collectionB;
    CDevice a(&collectionA);
    CDevice b(&collectionB);
    CEmulatedFunctionInstance instance(L"urn:uuid:00aa");
    // Function Discovery reports on a thread of its own.
    std::thread reporter([&a, &instance] { a.OnUpdate(QUA_ADD, 0, &instance); });
    // Joining first makes sure a's report has finished before b's state is checked.
    reporter.join();
    EXPECT_TRUE(a.Woken());
    EXPECT_FALSE(b.Woken());
    // The same instance is reported to b on this thread, and it wakes b.
    b.OnUpdate(QUA_ADD, 0, &instance);
    EXPECT_TRUE(b.Woken());
    // Resetting a leaves b signaled, which shows each device has an event of its own.
    a.Reset();
    EXPECT_FALSE(a.Woken());
    EXPECT_TRUE(b.Woken());
}

TEST(NetworkDeviceNotificationTest, NotificationInterfaceIsCountedNotOwned)
{
    CNetworkDevice device;
    struct Case
    {
        const char* interfaceName;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IFunctionDiscoveryNotification", IID_IFunctionDiscoveryNotification, S_OK},
        {"IFunctionInstance", IID_IFunctionInstance, E_NOINTERFACE},
    };
    for (const Case& c : cases)
    {
        // answered starts non-null, so the failing case proves QueryInterface writes null when it
        // answers E_NOINTERFACE.
        void* answered = &device;
        EXPECT_EQ(c.expected, device.QueryInterface(c.iid, &answered)) << c.interfaceName;
        // IUnknown is answered with the pointer of the IFunctionDiscoveryNotification interface,
        // the same as a query for that interface.
        EXPECT_EQ(c.expected == S_OK ? static_cast<IFunctionDiscoveryNotification*>(&device) : nullptr, answered)
            << c.interfaceName;
    }
    // A null out-pointer is refused with E_INVALIDARG and is not counted.
    EXPECT_EQ(E_INVALIDARG, device.QueryInterface(IID_IUnknown, nullptr));
    // The count starts at 1; the two successful queries raise it to 3, and this AddRef gives 4.
    EXPECT_EQ(4u, device.AddRef()) << "one of its own, two from the queries";
    EXPECT_EQ(3u, device.Release());
    EXPECT_EQ(2u, device.Release());
    EXPECT_EQ(1u, device.Release());
    // The device is a stack object, so a count of 0 must not delete it.
    EXPECT_EQ(0u, device.Release()) << "a count only: the device is not deleted";
    device.Clear();
    // After Clear the count is back at 1, so the next AddRef answers 2.
    EXPECT_EQ(2u, device.AddRef()) << "Clear starts the count again";
    // OnError and OnEvent accept their reports and answer S_OK.
    EXPECT_EQ(S_OK, device.OnError(E_FAIL, 0, nullptr));
    EXPECT_EQ(S_OK, device.OnEvent(FD_EVENTID_SEARCHCOMPLETE, 0, nullptr));
}

TEST(NetworkDeviceNotificationTest, OnlineCheckFindsTheDevicesPnpInstanceAndQueue)
{
    const wchar_t kGuid[] = L"urn:uuid:5ca1ab1e-0000-4000-8000-000000000030";
    const wchar_t kContainer[] = L"{5ca1ab1e-0000-4000-8000-000000000030}";
    // mine carries the device's id in upper case and is still expected online, so ids match
    // without regard to case. moved has the same id at another address; other has a different id
    // at the same address, so an address alone is no match.
    CPnpInstance mine(L"URN:UUID:5CA1AB1E-0000-4000-8000-000000000030", L"SimPrinter WSD", L"127.64.0.30");
    CPnpInstance moved(kGuid, L"SimPrinter WSD", L"127.64.0.31");
    CPnpInstance other(L"urn:uuid:5ca1ab1e-0000-4000-8000-000000000099", L"Other WSD", L"127.64.0.30");
    struct Case
    {
        const char* proves;
        std::vector<IFunctionInstance*> instances;
        // An empty devnode stands for a queue that Windows has not yet tied to a devnode.
        const wchar_t* queueDevnode;  // of the queue "SimPrinter WSD"
        bool reachable;
        bool online;
        bool ready;
    } cases[] = {
        {"online and ready at its address", {&other, &mine}, L"SWD\\PRINTENUM\\{0A1B}", true, true, true},
        {"online at another address", {&moved}, L"SWD\\PRINTENUM\\{0A1B}", true, true, false},
        {"online, its queue without a devnode yet", {&mine}, L"", true, true, false},
        {"only another device's instance", {&other}, L"SWD\\PRINTENUM\\{0A1B}", true, false, false},
        {"Function Discovery unavailable", {&mine}, L"SWD\\PRINTENUM\\{0A1B}", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode printer;  // in the device's container
        printer.id = L"SWD\\PRINTENUM\\{0A1B}";
        printer.setupClass = KvFakeTree::kClassPrinter;
        printer.containerId = kContainer;
        tree.devnodes.push_back(printer);
        // One printer devnode in the device's container and one queue; each case chooses the
        // queue's devnode.
        tree.queues.push_back({L"SimPrinter WSD", c.queueDevnode});
        KvFakeTree::CFakeWindows windows(tree);
        CDiscovery discovery;
        discovery.instances.items = c.instances;
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        // When unreachable, every class is refused. Otherwise only Function Discovery's class is
        // answered, with the fake discovery.
        ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
            .WillByDefault(testing::Invoke([&](REFCLSID clsid, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
                if (!c.reachable || !IsEqualCLSID(clsid, CLSID_FunctionDiscovery))
                    return REGDB_E_CLASSNOTREG;
                *out = static_cast<IFunctionDiscovery*>(&discovery);
                return S_OK;
            }));
        CDevice device(nullptr);
        // substr(9) drops the "urn:uuid:" prefix, nine characters long.
        // "urn:uuid:5ca1ab1e-…-000000000030" becomes "5ca1ab1e-…-000000000030".
        ASSERT_EQ(S_OK, device.UpdateDeviceInfo(std::wstring(kGuid).substr(9)));
        device.Recorded(L"", kContainer);
        ASSERT_EQ(S_OK, device.SetIPAddress(L"127.64.0.30"));
        // Ready needs more than online: the instance must be at the recorded address and the queue
        // must have a devnode. The moved and no-devnode cases are therefore online but not ready.
        EXPECT_EQ(c.online, device.IsWSDPrinterOnline());
        EXPECT_EQ(c.ready, device.IsWSDPrinterReadyFlag());
        EXPECT_EQ(c.online ? 1 : -1, device.GetWSDOnlineState());
        if (c.online)
            EXPECT_EQ(L"SimPrinter WSD", device.GetWSDPrinterName());
        // Each online check releases the instance collection it obtained, so the count returns to
        // the discovery's own reference.
        EXPECT_EQ(1, discovery.instances.references) << "the collection is given back";

        // The printer goes away: the next check says so, though it was seen once.
        discovery.instances.items.clear();
        EXPECT_FALSE(device.IsWSDPrinterOnline());
        EXPECT_FALSE(device.IsWSDPrinterReadyFlag());
        // With the printer gone, both checks turn false, but the online state stays what the first
        // check set.
        EXPECT_EQ(c.online ? 1 : -1, device.GetWSDOnlineState());
    }
}

// The spooler's migration entries live in the registry of the test's prefix.
const wchar_t kMigration[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigration";

// Opens the subkey read-only and closes the handle only when the open succeeded.
bool MigrationEntryExists(const std::wstring& name)
{
    HKEY key = nullptr;
    const bool exists =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMigration) + L"\\" + name).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (exists)
        RegCloseKey(key);
    return exists;
}

// Creates the subkey, or opens it if it exists. A failed ASSERT here returns only from this
// helper, not from the test.
void MakeMigrationEntry(const std::wstring& name)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMigration) + L"\\" + name).c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
}

TEST(NetworkDeviceNotificationTest, OfflinePrinterLosesItsAssociationAndMigrationEntry)
{
    const std::wstring guid = L"urn:uuid:5ca1ab1e-0000-4000-8000-000000000040";
    // The process id keeps this serial's key apart from any other process running the same test.
    const std::wstring serial = L"SIMKV" + std::to_wstring(GetCurrentProcessId());
    struct Case
    {
        const char* proves;
        bool reachable;
        HRESULT initializeAnswer;
        HRESULT deleteAnswer;
        const wchar_t* serial;  // null: the test's own
        bool keep;
        HRESULT expected;
        bool entryLeft;
    } cases[] = {
        {"association and entry deleted", true, S_OK, S_OK, nullptr, false, S_OK, false},
        {"the entry kept on request", true, S_OK, S_OK, nullptr, true, S_OK, true},
        {"no PnP-X: the entry goes all the same", false, S_OK, S_OK, nullptr, false, REGDB_E_CLASSNOTREG, false},
        {"the association not given", true, E_ACCESSDENIED, S_OK, nullptr, false, E_ACCESSDENIED, false},
        {"the deletion fails", true, S_OK, E_FAIL, nullptr, false, E_FAIL, false},
        {"a serial number that is no key name", true, S_OK, S_OK, L"..\\x", false, S_OK, true},
        {"an empty serial number would be the key itself", true, S_OK, S_OK, L"", false, S_OK, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // The entry is recreated for each case, because earlier cases delete it.
        MakeMigrationEntry(serial);
        CAssociation association;
        association.initializeAnswer = c.initializeAnswer;
        association.deleteAnswer = c.deleteAnswer;
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        // Only PnP-X's association class is answered, and only when it is reachable.
        ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
            .WillByDefault(testing::Invoke([&](REFCLSID clsid, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
                if (!c.reachable || !IsEqualCLSID(clsid, CLSID_PNPXAssociation))
                    return REGDB_E_CLASSNOTREG;
                *out = static_cast<IFunctionDiscoveryServiceProvider*>(&association);
                return S_OK;
            }));
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.InitFromIP(L"127.64.0.40", L"SimPrinter Alpha", c.serial != nullptr && *c.serial != L'\0' ? c.serial : serial.c_str()));
        if (c.serial != nullptr && *c.serial == L'\0')
            device.Clear();
        ASSERT_EQ(S_OK, device.UpdateDeviceInfo(guid.substr(9)));
        // The entry is deleted even when the association step fails, as in the no-PnP-X and
        // refused cases. The case's HRESULT is still what comes back.
        EXPECT_EQ(c.expected, device.DeleteWSDOfflineDevice(c.keep));
        // The association is initialized with the WSD provider's instance id, built from the full
        // "urn:uuid:" form, although the device was given the id without its prefix.
        if (c.reachable)
            EXPECT_EQ(L"Provider\\Microsoft.Networking.WSD//" + guid, association.initializedWith);
        // A deletion is attempted only when the class was created and its initialization
        // succeeded.
        EXPECT_EQ(c.reachable && c.initializeAnswer == S_OK ? 1 : 0, association.deletions);
        EXPECT_EQ(c.entryLeft, MigrationEntryExists(serial));
        HKEY parent = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMigration, 0, KEY_READ, &parent)) << "the key itself stays";
        RegCloseKey(parent);
    }
    // Cases that keep the entry, or delete under another name, leave the subkey behind, so it is
    // removed once at the end.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kMigration) + L"\\" + serial).c_str());
}

// Function Discovery answers with the test's discovery; PnP-X's association class is there only
// when one is given.
void RouteRemovalCalls(KvWinApi::CMockComApi& com, CDiscovery& discovery, CAssociation* association)
{
    // discovery is captured by reference, so it must outlive every CoCreateInstance the mock
    // answers. The callers declare it before the mock.
    ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
        .WillByDefault(testing::Invoke([&discovery, association](REFCLSID clsid, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
            if (IsEqualCLSID(clsid, CLSID_FunctionDiscovery))
            {
                *out = static_cast<IFunctionDiscovery*>(&discovery);
                return S_OK;
            }
            if (association != nullptr && IsEqualCLSID(clsid, CLSID_PNPXAssociation))
            {
                *out = static_cast<IFunctionDiscoveryServiceProvider*>(association);
                return S_OK;
            }
            return REGDB_E_CLASSNOTREG;
        }));
}

// The queues a removal deleted, as the fake spooler logged them.
std::vector<std::wstring> DeletedQueues(const KvFakeTree::CFakeWindows& windows)
{
    std::vector<std::wstring> deleted;
    // "queue deleted " is 14 characters long, so only the spooler's deletion lines are kept, with
    // the queue name included.
    for (const std::wstring& call : windows.calls)
        if (call.compare(0, 14, L"queue deleted ") == 0)
            deleted.push_back(call);
    return deleted;
}

// The removal takes the association away (online or offline); only when neither can be deleted
// does it delete a queue, and then only this device's own, never another printer's.
TEST(NetworkDeviceNotificationTest, WsdRemovalDeletesOnlyItsOwnQueue)
{
    const wchar_t kGuid[] = L"urn:uuid:5ca1ab1e-0000-4000-8000-000000000050";
    const wchar_t kContainer[] = L"{5ca1ab1e-0000-4000-8000-000000000050}";
    struct Case
    {
        const char* proves;
        bool online;
        bool pnpx;                       // PnP-X can be reached for the offline deletion
        const wchar_t* recordedInstance;  // the record's printer instance id
        bool ignoreErrors;
        HRESULT expected;
        std::vector<std::wstring> deleted;
    } cases[] = {
        {"online: its association goes", true, false, L"", false, S_OK, {}},
        {"offline: the association goes through the emulated instance", false, true, L"", false, S_OK, {}},
        {"neither: its queue by the recorded devnode", false, false, L"SWD\\PRINTENUM\\{MINE}", false, S_OK,
         {L"queue deleted SimPrinter WSD"}},
        {"neither: its queue by its container", false, false, L"", false, S_OK, {L"queue deleted SimPrinter WSD"}},
        {"neither, and no queue of its own", false, false, L"SWD\\PRINTENUM\\{NONE}", false,
         KvErrorCode::DevMgrError_DeviceNotFound, {}},
        {"the same, errors ignored", false, false, L"SWD\\PRINTENUM\\{NONE}", true, S_OK, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode other;
        other.id = L"SWD\\PRINTENUM\\{OTHER}";
        other.setupClass = KvFakeTree::kClassPrinter;
        other.containerId = L"{5ca1ab1e-0000-4000-8000-000000000099}";
        other.textParameters[L"PortName"] = L"WSD-5ca1-0099";
        // mine copies other's fields and then gets its own id, container and WSD port.
        KvFakeTree::FakeDevNode mine = other;
        mine.id = L"SWD\\PRINTENUM\\{MINE}";
        // When the record names an instance id, mine is put in a different container, so only the
        // recorded devnode can lead to it.
        mine.containerId = c.recordedInstance[0] == L'\0' ? kContainer : L"{00000000-0000-0000-0000-000000000000}";
        mine.textParameters[L"PortName"] = L"WSD-5ca1-0050";
        tree.devnodes = {other, mine};
        // Another printer's WSD queue comes first.
        tree.queues = {{L"Other WSD", other.id}, {L"SimPrinter WSD", mine.id}};
        tree.ports = {{L"WSD-5ca1-0099", L"WSD Port Monitor"}, {L"WSD-5ca1-0050", L"WSD Port Monitor"}};
        KvFakeTree::CFakeWindows windows(tree);
        CAssociation association;
        CPnpInstance instance(kGuid, L"SimPrinter WSD", L"127.64.0.50");
        // Online, the association is reached through the discovered instance. Offline, it is
        // reached only when PnP-X's class is routed (pnpx).
        instance.association = &association;
        CDiscovery discovery;
        if (c.online)
            discovery.instances.items = {&instance};
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        RouteRemovalCalls(com, discovery, c.pnpx ? &association : nullptr);
        CDevice device(nullptr);
        ASSERT_EQ(S_OK, device.UpdateDeviceInfo(std::wstring(kGuid).substr(9)));
        device.Recorded(c.recordedInstance, kContainer);
        EXPECT_EQ(c.expected, device.UninstallWSDPrint(c.ignoreErrors, true));
        // Exactly one association deletion happens whenever either path can reach it; then no
        // queue is deleted.
        EXPECT_EQ(c.online || c.pnpx ? 1 : 0, association.deletions);
        EXPECT_EQ(c.deleted, DeletedQueues(windows));
        // Every printer handle the removal opened has been closed again.
        EXPECT_EQ(0, windows.openPrinters);
    }
}

// Windows may hold a printer's USB and network connections in one container. When neither
// association can be deleted, the WSD clean-up deletes a queue of that container only when the
// queue is on a WSD port: the USB queue stays, even listed first or named by the record. The
// computer's own container is no printer's: a printer whose identity names it owns no queue by it.
TEST(NetworkDeviceNotificationTest, WsdCleanUpDeletesOnlyAQueueOnAWsdPort)
{
    const std::wstring kUsbQueueDevnode = L"USBPRINT\\SIMPRINTER_ALPHA\\8&Q&0&USB001";
    const std::wstring kWsdQueueDevnode = L"SWD\\PRINTENUM\\{5CA1AB1E-0051}";
    const std::wstring kPrinter = L"5ca1ab1e-0000-4000-8000-000000000051";
    const std::wstring kComputer = L"00000000-0000-0000-FFFF-FFFFFFFFFFFF";
    struct Case
    {
        const char* proves;
        std::wstring uuid;              // of the device's identity; its queues sit in that container
        std::wstring recordedInstance;  // the record's printer instance id
        bool wsdQueue;                  // the container holds a queue on a WSD port beside the USB queue
        HRESULT expected;
        std::vector<std::wstring> deleted;
    } cases[] = {
        {"by its container: the WSD queue, not the USB queue listed first", kPrinter, L"", true, S_OK,
         {L"queue deleted SimPrinter Alpha (WSD)"}},
        {"the record names the USB queue's devnode: that queue still stays", kPrinter, kUsbQueueDevnode, true, S_OK,
         {L"queue deleted SimPrinter Alpha (WSD)"}},
        {"only the USB queue in its container: none is its own", kPrinter, L"", false,
         KvErrorCode::DevMgrError_DeviceNotFound, {}},
        {"an identity that names the computer's container owns no queue there", kComputer, L"", true,
         KvErrorCode::DevMgrError_DeviceNotFound, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode usbQueue;
        usbQueue.id = kUsbQueueDevnode;
        usbQueue.setupClass = KvFakeTree::kClassPrinter;
        // Both queues' devnodes sit in the container named by the case's identity, so the
        // container alone cannot tell them apart. Only the port monitor can.
        usbQueue.containerId = L"{" + c.uuid + L"}";
        usbQueue.textParameters[L"PortName"] = L"USB001";
        KvFakeTree::FakeDevNode wsdQueue = usbQueue;
        wsdQueue.id = kWsdQueueDevnode;
        wsdQueue.textParameters[L"PortName"] = L"WSD-5ca1-0051";
        tree.devnodes = {usbQueue, wsdQueue};
        // The USB queue is always listed first; the WSD queue is added only when the case has one.
        tree.queues = {{L"SimPrinter Alpha (USB)", usbQueue.id}};
        if (c.wsdQueue)
            tree.queues.push_back({L"SimPrinter Alpha (WSD)", wsdQueue.id});
        tree.ports = {{L"USB001", L"USB Monitor"}, {L"WSD-5ca1-0051", L"WSD Port Monitor"}};
        KvFakeTree::CFakeWindows windows(tree);
        CDiscovery discovery;  // the printer is offline, and PnP-X cannot be reached
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        RouteRemovalCalls(com, discovery, nullptr);
        CDevice device(nullptr);
        // The uuid is given without a "urn:uuid:" prefix, and the container to search is derived
        // from it.
        ASSERT_EQ(S_OK, device.UpdateDeviceInfo(c.uuid));
        device.Recorded(c.recordedInstance, L"");  // the container follows from the identity
        // When the record names the USB queue's devnode, that queue still stays; the WSD queue
        // found by the container is the one deleted.
        EXPECT_EQ(c.expected, device.UninstallWSDPrint(false, true));
        EXPECT_EQ(c.deleted, DeletedQueues(windows));
        EXPECT_EQ(0, windows.openPrinters);
    }
}

} // namespace
