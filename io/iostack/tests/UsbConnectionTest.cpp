// The USB connection over named pipes whose names carry the interface paths: the firmware stream
// byte-exact, the read-ahead buffer, the time-outs, the channel lock within one process and across
// two, the refusal to run unlocked, the choice of kind, and the WinUSB road through its wrapper.

#include "io/iostack/tests/UsbPipePeer.h"

#include "foundation/winapi/tests/MockSecurityApi.h"
#include "foundation/winapi/tests/MockWinUsbApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "foundation/utils/Disposable.h"
#include "io/iostack/IoFactory.h"
#include "io/iostack/UsbConnection.h"
#include "io/iostack/tests/FakeDevices.h"

namespace {

using namespace KvIOStack;
using namespace KvDeviceManager;
using namespace KvErrorCode;
using KvIOStackTest::CFakeUsbDevice;
using KvUsbTest::CPipePeer;
using KvUsbTest::PipePathFor;
using KvUsbTest::PipePeerOptions;

const wchar_t kUsbPrintClass[] = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const wchar_t kImageClass[] = L"{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

using ConnectionPtr = KvUtils::TDisposablePtr<IDeviceConnection>;

// Wraps the factory result in a TDisposablePtr; each test checks it with ASSERT_TRUE before use,
// since the factory may hand back null.
ConnectionPtr Connect(IDevice* device, const DeviceFunctionKinds& kinds)
{
    return ConnectionPtr(CIOFactory::CreateDeviceConnection(device, kinds));
}

// Fixed seed and fixed recurrence, so every call with the same size yields the same bytes; each
// byte takes bits 16 to 23 of the state.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x12345678;
    for (uint8_t& b : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined.
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// steady_clock cannot jump with the wall clock, so the timeout bounds below are not skewed.
long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The last connection the peer saw that carried bytes (the channel probe carries none).
std::vector<uint8_t> LastStream(CPipePeer& peer)
{
    // The peer records a stream only after its handler sees the client close, so this polls up to
    // 100 times, 20 ms apart (about two seconds). It returns an empty vector if nothing arrived.
    for (int i = 0; i < 100; ++i) {
        const auto connections = peer.Connections();
        // Walks from the newest connection back, since connections are appended in the order they
        // ended.
        for (auto it = connections.rbegin(); it != connections.rend(); ++it)
            if (!it->empty())
                return *it;
        Sleep(20);
    }
    return {};
}

TEST(UsbConnection, FirmwareStreamArrivesByteExact)
{
    const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
    CPipePeer peer(path, PipePeerOptions());
    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_Print, path.c_str());
    ConnectionPtr connection = Connect(&device, {DeviceFunction_Print});
    ASSERT_TRUE(connection);
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    // Open is expected to refresh the device exactly once.
    EXPECT_EQ(1, device.RefreshCount());

    // Firmware goes out in pieces of 64 KiB, as the transfer sends it.
    const std::vector<uint8_t> firmware = Pattern(24 * 1024 * 1024 + 517);
    // 24 MiB is 384 full pieces of 65536 bytes, so the last write carries the remaining 517 bytes.
    const uint32_t piece = 65536;
    for (size_t offset = 0; offset < firmware.size();) {
        const uint32_t size = static_cast<uint32_t>(std::min<size_t>(piece, firmware.size() - offset));
        uint32_t written = 0;
        ASSERT_EQ(S_OK, connection->Write(firmware.data() + offset, size, &written, nullptr)) << "at " << offset;
        ASSERT_GT(written, 0u);
        // Advances by the count actually written, so a short write is resent from where it
        // stopped; the ASSERT_GT above keeps a zero count from looping forever.
        offset += written;
    }
    // Closing ends the pipe connection, which makes the peer record the stream that LastStream
    // reads.
    ASSERT_EQ(S_OK, connection->Close());
    const std::vector<uint8_t> received = LastStream(peer);
    ASSERT_EQ(firmware.size(), received.size());
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 24 MiB vectors, as
    // EXPECT_EQ would.
    EXPECT_TRUE(firmware == received);
}

TEST(UsbConnection, SmallReadsOnThePrinterClassAreServedFromOnePacket)
{
    // The peer writes these 3000 bytes as soon as the "GET" request reaches it.
    const std::vector<uint8_t> answer = Pattern(3000);
    struct Case {
        const char* name;
        const wchar_t* interfaceClass;
        uint32_t firstRead;
        uint32_t expectedFirst;
        uint32_t expectedSecond;  // a 4096-byte read after the first
    };
    const Case cases[] = {
        // One byte fetches a 2048-byte packet; the next read gets only what is left of it.
        {"OneByteFillsTheBuffer", kUsbPrintClass, 1, 1, 2047},
        // A large read with an empty buffer goes straight to the channel.
        {"LargeReadBypassesTheBuffer", kUsbPrintClass, 4096, 3000, 0},
        // Other interfaces have no read-ahead buffer.
        {"OtherClassReadsDirectly", kImageClass, 1, 1, 2999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = PipePathFor(L"mi_02", c.interfaceClass);
        PipePeerOptions options;
        options.answer = answer;
        CPipePeer peer(path, options);
        CFakeUsbDevice device;
        device.AddFunction(DeviceFunction_Management, path.c_str());
        ConnectionPtr connection = Connect(&device, {DeviceFunction_Management});
        ASSERT_TRUE(connection);
        // Bounds the second read in the case where it is expected to time out.
        connection->SetReadTimeout(2000);
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        uint32_t count = 0;
        ASSERT_EQ(S_OK, connection->Write("GET", 3, &count, nullptr));
        std::vector<uint8_t> received(8192);
        uint32_t first = 0;
        ASSERT_EQ(S_OK, connection->Read(received.data(), c.firstRead, &first, nullptr));
        EXPECT_EQ(c.expectedFirst, first);
        uint32_t second = 0;
        const HRESULT hr = connection->Read(received.data() + first, 4096, &second, nullptr);
        // An expected zero marks the case where nothing is left, so the read must end by time-out,
        // not by success.
        if (c.expectedSecond == 0) {
            EXPECT_EQ(IOError_Timeout, hr);
        } else {
            EXPECT_EQ(S_OK, hr);
        }
        EXPECT_EQ(c.expectedSecond, second);
        // For the first case this checks 1 + 2047 = 2048 bytes; for the third, all 1 + 2999 =
        // 3000.
        EXPECT_TRUE(std::equal(received.begin(), received.begin() + first + second, answer.begin()));
        connection->Close();
    }
}

TEST(UsbConnection, HonoursItsTimeouts)
{
    struct Case {
        const char* name;
        bool write;
    };
    // In the read case the peer reads the request side but never answers; in the write case it
    // never reads at all.
    const Case cases[] = {{"SilentPrinterEndsARead", false}, {"StuckPrinterEndsAWrite", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
        PipePeerOptions options;
        options.neverRead = c.write;
        // A 4096-byte pipe buffer fills quickly when nothing reads it, so a 4 MiB write stalls.
        options.pipeBufferBytes = 4096;
        CPipePeer peer(path, options);
        CFakeUsbDevice device;
        device.AddFunction(DeviceFunction_Print, path.c_str());
        ConnectionPtr connection = Connect(&device, {DeviceFunction_Print});
        ASSERT_TRUE(connection);
        connection->SetReadTimeout(400);
        connection->SetWriteTimeout(400);
        connection->SetReadWaitInterval(100);
        connection->SetWriteWaitInterval(100);
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        const auto start = std::chrono::steady_clock::now();
        uint32_t count = 0;
        if (c.write) {
            const std::vector<uint8_t> firmware = Pattern(4 * 1024 * 1024);
            const HRESULT hr = connection->Write(firmware.data(), static_cast<uint32_t>(firmware.size()), &count, nullptr);
            // Either result is accepted as long as the write stopped short, as the next line
            // checks.
            EXPECT_TRUE(hr == S_OK || hr == IOError_Timeout) << std::hex << hr;
            EXPECT_LT(count, firmware.size());
        } else {
            uint8_t buffer[16];
            EXPECT_EQ(IOError_Timeout, connection->Read(buffer, sizeof(buffer), &count, nullptr));
            EXPECT_EQ(0u, count);
        }
        const long long elapsed = MillisecondsSince(start);
        // The lower bound leaves 50 ms of slack under the 400 ms time-out for timer granularity;
        // the upper bound catches a hang.
        EXPECT_GE(elapsed, 350);
        EXPECT_LT(elapsed, 8000);
        connection->Close();
    }
}

TEST(UsbConnection, SecondConnectionOnTheChannelIsBusyUntilTheFirstCloses)
{
    const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
    CPipePeer peer(path, PipePeerOptions());
    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_Print, path.c_str());
    ConnectionPtr first = Connect(&device, {DeviceFunction_Print});
    ConnectionPtr second = Connect(&device, {DeviceFunction_Print});
    ASSERT_TRUE(first && second);
    ASSERT_EQ(S_OK, first->Open(nullptr));
    // Both Opens count as sessions on this connection, so it takes two Closes to release the
    // channel.
    ASSERT_EQ(S_OK, first->Open(nullptr));  // a second session on the same connection
    EXPECT_EQ(IOError_ChannelBusy, second->Open(nullptr));
    // The clone shares device and kinds and so contends for the same channel lock as the
    // connection it came from.
    ConnectionPtr clone(first->Clone(false));  // same device and kinds: the same channel
    ASSERT_TRUE(clone);
    EXPECT_EQ(IOError_ChannelBusy, clone->Open(nullptr));
    first->Close();
    EXPECT_EQ(IOError_ChannelBusy, second->Open(nullptr));  // one session is still open
    first->Close();
    // After the second Close no session holds the lock, so the other connection may take it.
    EXPECT_EQ(S_OK, second->Open(nullptr));
    second->Close();
}

TEST(UsbConnection, AFailedTransferMakesTheNextOpenReopenTheChannel)
{
    const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_Print, path.c_str());
    ConnectionPtr connection = Connect(&device, {DeviceFunction_Print});
    ASSERT_TRUE(connection);
    {
        CPipePeer peer(path, PipePeerOptions());
        ASSERT_EQ(S_OK, connection->Open(nullptr));
    }  // the printer went away under the open channel
    uint32_t count = 0;
    EXPECT_NE(S_OK, connection->Write("lost", 4, &count, nullptr));

    {
        CPipePeer peer(path, PipePeerOptions());
        ASSERT_EQ(S_OK, connection->Open(nullptr));
        EXPECT_EQ(2, device.RefreshCount());  // reopened: the device was refreshed and the channel relocked
        ASSERT_EQ(S_OK, connection->Write("again", 5, &count, nullptr));
        EXPECT_EQ(5u, count);
        connection->Close();
        connection->Close();
        // Only the reopened stream is checked; the failed "lost" write must not appear in it.
        const std::vector<uint8_t> stream = LastStream(peer);
        EXPECT_EQ("again", std::string(stream.begin(), stream.end()));
    }

    // Only the first question after a failed transfer says the channel is not open.
    {
        CPipePeer again(path, PipePeerOptions());
        ASSERT_EQ(S_OK, connection->Open(nullptr));
    }
    EXPECT_NE(S_OK, connection->Write("lost", 4, &count, nullptr));
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_TRUE(connection->IsOpen());
    connection->Close();
}

// Starts the helper program that holds the channel in a process of its own.
class CHolderProcess {
public:
    // Runs kv_usb_channel_holder.exe from the test executable's directory, passing the pipe path
    // and the names of the two events.
    CHolderProcess(const std::wstring& path, const std::wstring& ready, const std::wstring& release)
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring program(self);
        // If no backslash is found, rfind gives npos and npos + 1 wraps to 0, so the program name
        // is used bare.
        program = program.substr(0, program.rfind(L'\\') + 1) + L"kv_usb_channel_holder.exe";
        std::wstring commandLine = L"\"" + program + L"\" \"" + path + L"\" " + ready + L" " + release;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into its command-line buffer, so a mutable std::wstring buffer
        // is passed, not a literal.
        m_started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process) != FALSE;
    }
    // Gives the holder 20 seconds to exit, then kills it with code 99, so it never outlives the
    // test; both handles from PROCESS_INFORMATION are closed.
    ~CHolderProcess()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 99);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    bool Started() const { return m_started; }
    // Also returns 99 when the holder does not exit within 20 seconds, so a hang fails the
    // EXPECT_EQ(0u, ...) at the call site.
    DWORD WaitForExit()
    {
        DWORD code = 99;
        if (WaitForSingleObject(m_process.hProcess, 20000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_process = {};
    bool m_started = false;
};

TEST(UsbConnection, AnotherProcessHoldingTheChannelMakesItBusy)
{
    const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
    CPipePeer peer(path, PipePeerOptions());
    wchar_t names[2][64] = {};
    // The process id in the event names keeps parallel runs of the test binary from sharing
    // events.
    _snwprintf(names[0], 63, L"kv-usb-holder-ready-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    _snwprintf(names[1], 63, L"kv-usb-holder-release-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    // Manual-reset events that start unsignalled: ready stays set once the holder signals it, and
    // release stays set for the holder to see.
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, names[0]);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, names[1]);
    {
        CHolderProcess holder(path, names[0], names[1]);
        ASSERT_TRUE(holder.Started());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 20000)) << "the holder did not open the channel";

        CFakeUsbDevice device;
        device.AddFunction(DeviceFunction_Print, path.c_str());
        ConnectionPtr connection = Connect(&device, {DeviceFunction_Print});
        ASSERT_TRUE(connection);
        // The holder process owns the channel lock, so this process must be refused.
        EXPECT_EQ(IOError_ChannelBusy, connection->Open(nullptr));

        SetEvent(release);
        EXPECT_EQ(0u, holder.WaitForExit());
        // Once the holder has exited, its lock is gone and the channel opens.
        EXPECT_EQ(S_OK, connection->Open(nullptr));
        connection->Close();
    }
    CloseHandle(ready);
    CloseHandle(release);
}

