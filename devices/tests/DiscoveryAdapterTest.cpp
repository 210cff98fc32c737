// The discovery adapter against a discovery library that plays scripted searches: what reaches
// the library, which devices are accepted, what the caller's callback hears and which code the
// search ends with. Every search must leave the library stopped and without servers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceDiscovery.h"
#include "devices/NetworkDevice.h"
#include "devices/NetworkDevices.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"

using namespace KvDeviceManager;
using namespace KvErrorCode;
using KvFakeDiscovery::DeviceInfo;
using KvFakeDiscovery::Event;
using KvFakeDiscovery::SearchAnswer;

namespace
{

DeviceInfo Printer(const wchar_t* uuid, const wchar_t* serial)
{
    // Every printer shares its model, manufacturer, address and services, so cases differ only by
    // identity and serial. The manufacturer and model joined by a space are what the filter tests
    // write into the configuration.
    DeviceInfo info;
    info.uuid = uuid;
    info.serial = serial;
    info.model = L"SimPrinter-Alpha";
    info.manufacturer = L"Simulated Printers";
    info.ipAddress = L"127.62.15.200";
    info.services = 0x11;
    return info;
}

Event Add(const DeviceInfo& info)
{
    // The last field is the amount a Progress event carries; adds carry zero.
    return {Event::Add, info, 0};
}

// What the caller's callback heard, in order.
class CRecordingCallback : public IDeviceDiscoveryCallback
{
public:
    virtual ~CRecordingCallback() {}
    // Each event is recorded as text with the device's serial number, so a case can compare the
    // whole sequence the callback heard.
    void OnAddDevice(INetworkDevice* device) override { heard.push_back(L"add " + device->GetSerialNumber()); }
    void OnRemoveDevice(INetworkDevice* device) override { heard.push_back(L"remove " + device->GetSerialNumber()); }
    void OnSearchComplete() override { heard.push_back(L"complete"); }
    void OnSearchFailed(HRESULT result) override
    {
        // The code is written as an unsigned decimal number. Failed below builds the same text, so
        // expectations match the recording exactly.
        heard.push_back(L"failed " + std::to_wstring(static_cast<unsigned long>(result)));
    }
    // Counts reports and keeps the last message ID. Returning false while stopAtProgress is set
    // asks the search to stop.
    bool OnSearchProgress(double, int messageId, ...) override
    {
        ++progressReports;
        lastMessageId = messageId;
        return !stopAtProgress;
    }
    std::vector<std::wstring> heard;
    int progressReports = 0;
    int lastMessageId = 0;
    bool stopAtProgress = false;
};

std::wstring Failed(HRESULT hr)
{
    return L"failed " + std::to_wstring(static_cast<unsigned long>(hr));
}

class DiscoveryAdapterTest : public testing::Test
{
protected:
    // Records left by an earlier test would otherwise show up in this one.
    void SetUp() override { KvNetTest::ClearRecords(); }
    void TearDown() override
    {
        // Checked after every test: each success and failure path of the adapter must undo the
        // library start and close its servers.
        EXPECT_EQ(0, library.InitCount()) << "the library must be stopped after every search";
        EXPECT_EQ(0u, library.OpenServers());
    }

    void Script(SearchAnswer answer)
    {
        // The answer is copied into the responder, so every search in the test gets the same
        // scripted events whatever it asked for.
        library.SetResponder([answer](const KvFakeDiscovery::SearchRequest&) { return answer; });
    }

