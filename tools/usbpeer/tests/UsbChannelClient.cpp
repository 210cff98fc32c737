// Speaks to a printer through the USB connection the way the program does: one HTTP request with
// the HTTP client on the management channel (status line and document written to standard
// output), then a firmware file streamed on the print channel. Both channels are opened through a
// device whose functions carry the paths, so the channel lock and the probe are part of the run.
//
//   usbpeer_client.exe <management pipe path> <print pipe path> <firmware file or -> <request target>
//   usbpeer_client.exe <management pipe path> <print pipe path> --hold <milliseconds>
//
// The second form only holds the management channel (printing "held" once it is open) until its
// standard input ends or the milliseconds have passed, so that a second process can show the HTTP
// client waiting for a busy channel. The first form says "opening session" before it asks for the
// channel and then how long the session waited. Exit code 0 when everything went through; otherwise
// the number of the step that failed.

#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/utils/Disposable.h"
#include "foundation/utils/StringUtils.h"
#include "io/httpclient/HttpClient.h"
#include "io/iostack/IoFactory.h"
#include "io/iostack/tests/FakeDevices.h"

namespace {

using ConnectionPtr = KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection>;

const DWORD kBusyWaitMs = 15000;

int Request(KvIOStack::IDeviceConnection* connection, const std::wstring& target)
{
    KvUtils::TDisposablePtr<KvIOStack::IHTTPClient> client(KvIOStack::CHTTPClientFactory::CreateHTTPClient(connection));
    if (!client)
        return 11;
    // Another program may hold the channel for a while: the session waits for it, bounded. The
    // wait is measured with the performance counter: Wine's tick count lags on a loaded machine.
    LARGE_INTEGER frequency, start, opened;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    fprintf(stderr, "opening session\n");
    fflush(stderr);
    if (client->OpenSession(nullptr, kBusyWaitMs) != S_OK)
        return 12;
    QueryPerformanceCounter(&opened);
    fprintf(stderr, "session opened after %lu ms\n",
            static_cast<unsigned long>((opened.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart));
    const HRESULT navigated = client->Navigate(target.c_str(), KvIOStack::HTTPMethodGet, nullptr);
    client->CloseSession();
    if (navigated != S_OK)
        return 13;
    printf("HTTP/1.1 %d\n", static_cast<int>(client->GetStatusCode()));
    if (client->GetContent() && client->GetContentLength() > 0)
        fwrite(client->GetContent(), 1, static_cast<size_t>(client->GetContentLength()), stdout);
    fflush(stdout);
    return client->GetStatusCode() == 200 ? 0 : 14;
}

DWORD WINAPI ReadInputToItsEnd(void*)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    }
    return 0;
}

// Until standard input ends (the caller's release) or the time is up, whichever comes first.
void WaitForRelease(DWORD milliseconds)
{
    const HANDLE reader = CreateThread(nullptr, 0, ReadInputToItsEnd, nullptr, 0, nullptr);
    if (!reader) {
        Sleep(milliseconds);
        return;
    }
    WaitForSingleObject(reader, milliseconds);
    CloseHandle(reader);
}

int Hold(KvIOStack::IDeviceConnection* connection, DWORD milliseconds)
{
    if (connection->Open(nullptr) != S_OK)
        return 31;
    printf("held\n");
    fflush(stdout);
    WaitForRelease(milliseconds);
    connection->Close();
    return 0;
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
    if (!management)
        return 10;
    const std::wstring mode = argv[3];
    if (mode == L"--hold") {
        // ASCII digits only, never wrapped into a wait of another length.
        int64_t milliseconds = 0;
        if (!KvUtils::CStringUtils::ReadWholeDecimal(argv[4], 0, INT32_MAX, milliseconds))
            return 2;
        return Hold(management.Get(), static_cast<DWORD>(milliseconds));
    }
    int result = Request(management.Get(), argv[4]);
    if (result != 0 || mode == L"-")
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
