// Installation on Windows 8.1: the print function may be left out by "config.ini". The Windows
// version is read once per process, so this program sees 6.3 from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devices/NetworkDevice.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/FakeFunctionDiscovery.h"
#include "foundation/winapi/tests/MockComApi.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

// A simulated printer as the discovery library reports it.
KvFakeDiscovery::DeviceInfo Printer(const std::wstring& uuid, const std::wstring& serial, const std::wstring& address,
                                    unsigned services)
{
    // Only the identity, serial, model, address and services are set. The model matches the
    // supported model each test writes with WriteConfig, so Init is not filtered.
    KvFakeDiscovery::DeviceInfo info;
    info.uuid = uuid;
    info.serial = serial;
    info.model = L"Orv SimPrinter Alpha";
    info.ipAddress = address;
    info.services = services;
    return info;
}

// The real kernel family that reports Windows 8.1 (no RtlGetVersion, so GetVersionEx answers).
class CWindows81Kernel : public KvWinApi::CKernelApi
{
public:
    HMODULE LoadLibrary(LPCWSTR name) override
    {
        // A library named "ntdll.dll", in any letter case, fails to load. All other libraries go
        // to the real kernel family.
        return _wcsicmp(name, L"ntdll.dll") == 0 ? nullptr : CKernelApi::LoadLibrary(name);
    }
    BOOL GetVersionEx(LPOSVERSIONINFOW info) override
    {
        // Reports version 6.3 on the NT platform and leaves every other field of the structure as
        // the caller gave it.
        info->dwMajorVersion = 6;
        info->dwMinorVersion = 3;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        return TRUE;
    }
};

// Registered as a global environment, so its SetUp runs once before any test of the program.
class CWindows81 : public testing::Environment
{
public:
    void SetUp() override
    {
        CWindows81Kernel kernel;
        // The kernel override lasts only for this block. GetOSVersion is called inside it so that
        // the process's first read of the version sees 6.3.
        KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> scoped(g_pKernelApi, &kernel);
        // For the 6.3 reported above, GetOSVersion must answer 603.
        ASSERT_EQ(603u, KvUtils::GetOSVersion());
    }
};

// AddGlobalTestEnvironment takes ownership of the environment. Calling it while this static is
// initialized registers the environment before any test runs.
testing::Environment* const g_windows81 = testing::AddGlobalTestEnvironment(new CWindows81());

