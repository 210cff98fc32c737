// The printer's side of USB channels under Wine: each channel is a named pipe whose name carries a
// device-interface path (the address the USB connection opens), relayed to a TCP port of a
// simulated printer on loopback. The management channel goes to the printer's HTTP port, the print
// channel to its firmware port, so a program that speaks USB to the pipes meets the simulated
// printer's documents and firmware install.
//
//   usbpeer.exe --channel <pipe path>=<host>:<port> [--channel ...] [--lifetime SECONDS]
//               [--stop-on-stdin-eof]
//
// Prints "ready" on standard output once every channel listens; ends after the lifetime, when
// standard input ends (with --stop-on-stdin-eof), or when it is killed. A connection that closes
// before sending anything (the USB connection's probe of the channel) never reaches the printer.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/utils/StringUtils.h"

namespace {

const int kListenersPerChannel = 8;
const DWORD kPipeBufferBytes = 65536;
const DWORD kDrainAfterCloseMs = 30000;
// The longest lifetime whose milliseconds a wait holds short of INFINITE.
const DWORD kLongestLifetimeS = (INFINITE - 1) / 1000;

struct Channel {
    std::wstring pipe;
    std::string host;
    std::string port;
};

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// An overlapped pipe transfer, waited for without a limit or until the stop event (if any).
bool PipeTransfer(HANDLE pipe, void* buffer, DWORD size, DWORD& moved, bool write, HANDLE stop)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    moved = 0;
    BOOL ok = write ? WriteFile(pipe, buffer, size, &moved, &overlapped) : ReadFile(pipe, buffer, size, &moved, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
        const HANDLE events[] = {overlapped.hEvent, stop};
        if (WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
            ok = GetOverlappedResult(pipe, &overlapped, &moved, FALSE);
        } else {
            CancelIo(pipe);
            GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
            ok = FALSE;
        }
    }
    CloseHandle(overlapped.hEvent);
    return ok && (write || moved > 0);
}

SOCKET ConnectTo(const Channel& channel)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(channel.host.c_str(), channel.port.c_str(), &hints, &found) != 0 || !found)
        return INVALID_SOCKET;
    SOCKET s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(found);
    return s;
}

bool SendAll(SOCKET s, const char* data, DWORD size)
{
    while (size > 0) {
        const int sent = send(s, data, static_cast<int>(size), 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<DWORD>(sent);
    }
    return true;
}

void Relay(const Channel& channel, HANDLE pipe)
{
    std::vector<char> buffer(kPipeBufferBytes);
    DWORD count = 0;
    if (!PipeTransfer(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), count, false, nullptr))
        return;  // the channel probe: opened and closed without a byte
    const SOCKET s = ConnectTo(channel);
    if (s == INVALID_SOCKET) {
        fprintf(stderr, "usbpeer: %s: cannot reach %s:%s\n", Narrow(channel.pipe).c_str(), channel.host.c_str(), channel.port.c_str());
        return;
    }
    unsigned long long toPrinter = 0;
    unsigned long long toHost = 0;
    const HANDLE printerClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread back([&] {
        std::vector<char> incoming(kPipeBufferBytes);
        for (;;) {
            const int received = recv(s, incoming.data(), static_cast<int>(incoming.size()), 0);
            DWORD written = 0;
            if (received <= 0 || !PipeTransfer(pipe, incoming.data(), static_cast<DWORD>(received), written, true, nullptr))
                break;
            toHost += static_cast<unsigned long long>(received);
        }
        SetEvent(printerClosed);
    });
    bool ok = SendAll(s, buffer.data(), count);
    toPrinter += count;
    while (ok && PipeTransfer(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), count, false, printerClosed)) {
        ok = SendAll(s, buffer.data(), count);
        toPrinter += count;
    }
    // The sender closed its side: the printer answers what is left (or installs) and closes.
    shutdown(s, SD_SEND);
    WaitForSingleObject(printerClosed, kDrainAfterCloseMs);
    closesocket(s);
    back.join();
    CloseHandle(printerClosed);
    fprintf(stderr, "usbpeer: %s: %llu bytes to the printer, %llu back\n", Narrow(channel.pipe).c_str(), toPrinter, toHost);
}

void Listen(const Channel& channel)
{
    for (;;) {
        const HANDLE pipe = CreateNamedPipeW(channel.pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                             kPipeBufferBytes, kPipeBufferBytes, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "usbpeer: cannot create %s (%lu)\n", Narrow(channel.pipe).c_str(), GetLastError());
            ExitProcess(1);
        }
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool connected = ConnectNamedPipe(pipe, &overlapped) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
        if (!connected && GetLastError() == ERROR_IO_PENDING) {
            DWORD ignored = 0;
            connected = GetOverlappedResult(pipe, &overlapped, &ignored, TRUE) != FALSE;
        }
        CloseHandle(overlapped.hEvent);
        if (connected)
            Relay(channel, pipe);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
}

bool ParseChannel(const std::wstring& text, Channel& channel)
{
    const size_t equals = text.rfind(L'=');
    const size_t colon = text.rfind(L':');
    if (equals == std::wstring::npos || colon == std::wstring::npos || colon < equals ||
        text.compare(0, 9, L"\\\\.\\pipe\\") != 0)
        return false;
    channel.pipe = text.substr(0, equals);
    channel.host = Narrow(text.substr(equals + 1, colon - equals - 1));
    channel.port = Narrow(text.substr(colon + 1));
    // Only loopback: this peer stands in for a USB cable, never for the network.
    return channel.host.compare(0, 4, "127.") == 0 || channel.host == "::1";
}

// Whole seconds in ASCII digits: _wtoi took other scripts' digits, and its number times 1000 wrapped
// around (4294968 seconds lived 704 ms, -1 about 49 days).
bool ParseLifetime(const std::wstring& text, DWORD& lifetimeMs)
{
    int64_t seconds = 0;
    if (!KvUtils::CStringUtils::ReadWholeDecimal(text, 0, kLongestLifetimeS, seconds))
        return false;
    lifetimeMs = static_cast<DWORD>(seconds) * 1000;
    return true;
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<Channel> channels;
    DWORD lifetimeMs = INFINITE;
    bool stopOnStdinEof = false;
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring option = argv[i];
        Channel channel;
        if (option == L"--stop-on-stdin-eof")
            stopOnStdinEof = true;
        else if (option == L"--channel" && i + 1 < argc && ParseChannel(argv[i + 1], channel))
            channels.push_back(channel), ++i;
        else if (option == L"--lifetime" && i + 1 < argc && ParseLifetime(argv[i + 1], lifetimeMs))
            ++i;
        else {
            fprintf(stderr, "usbpeer: bad option %s (a channel is \\\\.\\pipe\\<path>=127.x.y.z:<port>, a lifetime 0 to %lu seconds)\n",
                    Narrow(option).c_str(), static_cast<unsigned long>(kLongestLifetimeS));
            return 2;
        }
    }
    if (channels.empty()) {
        fprintf(stderr, "usbpeer: usage: usbpeer --channel <pipe path>=<host>:<port> [...] [--lifetime S] [--stop-on-stdin-eof]\n");
        return 2;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    for (const Channel& channel : channels)
        for (int i = 0; i < kListenersPerChannel; ++i)
            std::thread([channel] { Listen(channel); }).detach();
    Sleep(100);  // every listener has its pipe instance before anyone is told
    printf("ready\n");
    fflush(stdout);
    if (stopOnStdinEof)
        std::thread([] {
        char c;
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) && read > 0) {
        }
        ExitProcess(0);
    }).detach();
    Sleep(lifetimeMs);
    ExitProcess(0);
}
