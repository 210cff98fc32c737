// netinstall: installs, removes or checks one network printer's Windows functions, found by its
// address (a directed WS-Discovery probe), and finds a printer's address by its MAC address.
//
//     netinstall [--product-folder DIR] install|uninstall|online ADDRESS
//     netinstall [--product-folder DIR] findmac MAC
//
// Prints one "Name: value" line per fact, the result code of the operation and the device's
// record. Exit code 0 when the operation succeeded (a restart request included), 1 when it
// failed, 2 for a bad command line.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/DeviceManagerLib.h"
#include "devices/DeviceModel.h"
#include "devices/NetworkDevice.h"
#include "devices/SearchDevice.h"
#include "foundation/utils/ZandtConfig.h"

using namespace KvDeviceManager;

namespace
{

int Usage()
{
    std::fwprintf(stderr, L"usage: netinstall [--product-folder DIR] install|uninstall|online ADDRESS\n"
                          L"       netinstall [--product-folder DIR] findmac MAC\n");
    return 2;
}

void PrintRecord(IDevice* device)
{
    CNetworkDevice* network = dynamic_cast<CNetworkDevice*>(device);
    if (network == nullptr || !network->IsInstalled())
    {
        std::wprintf(L"Record: none\n");
        return;
    }
    std::wprintf(L"Record: %ls\n", network->GetRecordFileName().c_str());
    FILE* file = _wfopen(network->GetRecordFileName().c_str(), L"rb");
    if (file == nullptr)
        return;
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    // The ini layer writes UTF-16 with a byte-order mark or plain ANSI text.
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    else
        text.assign(bytes.begin(), bytes.end());
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    std::wprintf(L"%ls\n", text.c_str());
}

int RunOnDevice(const std::wstring& operation, const std::wstring& address)
{
    IDeviceManager* manager = nullptr;
    if (InitDeviceManagerLib() != S_OK || OpenDeviceManager(&manager) != S_OK)
    {
        std::wprintf(L"Error: device manager\n");
        return 1;
    }
    IDevice* device = nullptr;
    HRESULT hr = manager->FindNetworkDevice(address.c_str(), &device, nullptr, false);
    std::wprintf(L"Find: 0x%08lX\n", static_cast<unsigned long>(hr));
    if (hr == S_OK)
    {
        INetworkDevice* network = dynamic_cast<INetworkDevice*>(device);
        std::wprintf(L"Address: %ls\nSerialNumber: %ls\nModel: %ls\nMAC: %ls\nInstalled: %d\n",
                     network->GetIPAddress().c_str(), device->GetSerialNumber().c_str(), device->GetModelName().c_str(),
                     network->GetMAC().c_str(), device->IsInstalled() ? 1 : 0);
        if (operation == L"install")
            hr = device->Install(nullptr);
        else if (operation == L"uninstall")
            hr = device->Uninstall(nullptr, false);
        else
            std::wprintf(L"Online: %d\n", network->IsWSDPrinterOnline() ? 1 : 0);
        std::wprintf(L"Result: 0x%08lX\n", static_cast<unsigned long>(hr));
        PrintRecord(device);
        manager->CloseDevice(device);
    }
    CloseDeviceManager(manager);
    TermDeviceManagerLib();
    return hr == S_OK || hr == KvErrorCode::DevMgrError_RebootRequired ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int next = 1;
    if (argc > next + 1 && std::wstring(argv[next]) == L"--product-folder")
    {
        KvUtils::CZandtConfig::SetProductFolder(argv[next + 1]);
        next += 2;
    }
    if (argc != next + 2)
        return Usage();
    const std::wstring operation = argv[next];
    const std::wstring argument = argv[next + 1];
    if (operation == L"findmac")
    {
        std::wstring address;
        FindIPAddressByMAC(argument, address);
        std::wprintf(L"Address: %ls\n", address.empty() ? L"none" : address.c_str());
        return address.empty() ? 1 : 0;
    }
    if (operation != L"install" && operation != L"uninstall" && operation != L"online")
        return Usage();
    return RunOnDevice(operation, argument);
}