TEST(NetworkInstall81Test, PrintLeftOutByConfiguration)
{
    // This holds only because the environment fixed the version at 6.3.
    ASSERT_TRUE(KvUtils::IsWindows81OrLater());
    // Each row sets the Print value and lists the devnodes the installation must leave behind, in
    // tree order.
    struct Case
    {
        const char* proves;
        const wchar_t* print;
        std::vector<std::wstring> made;
    } cases[] = {
        {"Print=No: scan, fax and management only", L"No", {L"ROOT\\SCANNER\\0000", L"ROOT\\PRINTER\\0000"}},
        {"only exactly No: the WSD road, which Wine lacks", L"no", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        // Each row starts from the supported model, its own Print value, a fresh configuration
        // cache and no records.
        KvNetTest::WriteConfig(L"Orv SimPrinter Alpha", L"");
        WritePrivateProfileStringW(L"DeviceInfo", L"Print", c.print, (KvNetTest::ScratchFolder() + L"\\config.ini").c_str());
        // The cache is reset so that the Print value just written is the one read, not one left by
        // the previous row.
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(KvNetTest::ScratchFolder());
        KvNetTest::ClearRecords();
        KvFakeTree::FakeTree tree;
        // The fake tree gets a driver directory under the scratch folder, and the tree is built
        // anew for each row.
        tree.driverDirectory = KvNetTest::ScratchFolder() + L"\\drivers";
        KvFakeTree::CFakeWindows windows(tree);
        // With Print=No, this printer must leave two devnodes: ROOT\SCANNER\0000, and
        // ROOT\PRINTER\0000, which the removal test names as the fax's devnode.
        KvFakeDiscovery::DeviceInfo info =
            Printer(L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000ab", L"SIM81", L"127.64.0.22", 0x33);
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        const HRESULT installed = device.Install(nullptr);
        std::vector<std::wstring> made;
        // Only devnodes that the installation created and did not remove are collected. Devnodes
        // it undid do not count.
        for (const KvFakeTree::FakeDevNode& node : windows.tree.devnodes)
            if (node.created && !node.removed)
                made.push_back(node.id);
        EXPECT_EQ(c.made, made);
        if (c.made.empty())
        {
            // The print function takes the WS-Discovery road: no Function Discovery under Wine.
            EXPECT_EQ(DevMgrError_Fail, installed);
            EXPECT_FALSE(device.IsInstalled());
            continue;
        }
        ASSERT_EQ(S_OK, installed);
        // The fax port is the serial with "_FAX" appended, so SIM81 gives SIM81_FAX.
        EXPECT_EQ(L"SIM81_FAX", device.GetFaxPort());
        // With print left out, no printer instance is recorded.
        EXPECT_TRUE(device.GetPrinterInstanceId().empty());
        // Each installed row is removed again before the next row starts.
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
    // Empty values reset the configuration for the tests that follow.
    KvNetTest::WriteConfig(L"", L"");
}

TEST(NetworkInstall81Test, DirectedProbeAddressOnlyOfAnAddressOrHostName)
{
    // Every accepted address ends with this path.
    const std::wstring path = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
    // Rejected text includes path, user, query and fragment characters, spaces and percent
    // escapes. It also includes ports that are empty, not numeric, 0 or above 65535, empty labels,
    // empty or malformed zones, and IPv6 prefix lengths.
    struct Case
    {
        const wchar_t* text;
        std::wstring expected;
    } cases[] = {
        {L"127.64.0.22", L"http://127.64.0.22" + path},
        {L"127.64.0.22:8080", L"http://127.64.0.22:8080" + path},
        {L"fe80::1", L"http://[fe80::1]" + path},
        {L"printer-7.example", L"http://printer-7.example" + path},
        {L"printer7", L"http://printer7" + path},
        {L"lobbyprinter", L"http://lobbyprinter" + path},
        {L"PRN_01.lan", L"http://PRN_01.lan" + path},
        {L"PRN_01:631", L"http://PRN_01:631" + path},
        {L"fe80::1%4", L"http://[fe80::1%254]" + path},
        {L"[fe80::1%4]:8080", L"http://[fe80::1%254]:8080" + path},
        {L"fe80::1%eth0", L"http://[fe80::1%25eth0]" + path},
        {L"[::1]:631", L"http://[::1]:631" + path},
        {L"", L""},
        {L"host/../admin", L""},
        {L"user@host", L""},
        {L"host?x=1", L""},
        {L"host#x", L""},
        {L"host name", L""},
        {L"host%2F", L""},
        {L"127.64.0.22:80a", L""},
        {L"host:", L""},
        {L"host:0", L""},
        {L"host:65536", L""},
        {L"printer..lan", L""},
        {L".lan", L""},
        {L"fe80::1%", L""},
        {L"fe80::1%4/x", L""},
        {L"fe80::1%4]", L""},
        {L"fe80::1/64", L""},
        {L"[fe80::1]x", L""},
        {L"[fe80::1%4]/x", L""},
        // Names that URL parsers read as other addresses.
        {L"12345", L""},
        {L"127.1", L""},
        {L"0x7f.1", L""},
        {L"127.064.0.1", L""},
        {L"printer.7", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CNetworkDevice::DirectedProbeAddress(c.text)) << std::string(c.text, c.text + wcslen(c.text));
}

// The real kernel family with a clock the waits and pauses of the installation run on.
class CClockKernel : public KvWinApi::CKernelApi
{
public:
    // Holds the timeout of every WaitForSingleObject call, in call order. The tests compare it
    // with the sequence of waits they expect.
    std::vector<DWORD> waits;
    // Holds the total milliseconds passed to Sleep. Nothing actually sleeps, so a wait of five
    // minutes runs at once.
    DWORD slept = 0;
    // Called after every Sleep with the running total, which lets a test change the fake world at
    // a chosen time.
    std::function<void(DWORD)> onSleep;
    void Sleep(DWORD ms) override
    {
        slept += ms;
        if (onSleep)
            onSleep(slept);
    }
    DWORD WaitForSingleObject(HANDLE handle, DWORD ms) override
    {
        waits.push_back(ms);
        // The requested timeout is recorded, but the real wait uses 0. The call therefore returns
        // at once with the handle's current state.
        return CKernelApi::WaitForSingleObject(handle, 0);
    }
};

// COM hands out these fakes for Function Discovery, its instance collection and PnP-X.
void RouteFunctionDiscovery(KvWinApi::CMockComApi& com, KvFakeFD::CDiscovery& discovery, KvFakeFD::CCollection& found,
                            KvFakeFD::CAssociation& association)
{
    // This is the default for every CoCreateInstance: the class id picks one of the three fakes.
    // Any other class answers REGDB_E_CLASSNOTREG and leaves the out pointer unset.
    ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
        .WillByDefault(testing::Invoke([&](REFCLSID clsid, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
            if (IsEqualCLSID(clsid, KvPlatform::CLSID_FunctionDiscovery))
                *out = static_cast<KvPlatform::IFunctionDiscovery*>(&discovery);
            else if (IsEqualCLSID(clsid, KvPlatform::CLSID_FunctionInstanceCollection))
            {
                // Renew runs on every creation of a collection. The apartment test relies on this,
                // so that a later installation does not see an earlier query's instances.
                found.Renew();
                *out = static_cast<KvPlatform::IFunctionInstanceCollection*>(&found);
            }
            else if (IsEqualCLSID(clsid, KvPlatform::CLSID_PNPXAssociation))
                *out = static_cast<KvPlatform::IFunctionDiscoveryServiceProvider*>(&association);
            else
                return REGDB_E_CLASSNOTREG;
            return S_OK;
        }));
}

TEST(NetworkInstall81Test, PrintInstalledThroughFunctionDiscoveryAndPnpX)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000ac";
    const std::wstring queueDevnode = L"SWD\\PRINTENUM\\{2A7D0C4E-00AC}";
    // The clock's total never reaches this value in these rows, so a queue waiting on it never
    // gets its devnode.
    const DWORD kNever = 0xFFFFFFFF;
    // answerAt is the execution at which the query answers, with 0 meaning never. executeAnswer
    // and associateAnswer are what Execute and the PnP-X association return. readyAfterMs is when
    // the queue gets its devnode. executions and slept are what the installation must have done.
    struct Case
    {
        const char* proves;
        int answerAt;
        HRESULT executeAnswer;
        HRESULT associateAnswer;
        DWORD readyAfterMs;
        HRESULT expected;
        int executions;
        DWORD slept;
        bool online = false;       // the printer's PnP instance exists already, its queue ready
        bool cancelAt3s = false;   // the caller cancels once three seconds were waited
    } cases[] = {
        {"answered in the first wait", 1, E_PENDING, S_OK, 0, S_OK, 1, 0},
        {"answered in the third wait", 3, E_PENDING, S_OK, 0, S_OK, 3, 0},
        {"answered in the fifth wait", 5, E_PENDING, S_OK, 0, S_OK, 5, 0},
        {"no answer by identity, nor by address", 0, E_PENDING, S_OK, 0, DevMgrError_DiscoveryTimeout, 10, 0},
        {"Execute does not answer E_PENDING", 1, S_OK, S_OK, 0, DevMgrError_Fail, 1, 0},
        {"the association fails", 1, E_PENDING, E_ACCESSDENIED, 0, DevMgrError_Fail, 1, 0},
        {"the queue gets its devnode after 5 s", 1, E_PENDING, S_OK, 5000, S_OK, 1, 5000},
        {"the queue never gets one", 1, E_PENDING, S_OK, kNever, DevMgrError_DiscoveryTimeout, 1, 299000},
        {"already online and ready: only recorded", 1, E_PENDING, S_OK, 0, S_OK, 0, 0, true},
        {"cancelled while the queue is waited for", 1, E_PENDING, S_OK, kNever, KvErrorCode::Error_Cancelled, 1, 3000,
         false, true},
    };
    // With no answer, the query runs ten times, each waiting 10, 20, 30, 40 and then 50 s in turn.
    // The first constraint is the identity, and once more than five executions have run, the last
    // one is the probe address. A queue that never gets its devnode is polled until 299000 ms of
    // sleep have passed.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvNetTest::WriteConfig(L"Orv SimPrinter Alpha", L"");
        KvNetTest::ClearRecords();
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode devnode;
        devnode.id = queueDevnode;
        devnode.setupClass = KvFakeTree::kClassPrinter;
        devnode.containerId = L"{2a7d0c4e-0000-4000-8000-0000000000ac}";
        tree.devnodes.push_back(devnode);
        // The queue has its devnode from the start only when the row wants it ready at once.
        // Otherwise onSleep assigns the devnode later.
        tree.queues.push_back({L"SimPrinter WSD", c.readyAfterMs == 0 ? queueDevnode : L""});
        KvFakeTree::CFakeWindows windows(tree);
        CClockKernel clock;
        // Once the clock's total reaches readyAfterMs, the queue is bound to its devnode. With
        // kNever that never happens.
        clock.onSleep = [&](DWORD slept) {
            if (slept >= c.readyAfterMs)
                windows.tree.queues[0].deviceInstanceId = queueDevnode;
        };
        // The clock replaces the kernel family for this row only.
        KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> kernel(g_pKernelApi, &clock);

        KvFakeFD::CAssociation association;
        association.associateAnswer = c.associateAnswer;
        // This is the PnP instance Function Discovery reports, with its queue name and address.
        // Its association is the fake that counts PnP-X associations.
        KvFakeFD::CPnpInstance printer(guid, L"SimPrinter WSD", L"127.64.0.22");
        printer.association = &association;
        KvFakeFD::CDiscovery discovery;
        discovery.query.answerAt = c.answerAt;
        discovery.query.executeAnswer = c.executeAnswer;
        discovery.query.reports = {&printer};
        KvFakeFD::CCollection found;
        // In the online row the printer is already among the instances, so no query executes.
        if (c.online)
            discovery.instances.items = {&printer};
        // NiceMock stops the COM calls this test sets no expectation on from producing warnings.
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        RouteFunctionDiscovery(com, discovery, found, association);

        KvFakeDiscovery::DeviceInfo info = Printer(guid, L"SIM81W", L"127.64.0.22", 0x01);  // print only
        KvFakeDiscovery::CDevice discovered(info);
        {
            CNetworkDevice device;
            ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
            // Answers false once the installation has waited three seconds for its queue.
            struct CCancel : KvUtils::CProgress
            {
                const CClockKernel* clock = nullptr;
                // The progress arguments are ignored, and only the clock decides whether to
                // cancel.
                bool OnProgress(double, int, va_list) override { return clock->slept < 3000; }
            } cancel;
            cancel.clock = &clock;
            KvUtils::CProgressAggregator progress(&cancel, 1);
            // The cancelling progress is passed only to the row that tests cancellation.
            EXPECT_EQ(c.expected, device.Install(c.cancelAt3s ? &progress : nullptr));
            EXPECT_EQ(c.executions, discovery.query.executions);
            const std::vector<DWORD> waits = {10000, 20000, 30000, 40000, 50000};
            std::vector<DWORD> expectedWaits;
            // An Execute answer other than E_PENDING ends the installation before any wait, so
            // that row expects no waits. With ten executions the list repeats: 10000 through
            // 50000, then 10000 again.
            for (int i = 0; i < c.executions && c.executeAnswer == E_PENDING; ++i)
                expectedWaits.push_back(waits[i % 5]);
            EXPECT_EQ(expectedWaits, clock.waits);
            EXPECT_EQ(c.slept, clock.slept);
            // Constraints are recorded at each execution, so they are empty exactly when no query
            // ran.
            ASSERT_EQ(c.executions == 0, discovery.query.constraints.empty());
            if (c.executions > 0)
                EXPECT_EQ(std::make_pair(std::wstring(L"ProviderInstanceID"), guid), discovery.query.constraints[0]);
            if (c.executions > 5)
                EXPECT_EQ(std::make_pair(std::wstring(L"RemoteAddress"),
                                         std::wstring(L"http://127.64.0.22/StableWSDiscoveryEndpoint/"
                                                      L"schemas-xmlsoap-org_ws_2005_04_discovery")),
                          discovery.query.constraints.back());
            // A failed row must leave no record behind.
            if (c.expected != S_OK)
            {
                EXPECT_FALSE(device.IsInstalled()) << "no record left";
                continue;
            }
            // A printer that is already online is only recorded, so no association is made for it.
            EXPECT_EQ(c.online ? 0 : 1, association.associations);
            EXPECT_TRUE(device.IsWsdInstall());
            // The record must mark the WS-Discovery installation and name the queue's devnode.
            const std::wstring record = KvNetTest::ReadText(device.GetRecordFileName());
            EXPECT_NE(std::wstring::npos, record.find(L"WSDInstall=true"));
            EXPECT_NE(std::wstring::npos, record.find(L"DeviceInstanceId=" + queueDevnode));
            IDeviceFunction* print = nullptr;
            ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &print));
            EXPECT_EQ(L"SimPrinter WSD", print->GetFriendlyName());
            // Only the rows answered in the first wait, with no sleep, go on to test the move to a
            // new address.
            if (c.executions == 1 && c.slept == 0)
            {
                // A new address: the printer is installed again there, and the queue Windows makes
                // for it takes the old queue's name.
                KvFakeTree::FakeDevNode again = windows.tree.devnodes[0];
                again.id = queueDevnode + L"2";
                windows.tree.devnodes.push_back(again);
                windows.tree.queues.push_back({L"SimPrinter WSD (2)", queueDevnode + L"2"});
                // The instance now reports the new queue's name and the new address.
                printer.Moved(L"SimPrinter WSD (2)", L"127.64.0.24");
                // The next execution answers, so the query after the address change succeeds at
                // once.
                discovery.query.answerAt = discovery.query.executions + 1;
                // Calls are cleared so that only those made by SetIPAddress are inspected.
                windows.calls.clear();
                EXPECT_EQ(S_OK, device.SetIPAddress(L"127.64.0.24"));
                EXPECT_EQ(2, association.associations);
                std::vector<std::wstring> renamed;
                for (const std::wstring& call : windows.calls)
                    if (call.compare(0, 13, L"queue renamed") == 0)
                        renamed.push_back(call);
                // Exactly one rename is expected, giving the new queue the old queue's name.
                EXPECT_EQ(std::vector<std::wstring>{L"queue renamed SimPrinter WSD (2) -> SimPrinter WSD"}, renamed);
                // The record is rewritten with the new address.
                EXPECT_NE(std::wstring::npos, KvNetTest::ReadText(device.GetRecordFileName()).find(L"IPAddress=127.64.0.24"));
            }
            EXPECT_EQ(S_OK, device.Uninstall(nullptr, false)) << "removed again through PnP-X";
            EXPECT_FALSE(device.IsInstalled());
        }
    }
    // The configuration is reset for the tests that follow.
    KvNetTest::WriteConfig(L"", L"");
}

