// The configured USB identifier filter ("config.ini" [DeviceInfo] USBID). It is process-wide and
// kept once read, so it has a test program of its own.
#include "devices/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <fstream>

#include "devices/DevNodeCache.h"
#include "devices/DeviceErrors.h"
#include "devices/USBDevice.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/ZandtConfig.h"

namespace
{

using namespace KvDeviceManager;
using namespace KvFakeTree;

TEST(UsbIdFilter, LeavesOtherDevicesOutWithoutStoppingTheEnumeration)
{
    // The folder name carries the process id, so test programs running at the same time each write
    // their own config.ini.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    wchar_t name[64] = {};
    _snwprintf(name, 63, L"kv-usbid-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    const std::wstring folder = KvUtils::CPathUtils::CombinePath(temp, name);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::ofstream(KvUtils::CPathUtils::CombinePath(folder, L"config.ini").c_str()) << "[DeviceInfo]\r\nUSBID=pid_1234\r\n";
    KvUtils::CZandtConfig::SetProductFolder(folder);
    // The filter is process-wide and kept once read. The cached value is dropped here so that the
    // next read takes USBID from this folder's config.ini.
    KvUtils::CZandtConfig::ResetCache();
    KvUtils::CZandtConfig::SetProductFolder(folder);

    {
        CFakeWindows windows(CompositePrinterTree());
        CDevNodeCache::CreateInstance();
        CUSBDevices devices;
        EXPECT_EQ(S_OK, devices.GetInstalledDevices(nullptr));
        // With USBID=pid_1234, the enumeration still returns S_OK. Only the one device that passes
        // the filter is listed, with serial SN0001.
        ASSERT_EQ(1u, devices.GetCount());
        EXPECT_EQ(L"SN0001", devices.GetDevice(0)->GetSerialNumber());
        CUSBDevice stick;
        // A device that the filter leaves out is refused at Init with DevMgrError_DeviceFiltered
        // rather than a general failure.
        EXPECT_EQ(KvErrorCode::DevMgrError_DeviceFiltered, stick.Init(L"5E4B0001", nullptr, false));
        CDevNodeCache::DestroyInstance();
    }
    // The filter value stays readable after the fake tree and the dev node cache are gone.
    EXPECT_EQ(L"pid_1234", GetUsbIdFilter());
    KvUtils::CFileUtils::RemoveDirectoryTree(folder, true);
}

} // namespace
