// The device-manager library's entry points and the ownership rules of a device manager: what is
// handed out stays the manager's until given back, and the last termination deletes every
// manager a client forgot. Every sequence ends with no heap block left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/AllDevices.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceManagerLib.h"
#include "devices/NetworkDevice.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/Disposable.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;
using KvFakeDiscovery::DeviceInfo;
using KvFakeDiscovery::Event;

namespace
{

// Every printer built here shares one model name, so only the uuid, serial and address tell them
// apart.
DeviceInfo Printer(const wchar_t* uuid, const wchar_t* serial, const wchar_t* address)
{
    DeviceInfo info;
    info.uuid = uuid;
    info.serial = serial;
    info.model = L"SimPrinter-Alpha";
    info.ipAddress = address;
    info.services = 0x11;
    return info;
}

// Answers every search with the same two printers.
KvFakeDiscovery::SearchAnswer TwoPrinters(const KvFakeDiscovery::SearchRequest&)
{
    // Both printers are answered whatever the request is. The tests reach P1 by its address and
    // the second printer by the tail of its uuid.
    return {{{Event::Add, Printer(L"urn:uuid:0001", L"P1", L"127.62.15.101"), 0},
             {Event::Add, Printer(L"urn:uuid:0002", L"P2", L"127.62.15.102"), 0}},
            0};
}

// The records are cleared on both sides so each test starts and leaves with none. The library is
// declared before scoped, so it is built first and destroyed last.
class DeviceManagerTest : public testing::Test
{
protected:
    void SetUp() override { KvNetTest::ClearRecords(); }
    void TearDown() override { KvNetTest::ClearRecords(); }

