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
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

// The real kernel family that reports Windows 8.1 (no RtlGetVersion, so GetVersionEx answers).
class CWindows81Kernel : public KvWinApi::CKernelApi
{
public:
    HMODULE LoadLibrary(LPCWSTR name) override
    {
        return _wcsicmp(name, L"ntdll.dll") == 0 ? nullptr : CKernelApi::LoadLibrary(name);
    }
    BOOL GetVersionEx(LPOSVERSIONINFOW info) override
    {
        info->dwMajorVersion = 6;
        info->dwMinorVersion = 3;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        return TRUE;
    }
};

class CWindows81 : public testing::Environment
{
public:
    void SetUp() override
    {
        CWindows81Kernel kernel;
        KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> scoped(g_pKernelApi, &kernel);
        ASSERT_EQ(603u, KvUtils::GetOSVersion());
    }
};

testing::Environment* const g_windows81 = testing::AddGlobalTestEnvironment(new CWindows81());

TEST(NetworkInstall81Test, PrintLeftOutByConfiguration)
{
    ASSERT_TRUE(KvUtils::IsWindows81OrLater());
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
        KvNetTest::WriteConfig(L"Orv SimJet 3000", L"");
        WritePrivateProfileStringW(L"DeviceInfo", L"Print", c.print, (KvNetTest::ScratchFolder() + L"\\config.ini").c_str());
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(KvNetTest::ScratchFolder());
        KvNetTest::ClearRecords();
        KvFakeTree::FakeTree tree;
        tree.driverDirectory = KvNetTest::ScratchFolder() + L"\\drivers";
        KvFakeTree::CFakeWindows windows(tree);
        KvFakeDiscovery::DeviceInfo info;
        info.uuid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000ab";
        info.serial = L"CN81";
        info.model = L"Orv SimJet 3000";
        info.ipAddress = L"127.64.0.22";
        info.services = 0x33;
        KvFakeDiscovery::CDevice discovered(info);
        CNetworkDevice device;
        ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
        const HRESULT installed = device.Install(nullptr);
        std::vector<std::wstring> made;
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
        EXPECT_EQ(L"CN81_FAX", device.GetFaxPort());
        EXPECT_TRUE(device.GetPrinterInstanceId().empty());
        EXPECT_EQ(S_OK, device.Uninstall(nullptr, false));
    }
    KvNetTest::WriteConfig(L"", L"");
}

TEST(NetworkInstall81Test, DirectedProbeAddressOnlyOfAnAddressOrHostName)
{
    const std::wstring path = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
    struct Case
    {
        const wchar_t* text;
        std::wstring expected;
    } cases[] = {
        {L"127.64.0.22", L"http://127.64.0.22" + path},
        {L"127.64.0.22:8080", L"http://127.64.0.22:8080" + path},
        {L"fe80::1", L"http://[fe80::1]" + path},
        {L"printer-7.example", L"http://printer-7.example" + path},
        {L"", L""},
        {L"host/../admin", L""},
        {L"user@host", L""},
        {L"host?x=1", L""},
        {L"127.64.0.22:80a", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CNetworkDevice::DirectedProbeAddress(c.text)) << std::string(c.text, c.text + wcslen(c.text));
}

// The real kernel family with a clock the waits and pauses of the installation run on.
class CClockKernel : public KvWinApi::CKernelApi
{
public:
    std::vector<DWORD> waits;
    DWORD slept = 0;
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
        return CKernelApi::WaitForSingleObject(handle, 0);
    }
};

