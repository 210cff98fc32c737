// The scanner's road through Wine's own SetupAPI: a root devnode of the imaging class made from a
// test INF in the prefix's INF folder, its hardware identifier, the device data the class installer
// callback writes, and its removal. Wine's CM_Set_DevNode_Registry_PropertyW is a stub that ends
// the process, so the substitute writes the devnode's "HardwareID" value itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/NetworkDevice.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/winapi/SetupApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;

namespace
{

// A device instance id appended to this path under HKEY_LOCAL_MACHINE gives that devnode's key.
const wchar_t kEnumRoot[] = L"SYSTEM\\CurrentControlSet\\Enum\\";

// Wine's SetupAPI, with the two Configuration Manager calls it lacks: the hardware identifier
// written into the devnode's key, and a devnode located through an enumeration of the root
// devices (kept open, since Wine's devnode handles live only as long as their set).
class CHardwareIdSetupApi : public KvWinApi::CSetupApi
{
public:
    // Destroys every set that CM_Locate_DevNode kept. Devnodes it returned are usable only while
    // this object lives.
    ~CHardwareIdSetupApi() override
    {
        for (HDEVINFO set : m_sets)
            SetupDiDestroyDeviceInfoList(set);
    }
    // Searches the "ROOT" enumerator across all classes and compares instance ids without regard
    // to letter case. The flags are ignored. Each call keeps its set, even when nothing matched.
    CONFIGRET CM_Locate_DevNode(PDEVINST devnode, DEVINSTID_W id, ULONG) override
    {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"ROOT", nullptr, DIGCF_ALLCLASSES);
        if (set == INVALID_HANDLE_VALUE)
            return CR_FAILURE;
        m_sets.push_back(set);
        SP_DEVINFO_DATA element = {};
        element.cbSize = sizeof(element);
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &element); ++i)
        {
            wchar_t found[MAX_DEVICE_ID_LEN] = {};
            if (SetupDiGetDeviceInstanceIdW(set, &element, found, MAX_DEVICE_ID_LEN, nullptr) && _wcsicmp(found, id) == 0)
            {
                *devnode = element.DevInst;
                return CR_SUCCESS;
            }
        }
        return CR_NO_SUCH_DEVNODE;
    }
    // Supports only CM_DRP_HARDWAREID; any other property fails. The buffer is written as
    // REG_MULTI_SZ with the length given, so the caller's buffer must already end in its double
    // NUL.
    CONFIGRET CM_Set_DevNode_Registry_Property(DEVINST devnode, ULONG property, PCVOID buffer, ULONG length,
                                               ULONG) override
    {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (property != CM_DRP_HARDWAREID || CM_Get_Device_IDW(devnode, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
            return CR_FAILURE;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kEnumRoot) + id).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return CR_FAILURE;
        const LONG written = RegSetValueExW(key, L"HardwareID", 0, REG_MULTI_SZ, static_cast<const BYTE*>(buffer), length);
        RegCloseKey(key);
        return written == ERROR_SUCCESS ? CR_SUCCESS : CR_FAILURE;
    }

private:
    std::vector<HDEVINFO> m_sets;
};

// One model under the hardware id that the installed devnode must carry. The install section is
// empty, and the service section has a service line with no name.
const char kInf[] =
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Image\r\n"
    "ClassGuid={6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\r\n"
    "Provider=%Maker%\r\n"
    "DriverVer=01/01/2026,1.0.0.0\r\n"
    "[Manufacturer]\r\n"
    "%Maker%=Models,NTamd64\r\n"
    "[Models.NTamd64]\r\n"
    "%Scanner%=ScanInstall,MF\\KvTestScan&WSD&IP_SCAN\r\n"
    "[ScanInstall]\r\n"
    "[ScanInstall.Services]\r\n"
    "AddService=,2\r\n"
    "[Strings]\r\n"
    "Maker=\"Test maker\"\r\n"
    "Scanner=\"KvTestScan network scanner\"\r\n";