// Function Discovery, PnP-X and the fake tree of one WSD installation: the queue "SimPrinter WSD"
// already has its devnode, so the installation ends as soon as a query found the printer.
struct WsdWorld
{
    // These are the devnode, driver and WSD port that the fake Windows already holds for the
    // printer's queue.
    static constexpr const wchar_t* kQueueDevnode = L"SWD\\PRINTENUM\\{2A7D0C4E-01B1}";
    static constexpr const wchar_t* kDriver = L"SimPrinter WSD Class Driver";
    static constexpr const wchar_t* kWsdPort = L"WSD-2a7d0c4e-01b1";  // Windows' port of the queue
    KvFakeTree::CFakeWindows windows{KvFakeTree::FakeTree()};  // under the clock: its kernel family is replaced
    CClockKernel clock;
    KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> kernel{g_pKernelApi, &clock};
    KvFakeFD::CAssociation association;
    KvFakeFD::CPnpInstance printer;
    KvFakeFD::CDiscovery discovery;
    KvFakeFD::CCollection found;
    testing::NiceMock<KvWinApi::CMockComApi> com;
    // Members are destroyed in reverse order, so both overrides end before the fakes they point at
    // are destroyed.
    KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped{g_pComApi, &com};

    explicit WsdWorld(const std::wstring& guid) : printer(guid, L"SimPrinter WSD", L"127.64.1.1")
    {
        // Building a world resets the supported model and the records, so every row starts from
        // the same state.
        KvNetTest::WriteConfig(L"Orv SimPrinter Alpha", L"");
        KvNetTest::ClearRecords();
        KvFakeTree::FakeDevNode devnode;
        devnode.id = kQueueDevnode;
        devnode.setupClass = KvFakeTree::kClassPrinter;
        // substr(9) drops the nine characters of "urn:uuid:". Tests that use other identity forms
        // set the container themselves.
        devnode.containerId = L"{" + guid.substr(9) + L"}";  // PnP-X's container of the device
        devnode.driverValues[L"DriverDesc"] = kDriver;
        // The queue's devnode names Windows' WSD port. The port is also listed with its monitor,
        // so the tests can tell it from a port the program makes.
        devnode.textParameters[L"PortName"] = kWsdPort;
        windows.tree.devnodes.push_back(devnode);
        windows.tree.ports.push_back({kWsdPort, L"WSD Port Monitor"});
        windows.tree.queues.push_back({L"SimPrinter WSD", kQueueDevnode});
        // The driver entry matches the devnode's DriverDesc, so removal can find the driver and
        // delete it.
        windows.tree.drivers.push_back({kDriver, L"", L"WSDPRINT\\SimPrinterWSD"});
        printer.association = &association;
        discovery.query.reports = {&printer};
        // Every CoCreateInstance of the installation is routed to this world's fakes.
        RouteFunctionDiscovery(com, discovery, found, association);
    }
    // Resets the configuration when the world ends.
    ~WsdWorld() { KvNetTest::WriteConfig(L"", L""); }
};

