// Per-device records of network printers: written, read back, matched by the collection, and kept
// inside their folder whatever a printer reports as its serial number or model.
#include <gtest/gtest.h>

#include <string>

#include "devices/NetworkDevice.h"
#include "devices/NetworkDevices.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/PathUtils.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;
using KvFakeDiscovery::DeviceInfo;

namespace
{

// Builds the discovery report every test starts from. Identity, address, host name, MAC, services
// and adapter type are fixed, so only the serial number, which names the record, and the model
// vary. Tests that need another identity or other services overwrite that field on the returned
// copy.
DeviceInfo Discovered(const std::wstring& serial, const std::wstring& model = L"SimPrinter-Alpha")
{
    DeviceInfo info;
    // The identity is in lower-case "urn:uuid:" form. The first test finds it again by the same
    // text in capitals, and reads it back as the container id
    // "{6f1e00aa-0000-4000-8000-0000000000aa}" with the prefix dropped.
    info.uuid = L"urn:uuid:6f1e00aa-0000-4000-8000-0000000000aa";
    info.serial = serial;
    info.model = model;
    // Init puts this manufacturer in front of the model, so the tests read back "Simulated
    // Printers SimPrinter-Alpha" rather than the bare model.
    info.manufacturer = L"Simulated Printers";
    info.ipAddress = L"127.62.15.77";
    info.hostName = L"printer-77";
    info.mac = L"02:11:22:33:44:55";
    info.services = 0x11;
    // The first test reads this adapter type back from the record as NetworkType_Wireless.
    info.adapterType = 2;
    return info;
}

// This is the folder CNetworkDevice writes every record into. The invalid-serial test counts the
// files here and in the parent folder to prove nothing was written in either.
std::wstring RecordFolder()
{
    return CNetworkDevice::GetNetworkDevicesDirectory();
}

// Gives the expected path of the record named by a serial: the folder joined with the name, plus
// ".ini". For example, Record(L"NET0077") ends in "\NET0077.ini". Tests compare it with
// GetRecordFileName, and read or write the file directly through it.
std::wstring Record(const wchar_t* name)
{
    return KvUtils::CPathUtils::CombinePath(RecordFolder(), name) + L".ini";
}

class NetworkDeviceRecordTest : public testing::Test
{
protected:
    // Records are cleared before and after each test because GetInstalledDevices loads every file
    // in the folder. A leftover record would change the counts that the collection tests expect.
    void SetUp() override { KvNetTest::ClearRecords(); }
    void TearDown() override { KvNetTest::ClearRecords(); }
};

TEST_F(NetworkDeviceRecordTest, RecordIsWrittenReadBackAndMatchedByIdentity)
{
    KvFakeDiscovery::CDevice discovered(Discovered(L"NET0077"));
    CNetworkDevice device;
    // Init only loads the report and nothing is written until SaveDeviceInfo. That is why
    // IsInstalled is false before the save and true after it.
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    EXPECT_FALSE(device.IsInstalled());
    ASSERT_TRUE(device.SaveDeviceInfo());
    EXPECT_TRUE(device.IsInstalled());
    EXPECT_EQ(Record(L"NET0077"), device.GetRecordFileName());

    CNetworkDevice reread;
    // InitFromFile builds a second device from the file alone, so every value checked below must
    // have made the round trip through the record.
    ASSERT_EQ(S_OK, reread.InitFromFile(Record(L"NET0077"), nullptr, nullptr));
    EXPECT_EQ(L"NET0077", reread.GetSerialNumber());
    EXPECT_EQ(L"Simulated Printers SimPrinter-Alpha", reread.GetModelName());
    EXPECT_EQ(device.GetGUID(), reread.GetGUID());
    EXPECT_EQ(L"127.62.15.77", reread.GetIPAddress());
    EXPECT_EQ(L"printer-77", reread.GetHostName());
    EXPECT_EQ(L"02:11:22:33:44:55", reread.GetMAC());
    // Adapter type 2 from Discovered came back from the record as wireless.
    EXPECT_EQ(NetworkType_Wireless, reread.GetNetworkType());
    // The container id is the identity's UUID in braces, kept in the letter case it was reported
    // in.
    EXPECT_EQ(L"{6f1e00aa-0000-4000-8000-0000000000aa}", reread.GetContainerID());
    EXPECT_FALSE(reread.IsOnline()) << "read from the record only";

    CNetworkDevices installed;
    // The collection loads the single record the fixture allowed to exist.
    ASSERT_EQ(S_OK, installed.GetInstalledDevices(nullptr));
    CNetworkDevice* matched = nullptr;
    // FindDevice matches the identity whatever its letter case: the record holds it in lower case
    // and the lookup uses capitals.
    ASSERT_EQ(S_OK, installed.FindDevice(L"URN:UUID:6F1E00AA-0000-4000-8000-0000000000AA", &matched));
    EXPECT_EQ(L"NET0077", matched->GetSerialNumber());

    // The same printer announced again refreshes the recorded device instead of adding one.
    CNetworkDevice* refreshed = nullptr;
    EXPECT_EQ(S_OK, installed.AddDevice(&discovered, &refreshed, nullptr, true));
    // Pointer equality proves that AddDevice refreshed the recorded device in place instead of
    // building a new one.
    EXPECT_EQ(matched, refreshed);
    EXPECT_EQ(1u, installed.GetCount());
    // Unlike the device read from the record alone, the refreshed one is online because discovery
    // has just reported it.
    EXPECT_TRUE(refreshed->IsOnline());
}

TEST_F(NetworkDeviceRecordTest, SerialNumbersThatAreNotOneSafeNameGetNoRecord)
{
    // The cases cover parent references, path separators, a drive-relative name, line breaks, a
    // reserved device name, the empty string and a trailing dot. Each must yield an empty record
    // path.
    const wchar_t* serials[] = {L"..", L"..\\..\\escaped", L"a/b", L"C:evil", L"line\r\nbreak", L"CON", L"", L"trailing."};
    for (const wchar_t* serial : serials)
    {
        // The trace gives the length rather than the text, since some cases hold line breaks or
        // are empty.
        SCOPED_TRACE(testing::Message() << "serial of " << wcslen(serial) << " characters");
        EXPECT_TRUE(CNetworkDevice::RecordPathOf(serial).empty());
        KvFakeDiscovery::CDevice discovered(Discovered(serial));
        CNetworkDevice device;
        // Refusing the record does not refuse the device: Init succeeds and keeps the serial as
        // given, and only SaveDeviceInfo fails.
        EXPECT_EQ(S_OK, device.Init(&discovered, nullptr)) << "the device itself is still usable";
        EXPECT_EQ(std::wstring(serial), device.GetSerialNumber());
        EXPECT_FALSE(device.SaveDeviceInfo());
        EXPECT_FALSE(device.IsInstalled());
    }
    // Both folders must stay empty across all cases, including the parent folder that the ".."
    // serials point into.
    EXPECT_EQ(0u, KvNetTest::CountFiles(RecordFolder()));
    EXPECT_EQ(0u, KvNetTest::CountFiles(KvUtils::CPathUtils::StripFilename(RecordFolder()))) << "nothing beside the folder";
    CNetworkDevice port;
    // The port-name overload of Init applies the same name check and answers
    // DevMgrError_InvalidArg.
    EXPECT_EQ(DevMgrError_InvalidArg, port.Init(L"..\\ports", nullptr, false)) << "a port name is a file and key name too";
}

TEST_F(NetworkDeviceRecordTest, NetworkValuesCannotAddKeysOrSectionsToTheRecord)
{
    // The model carries CR LF pairs, a section header and keys. Written unchanged, it would add a
    // [PrinterInfo] section with a DeviceInstanceId and an extra key to the record.
    KvFakeDiscovery::CDevice discovered(
        Discovered(L"NET0078", L"SimPrinter\r\n[PrinterInfo]\r\nDeviceInstanceId=ROOT\\PRINTER\\0000\r\nInjected=1"));
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    ASSERT_TRUE(device.SaveDeviceInfo());
    // The raw record text is searched, so these checks hold whatever the reader would make of the
    // file.
    const std::wstring text = KvNetTest::ReadText(Record(L"NET0078"));
    EXPECT_EQ(std::wstring::npos, text.find(L"[PrinterInfo]"));
    EXPECT_EQ(std::wstring::npos, text.find(L"\nDeviceInstanceId"));
    EXPECT_EQ(std::wstring::npos, text.find(L"\nInjected=1"));

    CNetworkDevice reread;
    ASSERT_EQ(S_OK, reread.InitFromFile(Record(L"NET0078"), nullptr, nullptr));
    // Reading back shows how the value was stored. The line breaks are gone and the brackets
    // became parentheses, so "[PrinterInfo]" stays inside the one model line as "(PrinterInfo)".
    EXPECT_EQ(L"Simulated Printers SimPrinter(PrinterInfo)DeviceInstanceId=ROOT\\PRINTER\\0000Injected=1",
              reread.GetModelName());
    EXPECT_FALSE(reread.HasFunction(DeviceFunction_Print)) << "no printer section was smuggled in";
}

TEST_F(NetworkDeviceRecordTest, RecordReadingRules)
{
    // This record holds the keys the cases need. Rows append to it, or replace it, to test one
    // rule each.
    const std::string complete =
        "[DeviceInfo]\r\nSerialNumber=R1\r\nModelName=SimPrinter-Alpha\r\nGUID=6f1e00bb\r\nIPAddress=127.62.15.78\r\n"
        "OffSubNet=false\r\nMulticastEnabled=true\r\nDefaultToSearchByIP=true\r\n";
    // Each row gives the record text and the expected InitFromFile result. For records that load,
    // it also gives the values that must be read back.
    struct Case
    {
        const char* proves;
        std::string text;
        HRESULT expected;
        bool offSubNet;
        NetworkType type;
        const wchar_t* containerId;
        const wchar_t* managementAddress;  // null: no management function
    } cases[] = {
        {"a complete record loads; a GUID without prefix is the container id whole", complete, S_OK, false,
         NetworkType_Unknown, L"{6f1e00bb}", nullptr},
        {"an empty address does not load",
         "[DeviceInfo]\r\nSerialNumber=R1\r\nModelName=M\r\nGUID=g\r\nIPAddress=\r\nOffSubNet=false\r\n"
         "MulticastEnabled=true\r\nDefaultToSearchByIP=true\r\n",
         DevMgrError_DeviceNotFound, false, NetworkType_Unknown, L"", nullptr},
        {"network types read in any case", complete + "NetworkType=ethernet\r\n", S_OK, false, NetworkType_Ethernet,
         L"{6f1e00bb}", nullptr},
        {"an unknown network type stays unknown", complete + "NetworkType=fibre\r\n", S_OK, false,
         NetworkType_Unknown, L"{6f1e00bb}", nullptr},
        {"a management port is added to an address without one", complete + "[ConfigInfo]\r\nPortNumber=8080\r\n",
         S_OK, false, NetworkType_Unknown, L"{6f1e00bb}", L"127.62.15.78:8080"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvNetTest::WriteText(Record(L"R1"), c.text);
        CNetworkDevice device;
        EXPECT_EQ(c.expected, device.InitFromFile(Record(L"R1"), nullptr, nullptr));
        // A record that fails to load leaves nothing further to check.
        if (c.expected != S_OK)
            continue;
        EXPECT_EQ(c.offSubNet, device.IsOffSubNet());
        EXPECT_EQ(c.type, device.GetNetworkType());
        EXPECT_EQ(std::wstring(c.containerId), device.GetContainerID());
        IDeviceFunction* management = nullptr;
        // Without a port, the record gives no management function at all, not one with an empty
        // address.
        if (c.managementAddress == nullptr)
        {
            EXPECT_FALSE(device.HasFunction(DeviceFunction_Management));
        }
        else
        {
            ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Management, &management));
            EXPECT_EQ(std::wstring(c.managementAddress), management->GetAddress());
        }
    }
}

