// The device manager against simulated printers on loopback (netdev_fleet.json, HTTP port 8080):
// the discovery library of the tests identifies each printer over real HTTP, and host names
// resolve through the test's own hosts table. No multicast, nothing beyond 127.62.15.0/24.
#include <gtest/gtest.h>

#include <string>

#include "devices/DeviceManagerLib.h"
#include "devices/NetworkDevice.h"
#include "devices/NetworkDevices.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

const wchar_t kUuid1[] = L"urn:uuid:6f1e0001-0000-4000-8000-000000000001";
const wchar_t kUuid9[] = L"urn:uuid:6f1e0009-0000-4000-8000-000000000009";

class LoopbackPrintersTest : public testing::Test
{
protected:
    // Members start in declaration order: network first, then library, whose search handler calls
    // network, then scoped, which installs library for the fixture's lifetime. Reordering the
    // declarations would hand scoped or the handler a member not yet built.
    LoopbackPrintersTest()
        : network({L"127.62.15.1", L"127.62.15.2", L"127.62.15.3", L"127.62.15.4", L"127.62.15.9"}, 8080),
          library([this](const KvFakeDiscovery::SearchRequest& request) { return network(request); }),
          scoped(&library)
    {
        // Only this host name resolves, and it resolves to the second printer.
        network.hosts[L"netdev-two.test"] = L"127.62.15.2";
    }

    void SetUp() override
    {
        // Records left by an earlier test would show up as installed devices, so they are cleared
        // before the library starts and again after it stops.
        KvNetTest::ClearRecords();
        ASSERT_EQ(S_OK, InitDeviceManagerLib());
        ASSERT_EQ(S_OK, OpenDeviceManager(&manager));
    }

    void TearDown() override
    {
        EXPECT_EQ(S_OK, CloseDeviceManager(manager));
        EXPECT_EQ(S_OK, TermDeviceManagerLib());
        KvNetTest::ClearRecords();
    }

    // Uses EXPECT because gtest's ASSERT works only in functions returning void; when the call
    // fails, the result may be null.
    static INetworkDevice* Network(IDevice* device)
    {
        INetworkDevice* network = nullptr;
        EXPECT_EQ(S_OK, device->GetNetworkDevice(&network));
        return network;
    }

    KvFakeDiscovery::CLoopbackNetwork network;
    KvFakeDiscovery::CFakeDiscoveryLibrary library;
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped;
    IDeviceManager* manager = nullptr;
};

TEST_F(LoopbackPrintersTest, FindsPrintersByAddressHostNameAndIdentifier)
{
    // The cases find a printer by address, by host name, by a bare identifier without its
    // urn:uuid: prefix, and by the full identifier. Only the printer found by host name reports
    // one.
    struct Case
    {
        const wchar_t* text;
        bool byIdentifier;
        const wchar_t* serial;
        const wchar_t* address;
        const wchar_t* hostName;
    } cases[] = {
        {L"127.62.15.1", false, L"NET0001", L"127.62.15.1", L""},
        {L"netdev-two.test", false, L"NET0002", L"127.62.15.2", L"netdev-two.test"},
        {L"6f1e0009-0000-4000-8000-000000000009", true, L"NET0009", L"127.62.15.9", L""},
        {kUuid1, true, L"NET0001", L"127.62.15.1", L""},
    };
    for (const Case& c : cases)
    {
        IDevice* device = nullptr;
        ASSERT_EQ(S_OK, manager->FindNetworkDevice(c.text, &device, nullptr, c.byIdentifier)) << c.text;
        EXPECT_EQ(std::wstring(c.serial), device->GetSerialNumber());
        EXPECT_EQ(L"Simulated Printers SimPrinter-Alpha", device->GetModelName());
        EXPECT_EQ(std::wstring(c.address), Network(device)->GetIPAddress());
        EXPECT_EQ(std::wstring(c.hostName), Network(device)->GetHostName());
        EXPECT_TRUE(device->IsOnline());
        EXPECT_TRUE(device->HasFunction(DeviceFunction_Print));
        EXPECT_EQ(S_OK, manager->CloseDevice(device));
    }
    IDevice* none = nullptr;
    // An address in the loopback range with no printer and an unknown identifier both time out,
    // and the out pointer stays null.
    EXPECT_EQ(DevMgrError_DiscoveryTimeout, manager->FindNetworkDevice(L"127.62.15.250", &none, nullptr, false));
    EXPECT_EQ(DevMgrError_DiscoveryTimeout,
              manager->FindNetworkDevice(L"6f1e00ff-0000-4000-8000-0000000000ff", &none, nullptr, true));
    EXPECT_EQ(nullptr, none);
}