TEST(UsbConnection, ChannelIsNeverUsedUnlocked)
{
    const std::wstring path = PipePathFor(L"mi_00", kUsbPrintClass);
    CPipePeer peer(path, PipePeerOptions());
    // NiceMock keeps the other security calls quiet; only InitializeSecurityDescriptor is made to
    // fail.
    testing::NiceMock<KvWinApi::CMockSecurityApi> security;
    ON_CALL(security, InitializeSecurityDescriptor(testing::_, testing::_)).WillByDefault(testing::Return(FALSE));
    KvWinApi::CScopedApiOverride<KvWinApi::ISecurityApi> securityOverride(g_pSecurityApi, &security);
    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_Print, path.c_str());
    ConnectionPtr connection = Connect(&device, {DeviceFunction_Print});
    ASSERT_TRUE(connection);
    EXPECT_EQ(IOError_Fail, connection->Open(nullptr));
    EXPECT_FALSE(connection->IsOpen());
    // Gives the listener threads time to count any connection that slipped through before the
    // count is checked.
    Sleep(50);
    EXPECT_EQ(0, peer.ConnectionCount());
    // OpenEventW returns null when no event of that name exists, so this checks that the failed
    // Open left no lock behind.
    const HANDLE lock = OpenEventW(SYNCHRONIZE, FALSE, CIOUSB::ChannelLockName(path).c_str());
    EXPECT_EQ(nullptr, lock);
    if (lock)
        CloseHandle(lock);
}