TEST(NetworkInstall81Test, PrintInstalledThroughFunctionDiscoveryAndPnpX)
{
    const std::wstring guid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000ac";
    const std::wstring queueDevnode = L"SWD\\PRINTENUM\\{2A7D0C4E-00AC}";
    const DWORD kNever = 0xFFFFFFFF;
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
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        KvNetTest::WriteConfig(L"Orv SimJet 3000", L"");
        KvNetTest::ClearRecords();
        KvFakeTree::FakeTree tree;
        KvFakeTree::FakeDevNode devnode;
        devnode.id = queueDevnode;
        devnode.setupClass = KvFakeTree::kClassPrinter;
        devnode.containerId = L"{2a7d0c4e-0000-4000-8000-0000000000ac}";
        tree.devnodes.push_back(devnode);
        tree.queues.push_back({L"SimJet WSD", c.readyAfterMs == 0 ? queueDevnode : L""});
        KvFakeTree::CFakeWindows windows(tree);
        CClockKernel clock;
        clock.onSleep = [&](DWORD slept) {
            if (slept >= c.readyAfterMs)
                windows.tree.queues[0].deviceInstanceId = queueDevnode;
        };
        KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> kernel(g_pKernelApi, &clock);

        KvFakeFD::CAssociation association;
        association.associateAnswer = c.associateAnswer;
        KvFakeFD::CPnpInstance printer(guid, L"SimJet WSD", L"127.64.0.22");
        printer.association = &association;
        KvFakeFD::CDiscovery discovery;
        discovery.query.answerAt = c.answerAt;
        discovery.query.executeAnswer = c.executeAnswer;
        discovery.query.reports = {&printer};
        KvFakeFD::CCollection found;
        if (c.online)
            discovery.instances.items = {&printer};
        testing::NiceMock<KvWinApi::CMockComApi> com;
        KvWinApi::CScopedApiOverride<KvWinApi::IComApi> scoped(g_pComApi, &com);
        ON_CALL(com, CoCreateInstance(testing::_, testing::_, testing::_, testing::_, testing::_))
            .WillByDefault(testing::Invoke([&](REFCLSID clsid, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
                if (IsEqualCLSID(clsid, KvPlatform::CLSID_FunctionDiscovery))
                    *out = static_cast<KvPlatform::IFunctionDiscovery*>(&discovery);
                else if (IsEqualCLSID(clsid, KvPlatform::CLSID_FunctionInstanceCollection))
                    *out = static_cast<KvPlatform::IFunctionInstanceCollection*>(&found);
                else if (IsEqualCLSID(clsid, KvPlatform::CLSID_PNPXAssociation))
                    *out = static_cast<KvPlatform::IFunctionDiscoveryServiceProvider*>(&association);
                else
                    return REGDB_E_CLASSNOTREG;
                return S_OK;
            }));

        KvFakeDiscovery::DeviceInfo info;
        info.uuid = guid;
        info.serial = L"CN81W";
        info.model = L"Orv SimJet 3000";
        info.ipAddress = L"127.64.0.22";
        info.services = 0x01;  // print only
        KvFakeDiscovery::CDevice discovered(info);
        {
            CNetworkDevice device;
            ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
            // Answers false once the installation has waited three seconds for its queue.
            struct CCancel : KvUtils::CProgress
            {
                const CClockKernel* clock = nullptr;
                bool OnProgress(double, int, va_list) override { return clock->slept < 3000; }
            } cancel;
            cancel.clock = &clock;
            KvUtils::CProgressAggregator progress(&cancel, 1);
            EXPECT_EQ(c.expected, device.Install(c.cancelAt3s ? &progress : nullptr));
            EXPECT_EQ(c.executions, discovery.query.executions);
            const std::vector<DWORD> waits = {10000, 20000, 30000, 40000, 50000};
            std::vector<DWORD> expectedWaits;
            for (int i = 0; i < c.executions && c.executeAnswer == E_PENDING; ++i)
                expectedWaits.push_back(waits[i % 5]);
            EXPECT_EQ(expectedWaits, clock.waits);
            EXPECT_EQ(c.slept, clock.slept);
            ASSERT_EQ(c.executions == 0, discovery.query.constraints.empty());
            if (c.executions > 0)
                EXPECT_EQ(std::make_pair(std::wstring(L"ProviderInstanceID"), guid), discovery.query.constraints[0]);
            if (c.executions > 5)
                EXPECT_EQ(std::make_pair(std::wstring(L"RemoteAddress"),
                                         std::wstring(L"http://127.64.0.22/StableWSDiscoveryEndpoint/"
                                                      L"schemas-xmlsoap-org_ws_2005_04_discovery")),
                          discovery.query.constraints.back());
            if (c.expected != S_OK)
            {
                EXPECT_FALSE(device.IsInstalled()) << "no record left";
                continue;
            }
            EXPECT_EQ(c.online ? 0 : 1, association.associations);
            EXPECT_TRUE(device.IsWsdInstall());
            const std::wstring record = KvNetTest::ReadText(device.GetRecordFileName());
            EXPECT_NE(std::wstring::npos, record.find(L"WSDInstall=true"));
            EXPECT_NE(std::wstring::npos, record.find(L"DeviceInstanceId=" + queueDevnode));
            IDeviceFunction* print = nullptr;
            ASSERT_EQ(S_OK, device.GetFunction(DeviceFunction_Print, &print));
            EXPECT_EQ(L"SimJet WSD", print->GetFriendlyName());
            if (c.executions == 1 && c.slept == 0)
            {
                // A new address: the printer is installed again there, and the queue Windows makes
                // for it takes the old queue's name.
                KvFakeTree::FakeDevNode again = windows.tree.devnodes[0];
                again.id = queueDevnode + L"2";
                windows.tree.devnodes.push_back(again);
                windows.tree.queues.push_back({L"SimJet WSD (2)", queueDevnode + L"2"});
                printer.Moved(L"SimJet WSD (2)", L"127.64.0.24");
                discovery.query.answerAt = discovery.query.executions + 1;
                windows.calls.clear();
                EXPECT_EQ(S_OK, device.SetIPAddress(L"127.64.0.24"));
                EXPECT_EQ(2, association.associations);
                std::vector<std::wstring> renamed;
                for (const std::wstring& call : windows.calls)
                    if (call.compare(0, 13, L"queue renamed") == 0)
                        renamed.push_back(call);
                EXPECT_EQ(std::vector<std::wstring>{L"queue renamed SimJet WSD (2) -> SimJet WSD"}, renamed);
                EXPECT_NE(std::wstring::npos, KvNetTest::ReadText(device.GetRecordFileName()).find(L"IPAddress=127.64.0.24"));
            }
            EXPECT_EQ(S_OK, device.Uninstall(nullptr, false)) << "removed again through PnP-X";
            EXPECT_FALSE(device.IsInstalled());
        }
    }
    KvNetTest::WriteConfig(L"", L"");
}

} // namespace