    KvFakeDiscovery::CFakeDiscoveryLibrary library{TwoPrinters};
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped{&library};
};

// Calls before any init fail. Two inits need two terminations: the first leaves the count at one,
// so closing still works, and a third termination fails again.
TEST_F(DeviceManagerTest, EntryPointsCountTheirInitialisations)
{
    IDeviceManager* manager = nullptr;
    EXPECT_EQ(DevMgrError_Fail, TermDeviceManagerLib());
    EXPECT_EQ(DevMgrError_Fail, OpenDeviceManager(&manager));
    EXPECT_EQ(DevMgrError_Fail, CloseDeviceManager(manager));
    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    EXPECT_EQ(DevMgrError_InvalidArg, OpenDeviceManager(nullptr));
    ASSERT_EQ(S_OK, OpenDeviceManager(&manager));
    EXPECT_EQ(1, manager->GetVersion());
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
    EXPECT_EQ(S_OK, CloseDeviceManager(manager)) << "one termination of two leaves the library usable";
    // The manager was already given back, so the same pointer is refused.
    EXPECT_EQ(DevMgrError_InvalidArg, CloseDeviceManager(manager));
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
    EXPECT_EQ(DevMgrError_Fail, TermDeviceManagerLib());
}

// One step of a client's life with the library, and the code it must get.
struct Step
{
    const char* what;
    // The step receives the client so it can read what earlier steps were handed and store what it
    // gets.
    std::function<HRESULT(struct Client&)> run;
    HRESULT expected;
};

// Holds everything one sequence was handed, so later steps can give it back; every pointer starts
// null.
struct Client
{
    IDeviceManager* manager = nullptr;
    IDeviceManager* second = nullptr;
    IDevice* device = nullptr;
    IDevice* other = nullptr;
    IDevices* filtered = nullptr;
    IDevices* unfiltered = nullptr;
    IDevices* installed = nullptr;
};

HRESULT Open(Client& c) { return OpenDeviceManager(&c.manager); }
HRESULT OpenSecond(Client& c) { return OpenDeviceManager(&c.second); }
HRESULT FindByAddress(Client& c) { return c.manager->FindNetworkDevice(L"127.62.15.101", &c.device, nullptr, false); }
HRESULT FindById(Client& c) { return c.manager->FindNetworkDevice(L"0002", &c.other, nullptr, true); }
HRESULT FindAll(Client& c) { return c.manager->FindNetworkDevices(&c.filtered, &c.unfiltered, nullptr); }
HRESULT Installed(Client& c) { return c.manager->GetInstalledDevices(DeviceKind_Network, &c.installed, nullptr); }
HRESULT CloseDev(Client& c) { return c.manager->CloseDevice(c.device); }
HRESULT CloseOther(Client& c) { return c.manager->CloseDevice(c.other); }
HRESULT DestroyFiltered(Client& c) { return c.manager->DestroyDevices(c.filtered); }
// A collection from the unfiltered side must go back through DestroyDevices_Unfiltered;
// DestroyDevices refuses it.
HRESULT DestroyUnfilteredWrongly(Client& c) { return c.manager->DestroyDevices(c.unfiltered); }
HRESULT DestroyUnfiltered(Client& c) { return c.manager->DestroyDevices_Unfiltered(c.unfiltered); }
HRESULT DestroyInstalled(Client& c) { return c.manager->DestroyDevices(c.installed); }
HRESULT CloseManager(Client& c) { return CloseDeviceManager(c.manager); }
HRESULT CloseSecond(Client& c) { return CloseDeviceManager(c.second); }
HRESULT Init(Client&) { return InitDeviceManagerLib(); }
HRESULT Term(Client&) { return TermDeviceManagerLib(); }

TEST_F(DeviceManagerTest, OwnershipUnderOpenAndCloseSequences)
{
    struct Sequence
    {
        const char* proves;
        std::vector<Step> steps;
    } sequences[] = {
        {"every device and collection given back",
         {{"init", Init, S_OK}, {"open", Open, S_OK}, {"by address", FindByAddress, S_OK},
          {"by identifier", FindById, S_OK}, {"search", FindAll, S_OK},
          {"unfiltered is not a filtered collection", DestroyUnfilteredWrongly, DevMgrError_InvalidArg},
          {"unfiltered", DestroyUnfiltered, S_OK}, {"filtered", DestroyFiltered, S_OK},
          {"filtered twice", DestroyFiltered, DevMgrError_InvalidArg}, {"close", CloseDev, S_OK},
          {"close twice", CloseDev, DevMgrError_InvalidArg}, {"close other", CloseOther, S_OK},
          {"close manager", CloseManager, S_OK}, {"term", Term, S_OK}}},
        {"the last termination deletes forgotten managers with their collections",
         {{"init", Init, S_OK}, {"init again", Init, S_OK}, {"open", Open, S_OK}, {"open second", OpenSecond, S_OK},
          {"search", FindAll, S_OK}, {"installed", Installed, S_OK}, {"term", Term, S_OK},
          {"second still open", CloseSecond, S_OK}, {"last term", Term, S_OK},
          {"nothing left to close", CloseManager, DevMgrError_Fail}}},
        {"a device given back to another manager is refused",
         {{"init", Init, S_OK}, {"open", Open, S_OK}, {"open second", OpenSecond, S_OK},
          {"by address", FindByAddress, S_OK},
          {"wrong manager", [](Client& c) { return c.second->CloseDevice(c.device); }, DevMgrError_InvalidArg},
          {"close", CloseDev, S_OK}, {"close manager", CloseManager, S_OK}, {"close second", CloseSecond, S_OK},
          {"term", Term, S_OK}}},
    };
    for (Sequence& sequence : sequences)
    {
        SCOPED_TRACE(sequence.proves);
        // A first run warms every cache (configuration, log settings); the second is measured.
        for (int run = 0; run < 3; ++run)
        {
            // The test library's own record of the searches is not the device manager's.
            std::vector<KvFakeDiscovery::SearchRequest>().swap(library.searches);
            // The live heap block count is taken before the client exists and compared once every
            // step has run.
            const long before = KvNetTest::LiveHeapBlocks();
            Client client;
            for (const Step& step : sequence.steps)
                ASSERT_EQ(step.expected, step.run(client)) << step.what;
            // Swapping with an empty vector frees the storage itself; clear would keep the
            // capacity and count it as left-over heap.
            std::vector<KvFakeDiscovery::SearchRequest>().swap(library.searches);
            // Run 0 is not compared, so one-time caches filled during it do not count as leaks.
            if (run >= 1)
                EXPECT_EQ(before, KvNetTest::LiveHeapBlocks()) << "heap blocks left behind, run " << run;
        }
    }
    // Once all sequences are done, no disposable object may remain and the fake library must be
    // back to zero initialisations.
    EXPECT_EQ(0u, KvUtils::CDisposableSet::Count()) << "leak report";
    EXPECT_EQ(0, library.InitCount());
}

TEST_F(DeviceManagerTest, ManagerCountsWhatItHandedOut)
{
    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    IDeviceManager* opened = nullptr;
    ASSERT_EQ(S_OK, OpenDeviceManager(&opened));
    // The concrete type is needed because the open counts are not part of the interface.
    CDeviceManager* manager = dynamic_cast<CDeviceManager*>(opened);
    ASSERT_NE(nullptr, manager);
    IDevice* a = nullptr;
    IDevice* b = nullptr;
    IDevices* found = nullptr;
    ASSERT_EQ(S_OK, manager->FindNetworkDevice(L"127.62.15.101", &a, nullptr, false));
    // A device set up by hand counts as open just like one found by search, giving two below.
    ASSERT_EQ(S_OK, manager->InitNetworkDeviceManually(L"127.62.15.150", L"SimPrinter-Alpha", L"MANUAL1", &b));
    ASSERT_EQ(S_OK, manager->FindNetworkDevices(&found, nullptr));
    EXPECT_EQ(2u, found->GetCount());
    EXPECT_EQ(2u, manager->GetOpenDeviceCount());
    // Only the filtered collection was asked for, so one collection is open.
    EXPECT_EQ(1u, manager->GetOpenCollectionCount());
    // Each failing call leaves its output argument alone and adds nothing to the counts.
    EXPECT_EQ(DevMgrError_InvalidArg, manager->InitNetworkDeviceManually(L"", L"M", L"S", &b));
    EXPECT_EQ(DevMgrError_InvalidArg, manager->GetInstalledDevices(8, &found, nullptr));
    EXPECT_EQ(DevMgrError_InvalidArg, manager->FindNetworkDevice(L"", &a, nullptr, false));
    EXPECT_EQ(DevMgrError_DeviceNotFound, manager->FindTnScanNetworkDevice(L"USB\\VID_0000", &a, nullptr));
    EXPECT_EQ(2u, manager->GetOpenDeviceCount()) << "failures hand out nothing";
    EXPECT_EQ(S_OK, manager->CloseDevice(a));
    EXPECT_EQ(S_OK, manager->CloseDevice(b));
    EXPECT_EQ(S_OK, manager->DestroyDevices(found));
    EXPECT_EQ(0u, manager->GetOpenDeviceCount());
    EXPECT_EQ(0u, manager->GetOpenCollectionCount());
    EXPECT_EQ(S_OK, CloseDeviceManager(manager));
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
}

TEST_F(DeviceManagerTest, OpenDeviceByNameAndConnectionType)
{
    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    IDeviceManager* manager = nullptr;
    ASSERT_EQ(S_OK, OpenDeviceManager(&manager));
    IDevice* device = nullptr;
    // The test-double connection finds nothing, and a connection type cast from 3 is refused as an
    // argument.
    EXPECT_EQ(DevMgrError_DeviceNotFound, manager->OpenDevice(L"P1", DeviceConnection_TestDouble, &device, nullptr, false));
    EXPECT_EQ(DevMgrError_InvalidArg,
              manager->OpenDevice(L"P1", static_cast<DeviceConnectionType>(3), &device, nullptr, false));
    EXPECT_EQ(DevMgrError_InvalidArg, manager->OpenDevice(L"", DeviceConnection_Network, &device, nullptr, false));
    EXPECT_EQ(DevMgrError_DeviceNotFound, manager->OpenDevice(L"mydut", DeviceConnection_Network, &device, nullptr, false))
        << "nothing installed";

    // Two recorded printers; the first in the folder's order that has a management, fax or scan
    // function is the device under test.
    const DeviceInfo printOnly = [] {
        DeviceInfo info = Printer(L"urn:uuid:00a1", L"A1", L"127.62.15.111");
        info.services = 0x01;
        return info;
    }();
    for (const DeviceInfo& info : {printOnly, Printer(L"urn:uuid:00a2", L"A2", L"127.62.15.112")})
    {
        // The saved record stays behind after record is destroyed, which is what OpenDevice reads
        // back.
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice record;
        ASSERT_EQ(S_OK, record.Init(&discovered, nullptr));
        ASSERT_TRUE(record.SaveDeviceInfo());
        // What installing the management channel writes.
        if (info.services & 0x10)
            WritePrivateProfileStringW(L"ConfigInfo", L"PortNumber", L"8080", record.GetRecordFileName().c_str());
    }
    // A1 comes first but is expected to be passed over, so the device opened is A2.
    ASSERT_EQ(S_OK, manager->OpenDevice(L"MyDut", DeviceConnection_Network, &device, nullptr, false));
    EXPECT_EQ(L"A2", device->GetSerialNumber());
    IDevice* bySerial = nullptr;
    // Opening by serial gives the recorded device, which reports itself installed with its saved
    // address.
    ASSERT_EQ(S_OK, manager->OpenDevice(L"A1", DeviceConnection_Network, &bySerial, nullptr, false));
    EXPECT_TRUE(bySerial->IsInstalled());
    EXPECT_EQ(L"127.62.15.111", dynamic_cast<INetworkDevice*>(bySerial)->GetIPAddress());
    EXPECT_EQ(S_OK, manager->CloseDevice(device));
    EXPECT_EQ(S_OK, manager->CloseDevice(bySerial));
    EXPECT_EQ(S_OK, CloseDeviceManager(manager));
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
}

TEST_F(DeviceManagerTest, CombinedCollectionByKindMask)
{
    KvFakeDiscovery::CDevice discovered(Printer(L"urn:uuid:00b1", L"B1", L"127.62.15.121"));
    CNetworkDevice record;
    ASSERT_EQ(S_OK, record.Init(&discovered, nullptr));
    ASSERT_TRUE(record.SaveDeviceInfo());

    CAllDevices all;
    // A kind mask of zero is refused; a Bluetooth mask succeeds with no device because only a
    // network printer was recorded.
    EXPECT_EQ(DevMgrError_InvalidArg, all.GetInstalledDevices(0, nullptr));
    EXPECT_EQ(S_OK, all.GetInstalledDevices(DeviceKind_Bluetooth, nullptr));
    EXPECT_EQ(0u, all.GetCount());
    EXPECT_EQ(S_OK, all.GetInstalledDevices(DeviceKind_Network, nullptr));
    ASSERT_EQ(1u, all.GetCount());
    // Index 1 is past the one device held.
    EXPECT_EQ(DevMgrError_InvalidArg, all.RemoveDevice(1, nullptr));
    IDevice* taken = nullptr;
    // RemoveDevice hands the device to the caller, which deletes it itself at the end.
    EXPECT_EQ(S_OK, all.RemoveDevice(0, &taken));
    EXPECT_EQ(0u, all.GetCount());
    EXPECT_EQ(L"B1", taken->GetSerialNumber());
    DeleteDevice(taken);
}

// Clients open a device manager each and search from their own threads at once (the program looks
// up the addresses of its device list side by side): the searches overlap, each finds its own
// printer, and the discovery library's entry points, which take no lock, are never entered twice.
TEST_F(DeviceManagerTest, ManagersOfSeveralThreadsSearchSideBySide)
{
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    // Each search answers once another runs beside it (or after 10 s, which the test then reports).
    library.SetResponder([&](const KvFakeDiscovery::SearchRequest& request) {
        std::unique_lock<std::mutex> hold(lock);
        // most keeps the peak number of searches running at once, and the notify wakes any search
        // waiting for a partner.
        most = std::max(most, ++running);
        changed.notify_all();
        // Once most exceeds one, every waiting search and every later one returns at once; the
        // timeout only keeps a serial run from hanging.
        changed.wait_for(hold, std::chrono::seconds(10), [&most]() { return most > 1; });
        --running;
        // The request text serves as uuid tail, serial and address, so each thread's serial must
        // equal the address it searched for.
        const std::wstring uuid = L"urn:uuid:" + request.text;
        return KvFakeDiscovery::SearchAnswer{
            {{Event::Add, Printer(uuid.c_str(), request.text.c_str(), request.text.c_str()), 0}}, 0};
    });
    const std::vector<std::wstring> addresses = {L"127.62.15.101", L"127.62.15.102", L"127.62.15.103",
                                                 L"127.62.15.104", L"127.62.15.105", L"127.62.15.106"};
    std::vector<std::wstring> found(addresses.size());
    // E_PENDING stays only in a slot whose thread never reached the search because init or open
    // failed.
    std::vector<HRESULT> results(addresses.size(), E_PENDING);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < addresses.size(); ++i)
        clients.emplace_back([&, i]() {
            IDeviceManager* manager = nullptr;
            // Each thread makes its own init and termination pair, so the library's count rises
            // and falls with the threads.
            if (FAILED(InitDeviceManagerLib()))
                return;
            if (SUCCEEDED(OpenDeviceManager(&manager)))
            {
                IDevice* device = nullptr;
                results[i] = manager->FindNetworkDevice(addresses[i].c_str(), &device, nullptr, false);
                if (device != nullptr)
                {
                    found[i] = device->GetSerialNumber();
                    manager->CloseDevice(device);
                }
                CloseDeviceManager(manager);
            }
            TermDeviceManagerLib();
        });
    for (std::thread& client : clients)
        client.join();
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        EXPECT_EQ(S_OK, results[i]) << i;
        EXPECT_EQ(addresses[i], found[i]);
    }
    EXPECT_GT(most, 1) << "the searches ran one after the other";
    // No entry point of the fake library was entered by two threads at once, and all its
    // initialisations and servers were released.
    EXPECT_EQ(0, library.overlappingEntries.load());
    EXPECT_EQ(0, library.InitCount());
    EXPECT_EQ(0u, library.OpenServers());
}

} // namespace
