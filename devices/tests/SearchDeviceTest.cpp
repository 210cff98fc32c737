// The search by MAC address: the first device on the network whose MAC matches gives its address,
// the caller waits only until then (or until the search thread ends), and a search that outlives
// its caller never writes into the caller's text again. The scanner devnode road of the device
// manager runs over the fake device tree.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/DeviceManager.h"
#include "devices/DeviceManagerLib.h"
#include "devices/SearchDevice.h"
#include "devices/tests/FakeDeviceTree.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"
#include "foundation/utils/Win32Exception.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;
using KvFakeDiscovery::DeviceInfo;
using KvFakeDiscovery::Event;
using KvFakeDiscovery::SearchAnswer;

namespace
{

// A write the compiler cannot see through: the fault happens at run time.
__attribute__((noipa)) void WriteTo(volatile int* address)
{
    *address = 1;
}

DeviceInfo Scanner(const wchar_t* serial, const wchar_t* mac, const wchar_t* address)
{
    DeviceInfo info;
    info.uuid = std::wstring(L"urn:uuid:5ca0-") + serial;
    info.serial = serial;
    info.model = L"SimPrinter-Alpha";
    info.mac = mac;
    info.ipAddress = address;
    info.services = 0x13;
    return info;
}

// The real kernel family, with the calls of the search made to fail on request.
class CFailingKernel : public KvWinApi::CKernelApi
{
public:
    bool failEvent = false;
    bool failThread = false;
    bool waitTimesOut = false;
    HANDLE CreateEvent(LPSECURITY_ATTRIBUTES a, BOOL manual, BOOL initial, LPCWSTR name) override
    {
        if (failEvent)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return CKernelApi::CreateEvent(a, manual, initial, name);
    }
    uintptr_t _beginthreadex(void* s, unsigned stack, _beginthreadex_proc_type start, void* arg, unsigned flags,
                             unsigned* id) override
    {
        if (failThread)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return CKernelApi::_beginthreadex(s, stack, start, arg, flags, id);
    }
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD ms) override
    {
        return waitTimesOut ? WAIT_TIMEOUT : CKernelApi::WaitForMultipleObjects(count, handles, all, ms);
    }
};

// A manual-reset event of the test's own.
class CSignal
{
public:
    CSignal() : m_handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CSignal() { ::CloseHandle(m_handle); }
    void Set() { ::SetEvent(m_handle); }
    // Bounded only so that a broken search fails the test instead of hanging it.
    bool Wait() { return ::WaitForSingleObject(m_handle, 20000) == WAIT_OBJECT_0; }

private:
    HANDLE m_handle;
};

class SearchByMacTest : public testing::Test
{
protected:
    void SetUp() override { KvNetTest::ClearRecords(); }
    void TearDown() override { KvNetTest::ClearRecords(); }

    std::vector<Event> network;
    std::function<void()> fault;  // runs on the search thread when the library is asked
    KvFakeDiscovery::CFakeDiscoveryLibrary library{[this](const KvFakeDiscovery::SearchRequest&) {
        if (fault)
            fault();
        return SearchAnswer{network, 0};
    }};
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped{&library};
    CFailingKernel kernel;
    KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> kernelOverride{g_pKernelApi, &kernel};
};