std::wstring RegistryText(const std::wstring& key, const wchar_t* name, DWORD& type)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return std::wstring(buffer, size / sizeof(wchar_t));
}

TEST(ScannerInstallWineTest, RootScannerDevnodeFromTheTestInf)
{
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring inf = std::wstring(windows) + L"\\inf\\kvtestscan.inf";
    KvNetTest::WriteText(inf, kInf);
    // The configured model name matches the discovered device below.
    KvNetTest::WriteConfig(L"Orv KvTestScan", L"");
    KvNetTest::ClearRecords();

    CHardwareIdSetupApi setup;
    // The override is declared after setup, so it is destroyed first and restores g_pSetupApi
    // before setup goes away.
    KvWinApi::CScopedApiOverride<KvWinApi::ISetupApi> scoped(g_pSetupApi, &setup);
    KvFakeDiscovery::DeviceInfo info;
    info.uuid = L"urn:uuid:2a7d0c4e-0000-4000-8000-0000000000cc";
    info.serial = L"SIMSCAN1";
    info.model = L"Orv KvTestScan";
    info.mac = L"02:11:22:AA:BB:DD";
    info.ipAddress = L"127.64.0.23";
    info.services = 0x02;  // scanning only
    KvFakeDiscovery::CDevice discovered(info);
    CNetworkDevice device;
    ASSERT_EQ(S_OK, device.Init(&discovered, nullptr));
    const HRESULT installed = device.Install(nullptr);
    // A required reboot also counts as installed.
    ASSERT_TRUE(installed == S_OK || installed == DevMgrError_RebootRequired) << std::hex << installed;
    std::wstring id = device.GetScannerInstanceId();
    EXPECT_EQ(0u, id.find(L"ROOT\\SCANNER\\")) << std::string(id.begin(), id.end());
    EXPECT_TRUE(device.HasFunction(DeviceFunction_Scan));
    EXPECT_FALSE(device.HasBadDevNodes());

    DWORD type = 0;
    const std::wstring hardwareId = RegistryText(kEnumRoot + id, L"HardwareID", type);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    // 25 characters and two NULs make 27: the hardware id came through the override's registry
    // write.
    EXPECT_EQ(std::wstring(L"MF\\KvTestScan&WSD&IP_SCAN\0\0", 27), hardwareId);
    const std::wstring driver = RegistryText(kEnumRoot + id, L"Driver", type);
    // c_str() drops the NUL that RegistryText keeps, leaving the class key name for the path.
    const std::wstring data = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + std::wstring(driver.c_str()) + L"\\DeviceData";
    EXPECT_EQ(std::wstring(L"\\hostname:127.64.0.23\\ipaddr:127.64.0.23\\guid:urn:uuid:2a7d0c4e-0000-4000-8000-0000000000cc"
                           L"\\macaddr:02:11:22:AA:BB:DD\\port:1") + L'\0',
              RegistryText(data, L"NetworkDeviceID", type));
    EXPECT_EQ(std::wstring(L"1") + L'\0', RegistryText(data, L"PortNumber", type));
    EXPECT_TRUE(device.IsInstalled());

    const HRESULT removed = device.Uninstall(nullptr, false);
    EXPECT_TRUE(removed == S_OK || removed == DevMgrError_RebootRequired) << std::hex << removed;
    EXPECT_FALSE(device.IsInstalled());
    DEVINST gone = 0;
    // The override ignores the phantom flag and searches every root device, so any remaining
    // devnode would still be found.
    EXPECT_NE(CR_SUCCESS, setup.CM_Locate_DevNode(&gone, &id[0], CM_LOCATE_DEVNODE_PHANTOM)) << "the devnode is removed";
    DeleteFileW(inf.c_str());
    // The configuration is reset so that later tests don't see this model.
    KvNetTest::WriteConfig(L"", L"");
}

} // namespace