// The directed probes a simulated printer recorded, each as the URL it was sent to.
std::vector<std::wstring> RecordedDirectedProbes(const std::string& address)
{
    // Asks the simulated printer at this address, on port 80, for the requests it has logged, as
    // text.
    std::string requests;
    EXPECT_TRUE(KvNetTest::HttpExchange(address, 80, "/_sim/requests", "", requests));
    std::vector<std::wstring> urls;
    // Each logged request carries its target in a "target" field. Each value is taken up to its
    // closing quote.
    const std::string key = "\"target\": \"";
    // The search resumes one character past the last match, so every occurrence is visited once.
    for (size_t at = requests.find(key); at != std::string::npos; at = requests.find(key, at + 1))
    {
        const std::string target = requests.substr(at + key.size(), requests.find('"', at + key.size()) - at - key.size());
        if (target.compare(0, 27, "/StableWSDiscoveryEndpoint/") == 0)
            urls.push_back(std::wstring(L"http://") + std::wstring(address.begin(), address.end()) +
                           std::wstring(target.begin(), target.end()));
    }
    return urls;
}

// Windows' WSD provider finds a printer by address with a directed WS-Discovery probe: the printer
// that answers it at that address is the one installed; a host name is never resolved here.
TEST(NetworkInstall81Test, QueryByAddressProbesThePrinterThere)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b1";
    const std::wstring path = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
    // multicast and byAddress are the device's settings. executions, probes and recorded count
    // what the fake provider sent and what the printer received.
    struct Case
    {
        const char* proves;
        const wchar_t* address;
        const wchar_t* hostName;
        bool multicast;
        bool byAddress;
        HRESULT expected;
        int executions;
        int probes;        // sent by the fake provider
        int recorded;      // of those, received by the printer at 127.64.1.1
        std::wstring url;  // the query's last constraint
    } cases[] = {
        {"none by identity, then the printer at its address", L"127.64.1.1", L"", true, true, S_OK, 6, 1, 1,
         L"http://127.64.1.1" + path},
        {"by address at once", L"127.64.1.1", L"", false, true, S_OK, 1, 1, 1, L"http://127.64.1.1" + path},
        {"by a host name that is the printer's address", L"127.64.1.7", L"127.64.1.1", false, false, S_OK, 1, 1, 1,
         L"http://127.64.1.1" + path},
        {"nothing answers at the address", L"127.64.1.9", L"", false, true, DevMgrError_DiscoveryTimeout, 5, 5, 0,
         L"http://127.64.1.9" + path},
        {"an IPv6 address, in brackets", L"::1", L"", false, true, DevMgrError_DiscoveryTimeout, 5, 5, 0,
         L"http://[::1]" + path},
        {"a host name: asked for, not resolved here", L"127.64.1.1", L"printer-7.example", false, false,
         DevMgrError_DiscoveryTimeout, 5, 0, 0, L"http://printer-7.example" + path},
        {"a host name of one label, as printers' networks use them", L"127.64.1.1", L"lobbyprinter", false, false,
         DevMgrError_DiscoveryTimeout, 5, 0, 0, L"http://lobbyprinter" + path},
        {"a host name with an underscore", L"127.64.1.1", L"PRN_01.lan", false, false, DevMgrError_DiscoveryTimeout, 5,
         0, 0, L"http://PRN_01.lan" + path},
        {"an IPv6 address with its zone", L"fe80::1%4", L"", false, true, DevMgrError_DiscoveryTimeout, 5, 0, 0,
         L"http://[fe80::1%254]" + path},
        {"a host name that would change the URL: no query", L"127.64.1.1", L"host/../admin", false, false,
         DevMgrError_Fail, 0, 0, 0, L""},
    };
    // With multicast on, five queries by identity find nothing and the sixth, by address, is
    // answered. With search by address, the first query already goes to the address. Otherwise a
    // host name is used instead of the address, as in the row whose host name is 127.64.1.1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WsdWorld world(guid);
        // The printer keeps its log across rows, so only requests made after this count are
        // compared.
        const size_t before = RecordedDirectedProbes("127.64.1.1").size();
        KvFakeDiscovery::DeviceInfo info = Printer(guid, L"SIM4B001", c.address, 0x01);
        info.hostName = c.hostName;
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        device.SetMulticastEnabled(c.multicast);
        device.SetDefaultToSearchByIP(c.byAddress);
        world.discovery.query.answerAt = 0;  // nothing answers the query by identity
        // Host names and zoned IPv6 addresses get a query but no probe from the fake provider,
        // while "host/../admin" gets no query at all.
        EXPECT_EQ(c.expected, device.Install(nullptr));
        EXPECT_EQ(c.executions, world.discovery.query.executions);
        EXPECT_EQ(c.probes, world.discovery.query.probes);
        EXPECT_EQ(c.url, world.discovery.query.constraints.empty() ? L"" : world.discovery.query.constraints.back().second);
        const std::vector<std::wstring> recorded = RecordedDirectedProbes("127.64.1.1");
        ASSERT_EQ(before + c.recorded, recorded.size());
        if (c.recorded > 0)
            EXPECT_EQ(c.url, recorded.back()) << "as the printer recorded it";
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled());
        if (c.expected != S_OK)
            continue;
        // The instance that answered carries the printer's own identity.
        EXPECT_EQ(guid, world.discovery.query.answeredBy);
        EXPECT_EQ(1, world.association.associations);
        EXPECT_NE(std::wstring::npos, KvNetTest::ReadText(device.GetRecordFileName()).find(L"DeviceInstanceId=SWD\\PRINTENUM"));
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
}

