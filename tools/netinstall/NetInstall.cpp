// netinstall: installs, removes or checks one network printer's Windows functions, found by its
// address (a directed WS-Discovery probe), and finds a printer's address by its MAC address.
//
//     netinstall [--product-folder DIR] install|uninstall|online ADDRESS
//     netinstall [--product-folder DIR] findmac MAC
//     netinstall --help
//
// Prints one "Name: value" line per fact, the result code of the operation with its name and the
// device's record. The printer's own texts are kept on their lines. The MAC is taken as `online`
// prints it (02:00:7F:40:00:01), with hyphens or without separators, in either letter case. Exit
// code 0 when the operation succeeded (a restart request included), 1 when it failed, 2 for a bad
// command line.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/DeviceManagerLib.h"
#include "devices/DeviceModel.h"
#include "devices/NetworkDevice.h"
#include "devices/SearchDevice.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"
#include "tools/common/ToolText.h"

using namespace KvDeviceManager;

namespace
{

const wchar_t kUsage[] = L"usage: netinstall [--product-folder DIR] install|uninstall|online ADDRESS\n"
                         L"       netinstall [--product-folder DIR] findmac MAC\n";

const wchar_t kHelp[] =
    L"Installs, removes or checks one network printer's Windows functions, found by its address, or\n"
    L"finds a printer's address by its MAC address.\n"
    L"\n"
    L"  install ADDRESS         installs the printer's print, fax and scan functions\n"
    L"  uninstall ADDRESS       removes them\n"
    L"  online ADDRESS          whether the printer's WSD queue is online\n"
    L"  findmac MAC             the address of the printer with that MAC, given as online prints it\n"
    L"                          (02:00:7F:40:00:01), with hyphens or as twelve hexadecimal digits,\n"
    L"                          in either letter case\n"
    L"  --product-folder DIR    before the operation: a folder whose config.ini names the data folder\n"
    L"  --help                  this text\n"
    L"\n"
    L"Exit code: 0 when the operation succeeded (a restart request included), 1 when it failed,\n"
    L"2 for a bad command line.\n";

int Usage(const std::wstring& error)
{
    std::fwprintf(stderr, L"netinstall: %ls\n%ls(netinstall --help lists the operations)\n", error.c_str(), kUsage);
    return 2;
}

void PrintFact(const wchar_t* name, const std::wstring& value)
{
    std::wprintf(L"%ls: %ls\n", name, KvTools::LineValue(value).c_str());
}

// The MAC's twelve hexadecimal digits from the form `online` prints, with colons or hyphens
// between the pairs, or from the plain digits.
bool MacDigits(const std::wstring& text, std::wstring& mac)
{
    mac.clear();
    const bool separated = text.size() == 17;
    if (!separated && text.size() != 12)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (separated && i % 3 == 2) {
            if (c != text[2] || (c != L':' && c != L'-'))
                return false;
            continue;
        }
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
            return false;
        mac.push_back(c);
    }
    return true;
}

// The device manager's search by MAC compares the letters' case too, as a devnode keeps the
// printer's own text; a MAC typed here may be in either case (hexadecimal digits have none), and
// so may the printer's.
class CSearchByTypedMac : public CSearchDevice
{
public:
    CSearchByTypedMac(const std::wstring& digits, std::wstring& address) : CSearchDevice(address), m_digits(digits) {}
    bool IsMatch(INetworkDevice* device) override
    {
        const std::wstring reported = KvUtils::CStringUtils::ReplaceAll(device->GetMAC(), L":", L"");
        return _wcsicmp(reported.c_str(), m_digits.c_str()) == 0;
    }

private:
    ~CSearchByTypedMac() override = default;
    std::wstring m_digits;
};

// The address of the first printer on the local networks with this MAC; empty when none has it.
std::wstring FindAddressOfMac(const std::wstring& digits)
{
    std::wstring address;
    CSearchByTypedMac* search = new CSearchByTypedMac(digits, address);
    search->FindDevice();
    search->Release();
    return address;
}

void PrintRecord(IDevice* device)
{
    CNetworkDevice* network = dynamic_cast<CNetworkDevice*>(device);
    if (network == nullptr || !network->IsInstalled())
    {
        std::wprintf(L"Record: none\n");
        return;
    }
    PrintFact(L"Record", network->GetRecordFileName());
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
    // Line by line: the record holds the printer's texts, which must not forge a line either.
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = std::min(text.find(L'\n', begin), text.size());
        std::wprintf(L"%ls\n", KvTools::LineValue(text.substr(begin, end - begin)).c_str());
        begin = end + 1;
    }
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
    PrintFact(L"Find", KvTools::CodeText(hr));
    if (hr == S_OK)
    {
        INetworkDevice* network = dynamic_cast<INetworkDevice*>(device);
        PrintFact(L"Address", network->GetIPAddress());
        PrintFact(L"SerialNumber", device->GetSerialNumber());
        PrintFact(L"Model", device->GetModelName());
        PrintFact(L"MAC", network->GetMAC());
        PrintFact(L"Installed", device->IsInstalled() ? L"1" : L"0");
        if (operation == L"install")
            hr = device->Install(nullptr);
        else if (operation == L"uninstall")
            hr = device->Uninstall(nullptr, false);
        else
            std::wprintf(L"Online: %d\n", network->IsWSDPrinterOnline() ? 1 : 0);
        PrintFact(L"Result", KvTools::CodeText(hr));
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
    for (int i = 1; i < argc; ++i)
    {
        if (KvTools::IsHelpSwitch(argv[i]))
        {
            std::wprintf(L"%ls\n%ls", kUsage, kHelp);
            return 0;
        }
    }
    int next = 1;
    if (argc > next && std::wstring(argv[next]) == L"--product-folder")
    {
        if (argc == next + 1)
            return Usage(L"--product-folder takes a folder");
        KvUtils::CZandtConfig::SetProductFolder(argv[next + 1]);
        next += 2;
    }
    if (argc > next && argv[next][0] == L'-')
        return Usage(std::wstring(L"unknown option ") + argv[next]);
    if (argc <= next)
        return Usage(L"no operation given");
    const std::wstring operation = argv[next];
    const bool known = operation == L"findmac" || operation == L"install" || operation == L"uninstall" ||
                       operation == L"online";
    if (!known)
        return Usage(L"unknown operation " + operation);
    if (argc != next + 2)
        return Usage(operation + (operation == L"findmac" ? L" takes one MAC" : L" takes one address"));
    const std::wstring argument = argv[next + 1];
    if (operation == L"findmac")
    {
        std::wstring mac;
        if (!MacDigits(argument, mac))
            return Usage(L"findmac takes the MAC as online prints it, six pairs of hexadecimal digits such as "
                         L"02:00:7F:40:00:01 (hyphens or no separators also do)");
        const std::wstring address = FindAddressOfMac(mac);
        PrintFact(L"Address", address.empty() ? L"none" : address);
        return address.empty() ? 1 : 0;
    }
    return RunOnDevice(operation, argument);
}