TEST_F(SearchByMacTest, FirstMatchingDeviceGivesItsAddress)
{
    struct Case
    {
        const char* proves;
        const wchar_t* stored;
        std::vector<DeviceInfo> devices;
        const wchar_t* expected;
    } cases[] = {
        {"no device has the MAC", L"0211AABBCCDD",
         {Scanner(L"S1", L"02:11:AA:BB:CC:01", L"127.62.15.31"), Scanner(L"S2", L"", L"127.62.15.32")}, L""},
        {"the first of two with one MAC", L"0211AABBCCDD",
         {Scanner(L"S1", L"02:11:AA:BB:CC:01", L"127.62.15.31"), Scanner(L"S2", L"02:11:AA:BB:CC:DD", L"127.62.15.32"),
          Scanner(L"S3", L"02:11:AA:BB:CC:DD", L"127.62.15.33")},
         L"127.62.15.32"},
        {"colons removed", L"0211AABBCCDD", {Scanner(L"S1", L"02:11:AA:BB:CC:DD", L"127.62.15.34")}, L"127.62.15.34"},
        {"reported without colons", L"0211AABBCCDD", {Scanner(L"S1", L"0211AABBCCDD", L"127.62.15.35")},
         L"127.62.15.35"},
        {"letter case differs", L"0211AABBCCDD", {Scanner(L"S1", L"02:11:aa:bb:cc:dd", L"127.62.15.36")}, L""},
        {"an empty stored MAC matches nothing", L"", {Scanner(L"S1", L"", L"127.62.15.37")}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        network.clear();
        for (const DeviceInfo& device : c.devices)
            network.push_back({Event::Add, device, 0});
        CSignal stopped;
        library.onLastTerm = [&stopped] { stopped.Set(); };
        std::wstring address;
        FindIPAddressByMAC(c.stored, address);
        EXPECT_EQ(c.expected, address);
        ASSERT_TRUE(stopped.Wait());
        ASSERT_EQ(1u, library.searches.size());
        EXPECT_EQ(KvDiscovery::SearchKind_ByType, library.searches[0].kind);
        library.searches.clear();
    }
}

TEST_F(SearchByMacTest, NothingIsSearchedWithoutEventOrThread)
{
    network = {{Event::Add, Scanner(L"S1", L"02:11:AA:BB:CC:DD", L"127.62.15.38"), 0}};
    for (bool* failure : {&kernel.failEvent, &kernel.failThread})
    {
        *failure = true;
        std::wstring address = L"unchanged";
        FindIPAddressByMAC(L"0211AABBCCDD", address);
        EXPECT_EQ(L"unchanged", address);
        EXPECT_TRUE(library.searches.empty());
        *failure = false;
    }
}

// The caller is gone (its wait ended by the bound, or at the first match) while the search goes
// on: later matches are ignored and the search object lives until the thread is done with it.
TEST_F(SearchByMacTest, SearchThatOutlivesItsCallerWritesNothingMore)
{
    struct Case
    {
        const char* proves;
        bool waitTimesOut;
        const wchar_t* expected;
    } cases[] = {
        {"a match after the first one", false, L"127.62.15.41"},
        {"a match after the caller's wait ran out", true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        CSignal callerReturned;
        CSignal stopped;
        kernel.waitTimesOut = c.waitTimesOut;
        network = {{Event::Add, Scanner(L"S1", L"02:11:AA:BB:CC:DD", L"127.62.15.41"), 0}};
        network.push_back({Event::Add, Scanner(L"S2", L"02:11:AA:BB:CC:DD", L"127.62.15.42"), 0,
                           [&callerReturned] { callerReturned.Wait(); }});
        if (c.waitTimesOut)
            network.front().before = [&callerReturned] { callerReturned.Wait(); };
        library.onLastTerm = [&stopped] { stopped.Set(); };
        std::wstring address;
        FindIPAddressByMAC(L"0211AABBCCDD", address);
        EXPECT_EQ(c.expected, address);
        callerReturned.Set();
        ASSERT_TRUE(stopped.Wait());
        EXPECT_EQ(c.expected, address);
        library.searches.clear();
    }
    kernel.waitTimesOut = false;
}

// Whatever the discovery layers throw on the search thread stays on it (an exception that left the
// thread would end the process): the caller returns without an address, and the library is given
// back its start and its server as after any search.
TEST_F(SearchByMacTest, NothingThrownOnTheSearchThreadLeavesIt)
{
    struct Case
    {
        const char* proves;
        std::function<void()> fault;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("search"); }},
        {"an exception no standard class describes", [] { throw KvFakeTree::ForeignFault(); }},
        {"an access violation", [] { WriteTo(reinterpret_cast<int*>(0x10)); }},
    };
    network = {{Event::Add, Scanner(L"S1", L"02:11:AA:BB:CC:DD", L"127.62.15.51"), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        if (&c == &cases[2] && !KvUtils::IsSeTranslationSupported())
            continue;
        fault = c.fault;
        CSignal stopped;
        library.onLastTerm = [&stopped] { stopped.Set(); };
        std::wstring address;
        FindIPAddressByMAC(L"0211AABBCCDD", address);
        EXPECT_EQ(L"", address);
        EXPECT_TRUE(stopped.Wait()) << "the library got back its start";
        EXPECT_EQ(1u, library.searches.size());
        library.searches.clear();
    }
    fault = nullptr;
}

TEST_F(SearchByMacTest, ScannerDevnodeLeadsToItsNetworkDevice)
{
    KvFakeTree::FakeTree tree;
    KvFakeTree::FakeDevNode scanner;
    scanner.id = L"ROOT\\IMAGE\\0000";
    scanner.setupClass = KvFakeTree::kClassImage;
    scanner.textParameters[L"MAC"] = L"0211AABBCC0F";
    tree.devnodes.push_back(scanner);
    KvFakeTree::FakeDevNode noMac = scanner;
    noMac.id = L"ROOT\\IMAGE\\0001";
    noMac.textParameters.clear();
    tree.devnodes.push_back(noMac);
    KvFakeTree::FakeDevNode usb = scanner;
    usb.id = L"USB\\VID_0000&PID_0001\\1";
    tree.devnodes.push_back(usb);
    KvFakeTree::CFakeWindows windows(tree);
    // The tree's kernel is a mock; the search needs real events and threads.
    KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> realKernel{g_pKernelApi, &kernel};
    network = {{Event::Add, Scanner(L"S9", L"02:11:AA:BB:CC:0F", L"127.62.15.49"), 0}};

    ASSERT_EQ(S_OK, InitDeviceManagerLib());
    IDeviceManager* manager = nullptr;
    ASSERT_EQ(S_OK, OpenDeviceManager(&manager));
    struct Case
    {
        const char* proves;
        const wchar_t* id;
        HRESULT expected;
    } cases[] = {
        {"a root scanner with its MAC", L"ROOT\\IMAGE\\0000", S_OK},
        {"a root scanner without a MAC", L"ROOT\\IMAGE\\0001", DevMgrError_DeviceNotFound},
        {"not a root scanner", L"USB\\VID_0000&PID_0001\\1", DevMgrError_DeviceNotFound},
        {"the prefix in other letter case", L"root\\image\\0000", DevMgrError_DeviceNotFound},
        {"an empty identifier", L"", DevMgrError_InvalidArg},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        CSignal stopped;
        library.onLastTerm = [&stopped] { stopped.Set(); };
        IDevice* device = nullptr;
        EXPECT_EQ(c.expected, manager->FindTnScanNetworkDevice(c.id, &device, nullptr));
        if (c.expected == S_OK)
        {
            ASSERT_NE(nullptr, device);
            EXPECT_EQ(L"127.62.15.49", dynamic_cast<INetworkDevice*>(device)->GetIPAddress());
            EXPECT_EQ(L"S9", device->GetSerialNumber());
            ASSERT_TRUE(stopped.Wait());
            ASSERT_EQ(2u, library.searches.size());
            EXPECT_EQ(KvDiscovery::SearchKind_ByAddress, library.searches[1].kind);
            EXPECT_EQ(L"127.62.15.49", library.searches[1].text);
            EXPECT_EQ(S_OK, manager->CloseDevice(device));
        }
        library.searches.clear();
    }
    EXPECT_EQ(S_OK, CloseDeviceManager(manager));
    EXPECT_EQ(S_OK, TermDeviceManagerLib());
}

} // namespace
