// Speaks to a printer through the USB connection the way the program does: one HTTP request on
// the management channel (response written to standard output), then a firmware file streamed on
// the print channel. Both channels are opened through a device whose functions carry the paths,
// so the channel lock and the probe are part of the run.
//
//   usbpeer_client.exe <management pipe path> <print pipe path> <firmware file> <request target>
//
// Exit code 0 when both went through; otherwise the number of the step that failed.

#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/utils/Disposable.h"
#include "io/iostack/IoFactory.h"
#include "io/iostack/tests/FakeDevices.h"

namespace {

using ConnectionPtr = KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection>;

int Request(KvIOStack::IDeviceConnection* connection, const std::wstring& target)
{
    const std::string request = "GET " + std::string(target.begin(), target.end()) +
                                " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    uint32_t count = 0;
    if (connection->Write(request.data(), static_cast<uint32_t>(request.size()), &count, nullptr) != S_OK ||
        count != request.size())
        return 11;
    // Read until the printer has nothing more to say: the response ends with its connection.
    char buffer[4096];
    size_t total = 0;
    while (connection->Read(buffer, sizeof(buffer), &count, nullptr) == S_OK && count > 0) {
        fwrite(buffer, 1, count, stdout);
        total += count;
    }
    fflush(stdout);
    return total > 0 ? 0 : 12;
}

int Stream(KvIOStack::IDeviceConnection* connection, const std::wstring& file)
{
    const HANDLE input = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return 21;
    std::vector<char> buffer(65536);
    DWORD read = 0;
    int result = 0;
    while (result == 0 && ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
        for (DWORD offset = 0; offset < read;) {
            uint32_t written = 0;
            if (connection->Write(buffer.data() + offset, read - offset, &written, nullptr) != S_OK || written == 0) {
                result = 22;
                break;
            }
            offset += written;
        }
    }
    CloseHandle(input);
    return result;
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 5)
        return 2;
    KvIOStackTest::CFakeUsbDevice device;
    device.AddFunction(KvDeviceManager::DeviceFunction_Management, argv[1]);
    device.AddFunction(KvDeviceManager::DeviceFunction_Print, argv[2]);

    ConnectionPtr management(KvIOStack::CIOFactory::CreateDeviceConnection(
        &device, KvDeviceManager::DeviceFunctionKinds{KvDeviceManager::DeviceFunction_Management}));
    if (!management || management->Open(nullptr) != S_OK)
        return 10;
    management->SetReadTimeout(3000);
    int result = Request(management.Get(), argv[4]);
    management->Close();
    if (result != 0)
        return result;

    ConnectionPtr print(KvIOStack::CIOFactory::CreateDeviceConnection(
        &device, KvDeviceManager::DeviceFunctionKinds{KvDeviceManager::DeviceFunction_Print}));
    if (!print || print->Open(nullptr) != S_OK)
        return 20;
    result = Stream(print.Get(), argv[3]);
    print->Close();
    LocalFree(argv);
    return result;
}
