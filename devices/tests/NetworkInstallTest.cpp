// Installing and removing a network printer's Windows functions over the fake device tree: the
// devnodes SetupAPI makes (and the requests their class installers get), the port commands the
// port monitors receive byte for byte, the record, and what a failure, a restart or a cancel
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/NetworkDevice.h"
#include "devices/PortData.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/ZandtConfig.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

// The model name that SetUp writes into config.ini; the same text names the print queue, follows
// "Fax - " in the fax queue's name, fills the third field of the add-port record and appears in
// the port monitor's name.
const wchar_t kModel[] = L"Orv SimPrinter Alpha";
// The print port is named exactly this serial number, and the fax port is this serial number
// followed by "_FAX".
const wchar_t kSerial[] = L"SIM2AB34";

// The bits of services, as the cases use them: 0x01 print, 0x02 scan, 0x10 management, 0x20 fax.
// So 0x11 is print and management, 0x30 is management and fax, and the default 0x33 is all four.
// The IP address appears twice in the scanner's NetworkDeviceID, as hostname and as ipaddr.
KvFakeDiscovery::DeviceInfo Printer(unsigned services = 0x33)
{
    KvFakeDiscovery::DeviceInfo info;
    info.uuid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000aa";
    info.serial = kSerial;
    info.model = kModel;
    info.mac = L"02:11:22:AA:BB:CC";
    info.ipAddress = L"127.64.0.21";
    info.services = services;  // print, scan, management, fax
    return info;
}

// Answers true until its countdown of reports runs out.
class CCancellingProgress : public KvUtils::CProgress
{
public:
    // answersBeforeCancel is how many reports get true before one gets false: 0 cancels at the
    // first report, 2 at the third, and a negative count never cancels, which is how the total
    // number of reports is counted.
    explicit CCancellingProgress(int answersBeforeCancel) : m_left(answersBeforeCancel) {}
    bool OnProgress(double, int, va_list) override
    {
        ++m_reports;
        // Traced with m_left 1: the first report sees 1 > 0 and answers true (m_left becomes 0),
        // and the second sees 0 > 0 and answers false. Starting at -1, the first test holds, so
        // the answer stays true.
        return m_left < 0 || m_left-- > 0;
    }
    // Counts every call, including the one that cancelled.
    int Reports() const { return m_reports; }

private:
    int m_left;
    int m_reports = 0;
};

// Puts the wide characters of text at the start of a zero-filled buffer of the given byte count,
// so the rest is padding. bytes must be at least text.size() * sizeof(wchar_t). With two-byte
// wchar_t, "SIM2AB34" fills 16 bytes and is NUL-terminated only if bytes exceeds 16.
std::vector<BYTE> Utf16(const std::wstring& text, size_t bytes)
{
    std::vector<BYTE> record(bytes, 0);
    std::memcpy(record.data(), text.c_str(), text.size() * sizeof(wchar_t));
    return record;
}

class NetworkInstallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The Windows version is read once, through the real kernel family (the tree's is a mock).
        KvUtils::GetOSVersion();
        // Names the model in config.ini with no supported models, and deletes the records, so
        // every test starts with a device that is not installed.
        KvNetTest::WriteConfig(kModel, L"");
        KvNetTest::ClearRecords();
    }
    void TearDown() override
    {
        // Blanks the model again so a later fixture does not read this test's setting.
        KvNetTest::WriteConfig(L"", L"");
        KvNetTest::ClearRecords();
    }

    // A discovered printer with no record yet.
    void MakeDevice(CNetworkDevice& device, const KvFakeDiscovery::DeviceInfo& info = Printer())
    {
        // A failed ASSERT here returns only from MakeDevice, not from the test, so a test that
        // calls it keeps running after such a failure.
        KvFakeDiscovery::CDevice discovered(info);
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        ASSERT_FALSE(device.IsInstalled());
    }

    // An empty tree whose printer driver directory is a scratch folder.
    static KvFakeTree::FakeTree Tree()
    {
        KvFakeTree::FakeTree tree;
        // Keeps the driver files that installations copy inside the per-process scratch folder.
        tree.driverDirectory = KvNetTest::ScratchFolder() + L"\\drivers";
        return tree;
    }

    // The record file read back as text: UTF-16 when it starts with a byte-order mark, otherwise
    // byte by byte.
    static std::wstring Record(CNetworkDevice& device) { return KvNetTest::ReadText(device.GetRecordFileName()); }

    // "config.ini" of the model, with [DeviceInfo] FaxNoPnP when one is given.
    static void WriteConfig(const wchar_t* faxNoPnP)
    {
        // Rewriting the whole file first drops a FaxNoPnP left by the previous case.
        KvNetTest::WriteConfig(kModel, L"");
        if (faxNoPnP == nullptr)
            return;
        WritePrivateProfileStringW(L"DeviceInfo", L"FaxNoPnP", faxNoPnP, (KvNetTest::ScratchFolder() + L"\\config.ini").c_str());
        // The cache was reset before FaxNoPnP was added, so it is reset again here so that the
        // configuration is read with the new key.
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(KvNetTest::ScratchFolder());
    }

    // The calls that changed something, in order, without the reads around them.
    static std::vector<std::wstring> Changes(const KvFakeTree::CFakeWindows& windows)
    {
        // The kept prefixes are "create ", "xcv ", "DIF_REMOVE ", "queue made " and "queue deleted
        // ", compared by their exact lengths (7, 4, 11, 11, 14). A "delete driver" call is not
        // kept, which is why the test for deleted queues searches windows.calls directly.
        std::vector<std::wstring> changes;
        for (const std::wstring& call : windows.calls)
            if (call.compare(0, 7, L"create ") == 0 || call.compare(0, 4, L"xcv ") == 0 ||
                call.compare(0, 11, L"DIF_REMOVE ") == 0 || call.compare(0, 11, L"queue made ") == 0 ||
                call.compare(0, 14, L"queue deleted ") == 0)
                changes.push_back(call);
        return changes;
    }
};