// What Function Discovery may report besides one clean answer, and the property store of the
// instance it reported.
TEST(NetworkInstall81Test, ReportsAndStoresOfTheQuery)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b2";
    struct Case
    {
        const char* proves;
        // The script changes the world before the installation runs.
        std::function<void(WsdWorld&, KvFakeFD::CPnpInstance& other)> script;
        HRESULT expected;
        int executions;
        size_t collected;  // instances in the device's collection at the end
    } cases[] = {
        {"the same instance reported twice: kept once", [](WsdWorld& w, KvFakeFD::CPnpInstance&) {
             // The duplicate report must be kept once, so the collection holds one instance.
             w.discovery.query.reports = {&w.printer, &w.printer};
         }, S_OK, 1, 1},
        {"a second instance: the first is installed", [](WsdWorld& w, KvFakeFD::CPnpInstance& other) {
             w.discovery.query.reports = {&w.printer, &other};
         }, S_OK, 1, 2},
        {"an error reported instead of an instance is no answer", [](WsdWorld& w, KvFakeFD::CPnpInstance&) {
             w.discovery.query.errorReport = HRESULT_FROM_WIN32(ERROR_HOST_UNREACHABLE);
         }, DevMgrError_DiscoveryTimeout, 10, 0},
        {"the collection refuses the instance", [](WsdWorld& w, KvFakeFD::CPnpInstance&) {
             w.found.failAdd = E_OUTOFMEMORY;
         }, DevMgrError_Fail, 1, 0},
        {"the property store does not open", [](WsdWorld& w, KvFakeFD::CPnpInstance&) {
             w.printer.openStoreAnswer = E_ACCESSDENIED;
         }, DevMgrError_Fail, 1, 1},
        {"the store holds no queue name", [](WsdWorld& w, KvFakeFD::CPnpInstance&) {
             w.printer.named = false;
         }, DevMgrError_Fail, 1, 1},
    };
    // A reported error counts as no answer, so all ten executions run and time out. An instance
    // the collection refuses, or one whose store fails or names no queue, ends the installation
    // after the first execution.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WsdWorld world(guid);
        KvFakeFD::CAssociation otherAssociation;
        // A second printer whose association must never be used.
        KvFakeFD::CPnpInstance other(L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001ff", L"Other WSD", L"127.64.1.2");
        other.association = &otherAssociation;
        c.script(world, other);
        KvFakeDiscovery::DeviceInfo info = Printer(guid, L"SIM4B002", L"127.64.1.9", 0x01);  // nothing answers there
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        EXPECT_EQ(c.expected, device.Install(nullptr));
        EXPECT_EQ(c.executions, world.discovery.query.executions);
        // The collection size shows how many reported instances were kept: a duplicate once, a
        // refused add none.
        EXPECT_EQ(c.collected, world.found.items.size());
        EXPECT_EQ(0, otherAssociation.associations) << "only the first instance is installed";
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled()) << "a record only for an installed device";
        if (c.expected == S_OK)
            EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
}