    KvFakeDiscovery::CFakeDiscoveryLibrary library{nullptr};
    // Declared after the library, the scoped installation is built after it and torn down before
    // it, so the adapter never reaches a destroyed library.
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped{&library};
    CRecordingCallback callback;
};

// Bare identifiers gain a "uuid:" scheme. Identifiers that already start with "urn:uuid:" or
// "uuid:", in any letter case, pass through unchanged.
TEST_F(DiscoveryAdapterTest, IdentifiersReachTheLibraryWithAUuidSchemeUnlessTheyHaveOne)
{
    struct Case
    {
        const wchar_t* given;
        const wchar_t* searched;
    } cases[] = {
        {L"6f1e0001-0000-4000-8000-000000000001", L"uuid:6f1e0001-0000-4000-8000-000000000001"},
        {L"urn:uuid:6F1E0001", L"urn:uuid:6F1E0001"},
        {L"URN:UUID:6f1e0001", L"URN:UUID:6f1e0001"},
        {L"UuId:6f1e0001", L"UuId:6f1e0001"},
    };
    // An empty script announces nothing, so every search times out but still records what it
    // searched for.
    Script({});
    for (const Case& c : cases)
    {
        CNetworkDevice device;
        CDeviceDiscovery discovery(nullptr);
        EXPECT_EQ(DevMgrError_DiscoveryTimeout, discovery.SearchById(c.given, &device));
        ASSERT_FALSE(library.searches.empty());
        EXPECT_EQ(std::wstring(c.searched), library.searches.back().text) << c.given;
    }
}

TEST_F(DiscoveryAdapterTest, SearchOutcomesAndWhatTheCallbackHears)
{
    const DeviceInfo a = Printer(L"urn:uuid:aaaa", L"SERIALA");
    const DeviceInfo b = Printer(L"urn:uuid:bbbb", L"SERIALB");
    struct Case
    {
        const char* proves;
        std::wstring targetGuid;  // the target's identity before the search
        SearchAnswer answer;
        HRESULT expected;
        std::vector<std::wstring> heard;
        std::wstring serialAfter;
    } cases[] = {
        {"an empty target takes the first device announced", L"", {{Add(a), Add(b)}, 0}, S_OK,
         {L"add SERIALA", L"complete"}, L"SERIALA"},
        {"another identity than the target's is refused", L"urn:uuid:cccc", {{Add(a)}, 0}, DevMgrError_Fail,
         {Failed(DevMgrError_Fail)}, L""},
        {"identities match ignoring case", L"URN:UUID:BBBB", {{Add(a), Add(b)}, 0}, S_OK,
         {L"add SERIALB", L"complete"}, L"SERIALB"},
        {"nothing found reads as a discovery time-out", L"", {{}, 0}, DevMgrError_DiscoveryTimeout,
         {Failed(DevMgrError_DiscoveryTimeout)}, L""},
        {"a library failure after an accepted device is the result, the callback hears completion", L"",
         {{Add(a)}, 1}, DevMgrError_SystemCallFailed, {L"add SERIALA", L"complete"}, L"SERIALA"},
        {"a device that leaves goes offline and is reported", L"", {{Add(a), {Event::Remove, a, 0}}, 0}, S_OK,
         {L"add SERIALA", L"remove SERIALA", L"complete"}, L"SERIALA"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        Script(c.answer);
        callback.heard.clear();
        CNetworkDevice device;
        // Removing the first nine characters, the "urn:uuid:" scheme, leaves the bare identity.
        // For example, "URN:UUID:BBBB" becomes "BBBB", which must then match the announced
        // "urn:uuid:bbbb" regardless of case.
        if (!c.targetGuid.empty())
            device.UpdateDeviceInfo(c.targetGuid.substr(9));
        CDeviceDiscovery discovery(&callback);
        // The identifier text does not matter, because the responder ignores the request; the
        // target's identity decides which announced device is accepted.
        EXPECT_EQ(c.expected, discovery.SearchById(L"any", &device));
        EXPECT_EQ(c.heard, callback.heard);
        EXPECT_EQ(c.serialAfter, device.GetSerialNumber());
    }
}

// With the filter set, the duplicate announcement of SERIALA is counted once, and the other model
// lands only in the unfiltered list. That gives 1 filtered and 2 unfiltered, and the callback
// hears only the accepted device.
TEST_F(DiscoveryAdapterTest, SearchByTypeAddsEachDeviceOnceAndKeepsFilteredOnesOnlyUnfiltered)
{
    KvNetTest::WriteConfig(L"Simulated Printers SimPrinter-Alpha", L"");
    DeviceInfo other = Printer(L"urn:uuid:dddd", L"SERIALD");
    other.model = L"OtherPrinter";
    const DeviceInfo a = Printer(L"urn:uuid:aaaa", L"SERIALA");
    Script({{Add(a), Add(a), Add(other)}, 0});
    CNetworkDevices filtered;
    CNetworkDevices unfiltered;
    CDeviceDiscovery discovery(&callback);
    EXPECT_EQ(S_OK, discovery.SearchByType(0, &filtered, &unfiltered));
    EXPECT_EQ(1u, filtered.GetCount());
    EXPECT_EQ(2u, unfiltered.GetCount());
    EXPECT_EQ((std::vector<std::wstring>{L"add SERIALA", L"complete"}), callback.heard);

    CNetworkDevices only;
    CDeviceDiscovery second(nullptr);
    // Without an unfiltered list, the same search still fills the filtered one.
    EXPECT_EQ(S_OK, second.SearchByType(0, &only, nullptr));
    EXPECT_EQ(1u, only.GetCount());
    // Resetting the configuration keeps the filter out of later tests.
    KvNetTest::WriteConfig(L"", L"");
}

TEST_F(DiscoveryAdapterTest, EveryRefusedDeviceEndsWithTheLastRefusal)
{
    KvNetTest::WriteConfig(L"Simulated Printers SimPrinter-Alpha", L"");
    DeviceInfo other = Printer(L"urn:uuid:dddd", L"SERIALD");
    other.model = L"OtherPrinter";
    Script({{Add(other)}, 0});
    CNetworkDevices results;
    CDeviceDiscovery discovery(&callback);
    // When every announced device is filtered out, the search fails with the last refusal. The
    // callback hears that failure instead of completion, and nothing is added.
    EXPECT_EQ(DevMgrError_DeviceFiltered, discovery.SearchByType(0, &results, nullptr));
    EXPECT_EQ((std::vector<std::wstring>{Failed(DevMgrError_DeviceFiltered)}), callback.heard);
    EXPECT_EQ(0u, results.GetCount());
    KvNetTest::WriteConfig(L"", L"");
}

TEST_F(DiscoveryAdapterTest, ProgressCarriesTheNetworkSearchMessageAndCanStopTheSearch)
{
    const DeviceInfo a = Printer(L"urn:uuid:aaaa", L"SERIALA");
    // The progress event comes before the add, so stopping at it ends the search before any device
    // can be accepted.
    Script({{{Event::Progress, DeviceInfo(), 50}, Add(a)}, 0});
    callback.stopAtProgress = true;
    CNetworkDevice device;
    CDeviceDiscovery discovery(&callback);
    EXPECT_EQ(DevMgrError_DiscoveryTimeout, discovery.SearchByAddress(L"127.62.15.200", &device));
    // Progress during an address search must carry the network-search message ID that this test
    // pins.
    EXPECT_EQ(7, callback.lastMessageId);
    EXPECT_TRUE(device.GetSerialNumber().empty()) << "the search stopped before the device was announced";

    CNetworkDevice quiet;
    CDeviceDiscovery withoutCallback(nullptr);
    // Without a callback nothing can ask to stop, so the same script goes on to the add and
    // succeeds.
    EXPECT_EQ(S_OK, withoutCallback.SearchByAddress(L"127.62.15.200", &quiet)) << "no callback: progress goes on";
}

TEST_F(DiscoveryAdapterTest, LibraryCodesBecomeDeviceManagerCodes)
{
    struct Case
    {
        int code;
        HRESULT mapped;
    } cases[] = {{0, S_OK},
                 {1, DevMgrError_SystemCallFailed},
                 {2, DevMgrError_NoAdapter},
                 {3, Error_Cancelled},
                 {4, DevMgrError_OutOfMemory},
                 {5, DevMgrError_InvalidArg},
                 {6, DevMgrError_Fail},
                 {8, DevMgrError_WrongDeviceKind},
                 {11, DevMgrError_DiscoveryTimeout},
                 {12, DevMgrError_Fail},
                 {13, DevMgrError_NoAdapter}};
    // The mapping is static, so it is checked without starting the library. Codes 6 and 12 share
    // the generic failure, and 2 and 13 share NoAdapter.
    for (const Case& c : cases)
        EXPECT_EQ(c.mapped, CDiscoveryClient::MapDiscoveryError(c.code)) << c.code;
}

TEST_F(DiscoveryAdapterTest, LibraryThatCannotStartOrMakeAServerEndsTheSearchCleanly)
{
    CNetworkDevice device;
    // A start failure must end the search before any request reaches the library.
    library.failInitWith = 2;
    CDeviceDiscovery discovery(&callback);
    EXPECT_EQ(DevMgrError_NoAdapter, discovery.SearchByAddress(L"127.62.15.200", &device));
    EXPECT_TRUE(library.searches.empty());
    library.failInitWith = 0;
    // A server that cannot be made ends the search the same way. Neither failure is passed to the
    // callback, and TearDown still checks that the library was stopped.
    library.failCreateWith = 13;
    EXPECT_EQ(DevMgrError_NoAdapter, discovery.SearchByAddress(L"127.62.15.200", &device));
    EXPECT_TRUE(callback.heard.empty());
}

TEST_F(DiscoveryAdapterTest, EmptyArgumentsAreRefusedBeforeTheLibraryStarts)
{
    CNetworkDevice device;
    CDeviceDiscovery discovery(nullptr);
    // Empty identifiers and missing result pointers are refused before the library is started, so
    // no search is recorded.
    EXPECT_EQ(DevMgrError_InvalidArg, discovery.SearchById(L"", &device));
    EXPECT_EQ(DevMgrError_InvalidArg, discovery.SearchByAddress(L"127.0.0.1", nullptr));
    EXPECT_EQ(DevMgrError_InvalidArg, discovery.SearchByType(0, nullptr, nullptr));
    EXPECT_TRUE(library.searches.empty());
}

} // namespace