// A device whose functions vanish when it is refreshed (it was unplugged meanwhile).
class CUnpluggedDevice : public CFakeUsbDevice {
public:
    // Drops every function, as if the device had been unplugged since the connection was made.
    HRESULT Refresh(KvUtils::CProgressAggregator*) override
    {
        for (auto& function : m_functions)
            function.reset();
        return S_OK;
    }
    // Delegates only while at least one function is present; after Refresh none is, so every kind
    // fails.
    HRESULT GetFunction(DeviceFunctionKind kind, IDeviceFunction** function) override
    {
        for (const auto& present : m_functions)
            if (present)
                return CFakeUsbDevice::GetFunction(kind, function);
        return KvErrorCode::DevMgrError_DeviceError;
    }
};

TEST(UsbConnection, LocksTheFirstKindWhoseChannelOpens)
{
    // No peer serves this path, so the Management kind cannot open its channel.
    const std::wstring missing = PipePathFor(L"mi_01", kImageClass);  // nobody serves it
    const std::wstring path = PipePathFor(L"mi_02", kImageClass);
    CPipePeer peer(path, PipePeerOptions());
    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_Management, missing.c_str());
    device.AddFunction(DeviceFunction_ManagementWinUSB, path.c_str());
    // The device has no Scan function and the Management channel cannot open, so the lock is
    // expected to land on ManagementWinUSB.
    ConnectionPtr connection = Connect(&device, {DeviceFunction_Scan, DeviceFunction_Management, DeviceFunction_ManagementWinUSB});
    ASSERT_TRUE(connection);
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    auto* usb = dynamic_cast<CIOUSB*>(connection.Get());
    ASSERT_NE(nullptr, usb);
    EXPECT_EQ(DeviceFunction_ManagementWinUSB, usb->GetLockedKind());
    EXPECT_EQ(path, connection->GetServiceAddress());
    EXPECT_STREQ(L"localhost", connection->GetAddress());
    EXPECT_EQ(nullptr, connection->GetPort());
    connection->Close();

    CUnpluggedDevice unplugged;
    unplugged.AddFunction(DeviceFunction_Print, path.c_str());
    ConnectionPtr gone = Connect(&unplugged, {DeviceFunction_Print});
    ASSERT_TRUE(gone);
    // Refresh removed the function, and Open is expected to report the device as not installed.
    EXPECT_EQ(Error_DeviceNotInstalled, gone->Open(nullptr));

    CFakeUsbDevice failing;
    failing.AddFunction(DeviceFunction_Print, path.c_str());
    failing.m_refreshResult = KvErrorCode::DevMgrError_DeviceNotFound;
    ConnectionPtr notFound = Connect(&failing, {DeviceFunction_Print});
    ASSERT_TRUE(notFound);
    // A refresh failure of DeviceNotFound is expected to surface as a device error on Open.
    EXPECT_EQ(IOError_DeviceError, notFound->Open(nullptr));
}

