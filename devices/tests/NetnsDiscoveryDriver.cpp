// The device manager with the linked discovery library, for netns_discovery_test.py: runs one
// search through the library's public entry points and prints what it hands out, one line each.
//
//     kv_devices_netns_driver.exe PRODUCT_FOLDER type
//     kv_devices_netns_driver.exe PRODUCT_FOLDER id|address TEXT
//     kv_devices_netns_driver.exe PRODUCT_FOLDER moved IDENTIFIER STALE_ADDRESS
//     kv_devices_netns_driver.exe PRODUCT_FOLDER findmac MAC
//
// PRODUCT_FOLDER holds the config.ini that names the data folder (records, discovery cache) and
// the configured model. "moved" finds a printer by its identifier, records it at an address where
// nothing answers, opens it again by its serial number and refreshes it (a search by its identity).
//
// Lines: "DEVICE list|uuid|ip|model|serial|host|online|print|management" (list: filtered,
// unfiltered, found, recorded, moved), "CALLBACK ADD serial", "CALLBACK REMOVE serial", "CALLBACK COMPLETE",
// "CALLBACK FAILED 0x...", "STEP name 0x...", "FOUND address" (findmac; empty for none), "HELD devices collections" (what the manager still
// holds after everything went back), "RESULT 0x... milliseconds" (last).
#include <winsock2.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "devices/DeviceManager.h"
#include "devices/DeviceManagerLib.h"
#include "devices/NetworkDevice.h"
#include "devices/SearchDevice.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"

using namespace KvDeviceManager;