// The container of a device is the UUID its identity carries, in whichever form it carries it;
// any other identity is taken whole (without "urn:uuid:"), which names no container of Windows.
TEST_F(NetworkDeviceRecordTest, ContainerIdFromEveryIdentityThatCarriesAUuid)
{
    // The same UUID is given in lower case and in capitals, so the rows can check that the
    // identity's form and case are kept in the container id.
    const std::wstring uuid = L"6f1e00aa-0000-4000-8000-0000000000ab";
    const std::wstring upper = L"6F1E00AA-0000-4000-8000-0000000000AB";
    struct Case
    {
        const char* proves;
        std::wstring identity;
        std::wstring uuid;  // empty: the identity carries none
        std::wstring containerId;
    } cases[] = {
        {"urn:uuid:", L"urn:uuid:" + uuid, uuid, L"{" + uuid + L"}"},
        {"urn:uuid: in capitals", L"URN:UUID:" + upper, upper, L"{" + upper + L"}"},
        {"uuid:", L"uuid:" + uuid, uuid, L"{" + uuid + L"}"},
        {"Uuid: with braces", L"Uuid:{" + uuid + L"}", uuid, L"{" + uuid + L"}"},
        {"urn:uuid: with braces", L"urn:uuid:{" + upper + L"}", upper, L"{" + upper + L"}"},
        {"the UUID alone", uuid, uuid, L"{" + uuid + L"}"},
        {"the UUID in braces", L"{" + uuid + L"}", uuid, L"{" + uuid + L"}"},
        {"a URL", L"http://127.62.15.77:5357/" + uuid, L"", L"{http://127.62.15.77:5357/" + uuid + L"}"},
        {"urn:uuid: and no UUID", L"urn:uuid:6f1e00bb", L"", L"{6f1e00bb}"},
        {"a digit short", L"uuid:" + uuid.substr(1), L"", L"{uuid:" + uuid.substr(1) + L"}"},
        {"a letter that is no hexadecimal digit", L"uuid:" + uuid.substr(0, 35) + L"g", L"",
         L"{uuid:" + uuid.substr(0, 35) + L"g}"},
        {"hyphens out of place", L"uuid:6f1e00a-a0000-4000-8000-0000000000ab", L"",
         L"{uuid:6f1e00a-a0000-4000-8000-0000000000ab}"},
        {"more after the UUID", L"uuid:" + uuid + L"/0", L"", L"{uuid:" + uuid + L"/0}"},
        {"one brace only", L"uuid:{" + uuid, L"", L"{uuid:{" + uuid + L"}"},
    };
    // The rows up to "the UUID in braces" carry a UUID, whatever their prefix, capitals or braces.
    // The rest carry none and become the identity in braces, keeping any "uuid:" prefix:
    // "uuid:6f1e00a-a0000-..." becomes "{uuid:6f1e00a-a0000-...}". "urn:uuid:6f1e00bb" loses its
    // prefix and becomes "{6f1e00bb}".
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // IdentityUuid is checked on its own first, then the container id is checked through a
        // device that is written and read back.
        EXPECT_EQ(c.uuid, CNetworkDevice::IdentityUuid(c.identity));
        // Every row writes the record of the same serial, NET0085, so the folder is cleared for
        // each row.
        KvNetTest::ClearRecords();
        DeviceInfo info = Discovered(L"NET0085");
        info.uuid = c.identity;
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        ASSERT_TRUE(device.SaveDeviceInfo());
        EXPECT_EQ(c.containerId, device.GetContainerID());
        CNetworkDevice reread;
        ASSERT_EQ(S_OK, reread.InitFromFile(Record(L"NET0085"), nullptr, nullptr));
        EXPECT_EQ(c.containerId, reread.GetContainerID()) << "derived again from the record";
    }
}