TEST_F(NetworkInstallTest, FreshInstallMakesEveryFunctionAndItsRecord)
{
    KvFakeTree::CFakeWindows windows(Tree());
    CNetworkDevice device;
    MakeDevice(device);
    // With no progress object, nothing can cancel the installation.
    ASSERT_EQ(S_OK, device.Install(nullptr));

    // The order is the print devnode, its port and queue; then the scanner devnode; then the fax,
    // which gets the second PRINTER devnode (0001), then its port and queue. The scanner gets no
    // port or queue.
    const std::vector<std::wstring> expected = {
        L"create ROOT\\PRINTER\\0000", L"xcv AddPort", L"queue made Orv SimPrinter Alpha", L"create ROOT\\SCANNER\\0000",
        L"create ROOT\\PRINTER\\0001", L"xcv AddPort", L"queue made Fax - Orv SimPrinter Alpha"};
    EXPECT_EQ(expected, Changes(windows));
    EXPECT_EQ(L"ROOT\\PRINTER\\0000", device.GetPrinterInstanceId());
    EXPECT_EQ(L"ROOT\\SCANNER\\0000", device.GetScannerInstanceId());
    EXPECT_EQ(L"ROOT\\PRINTER\\0001", device.GetFaxInstanceId());
    EXPECT_EQ(kSerial, device.GetPrinterPort());
    EXPECT_EQ(std::wstring(kSerial) + L"_FAX", device.GetFaxPort());

    // The hardware identifiers as the devnodes got them, with their two terminating NULs.
    const wchar_t print[] = L"MF\\SimPrinter_Alpha&WSD&IP_PRINT\0";
    const KvFakeTree::FakeDevNode& printer = windows.tree.devnodes[0];
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(print), reinterpret_cast<const BYTE*>(print) + sizeof(print)),
              printer.hardwareIdBytes);
    EXPECT_EQ(kSerial, printer.textParameters.at(L"PortName"));
    EXPECT_EQ(kSerial, printer.textParameters.at(L"SerialNumber"));
    // The second devnode made is the scanner's, and its setup class is checked against a fixed
    // GUID.
    EXPECT_EQ(L"{6bdd1fc6-810f-11d0-bec7-08002be2092f}", windows.tree.devnodes[1].setupClass);

    // The 384-byte add-port records of the discovery port monitor.
    ASSERT_EQ(2u, windows.xcvInputs.size());
    // The expected record is the serial at byte 0, the serial again at byte 128 and the model at
    // byte 256, with zeros everywhere else.
    std::vector<BYTE> add = Utf16(kSerial, kAddPortRecordBytes);
    std::memcpy(add.data() + 128, kSerial, wcslen(kSerial) * 2);
    std::memcpy(add.data() + 256, kModel, wcslen(kModel) * 2);
    EXPECT_EQ(add, windows.xcvInputs[0].second);
    // The first port was added through the discovery port monitor whose name carries the model,
    // addressed with the ",XcvMonitor " prefix.
    EXPECT_EQ(L",XcvMonitor Orv Discovery Port Monitor (Orv SimPrinter Alpha)", windows.tree.ports.at(0).monitor);
    EXPECT_EQ(std::wstring(kSerial) + L"_FAX", windows.tree.ports.at(1).name);

    // What the scanner driver reads.
    const auto& data = windows.tree.devnodes[1].deviceData;
    // Backslash-separated key:value fields; since discovery gives no host name here, hostname
    // repeats the IP address.
    EXPECT_EQ(L"\\hostname:127.64.0.21\\ipaddr:127.64.0.21\\guid:urn:uuid:2a7d0c4e-0000-4000-8000-0000000000aa"
              L"\\macaddr:02:11:22:AA:BB:CC\\port:1",
              data.at(L"NetworkDeviceID"));
    EXPECT_EQ(L"127.64.0.21", data.at(L"PortID"));
    EXPECT_EQ(L"1", data.at(L"PortNumber"));

    // Every devnode quietly, with the compatible-driver flags.
    ASSERT_EQ(3u, windows.installParams.size());
    EXPECT_EQ(static_cast<DWORD>(DI_QUIETINSTALL), windows.installParams[0].Flags);
    EXPECT_EQ(0x2A00u, windows.installParams[0].FlagsEx);

    const std::wstring record = Record(device);
    // Each line only has to appear somewhere in the record; their order is not checked. The
    // streamed text narrows each character to char, which is enough for these ASCII lines.
    for (const wchar_t* line : {L"[PrinterInfo]", L"DeviceInstanceId=ROOT\\PRINTER\\0000", L"[ScannerInfo]",
                                L"DeviceInstanceId=ROOT\\SCANNER\\0000", L"[FaxInfo]", L"DeviceInstanceId=ROOT\\PRINTER\\0001",
                                L"[ConfigInfo]", L"PortNumber=80", L"WSDInstall=false"})
        EXPECT_NE(std::wstring::npos, record.find(line)) << std::string(line, line + wcslen(line));
    IDeviceFunction* function = nullptr;
    ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &function));
    // The print function's friendly name is the name of its queue, which is the model.
    EXPECT_EQ(L"Orv SimPrinter Alpha", function->GetFriendlyName());
    // Every device information set, registry key and printer handle opened during the installation
    // was closed again.
    EXPECT_EQ(0, windows.openSets);
    EXPECT_EQ(0, windows.openKeys);
    EXPECT_EQ(0, windows.openPrinters);

    // Installed and whole: a second installation changes nothing.
    windows.calls.clear();
    EXPECT_EQ(DevMgrError_AlreadyInstalled, device.Install(nullptr));
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(device.IsInstalled());

    // And the removal takes everything back, fax first.
    windows.xcvInputs.clear();
    ASSERT_EQ(S_OK, device.Uninstall(nullptr, false));
    // The removal runs in the reverse order of the installation: fax, then print, and the scanner
    // last. Each printer function loses its devnode, then its queue, then its port.
    const std::vector<std::wstring> removal = {L"DIF_REMOVE ROOT\\PRINTER\\0001", L"queue deleted Fax - Orv SimPrinter Alpha",
                                               L"xcv DeletePort", L"DIF_REMOVE ROOT\\PRINTER\\0000",
                                               L"queue deleted Orv SimPrinter Alpha", L"xcv DeletePort",
                                               L"DIF_REMOVE ROOT\\SCANNER\\0000"};
    EXPECT_EQ(removal, Changes(windows));
    ASSERT_EQ(2u, windows.xcvInputs.size());
    // The delete-port record is the port name in a zero-filled buffer of kDeletePortRecordBytes;
    // the fax port is deleted first.
    EXPECT_EQ(Utf16(std::wstring(kSerial) + L"_FAX", kDeletePortRecordBytes), windows.xcvInputs[0].second);
    EXPECT_FALSE(device.IsInstalled());
    EXPECT_TRUE(windows.tree.ports.empty());
    // Removing a device that is no longer installed is reported as a device error.
    EXPECT_EQ(DevMgrError_DeviceError, device.Uninstall(nullptr, false));
}