namespace
{

std::string Utf8(const std::wstring& text)
{
    return text.empty() ? std::string() : KvUtils::CStringUtils::WideToUtf8(text.c_str(), static_cast<int>(text.size()));
}

void Line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void PrintDevice(const char* list, IDevice* device)
{
    INetworkDevice* network = nullptr;
    if (device == nullptr || device->GetNetworkDevice(&network) != S_OK || network == nullptr)
    {
        Line("DEVICE %s|not a network device\n", list);
        return;
    }
    Line("DEVICE %s|%s|%s|%s|%s|%s|%d|%d|%d\n", list, Utf8(network->GetGUID()).c_str(),
         Utf8(network->GetIPAddress()).c_str(), Utf8(device->GetModelName()).c_str(),
         Utf8(device->GetSerialNumber()).c_str(), Utf8(network->GetHostName()).c_str(), device->IsOnline() ? 1 : 0,
         device->HasFunction(DeviceFunction_Print) ? 1 : 0, device->HasFunction(DeviceFunction_Management) ? 1 : 0);
}

void PrintDevices(const char* list, IDevices* devices)
{
    if (devices == nullptr)
        return;
    for (unsigned i = 0; i < devices->GetCount(); ++i)
        PrintDevice(list, devices->GetDevice(i));
}

// What the search tells its client, from whichever thread the library calls on.
class CPrintingCallback : public IDeviceDiscoveryCallback
{
public:
    void OnAddDevice(INetworkDevice* device) override { Line("CALLBACK ADD %s\n", Utf8(device->GetSerialNumber()).c_str()); }
    void OnRemoveDevice(INetworkDevice* device) override
    {
        Line("CALLBACK REMOVE %s\n", Utf8(device->GetSerialNumber()).c_str());
    }
    void OnSearchComplete() override { Line("CALLBACK COMPLETE\n"); }
    void OnSearchFailed(HRESULT result) override { Line("CALLBACK FAILED 0x%08lX\n", static_cast<unsigned long>(result)); }
    bool OnSearchProgress(double, int, ...) override { return true; }
};

HRESULT SearchByType(IDeviceManager& manager, CPrintingCallback& callback)
{
    IDevices* filtered = nullptr;
    IDevices* unfiltered = nullptr;
    const HRESULT hr = manager.FindNetworkDevices(&filtered, &unfiltered, &callback);
    PrintDevices("filtered", filtered);
    PrintDevices("unfiltered", unfiltered);
    if (filtered != nullptr)
        manager.DestroyDevices(filtered);
    if (unfiltered != nullptr)
        manager.DestroyDevices_Unfiltered(unfiltered);
    return hr;
}

HRESULT FindOne(IDeviceManager& manager, CPrintingCallback& callback, const wchar_t* text, bool byIdentifier)
{
    IDevice* device = nullptr;
    const HRESULT hr = manager.FindNetworkDevice(text, &device, &callback, byIdentifier);
    if (device != nullptr)
    {
        PrintDevice("found", device);
        manager.CloseDevice(device);
    }
    return hr;
}

// The printer's record says it is at the stale address; opened by its serial number it is offline
// there, and a refresh finds it again by its identity (a Resolve).
HRESULT FindMoved(IDeviceManager& manager, CPrintingCallback& callback, const wchar_t* identifier, const wchar_t* stale)
{
    IDevice* found = nullptr;
    HRESULT hr = manager.FindNetworkDevice(identifier, &found, &callback, true);
    Line("STEP find 0x%08lX\n", static_cast<unsigned long>(hr));
    if (hr != S_OK)
        return hr;
    CNetworkDevice* device = dynamic_cast<CNetworkDevice*>(found);
    const std::wstring serial = found->GetSerialNumber();
    const bool saved = device != nullptr && device->SaveDeviceInfo();
    Line("STEP record %d\n", saved ? 1 : 0);
    if (saved)
        hr = device->SetIPAddress(stale);
    manager.CloseDevice(found);
    if (!saved || hr != S_OK)
        return saved ? hr : E_FAIL;

    IDevice* opened = nullptr;
    hr = manager.OpenDevice(serial.c_str(), DeviceConnection_Network, &opened, nullptr, false);
    Line("STEP open 0x%08lX\n", static_cast<unsigned long>(hr));
    if (hr != S_OK)
        return hr;
    PrintDevice("recorded", opened);
    hr = opened->Refresh(nullptr);
    Line("STEP refresh 0x%08lX\n", static_cast<unsigned long>(hr));
    PrintDevice("moved", opened);
    manager.CloseDevice(opened);
    return hr;
}

// The address of the printer whose MAC address, as a scanner's devnode stores it, is given.
HRESULT FindByMac(const wchar_t* mac)
{
    std::wstring address;
    FindIPAddressByMAC(mac, address);
    Line("FOUND %s\n", Utf8(address).c_str());
    return address.empty() ? KvErrorCode::DevMgrError_DeviceNotFound : S_OK;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: kv_devices_netns_driver PRODUCT_FOLDER type|id|address|moved|findmac [TEXT] [STALE]\n");
        return 2;
    }
    KvUtils::CZandtConfig::ResetCache();
    KvUtils::CZandtConfig::SetProductFolder(argv[1]);
    CreateDirectoryW(CNetworkDevice::GetNetworkDevicesDirectory().c_str(), nullptr);

    const std::wstring kind = argv[2];
    const wchar_t* text = argc > 3 ? argv[3] : L"";
    if (InitDeviceManagerLib() != S_OK)
        return 3;
    IDeviceManager* manager = nullptr;
    if (OpenDeviceManager(&manager) != S_OK || manager == nullptr)
        return 3;
    CPrintingCallback callback;
    const DWORD start = GetTickCount();
    HRESULT hr = E_INVALIDARG;
    if (kind == L"type")
        hr = SearchByType(*manager, callback);
    else if (kind == L"id" || kind == L"address")
        hr = FindOne(*manager, callback, text, kind == L"id");
    else if (kind == L"moved" && argc > 4)
        hr = FindMoved(*manager, callback, text, argv[4]);
    else if (kind == L"findmac")
        hr = FindByMac(text);
    const DWORD elapsed = GetTickCount() - start;
    if (CDeviceManager* concrete = dynamic_cast<CDeviceManager*>(manager))
        Line("HELD %u %u\n", static_cast<unsigned>(concrete->GetOpenDeviceCount()),
             static_cast<unsigned>(concrete->GetOpenCollectionCount()));
    Line("RESULT 0x%08lX %lu\n", static_cast<unsigned long>(hr), static_cast<unsigned long>(elapsed));
    CloseDeviceManager(manager);
    TermDeviceManagerLib();
    return 0;
}
