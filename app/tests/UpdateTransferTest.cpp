// The firmware transfer against a real loopback peer: what counts as sent, and that nothing reaches
// the printer for a missing or empty file; and the joining of more threads than one wait can take.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/TessaroMediator.h"
#include "app/ThreadGroup.h"
#include "devices/DeviceManagerLib.h"

using namespace KvTessaro;

namespace
{

// Loopback addresses of the whole-program tests' range; nothing else listens on them.
const char kPeerAddress[] = "127.72.5.1";
// Wide forms of the addresses for the device manager; the first is the address the peer binds to.
const wchar_t kPeerAddressW[] = L"127.72.5.1";
// Nothing in these tests listens on this address, so a transfer to it finds no peer and must fail.
const wchar_t kSilentAddressW[] = L"127.72.5.2";

// Listens on port 9100; once the transfer under test has returned, takes the stream it left in the
// backlog (if any) and keeps its bytes.
class CFirmwarePeer
{
public:
    // Binds and listens before the transfer starts, so the sender's connection waits in the
    // backlog of 4 until Received accepts it.
    CFirmwarePeer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(9100);
        address.sin_addr.s_addr = inet_addr(kPeerAddress);
        // Both bind and listen must succeed; if the port is taken, IsListening is false and the
        // case stops at its assertion.
        m_listening = bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(m_listener, 4) == 0;
    }
    ~CFirmwarePeer()
    {
        closesocket(m_listener);
        WSACleanup();
    }
    bool IsListening() const { return m_listening; }
    // Accepts at most one queued connection per call, so each case calls it once, after the
    // transfer has returned.
    std::string Received()
    {
        Serve();
        return m_received;
    }
    int Connections() const { return m_connections; }

private:
    // Waits at most 200 ms for a queued connection. With none, select returns 0 and nothing is
    // read, leaving no bytes and no connections, which is what the empty, missing and silent cases
    // expect.
    void Serve()
    {
        // The sender has finished: a connection it made is already queued.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        timeval limit = {0, 200000};
        if (select(0, &readable, nullptr, nullptr, &limit) != 1)
            return;
        SOCKET stream = accept(m_listener, nullptr, nullptr);
        if (stream == INVALID_SOCKET)
            return;
        ++m_connections;
        char block[4096];
        int got;
        // Reads until recv returns 0 or an error, so all bytes arrive only if the sender has
        // closed its end.
        while ((got = recv(stream, block, sizeof block, 0)) > 0)
            m_received.append(block, static_cast<size_t>(got));
        closesocket(stream);
    }

    SOCKET m_listener = INVALID_SOCKET;
    bool m_listening = false;
    std::string m_received;
    int m_connections = 0;
};

// GetTempFileNameW creates a unique empty file; deleting it lets create=false give the path of a
// missing file, while create=true with "" gives an existing empty one.
std::wstring TempFile(const std::string& content, bool create)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH];
    GetTempFileNameW(folder, L"fw", 0, path);
    DeleteFileW(path);
    if (create)
    {
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    return path;
}

// Every device that Printer makes is closed in TearDown before the manager itself is closed and
// the library ends.
class FirmwareTransfer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, KvDeviceManager::InitDeviceManagerLib());
        ASSERT_EQ(S_OK, KvDeviceManager::OpenDeviceManager(&manager));
    }
    void TearDown() override
    {
        for (KvDeviceManager::IDevice* device : devices)
            manager->CloseDevice(device);
        KvDeviceManager::CloseDeviceManager(manager);
        KvDeviceManager::TermDeviceManagerLib();
    }
    // The device is kept in devices even if the call fails, so TearDown still closes whatever was
    // handed back.
    KvDeviceManager::IDevice* Printer(const wchar_t* address)
    {
        KvDeviceManager::IDevice* device = nullptr;
        EXPECT_EQ(S_OK, manager->InitNetworkDeviceManually(address, L"SimPrinter-Alpha", address, &device));
        devices.push_back(device);
        return device;
    }

    KvDeviceManager::IDeviceManager* manager = nullptr;
    std::vector<KvDeviceManager::IDevice*> devices;
};

TEST_F(FirmwareTransfer, SentOnlyWhenEveryByteOfARealFileWentOut)
{
    // Byte i is i*7 cut to eight bits, for example i=40 gives 280, which becomes 24. A dropped or
    // reordered block shows up, and 5000 bytes span more than one 4096-byte read.
    std::string large(5000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    struct Case
    {
        const char* name;
        bool fileExists;
        std::string content;
        const wchar_t* address;
        CTessaroMediator::FlashResult expected;
        bool bytesArrive;
    } cases[] = {
        {"a file of 5000 bytes arrives whole", true, large, kPeerAddressW, CTessaroMediator::Flash_Sent, true},
        {"a file of one block arrives whole", true, std::string(2048, 'x'), kPeerAddressW, CTessaroMediator::Flash_Sent,
         true},
        {"an empty file is not sent", true, "", kPeerAddressW, CTessaroMediator::Flash_NoFirmware, false},
        {"a missing file is not sent", false, "", kPeerAddressW, CTessaroMediator::Flash_NoFirmware, false},
        {"nobody listening fails the transfer", true, large, kSilentAddressW, CTessaroMediator::Flash_Failed, false},
    };
    // Each case builds a new peer on the same port; the previous one's destructor has already
    // closed its listener.
    for (const Case& c : cases)
    {
        CFirmwarePeer peer;
        ASSERT_TRUE(peer.IsListening()) << c.name;
        const std::wstring file = TempFile(c.content, c.fileExists);
        CTessaroMediator mediator;
        EXPECT_EQ(c.expected, mediator.FlashDevice(Printer(c.address), file)) << c.name;
        const std::string received = peer.Received();
        // Cases that send nothing must leave both the bytes and the connection count at zero.
        EXPECT_EQ(c.bytesArrive ? c.content : std::string(), received) << c.name;
        EXPECT_EQ(c.bytesArrive ? 1 : 0, peer.Connections()) << c.name;
        DeleteFileW(file.c_str());
    }
}

// A null device gives Flash_Failed even though a one-byte file exists.
TEST_F(FirmwareTransfer, NoDeviceIsAFailure)
{
    CTessaroMediator mediator;
    EXPECT_EQ(CTessaroMediator::Flash_Failed, mediator.FlashDevice(nullptr, TempFile("x", true)));
}

TEST(ThreadGroup, JoinsMoreThreadsThanOneWaitTakes)
{
    // Static so that the lambda, which captures nothing, can still count finished threads.
    static std::atomic<int> finished;
    finished = 0;
    struct Case
    {
        const char* name;
        int threads;
    } cases[] = {{"one group", 3}, {"exactly one full group", 64}, {"three groups", 150}};
    for (const Case& c : cases)
    {
        finished = 0;
        CThreadGroup group;
        for (int i = 0; i < c.threads; ++i)
            ASSERT_TRUE(group.Start([](LPVOID) -> DWORD {
                // The sleep keeps each thread alive long enough that WaitAll really has to wait
                // for it.
                Sleep(20);
                ++finished;
                return 1;
            }, nullptr)) << c.name;
        EXPECT_EQ(static_cast<size_t>(c.threads), group.GetStartedCount()) << c.name;
        group.WaitAll();
        // Only holds if WaitAll returned after every thread's increment.
        EXPECT_EQ(c.threads, finished.load()) << c.name;
        group.CloseAll();
        // CloseAll also clears the count of started threads.
        EXPECT_EQ(0u, group.GetStartedCount()) << c.name;
    }
}

} // namespace