// A printer that Windows installed through WS-Discovery is read back from its record only in the
// container the installation accepted and recorded; a record without one (written before it was
// kept) has the container of the UUID its identity carries, and an identity without one (which
// Windows hashes into a container) none.
TEST_F(NetworkDeviceRecordTest, WsdPrinterIsReadBackInTheRecordedContainer)
{
    const std::wstring uuid = L"6f1e00aa-0000-4000-8000-0000000000ac";
    // This is the container the rows record for the URL identity. It differs from the container
    // the UUID gives, so only the recorded value can match it.
    const std::wstring hashed = L"{5d1c0a77-0000-4000-8000-0000000000ac}";
    const std::wstring url = L"http://127.62.15.80:5357/" + uuid;
    // Each row pairs an identity and a recorded container with the container of the devnode the
    // record names. The read field says whether the printer is accepted.
    struct Case
    {
        const char* proves;
        std::wstring identity;
        std::wstring recordedContainer;  // empty: the record has none
        std::wstring devnodeContainer;
        bool read;
    } cases[] = {
        {"a URL, in the recorded container", url, hashed, hashed, true},
        {"a URL, another device's devnode", url, hashed, L"{6f1e00aa-0000-4000-8000-0000000000fe}", false},
        {"a URL and no container recorded", url, L"", hashed, false},
        {"a UUID and no container recorded: that of the UUID", L"urn:uuid:" + uuid, L"", L"{" + uuid + L"}", true},
    };
    // The printer is accepted when the devnode's container equals the recorded one. With nothing
    // recorded, it must equal the container the identity's UUID gives. A URL identity with nothing
    // recorded gives no container, so it is never accepted.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode devnode;
        // This is the same id as the DeviceInstanceId the record names below, so the devnode is
        // always found and only its container decides.
        devnode.id = L"SWD\\PRINTENUM\\{6F1E00AC}";
        devnode.setupClass = KvFakeTree::kClassPrinter;
        devnode.containerId = c.devnodeContainer;
        devnode.driverValues[L"DriverDesc"] = L"SimPrinter WSD Class Driver";
        tree.devnodes.push_back(devnode);
        // The queue "SimPrinter WSD" belongs to this devnode. Its name, and the devnode's
        // DriverDesc, are what the print function reports when the printer is accepted.
        tree.queues.push_back({L"SimPrinter WSD", devnode.id});
        KvFakeTree::CFakeWindows windows(tree);
        // The wide strings are narrowed character by character into the record text. This holds
        // for the ASCII values used here.
        const std::string identity(c.identity.begin(), c.identity.end());
        const std::string container(c.recordedContainer.begin(), c.recordedContainer.end());
        // WSDInstall=true and the DeviceInstanceId under [PrinterInfo] mark the printer as
        // installed through WS-Discovery. The ContainerID line is written only for rows that
        // record one.
        KvNetTest::WriteText(Record(L"R3"), "[DeviceInfo]\r\nSerialNumber=R3\r\nModelName=M\r\nGUID=" + identity +
                                                "\r\nIPAddress=127.62.15.80\r\nOffSubNet=false\r\nMulticastEnabled=true\r\n"
                                                "DefaultToSearchByIP=true\r\nWSDInstall=true\r\n"
                                                "[PrinterInfo]\r\nDeviceInstanceId=SWD\\PRINTENUM\\{6F1E00AC}\r\n" +
                                                (container.empty() ? "" : "ContainerID=" + container + "\r\n"));
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.InitFromFile(Record(L"R3"), nullptr, nullptr));
        // A rejected devnode leaves no instance id and is reported through HasBadDevNodes. The
        // print function still exists, but with empty names.
        EXPECT_EQ(c.read ? devnode.id : L"", device.GetPrinterInstanceId());
        EXPECT_EQ(!c.read, device.HasBadDevNodes());
        IDeviceFunction* print = nullptr;
        ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &print));
        EXPECT_EQ(c.read ? L"SimPrinter WSD" : L"", print->GetFriendlyName());
        EXPECT_EQ(c.read ? L"SimPrinter WSD Class Driver" : L"", print->GetDriverName());
    }
}