// The collection that receives a query's reports belongs to one installation and its COM apartment:
// released there, before the apartment is left, and made anew by the next installation, which
// therefore installs what its own query reported, not an instance an earlier query left behind.
TEST(NetworkInstall81Test, EachInstallationCollectsInItsOwnApartment)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b4";
    WsdWorld world(guid);
    // Counts the open COM apartments through the CoInitializeEx and CoUninitialize fakes.
    int apartments = 0;
    std::vector<int> apartmentsAtRelease;
    ON_CALL(world.com, CoInitializeEx(testing::_, testing::_)).WillByDefault(testing::Invoke([&](LPVOID, DWORD) {
        ++apartments;
        return S_OK;
    }));
    ON_CALL(world.com, CoUninitialize()).WillByDefault(testing::Invoke([&] { --apartments; }));
    // Each release of the collection records how many apartments were open at that moment.
    world.found.onRelease = [&] { apartmentsAtRelease.push_back(apartments); };
    KvFakeDiscovery::DeviceInfo info = Printer(guid, L"SIM4B004", L"127.64.1.9", 0x01);
    KvFakeDiscovery::CDevice discovered(info);
    {
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        ASSERT_EQ(S_OK, device.Install(nullptr));
        EXPECT_EQ(std::vector<int>{1}, apartmentsAtRelease) << "released once, inside the installation's apartment";
        // No reference to the collection remains after the installation.
        EXPECT_EQ(0, world.found.references);

        // The printer moved: Function Discovery now reports a new instance of the same identity,
        // whose queue Windows makes anew.
        KvFakeFD::CAssociation movedAssociation;
        // The moved printer has the same identity, but a new queue name and address.
        KvFakeFD::CPnpInstance moved(guid, L"SimPrinter WSD (2)", L"127.64.1.3");
        moved.association = &movedAssociation;
        KvFakeTree::FakeDevNode again = world.windows.tree.devnodes[0];
        again.id = std::wstring(WsdWorld::kQueueDevnode) + L"2";
        world.windows.tree.devnodes.push_back(again);
        world.windows.tree.queues.push_back({L"SimPrinter WSD (2)", again.id});
        world.discovery.query.reports = {&moved};
        // The next query answers with the moved instance.
        world.discovery.query.answerAt = world.discovery.query.executions + 1;
        // Changing the address installs the printer again, with a query of its own.
        EXPECT_EQ(S_OK, device.SetIPAddress(L"127.64.1.3"));
        EXPECT_EQ(1, movedAssociation.associations) << "the instance reported now";
        EXPECT_EQ(1, world.association.associations) << "not the one of the first query again";
        // The second installation also released its collection once, inside its own apartment.
        EXPECT_EQ((std::vector<int>{1, 1}), apartmentsAtRelease);
        EXPECT_EQ(0, world.found.references);
        // The record now names the devnode of the new queue.
        EXPECT_NE(std::wstring::npos, KvNetTest::ReadText(device.GetRecordFileName()).find(L"DeviceInstanceId=" + again.id));
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
    EXPECT_EQ(2u, apartmentsAtRelease.size()) << "nothing left for the device's end";
    EXPECT_EQ(0, apartments);
}

// The installation waits for the queue named by the printer's PnP instance; a queue of that name is
// the device's only when its devnode is in the device's container. Another printer's queue that
// carries the name already is never taken for it.
TEST(NetworkInstall81Test, AnotherPrintersQueueOfTheSameNameIsNotTheDevicesQueue)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b5";
    struct Case
    {
        const char* proves;
        const wchar_t* queueContainer;  // of the devnode of the queue "SimPrinter WSD"; null: the device's
        HRESULT expected;
        DWORD slept;
    } cases[] = {
        {"its own queue", nullptr, S_OK, 0},
        {"another printer's queue of that name: never ready", L"{2a7d0c4e-0000-4000-8000-0000000001ff}",
         DevMgrError_DiscoveryTimeout, 299000},
    };
    // When the queue's devnode sits in another container, the installation polls until the clock
    // reaches 299000 ms and then times out.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WsdWorld world(guid);
        if (c.queueContainer != nullptr)
            world.windows.tree.devnodes[0].containerId = c.queueContainer;
        KvFakeDiscovery::DeviceInfo info = Printer(guid, L"SIM4B005", L"127.64.1.9", 0x01);
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        EXPECT_EQ(c.expected, device.Install(nullptr));
        EXPECT_EQ(c.slept, world.clock.slept);
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled());
        // No row may delete the queue of that name, even when it was not the device's.
        for (const std::wstring& call : world.windows.calls)
            EXPECT_NE(L"queue deleted SimPrinter WSD", call) << "the other printer's queue stays";
        if (c.expected == S_OK)
        {
            EXPECT_EQ(WsdWorld::kQueueDevnode, device.GetPrinterInstanceId());
            EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
        }
    }
}

// The installation of a printer that discovery found with this identity, serial number and
// functions (at an address where nothing answers: Function Discovery finds it by its identity).
HRESULT InstallFound(CNetworkDevice& device, const std::wstring& identity, const std::wstring& serial, unsigned services)
{
    KvFakeDiscovery::CDevice discovered(Printer(identity, serial, L"127.64.1.9", services));
    const HRESULT initialized = device.Init(&discovered, nullptr);
    // Install runs only when Init answered S_OK; otherwise Init's result is returned.
    return initialized != S_OK ? initialized : device.Install(nullptr);
}