TEST_F(LoopbackPrintersTest, RecordsOfFoundPrintersAreReadBackAndTheFirstIsTheDeviceUnderTest)
{
    IDevices* found = nullptr;
    // Discovery reaches all five printers the network serves.
    ASSERT_EQ(S_OK, manager->FindNetworkDevices(&found, nullptr));
    ASSERT_EQ(5u, found->GetCount());
    for (unsigned i = 0; i < found->GetCount(); ++i)
    {
        // Saving writes each device's record. NET0002's record also gets a PortNumber of 8080,
        // which later shows in its management address.
        CNetworkDevice* device = dynamic_cast<CNetworkDevice*>(found->GetDevice(i));
        // What installing the management channel writes into the record.
        if (device->SaveDeviceInfo() && device->GetSerialNumber() == L"NET0002")
            WritePrivateProfileStringW(L"ConfigInfo", L"PortNumber", L"8080", device->GetRecordFileName().c_str());
    }
    EXPECT_EQ(S_OK, manager->DestroyDevices(found));
    // The printer that calls itself ".." has no record; the other four have one each.
    EXPECT_EQ(4u, KvNetTest::CountFiles(CNetworkDevice::GetNetworkDevicesDirectory()));

    IDevices* installed = nullptr;
    // Installed devices are read back from the records, so the printer without a record is
    // missing.
    ASSERT_EQ(S_OK, manager->GetInstalledDevices(DeviceKind_USB | DeviceKind_Network, &installed, nullptr));
    ASSERT_EQ(4u, installed->GetCount());
    bool sawFirst = false;
    for (unsigned i = 0; i < installed->GetCount(); ++i)
    {
        INetworkDevice* device = Network(installed->GetDevice(i));
        EXPECT_TRUE(device->IsInstalled());
        if (device->GetGUID() == kUuid1)
        {
            sawFirst = true;
            EXPECT_EQ(L"NET0001", device->GetSerialNumber());
            EXPECT_EQ(L"127.62.15.1", device->GetIPAddress());
        }
        // The printer whose model held line breaks and brackets kept a one-line value.
        EXPECT_EQ(std::wstring::npos, device->GetModelName().find(L'\n'));
        EXPECT_EQ(std::wstring::npos, device->GetModelName().find(L'['));
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_EQ(S_OK, manager->DestroyDevices(installed));

    IDevice* dut = nullptr;
    // MYDUT names the device under test. Of the installed devices, only NET0002's record holds a
    // PortNumber, and its management address joins the recorded IP address with that port.
    ASSERT_EQ(S_OK, manager->OpenDevice(L"MYDUT", DeviceConnection_Network, &dut, nullptr, false));
    EXPECT_EQ(L"NET0002", dut->GetSerialNumber()) << "the first installed device with a management function";
    IDeviceFunction* management = nullptr;
    ASSERT_EQ(S_OK, dut->GetFunction(DeviceFunction_Management, &management));
    EXPECT_EQ(L"127.62.15.2:8080", management->GetAddress());
    EXPECT_TRUE(dut->IsInstalled());
    EXPECT_EQ(S_OK, manager->CloseDevice(dut));
}

TEST_F(LoopbackPrintersTest, MovedPrinterIsFoundAgainByItsIdentity)
{
    // The record says the printer is at an address where nothing answers any more.
    IDevice* found = nullptr;
    ASSERT_EQ(S_OK, manager->FindNetworkDevice(kUuid9, &found, nullptr, true));
    CNetworkDevice* device = dynamic_cast<CNetworkDevice*>(found);
    ASSERT_TRUE(device->SaveDeviceInfo());
    EXPECT_EQ(S_OK, device->SetIPAddress(L"127.62.15.240"));
    // A printer of this PC's own network: found again by its identity, not by the old address.
    WritePrivateProfileStringW(L"DeviceInfo", L"OffSubNet", L"false", device->GetRecordFileName().c_str());
    EXPECT_EQ(S_OK, manager->CloseDevice(found));

    IDevice* opened = nullptr;
    // Opening by serial reads the record, so the device starts at the stale address and offline.
    ASSERT_EQ(S_OK, manager->OpenDevice(L"NET0009", DeviceConnection_Network, &opened, nullptr, false));
    INetworkDevice* moved = Network(opened);
    EXPECT_EQ(L"127.62.15.240", moved->GetIPAddress());
    EXPECT_FALSE(opened->IsOnline());
    // Refresh searches by identity, as OffSubNet false allows, and takes the address the printer
    // answers from.
    ASSERT_EQ(S_OK, opened->Refresh(nullptr));
    EXPECT_EQ(L"127.62.15.9", moved->GetIPAddress());
    EXPECT_TRUE(opened->IsOnline());
    // Setting the address Refresh found writes it into the record, which the reopened device reads
    // back.
    EXPECT_EQ(S_OK, moved->SetIPAddress(moved->GetIPAddress().c_str()));
    EXPECT_EQ(S_OK, manager->CloseDevice(opened));

    IDevice* reopened = nullptr;
    ASSERT_EQ(S_OK, manager->OpenDevice(L"NET0009", DeviceConnection_Network, &reopened, nullptr, false));
    EXPECT_EQ(L"127.62.15.9", Network(reopened)->GetIPAddress()) << "the new address was recorded";
    EXPECT_EQ(S_OK, manager->CloseDevice(reopened));
}

TEST_F(LoopbackPrintersTest, RefreshByAddressFailsForAPrinterThatIsGoneAndKeepsItsRecord)
{
    IDevice* found = nullptr;
    ASSERT_EQ(S_OK, manager->FindNetworkDevice(L"127.62.15.1", &found, nullptr, false));
    CNetworkDevice* device = dynamic_cast<CNetworkDevice*>(found);
    ASSERT_TRUE(device->SaveDeviceInfo());
    // Forces the search to go by the recorded address. This first Refresh succeeds because the
    // printer still answers at 127.62.15.1.
    device->SetForceSearchByAddress(true);
    EXPECT_EQ(S_OK, device->Refresh(nullptr));
    EXPECT_EQ(S_OK, device->SetIPAddress(L"127.62.15.241"));
    device->SetForceSearchByAddress(true);
    EXPECT_EQ(DevMgrError_DiscoveryTimeout, device->Refresh(nullptr));
    EXPECT_FALSE(device->IsOnline());
    EXPECT_EQ(L"NET0001", device->GetSerialNumber()) << "read again from its record";
    EXPECT_EQ(S_OK, manager->CloseDevice(found));
}

} // namespace