TEST_F(NetworkDeviceRecordTest, OffSubNetWordsOtherThanTrueReadFalse)
{
    // OffSubNet="yes" must read as false, because only "true" counts. MulticastEnabled="TRUE" must
    // read as true, so the comparison ignores case.
    KvNetTest::WriteText(Record(L"R2"),
                         "[DeviceInfo]\r\nSerialNumber=R2\r\nModelName=M\r\nGUID=g\r\nIPAddress=127.62.15.79\r\n"
                         "OffSubNet=yes\r\nMulticastEnabled=TRUE\r\nDefaultToSearchByIP=false\r\n");
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.InitFromFile(Record(L"R2"), nullptr, nullptr));
    EXPECT_FALSE(device.IsOffSubNet());
    EXPECT_TRUE(device.GetMulticastEnabled());
    EXPECT_FALSE(device.GetDefaultToSearchByIP());
}

TEST_F(NetworkDeviceRecordTest, CollectionSkipsCorruptRecordsAndKeepsTheOthers)
{
    // This record holds only a serial number, with no model, GUID or address, so InitFromFile
    // fails for it.
    KvNetTest::WriteText(Record(L"BROKEN"), "[DeviceInfo]\r\nSerialNumber=BROKEN\r\n");
    KvFakeDiscovery::CDevice discovered(Discovered(L"NET0080"));
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    ASSERT_TRUE(device.SaveDeviceInfo());
    CNetworkDevices installed;
    // Loading the collection still succeeds as a whole: the bad record is left out, not reported
    // as an error.
    EXPECT_EQ(S_OK, installed.GetInstalledDevices(nullptr));
    ASSERT_EQ(1u, installed.GetCount());
    EXPECT_EQ(L"NET0080", installed.GetDevice(0)->GetSerialNumber());
    // An index past the end gives null from GetDevice and DevMgrError_InvalidArg from
    // RemoveDevice, rather than touching another device.
    EXPECT_EQ(nullptr, installed.GetDevice(1));
    EXPECT_EQ(DevMgrError_InvalidArg, installed.RemoveDevice(1, nullptr));
}

