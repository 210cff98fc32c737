// Installation on Windows 8.1: the print function may be left out by "config.ini". The Windows
// version is read once per process, so this program sees 6.3 from its start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/NetworkDevice.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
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
        {"only exactly No", L"no", {}},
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
            // The print function takes the WS-Discovery road, which this library does not have yet.
            EXPECT_EQ(DevMgrError_NotSupported, installed);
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

} // namespace