TEST(UsbConnection, RestInterfacesGoThroughWinUsbPipes)
{
    // Upper-case class in the path: still the WinUSB road.
    const std::wstring path = PipePathFor(L"mi_03", L"{AFB4B8B5-6712-4AF4-9C8E-127A201138D7}");
    CPipePeer peer(path, PipePeerOptions());
    testing::NiceMock<KvWinApi::CMockWinUsbApi> winusb;
    KvWinApi::CScopedApiOverride<KvWinApi::IWinUsbApi> winusbOverride(g_pWinUsbApi, &winusb);
    // The handle WinUsb_Initialize hands out; every expectation below matches on it.
    const WINUSB_INTERFACE_HANDLE handle = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(0x5150);
    using testing::_;
    EXPECT_CALL(winusb, WinUsb_Initialize(_, _)).WillOnce(testing::DoAll(testing::SetArgPointee<1>(handle), testing::Return(TRUE)));
    ON_CALL(winusb, WinUsb_QueryInterfaceSettings(handle, 0, _)).WillByDefault(testing::Invoke([](auto, auto, PUSB_INTERFACE_DESCRIPTOR d) {
        d->bNumEndpoints = 3;
        return TRUE;
    }));
    ON_CALL(winusb, WinUsb_QueryPipe(handle, 0, _, _)).WillByDefault(testing::Invoke([](auto, auto, UCHAR index, PWINUSB_PIPE_INFORMATION pipe) {
        // Three endpoints, following the USB standard: 0x81 and 0x83 have the direction bit set
        // (device to host) and 0x02 does not; the one at index 1 is an interrupt pipe.
        const UCHAR ids[] = {0x81, 0x83, 0x02};
        pipe->PipeType = index == 1 ? UsbdPipeTypeInterrupt : UsbdPipeTypeBulk;
        pipe->PipeId = ids[index];
        return TRUE;
    }));
    std::vector<uint8_t> written;
    EXPECT_CALL(winusb, WinUsb_WritePipe(handle, 0x02, _, _, _, _))
        .WillRepeatedly(testing::Invoke([&written](auto, auto, PUCHAR buffer, ULONG size, PULONG count, LPOVERLAPPED) {
            written.insert(written.end(), buffer, buffer + size);
            *count = size;
            return TRUE;
        }));
    EXPECT_CALL(winusb, WinUsb_ReadPipe(handle, 0x81, _, _, _, _))
        .WillOnce(testing::Invoke([](auto, auto, PUCHAR buffer, ULONG, PULONG count, LPOVERLAPPED) {
            memcpy(buffer, "HTTP/1.1 200 OK", 15);
            *count = 15;
            return TRUE;
        }));
    // The handle must be freed exactly once, when the connection closes.
    EXPECT_CALL(winusb, WinUsb_Free(handle)).WillOnce(testing::Return(TRUE));

    CFakeUsbDevice device;
    device.AddFunction(DeviceFunction_ManagementWinUSB, path.c_str());
    ConnectionPtr connection = Connect(&device, {DeviceFunction_ManagementWinUSB});
    ASSERT_TRUE(connection);
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    EXPECT_TRUE(dynamic_cast<CIOUSB*>(connection.Get())->IsWinUSB());
    uint32_t count = 0;
    ASSERT_EQ(S_OK, connection->Write("GET / HTTP/1.1\r\n\r\n", 18, &count, nullptr));
    // All 18 request bytes reached the write mock for the bulk pipe 0x02.
    EXPECT_EQ(18u, written.size());
    char buffer[64] = {};
    ASSERT_EQ(S_OK, connection->Read(buffer, sizeof(buffer), &count, nullptr));
    // The 15-byte reply from the read mock for pipe 0x81 is what Read returned.
    EXPECT_EQ(std::string("HTTP/1.1 200 OK"), std::string(buffer, count));
    connection->Close();
}

} // namespace