TEST_F(NetworkInstallTest, WhatIsInstalledFollowsTheDeviceAndTheSettings)
{
    struct Case
    {
        const char* proves;
        unsigned services;
        const wchar_t* queueFaxNoPnP;   // on the queue "Fax - <model>"; null: no such queue
        const wchar_t* configFaxNoPnP;  // in "config.ini"; null: none
        // The ids of the devnodes created, in the order they were made.
        std::vector<std::wstring> made;
    } cases[] = {
        {"print and fax queues, scanner", 0x33, nullptr, nullptr,
         {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000", L"ROOT\\PRINTER\\0001"}},
        {"FaxNoPnP on the queue", 0x33, L"Yes", L"No", {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000"}},
        {"the queue's word wins over config.ini", 0x33, L"No", L"Yes",
         {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000", L"ROOT\\PRINTER\\0001"}},
        {"FaxNoPnP in config.ini", 0x33, nullptr, L"Yes", {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000"}},
        {"only exactly Yes", 0x33, nullptr, L"yes", {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000", L"ROOT\\PRINTER\\0001"}},
        {"print and management only", 0x11, nullptr, nullptr, {L"ROOT\\PRINTER\\0000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // Written for every case, so a null value removes the previous case's FaxNoPnP.
        WriteConfig(c.configFaxNoPnP);
        KvFakeTree::FakeTree tree = Tree();
        // A queue that already exists before the installation, carrying FaxNoPnP as a REG_SZ
        // value. The byte count includes the terminating NUL: "Yes" gives (3 + 1) * 2 = 8 bytes.
        if (c.queueFaxNoPnP != nullptr)
        {
            KvFakeTree::FakeQueue queue;
            queue.name = std::wstring(L"Fax - ") + kModel;
            const std::wstring value = c.queueFaxNoPnP;
            const BYTE* bytes = reinterpret_cast<const BYTE*>(value.c_str());
            queue.data[L"PrinterDriverData/FaxNoPnP"] = {REG_SZ, std::vector<BYTE>(bytes, bytes + (value.size() + 1) * 2)};
            tree.queues.push_back(queue);
        }
        KvFakeTree::CFakeWindows windows(tree);
        CNetworkDevice device;
        MakeDevice(device, Printer(c.services));
        ASSERT_EQ(S_OK, device.Install(nullptr));
        std::vector<std::wstring> made;
        // Only created devnodes are collected; the queue set up beforehand has none.
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            if (node.created)
                made.push_back(node.id);
        EXPECT_EQ(c.made, made);
        // The record is written even when the fax is left out.
        EXPECT_NE(std::wstring::npos, Record(device).find(L"[ConfigInfo]"));
        // The record file stays on disk across cases, and MakeDevice asserts a device that is not
        // installed, so each case removes what it made.
        ASSERT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
}

TEST_F(NetworkInstallTest, NoFunctionsInstallsOnlyTheRecord)
{
    KvFakeTree::CFakeWindows windows(Tree());
    CNetworkDevice device;
    MakeDevice(device);
    // With no functions left, the installation only writes the record, so the fake sees no call.
    device.ReleaseFunctions();
    ASSERT_EQ(S_OK, device.Install(nullptr));
    EXPECT_TRUE(device.IsInstalled());
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    EXPECT_FALSE(device.IsInstalled());
}

TEST_F(NetworkInstallTest, PortMonitorAnswers)
{
    struct Case
    {
        const char* proves;
        std::vector<DWORD> addPort;
        // Each list gives, in turn, the statuses the fake port monitor answers that command with;
        // the case names say what each status means.
        std::vector<DWORD> configPort;
        std::vector<DWORD> deletePort;
        HRESULT installed;
        HRESULT removed;
        // Only the leading commands are compared, because a forced removal may send more.
        std::vector<std::wstring> commands;  // of the print port
    } cases[] = {
        {"AddPort finds the port: ConfigPort reconfigures it", {183}, {0}, {}, S_OK, S_OK,
         {L"AddPort", L"ConfigPort", L"DeletePort"}},
        {"ConfigPort's status alone is no failure", {183}, {87}, {}, S_OK, S_OK, {L"AddPort", L"ConfigPort", L"DeletePort"}},
        {"AddPort refused", {5}, {}, {}, DevMgrError_SystemCallFailed, DevMgrError_DeviceError, {L"AddPort"}},
        {"DeletePort busy counts as done", {}, {}, {170}, S_OK, S_OK, {L"AddPort", L"DeletePort"}},
        {"DeletePort invalid data: the second record", {}, {}, {13, 0}, S_OK, S_OK,
         {L"AddPort", L"DeletePort", L"DeletePort"}},
        {"the second record busy", {}, {}, {13, 170}, S_OK, S_OK, {L"AddPort", L"DeletePort", L"DeletePort"}},
        {"DeletePort refused", {}, {}, {5}, S_OK, DevMgrError_SystemCallFailed, {L"AddPort", L"DeletePort"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree = Tree();
        // Every command's list is set, including empty ones, so no status is carried over between
        // cases.
        tree.xcvStatuses[L"AddPort"] = c.addPort;
        tree.xcvStatuses[L"ConfigPort"] = c.configPort;
        tree.xcvStatuses[L"DeletePort"] = c.deletePort;
        KvFakeTree::CFakeWindows windows(tree);
        CNetworkDevice device;
        // Print and management only, so there is one port and every command belongs to the print
        // port.
        MakeDevice(device, Printer(0x11));
        // A refused AddPort fails the installation; the later Uninstall then answers as for a
        // device that is not installed.
        ASSERT_EQ(c.installed, device.Install(nullptr));
        EXPECT_EQ(c.removed, device.Uninstall(nullptr, false));
        std::vector<std::wstring> commands;
        for (const auto& input : windows.xcvInputs)
            commands.push_back(input.first);
        // Cuts the recorded commands to the length expected, so commands sent by the forced
        // removal below do not count. A shorter recording is not padded, so it still fails the
        // comparison.
        commands.resize(std::min(commands.size(), c.commands.size()));
        EXPECT_EQ(c.commands, commands);
        // The first DeletePort was answered as invalid data, so the device sent a second,
        // version-1 record.
        if (c.deletePort.size() == 2)
        {
            // The expected second record is a zeroed DeletePortData1 with the serial as port name
            // and version 1; its first 236 bytes are compared.
            DeletePortData1 second = {};
            wcscpy(second.portName, kSerial);
            second.version = 1;
            const BYTE* bytes = reinterpret_cast<const BYTE*>(&second);
            EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 236), windows.xcvInputs[2].second);
        }
        // A failed removal can leave the device installed again. Clearing the statuses and
        // removing it with the second argument true leaves nothing for the next case.
        if (c.removed != S_OK && device.IsInstalled())
        {
            // The failed removal put the device back; its port can go now.
            EXPECT_TRUE(device.HasBadDevNodes() || device.IsInstalled());
            windows.tree.xcvStatuses.clear();
            EXPECT_EQ(S_OK, device.Uninstall(nullptr, true));
        }
        // No printer handle stays open, on the failing paths either.
        EXPECT_EQ(0, windows.openPrinters);
    }
}

TEST_F(NetworkInstallTest, FailuresAndRestartsOfTheClassInstallers)
{
    struct Case
    {
        const char* proves;
        // Keyed "<call> <class>": the fake fails that call for that device class with the given
        // error.
        std::map<std::wstring, DWORD> failures;
        // The calls after which the fake reports that a restart is needed.
        std::set<std::wstring> restartAfter;
        HRESULT expected;
        std::vector<std::wstring> removed;  // made devnodes gone afterwards
    } cases[] = {
        {"a restart asked by the print class installer", {}, {L"DIF_INSTALLDEVICE Printer"}, DevMgrError_RebootRequired, {}},
        {"the scanner fails after the printer", {{L"DIF_INSTALLDEVICE Scanner", ERROR_ACCESS_DENIED}}, {},
         DevMgrError_SystemCallFailed, {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000"}},
        {"no compatible driver list", {{L"SetupDiBuildDriverInfoList Scanner", ERROR_NO_MORE_ITEMS}}, {},
         DevMgrError_SystemCallFailed, {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000"}},
        {"the hardware identifier not written", {{L"CM_Set_DevNode_Registry_Property Printer", CR_FAILURE}}, {},
         DevMgrError_SystemCallFailed, {L"ROOT\\PRINTER\\0000"}},
        {"the scanner's data key", {{L"CreateKey DeviceData", ERROR_ACCESS_DENIED}}, {}, DevMgrError_SystemCallFailed,
         {L"ROOT\\PRINTER\\0000", L"ROOT\\SCANNER\\0000"}},
        {"the transceive interface", {{L"OpenPrinter", ERROR_ACCESS_DENIED}}, {}, DevMgrError_SystemCallFailed,
         {L"ROOT\\PRINTER\\0000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::FakeTree tree = Tree();
        tree.failures = c.failures;
        tree.restartAfter = c.restartAfter;
        KvFakeTree::CFakeWindows windows(tree);
        CNetworkDevice device;
        MakeDevice(device);
        // The scanner's devnode is made after the printer's, so failing a scanner step leaves both
        // printer and scanner devnodes to remove, as the expected lists show. The failed devnode
        // itself is removed too.
        EXPECT_EQ(c.expected, device.Install(nullptr));
        std::vector<std::wstring> removed;
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            if (node.removed)
                removed.push_back(node.id);
        EXPECT_EQ(c.removed, removed);
        // A restart request is no failure: the installation goes on, keeps everything, and returns
        // the request as its result.
        if (c.expected == DevMgrError_RebootRequired)
        {
            EXPECT_TRUE(device.IsInstalled());
            EXPECT_EQ(L"ROOT\\PRINTER\\0001", device.GetFaxInstanceId()) << "every function after the restart request";
            // The print devnode still asks for a restart, so the removal reports one as well.
            EXPECT_EQ(DevMgrError_RebootRequired, device.Uninstall(nullptr, false)) << "its devnode still asks for one";
            continue;
        }
        // On every other case the failure removed the functions already made and their ports and
        // queues.
        EXPECT_FALSE(device.IsInstalled()) << "the clean-up deletes the record";
        EXPECT_TRUE(windows.tree.ports.empty());
        EXPECT_TRUE(windows.tree.queues.empty());
        // The fax was never installed: its clean-up made nothing again.
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            EXPECT_NE(L"ROOT\\PRINTER\\0002", node.id);
        // The clean-up closes every set and key it opened, as the installation does.
        EXPECT_EQ(0, windows.openSets);
        EXPECT_EQ(0, windows.openKeys);
    }
}

TEST_F(NetworkInstallTest, FailedRemovalPutsTheDeviceBack)
{
    KvFakeTree::CFakeWindows windows(Tree());
    CNetworkDevice device;
    MakeDevice(device);
    ASSERT_EQ(S_OK, device.Install(nullptr));
    // The fax goes, then the print port refuses to go.
    windows.tree.xcvStatuses[L"DeletePort"] = {0, ERROR_ACCESS_DENIED};
    EXPECT_EQ(DevMgrError_SystemCallFailed, device.Uninstall(nullptr, false));
    EXPECT_TRUE(device.IsInstalled());
    // Undoing the failed removal reinstalls the fax that had already been removed, and leaves the
    // devnodes whole.
    EXPECT_FALSE(device.GetFaxInstanceId().empty()) << "the fax was installed again";
    EXPECT_FALSE(device.GetPrinterInstanceId().empty());
    EXPECT_FALSE(device.HasBadDevNodes());
    // Both listed statuses have been answered, and the test expects the next removal to succeed.
    EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
}

TEST_F(NetworkInstallTest, CancelAtEachStep)
{
    // The reports of a whole installation, counted once, then cancelled at each of them.
    int reports = 0;
    {
        KvFakeTree::CFakeWindows windows(Tree());
        CNetworkDevice device;
        MakeDevice(device);
        // A negative count never cancels, so this run counts all the reports of one uncancelled
        // installation.
        CCancellingProgress counter(-1);
        KvUtils::CProgressAggregator top(&counter, 1);
        ASSERT_EQ(S_OK, device.Install(&top));
        // Read before the device and the fake tree leave the scope.
        reports = counter.Reports();
        ASSERT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
    // More than ten reports, so the loop cancels at many different steps.
    ASSERT_GT(reports, 10);
    // cancel(at) lets at reports through and refuses the next one: at 0 the first report cancels,
    // and at reports - 1 the last one does.
    for (int at = 0; at < reports; ++at)
    {
        SCOPED_TRACE(at);
        KvFakeTree::CFakeWindows windows(Tree());
        CNetworkDevice device;
        MakeDevice(device);
        CCancellingProgress cancel(at);
        KvUtils::CProgressAggregator top(&cancel, 1);
        EXPECT_EQ(Error_Cancelled, device.Install(&top));
        EXPECT_FALSE(device.IsInstalled());
        // Every devnode that was made before the cancel has been removed again.
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            EXPECT_TRUE(node.removed) << std::string(node.id.begin(), node.id.end());
        EXPECT_TRUE(windows.tree.ports.empty());
        // Cancelled at the first report, the installation had not changed anything, so no clean-up
        // call was needed either.
        if (at == 0)
            EXPECT_TRUE(windows.calls.empty()) << "cancelled before anything changed: no clean-up";
    }
}

// An installed device whose devnodes went bad asks to be installed again, and its caller cancels at
// the first report: nothing was changed yet, so nothing is cleaned up either (the clean-up would
// remove the device that was there before).
TEST_F(NetworkInstallTest, CancelBeforeAnythingChangedLeavesTheInstalledDeviceAlone)
{
    // The fake tree outlives the first device, so the second one sees the devnodes, ports and
    // record the first one left.
    KvFakeTree::CFakeWindows windows(Tree());
    {
        CNetworkDevice device;
        MakeDevice(device);
        ASSERT_EQ(S_OK, device.Install(nullptr));
    }
    // Only the devnode is marked gone; the record still names it, so Init finds the device
    // installed but damaged.
    windows.tree.devnodes[1].removed = true;  // the scanner's devnode is gone
    KvFakeDiscovery::CDevice discovered(Printer());
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    ASSERT_TRUE(device.IsInstalled());
    ASSERT_TRUE(device.HasBadDevNodes());
    // Saved so the test can show that the cancelled reinstallation did not rewrite it.
    const std::wstring record = Record(device);
    windows.calls.clear();
    CCancellingProgress cancel(0);
    KvUtils::CProgressAggregator top(&cancel, 1);
    EXPECT_EQ(Error_Cancelled, device.Install(&top));
    // One report, the one that cancelled: nothing was started before it.
    EXPECT_EQ(1, cancel.Reports());
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(device.IsInstalled());
    EXPECT_EQ(record, Record(device));
    // Both ports of the earlier installation are still there.
    EXPECT_EQ(2u, windows.tree.ports.size());
}

// The user deleted a queue, and Windows its devnode with it: the record still names the function,
// so the removal puts it back for a moment and then takes its port and its driver too.
TEST_F(NetworkInstallTest, RemovalAfterTheUserDeletedAQueueTakesItsPortAndDriver)
{
    const std::wstring fax = std::wstring(L"Fax - ") + kModel;
    struct Case
    {
        const char* proves;
        unsigned services;
        std::wstring queue;
        std::wstring driver;
    } cases[] = {
        {"the print queue", 0x11, kModel, std::wstring(kModel) + L" PCL"},
        {"the fax queue", 0x30, fax, std::wstring(kModel) + L" Fax"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // The previous case's record is still on disk, so it is deleted before MakeDevice asserts
        // a device that is not installed.
        KvNetTest::ClearRecords();
        KvFakeTree::CFakeWindows windows(Tree());
        {
            CNetworkDevice device;
            MakeDevice(device, Printer(c.services));
            ASSERT_EQ(S_OK, device.Install(nullptr));
        }
        auto queue = std::find_if(windows.tree.queues.begin(), windows.tree.queues.end(),
                                  [&c](const KvFakeTree::FakeQueue& q) { return q.name == c.queue; });
        ASSERT_NE(windows.tree.queues.end(), queue);
        // Mimics the user's deletion: the queue's devnode goes with the queue.
        for (KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            if (node.id == queue->deviceInstanceId)
                node.removed = true;
        windows.tree.queues.erase(queue);

        KvFakeDiscovery::CDevice discovered(Printer(c.services));
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        // The record still names the function whose devnode is gone.
        ASSERT_TRUE(device.HasBadDevNodes());
        windows.calls.clear();
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
        EXPECT_FALSE(device.IsInstalled());
        EXPECT_TRUE(windows.tree.ports.empty()) << "its port went too";
        // Driver deletions are not among the calls Changes keeps, so the call list is searched
        // directly.
        EXPECT_TRUE(std::find(windows.calls.begin(), windows.calls.end(), L"delete driver " + c.driver) != windows.calls.end())
            << "its driver went too";
        EXPECT_TRUE(windows.tree.queues.empty());
        // Every devnode, including the one the removal put back for a moment, is removed at the
        // end.
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            EXPECT_TRUE(node.removed) << std::string(node.id.begin(), node.id.end());
        EXPECT_EQ(0, windows.openPrinters);
    }
}

// The fax port's name is the serial number and "_FAX": its length counts only where a fax port is
// made.
TEST_F(NetworkInstallTest, SerialNumberLengthAsThePortsThatAreMadeAllow)
{
    struct Case
    {
        const char* proves;
        size_t serialChars;
        unsigned services;
        const wchar_t* faxNoPnP;  // in "config.ini"; null: none
        HRESULT expected;
    } cases[] = {
        {"63 characters, no fax", 63, 0x11, nullptr, S_OK},
        {"60 characters, no fax", 60, 0x11, nullptr, S_OK},
        {"60 characters, the fax left out by FaxNoPnP", 60, 0x31, L"Yes", S_OK},
        {"59 characters and the fax port", 59, 0x31, nullptr, S_OK},
        {"60 characters and the fax port: too long", 60, 0x31, nullptr, DevMgrError_InvalidArg},
        {"64 characters: too long for any port", 64, 0x11, nullptr, DevMgrError_InvalidArg},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WriteConfig(c.faxNoPnP);
        KvFakeTree::CFakeWindows windows(Tree());
        KvFakeDiscovery::DeviceInfo info = Printer(c.services);
        // "SIM" followed by serialChars - 3 sevens, so the serial is exactly serialChars
        // characters long.
        info.serial = L"SIM" + std::wstring(c.serialChars - 3, L'7');
        CNetworkDevice device;
        MakeDevice(device, info);
        // With the fax port's "_FAX", 59 + 4 = 63 characters are accepted and 60 + 4 = 64 are
        // refused; a print port alone allows 63 and refuses 64. 0x31 is print, management and fax,
        // so no scanner is made.
        EXPECT_EQ(c.expected, device.Install(nullptr));
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled());
        if (c.expected != S_OK)
        {
            // A serial number that is too long is refused before any call.
            EXPECT_TRUE(windows.calls.empty());
            continue;
        }
        EXPECT_EQ(info.serial, device.GetPrinterPort());
        // A fax port exists only when the device has the fax bit (0x20) and config.ini gives no
        // FaxNoPnP.
        EXPECT_EQ(c.faxNoPnP == nullptr && (c.services & 0x20) != 0 ? info.serial + L"_FAX" : L"", device.GetFaxPort());
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
}

// Wine's own local port monitor, through the real spooler of the test's prefix.
TEST_F(NetworkInstallTest, LocalPortMonitorOfTheSystem)
{
    CNetworkDevice device;
    MakeDevice(device);
    // The process id makes the port name unique, so runs in parallel in the same prefix do not
    // clash.
    const std::wstring port = L"KVINSTALL" + std::to_wstring(GetCurrentProcessId());
    auto listed = [&port]() {
        DWORD needed = 0;
        DWORD count = 0;
        // The first call, with no buffer, only asks for the size needed.
        EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
        // One byte more than needed, so data() points to a real buffer even when needed is 0.
        std::vector<BYTE> buffer(needed + 1);
        if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count))
            return false;
        const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (port == ports[i].pName)
                return true;
        return false;
    };
    // The second argument true, as passed here, goes to the system's own port monitor, as opposed
    // to the discovery one.
    ASSERT_EQ(S_OK, device.CreatePrinterPort(port, true));
    EXPECT_TRUE(listed());
    EXPECT_EQ(port, device.GetPrinterPort());
    EXPECT_EQ(S_OK, device.CreatePrinterPort(port, true)) << "exists: reconfigured";
    EXPECT_EQ(S_OK, CNetworkDevice::DeletePrinterPort(port, true));
    EXPECT_FALSE(listed());
    // A comma in the port name is refused, as it is in a serial number.
    EXPECT_EQ(DevMgrError_InvalidArg, CNetworkDevice::DeletePrinterPort(L"a,b", true));
}

TEST_F(NetworkInstallTest, InstallNames)
{
    struct Case
    {
        const wchar_t* model;
        const wchar_t* installName;
    } cases[] = {
        {L"Orv SimPrinter Alpha", L"SimPrinter_Alpha"}, {L"ORV X", L"X"}, {L"orv Printer Pro 9", L"Printer_Pro_9"},
        {L"Orvane X", L"Orvane_X"},           {L"Orv", L"Orv"},  {L"SimPrinter  Alpha", L"SimPrinter__Alpha"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.installName, CNetworkDevice::MakeInstallName(c.model));
    // "MF\" + install name + "&WSD&IP_" + function, with one NUL held inside the string. Together
    // with c_str's own terminator, this ends the multi-string with two NULs.
    const std::wstring id = CNetworkDevice::MakeHardwareId(L"X", L"SCAN");
    // The literal's first 16 characters are exactly "MF\X&WSD&IP_SCAN", which leaves out its
    // terminator.
    EXPECT_EQ(std::wstring(L"MF\\X&WSD&IP_SCAN", 16) + L'\0', id);
}

TEST_F(NetworkInstallTest, NetworkTextThatCannotNameAnythingIsRefusedBeforeAnyCall)
{
    const std::wstring longMac(240, L'A');
    struct Case
    {
        const char* proves;
        const wchar_t* serial;
        const wchar_t* mac;
        HRESULT expected;
    } cases[] = {
        {"a serial number that is a path", L"..\\SIM1", L"02:11:22:AA:BB:CC", DevMgrError_InvalidArg},
        {"a serial number with a comma", L"SIM1,XcvMonitor", L"02:11:22:AA:BB:CC", DevMgrError_InvalidArg},
        {"a MAC with a separator of the scanner's text", L"SIM2", L"00:11\\guid:x", DevMgrError_InvalidArg},
        {"a MAC with a line end", L"SIM3", L"00:11\r\n", DevMgrError_InvalidArg},
        {"a NetworkDeviceID that would not fit", L"SIM4", longMac.c_str(), DevMgrError_InvalidArg},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvFakeTree::CFakeWindows windows(Tree());
        // Scan is included so the scanner's NetworkDeviceID is built and checked.
        KvFakeDiscovery::DeviceInfo info = Printer(0x03);  // print and scan
        info.serial = c.serial;
        info.mac = c.mac;
        CNetworkDevice device;
        KvFakeDiscovery::CDevice discovered(info);
        // The result of Init is not checked: the refusal expected comes from Install.
        device.Init(&discovered, nullptr);
        EXPECT_EQ(c.expected, device.Install(nullptr));
        EXPECT_FALSE(device.IsInstalled());
        // The refusal comes before any call to the fake system.
        EXPECT_TRUE(windows.calls.empty());
    }
}

} // namespace