// Windows puts the printer into the container of the UUID its WS-Discovery identity carries, in
// whichever form the identity carries it; any other identity (a URL) it hashes into a container that
// only the PnP instance it makes for the identity tells. A queue counts only in that container, and
// the record reads the printer back in the container the installation accepted.
TEST(NetworkInstall81Test, TheQueueCountsByTheContainerTheIdentityTells)
{
    const std::wstring uuid = L"2a7d0c4e-0000-4000-8000-0000000001b7";
    const std::wstring own = L"{" + uuid + L"}";
    const std::wstring other = L"{2a7d0c4e-0000-4000-8000-0000000001fe}";
    const std::wstring url = L"http://127.64.1.1:5357/" + uuid;
    const std::wstring hashed = L"{5d1c0a77-0000-4000-8000-0000000001b7}";  // Windows' container of the URL
    // queueContainer is the container of the queue's devnode. reported is the container the PnP
    // instance gives after the association.
    struct Case
    {
        const char* proves;
        std::wstring identity;
        std::wstring queueContainer;
        std::wstring reported;  // by the PnP instance Windows makes at the association; empty: none
        HRESULT expected;
        DWORD slept;
    } cases[] = {
        {"urn:uuid:", L"urn:uuid:" + uuid, own, own, S_OK, 0},
        {"uuid:", L"uuid:" + uuid, own, own, S_OK, 0},
        {"in capitals, the UUID in braces", L"URN:UUID:{2A7D0C4E-0000-4000-8000-0000000001B7}", own, own, S_OK, 0},
        {"the UUID alone, in braces", own, own, own, S_OK, 0},
        {"uuid:, another printer's queue of the name: never ready", L"uuid:" + uuid, other, own,
         DevMgrError_DiscoveryTimeout, 299000},
        {"a URL: the queue in the container reported for it", url, hashed, hashed, S_OK, 0},
        {"a URL, another printer's queue of the name: never ready", url, other, hashed, DevMgrError_DiscoveryTimeout,
         299000},
        {"a URL and no container reported: no queue counts", url, hashed, L"", DevMgrError_DiscoveryTimeout, 299000},
    };
    // For UUID identities, the accepted container is the UUID in braces, whatever the identity's
    // form. For the URL only the reported container counts, so with none reported the wait runs to
    // 299000 ms.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WsdWorld world(c.identity);
        // Puts the queue's devnode in the row's container, replacing the one WsdWorld derived from
        // the identity.
        world.windows.tree.devnodes[0].containerId = c.queueContainer;
        world.printer.containerId = c.reported;
        // Once PnP-X associates the printer, Function Discovery lists its instance, which is where
        // the reported container is read.
        world.association.onAssociate = [&world] { world.discovery.instances.items = {&world.printer}; };
        CNetworkDevice device;
        EXPECT_EQ(c.expected, InstallFound(device, c.identity, L"SIM4B007", 0x01));
        EXPECT_EQ(c.slept, world.clock.slept);
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled());
        if (c.expected != S_OK)
            continue;
        EXPECT_TRUE(device.IsWsdInstall());
        CNetworkDevice reread;
        // Read back from the record, the device must name the same queue, driver and devnode as
        // the installed one.
        ASSERT_EQ(S_OK, reread.InitFromFile(device.GetRecordFileName(), nullptr, nullptr));
        for (CNetworkDevice* read : {&device, &reread})
        {
            SCOPED_TRACE(read == &device ? "as installed" : "read back from the record");
            EXPECT_EQ(WsdWorld::kQueueDevnode, read->GetPrinterInstanceId());
            IDeviceFunction* print = nullptr;
            ASSERT_EQ(S_OK, read->GetFunction(DeviceFunction_Print, &print));
            EXPECT_EQ(L"SimPrinter WSD", print->GetFriendlyName());
            EXPECT_EQ(WsdWorld::kDriver, print->GetDriverName());
            EXPECT_FALSE(read->HasBadDevNodes());
        }
        world.windows.calls.clear();
        // Removal runs from the device read back, so the record alone must suffice to delete the
        // WSD driver.
        EXPECT_EQ(S_OK, reread.Uninstall(nullptr, false));
        const std::vector<std::wstring>& calls = world.windows.calls;
        EXPECT_TRUE(std::find(calls.begin(), calls.end(), std::wstring(L"delete driver ") + WsdWorld::kDriver) != calls.end())
            << "the WSD driver goes with the printer";
    }
}

// The serial number names a port only where one is made: on the WS-Discovery road Windows makes
// the print queue and its port, Print=No makes none; the fax port is this program's on every road.
TEST(NetworkInstall81Test, SerialNumberCountsOnlyForThePortsThatAreMade)
{
    const std::wstring tooLong = L"SIM" + std::wstring(61, L'7');   // 64 characters
    const std::wstring noFaxRoom = L"SIM" + std::wstring(57, L'7');  // 60: "_FAX" makes 64
    struct Case
    {
        const char* proves;
        std::wstring serial;
        unsigned services;
        const wchar_t* print;  // "config.ini" [DeviceInfo] Print
        HRESULT expected;
    } cases[] = {
        {"the WS-Discovery road: 64 characters", tooLong, 0x01, L"", S_OK},
        {"the WS-Discovery road: a comma", L"SIM4B,008", 0x01, L"", S_OK},
        {"Print=No: management only", tooLong, 0x11, L"No", S_OK},
        {"the WS-Discovery road and the fax port", noFaxRoom, 0x21, L"", DevMgrError_InvalidArg},
        {"Print=No and the fax port", noFaxRoom, 0x31, L"No", DevMgrError_InvalidArg},
    };
    // Where the program makes a port, its name must be shorter than 64 characters. A 60-character
    // serial plus "_FAX" is 64, which is refused, while the 64-character serial alone passes when
    // no port is made.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b8";
        WsdWorld world(guid);
        // An empty Print value keeps the print function on the WS-Discovery road for that row.
        WritePrivateProfileStringW(L"DeviceInfo", L"Print", c.print, (KvNetTest::ScratchFolder() + L"\\config.ini").c_str());
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(KvNetTest::ScratchFolder());
        CNetworkDevice device;
        EXPECT_EQ(c.expected, InstallFound(device, guid, c.serial, c.services));
        EXPECT_EQ(c.expected == S_OK, device.IsInstalled());
        if (c.expected != S_OK)
        {
            EXPECT_TRUE(world.windows.calls.empty()) << "refused before anything changed";
            continue;
        }
        // Only Windows' WSD port exists, because the program made none.
        ASSERT_EQ(1u, world.windows.tree.ports.size()) << "no port of the program's";
        EXPECT_EQ(WsdWorld::kWsdPort, world.windows.tree.ports[0].name);
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
}