TEST_F(NetworkDeviceRecordTest, DiscoveredServicesChooseTheFunctions)
{
    // Each row gives a services mask and the four functions Init must make for it. For example,
    // 0x00 gives print and management, 0x01 gives print alone, and 0x82 gives none.
    struct Case
    {
        unsigned services;
        bool print, scan, management, fax;
    } cases[] = {
        {0x00, true, false, true, false},  {0x01, true, false, false, false}, {0x02, false, true, false, false},
        {0x42, false, true, false, false}, {0x82, false, false, false, false}, {0x30, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        // Init alone is enough here and nothing is saved, so no record is left between rows.
        DeviceInfo info = Discovered(L"NET0081");
        info.services = c.services;
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        EXPECT_EQ(c.print, device.HasFunction(DeviceFunction_Print)) << c.services;
        EXPECT_EQ(c.scan, device.HasFunction(DeviceFunction_Scan)) << c.services;
        EXPECT_EQ(c.management, device.HasFunction(DeviceFunction_Management)) << c.services;
        EXPECT_EQ(c.fax, device.HasFunction(DeviceFunction_Fax)) << c.services;
    }
}

TEST_F(NetworkDeviceRecordTest, ModelNamesGetTheManufacturerInFrontOnce)
{
    // A model that already starts with the manufacturer, in any case, is kept as reported. An
    // empty manufacturer adds no leading space. The "Orvane-Tallis" row expects "Orv Printer 5"
    // unchanged.
    struct Case
    {
        const wchar_t* manufacturer;
        const wchar_t* model;
        const wchar_t* expected;
    } cases[] = {
        {L"Simulated Printers", L"SimPrinter-Alpha", L"Simulated Printers SimPrinter-Alpha"},
        {L"Simulated Printers", L"simulated printers SimPrinter-Alpha", L"simulated printers SimPrinter-Alpha"},
        {L"Orvane-Tallis", L"Orv Printer 5", L"Orv Printer 5"},
        {L"", L"SimPrinter-Alpha", L"SimPrinter-Alpha"},
    };
    for (const Case& c : cases)
    {
        DeviceInfo info = Discovered(L"NET0082");
        info.manufacturer = c.manufacturer;
        info.model = c.model;
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        EXPECT_EQ(std::wstring(c.expected), device.GetModelName());
    }
}

TEST_F(NetworkDeviceRecordTest, ModelsOfOtherProductsAreFilteredAfterTheirIdentityWasLoaded)
{
    // WriteConfig sets the supported model and a list of other models. The model discovered next
    // is in neither.
    KvNetTest::WriteConfig(L"Simulated Printers SimPrinter-Alpha", L"Orv Printer 5;Orv Printer 6");
    DeviceInfo info = Discovered(L"NET0083", L"OtherPrinter");
    KvFakeDiscovery::CDevice other(info);
    CNetworkDevice device;
    // DevMgrError_DeviceFiltered is returned only after the identity was loaded, so
    // GetSerialNumber already answers for the filtered device.
    EXPECT_EQ(DevMgrError_DeviceFiltered, device.Init(&other, nullptr));
    EXPECT_EQ(L"NET0083", device.GetSerialNumber());
    info.manufacturer = L"Orvane-Tallis";
    info.model = L"Orv Printer 6";
    KvFakeDiscovery::CDevice supported(info);
    // The same device object accepts a second Init, this time with a model from the list.
    EXPECT_EQ(S_OK, device.Init(&supported, nullptr));
    // The configuration is reset so that later tests in the process are not filtered by it.
    KvNetTest::WriteConfig(L"", L"");
}

TEST_F(NetworkDeviceRecordTest, InstalledDeviceChangesAreWrittenAndOthersAreNot)
{
    KvFakeDiscovery::CDevice discovered(Discovered(L"NET0084"));
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    // Before installation, SetIPAddress only changes the value in memory, and it still answers
    // S_OK.
    EXPECT_EQ(S_OK, device.SetIPAddress(L"127.62.15.85")) << "not installed: nothing to write";
    ASSERT_TRUE(device.SaveDeviceInfo());
    // These two setters do not write the record themselves. The SetIPAddress that follows writes
    // it with their values, as the reread shows.
    device.SetDefaultToSearchByIP(false);
    device.SetMulticastEnabled(false);
    EXPECT_EQ(S_OK, device.SetIPAddress(L"127.62.15.86"));
    CNetworkDevice reread;
    ASSERT_EQ(S_OK, reread.InitFromFile(Record(L"NET0084"), nullptr, nullptr));
    EXPECT_EQ(L"127.62.15.86", reread.GetIPAddress());
    EXPECT_FALSE(reread.GetMulticastEnabled());
    EXPECT_FALSE(reread.GetDefaultToSearchByIP()) << "written with the next save of the record";
    // SetIPAddress and UpdateDeviceInfo both reject an empty address.
    EXPECT_EQ(DevMgrError_InvalidArg, device.SetIPAddress(L""));
    EXPECT_EQ(DevMgrError_InvalidArg, device.UpdateDeviceInfo(L""));
}

} // namespace