// Removing a device whose printer Windows installed through WS-Discovery: the printer's PnP-X
// association goes (through its online instance, else an emulated one), or failing both its own
// queue; then its driver. The fax of such a device sits on a port of the local port monitor. The
// record goes last.
TEST(NetworkInstall81Test, UninstallOfAWsdInstalledDevice)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b6";
    const std::wstring serial = L"SIM4B006";
    struct Case
    {
        const char* proves;
        bool online;      // Function Discovery reports the printer's PnP instance at the removal
        bool pnpxDelete;  // PnP-X deletes the association of an offline printer
        std::wstring associationOf;  // what PnP-X was given: the online instance or the emulated one
        bool queueDeleted;
    } cases[] = {
        {"online: the association of its PnP instance", true, true, L"", false},
        {"offline: the association through an emulated instance", false, true,
         L"Provider\\Microsoft.Networking.WSD//" + guid, false},
        {"no association can go: its own queue is deleted", false, false,
         L"Provider\\Microsoft.Networking.WSD//" + guid, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        WsdWorld world(guid);
        KvFakeDiscovery::DeviceInfo info = Printer(guid, serial, L"127.64.1.9", 0x31);  // print, management, fax
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        // The printer is installed first, so the rows below test the removal alone.
        ASSERT_EQ(S_OK, device.Install(nullptr));
        ASSERT_TRUE(device.IsWsdInstall());
        ASSERT_EQ(serial + L"_FAX", device.GetFaxPort());
        IDeviceFunction* print = nullptr;
        ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &print));
        ASSERT_EQ(WsdWorld::kDriver, print->GetDriverName());
        const std::wstring record = device.GetRecordFileName();

        // Counters and logs are reset after the installation, so only the removal's effects are
        // checked.
        world.association.deletions = 0;
        world.association.initializedWith.clear();
        if (c.online)
            world.discovery.instances.items = {&world.printer};
        // A refused initialization makes the emulated association fail, which leaves only the
        // queue deletion.
        if (!c.pnpxDelete)
            world.association.initializeAnswer = E_ACCESSDENIED;
        world.windows.calls.clear();
        world.windows.xcvInputs.clear();
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));

        // One deletion happens, through the online instance or the emulated one. There is none
        // when PnP-X refuses.
        EXPECT_EQ(c.online || c.pnpxDelete ? 1 : 0, world.association.deletions);
        // Removal through the online instance needs no emulated instance, so nothing is recorded
        // as initialized.
        EXPECT_EQ(c.associationOf, world.association.initializedWith);
        const auto called = [&world](const std::wstring& call) {
            return std::find(world.windows.calls.begin(), world.windows.calls.end(), call) != world.windows.calls.end();
        };
        EXPECT_EQ(c.queueDeleted, called(L"queue deleted SimPrinter WSD"));
        EXPECT_TRUE(called(std::wstring(L"delete driver ") + WsdWorld::kDriver));
        // The fax's devnode is removed on every row, whichever way the printer went.
        EXPECT_TRUE(called(L"DIF_REMOVE ROOT\\PRINTER\\0000")) << "the fax's devnode";
        ASSERT_EQ(1u, world.windows.xcvInputs.size());
        const std::wstring faxPort = serial + L"_FAX";
        // The expected xcv input is the fax port name as wide characters, including the
        // terminating null. "SIM4B006_FAX" gives (12 + 1) × sizeof(wchar_t) bytes.
        const BYTE* name = reinterpret_cast<const BYTE*>(faxPort.c_str());
        EXPECT_EQ(std::vector<BYTE>(name, name + (faxPort.size() + 1) * sizeof(wchar_t)), world.windows.xcvInputs[0].second)
            << "the local port monitor's port name";
        ASSERT_EQ(1u, world.windows.tree.ports.size()) << "the fax port went, Windows' WSD port is not the program's";
        EXPECT_EQ(WsdWorld::kWsdPort, world.windows.tree.ports[0].name);
        // Every printer handle opened during removal was closed.
        EXPECT_EQ(0, world.windows.openPrinters);
        EXPECT_FALSE(device.IsInstalled());
        EXPECT_FALSE(KvUtils::CFileUtils::FileExists(record));
        // The print function object outlives the removal, and its driver name is cleared with it.
        EXPECT_TRUE(print->GetDriverName().empty());
        EXPECT_TRUE(device.GetFaxPort().empty());
        // A device with nothing installed answers DevMgrError_DeviceError.
        EXPECT_EQ(KvErrorCode::DevMgrError_DeviceError, device.Uninstall(nullptr, false)) << "nothing left to remove";
    }
}

// Function Discovery's services through Wine's own service manager, in this program's own prefix:
// a disabled one is set to start on demand before the query, and none is started.
TEST(NetworkInstall81Test, DisabledDiscoveryServicesBecomeManualAndStayStopped)
{
    struct Case
    {
        const char* proves;
        DWORD startType;
        DWORD expected;
    } cases[] = {
        {"disabled: made manual", SERVICE_DISABLED, SERVICE_DEMAND_START},
        {"manual: left so", SERVICE_DEMAND_START, SERVICE_DEMAND_START},
    };
    const wchar_t* const names[] = {L"fdPHost", L"FDResPub"};
    // Opens the service manager of the prefix the tests run in, with full access.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        for (const wchar_t* name : names)
        {
            // Each service is created with the row's start type. If it already exists from an
            // earlier row or run, it is reconfigured to that type instead.
            SC_HANDLE service = CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                               c.startType, SERVICE_ERROR_IGNORE, L"C:\\windows\\system32\\cmd.exe /c exit",
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
            if (service == nullptr && GetLastError() == ERROR_SERVICE_EXISTS)
            {
                service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
                ASSERT_NE(nullptr, service);
                ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, c.startType, SERVICE_NO_CHANGE, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
            }
            ASSERT_NE(nullptr, service) << GetLastError();
            CloseServiceHandle(service);
        }
        // The world is made after the services are configured, so the installation sees the row's
        // start types.
        WsdWorld world(L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b3");
        KvFakeDiscovery::DeviceInfo info =
            Printer(L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000001b3", L"SIM4B003", L"127.64.1.9", 0x01);
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        EXPECT_EQ(S_OK, device.Install(nullptr));
        for (const wchar_t* name : names)
        {
            SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
            ASSERT_NE(nullptr, service);
            // ULONGLONG elements keep the buffer aligned for QUERY_SERVICE_CONFIGW, and 1024 of
            // them give 8192 bytes.
            std::vector<ULONGLONG> buffer(1024);
            auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
            DWORD needed = 0;
            ASSERT_TRUE(QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)), &needed));
            EXPECT_EQ(c.expected, config->dwStartType) << std::string(name, name + wcslen(name));
            EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), config->dwServiceType) << "type kept";
            SERVICE_STATUS status = {};
            ASSERT_TRUE(QueryServiceStatus(service, &status));
            EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState) << "not started";
            // The last row deletes the services, so the prefix keeps none of them afterwards.
            if (&c == &cases[sizeof(cases) / sizeof(cases[0]) - 1])
                DeleteService(service);
            CloseServiceHandle(service);
        }
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
    // The manager handle is closed once, after all rows.
    CloseServiceHandle(manager);
}

} // namespace
