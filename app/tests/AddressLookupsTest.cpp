// The look-ups of the device list's addresses run side by side: each result comes back at its own
// place in the list however the look-ups end, and a look-up that is given up hands its printer
// back once it ends. The discovery library is the device-manager tests' own (no network).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/AddressLookups.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceManagerLib.h"
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"

using namespace KvDeviceManager;
using KvFakeDiscovery::Event;
using KvTessaro::AddressLookupResult;
using KvTessaro::CAddressLookups;

namespace
{

constexpr DWORD kLimitMs = 10000;

class AddressLookups : public testing::Test
{
protected:
    // How the printer at an address answers: once the search of `after` has ended (none: at once),
    // and whether anything answers there at all.
    struct Rule
    {
        const wchar_t* after;
        bool answers;
    };

    void SetUp() override
    {
        KvNetTest::ClearRecords();
        ASSERT_EQ(S_OK, InitDeviceManagerLib());
    }

    void TearDown() override
    {
        // Every look-up gave its device manager and its count of the library back.
        EXPECT_EQ(S_OK, TermDeviceManagerLib());
        EXPECT_EQ(KvErrorCode::DevMgrError_Fail, TermDeviceManagerLib());
        KvNetTest::ClearRecords();
    }

    KvFakeDiscovery::SearchAnswer Answer(const KvFakeDiscovery::SearchRequest& request)
    {
        std::unique_lock<std::mutex> hold(lock);
        const Rule rule = rules.at(request.text);
        changed.wait_for(hold, std::chrono::milliseconds(kLimitMs), [&]() {
            return rule.after == nullptr || std::find(ended.begin(), ended.end(), rule.after) != ended.end();
        });
        ended.push_back(request.text);
        changed.notify_all();
        KvFakeDiscovery::SearchAnswer answer;
        if (rule.answers)
        {
            KvFakeDiscovery::DeviceInfo info;
            info.uuid = L"urn:uuid:" + request.text;
            info.serial = request.text;
            info.model = L"SimPrinter-Alpha";
            info.ipAddress = request.text;
            info.services = 0x11;
            answer.events.push_back({Event::Add, info, 0});
        }
        return answer;
    }

    void Release(const wchar_t* name)
    {
        std::lock_guard<std::mutex> hold(lock);
        ended.push_back(name);
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<std::wstring, Rule> rules;
    std::vector<std::wstring> ended;
    KvFakeDiscovery::CFakeDiscoveryLibrary library{
        [this](const KvFakeDiscovery::SearchRequest& request) { return Answer(request); }};
    KvFakeDiscovery::CScopedDiscoveryLibrary scoped{&library};
};

TEST_F(AddressLookups, ResultsKeepTheListsOrderWhenTheLookUpsEndTheOtherWayRound)
{
    // Each address answers only after the next one has: the last look-up ends first.
    rules = {{L"127.0.0.11", {L"127.0.0.12", true}}, {L"127.0.0.12", {L"127.0.0.13", true}},
             {L"127.0.0.13", {L"127.0.0.14", false}}, {L"127.0.0.14", {nullptr, true}}};
    const std::list<std::wstring> addresses = {L"127.0.0.11", L"127.0.0.12", L"127.0.0.13", L"127.0.0.14"};
    CAddressLookups lookups(addresses, 64);
    size_t index = 0;
    for (const std::wstring& address : addresses)
    {
        AddressLookupResult found = lookups.Take(index++, kLimitMs);
        if (rules.at(address).answers)
        {
            ASSERT_EQ(S_OK, found.Result) << index;
            ASSERT_NE(nullptr, found.Device);
            EXPECT_EQ(address, found.Device->GetSerialNumber());
        }
        else
        {
            EXPECT_TRUE(FAILED(found.Result)) << index;
            EXPECT_EQ(nullptr, found.Device);
        }
        CAddressLookups::GiveBack(found);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"127.0.0.14", L"127.0.0.13", L"127.0.0.12", L"127.0.0.11"}), ended);
    EXPECT_TRUE(lookups.WaitForThreads(kLimitMs));
}

TEST_F(AddressLookups, ALookUpGivenUpCountsAsNotFoundAndGivesItsPrinterBackWhenItEnds)
{
    rules = {{L"127.0.0.21", {L"release", true}}, {L"127.0.0.22", {nullptr, true}}};
    CAddressLookups lookups({L"127.0.0.21", L"127.0.0.22"}, 1);
    const AddressLookupResult late = lookups.Take(0, 50);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), late.Result);
    EXPECT_EQ(nullptr, late.Device);
    Release(L"release");
    // The one thread goes on with the next address once the late printer is back.
    AddressLookupResult next = lookups.Take(1, kLimitMs);
    ASSERT_EQ(S_OK, next.Result);
    EXPECT_EQ(L"127.0.0.22", next.Device->GetSerialNumber());
    CAddressLookups::GiveBack(next);
    EXPECT_TRUE(lookups.WaitForThreads(kLimitMs));
}

TEST_F(AddressLookups, PrintersNobodyTookGoBackWithTheLookUps)
{
    rules = {{L"127.0.0.31", {nullptr, true}}, {L"127.0.0.32", {nullptr, true}}};
    CAddressLookups lookups({L"127.0.0.31", L"127.0.0.32"}, 2);
    AddressLookupResult first = lookups.Take(0, kLimitMs);
    ASSERT_EQ(S_OK, first.Result);
    CAddressLookups::GiveBack(first);
    EXPECT_TRUE(lookups.WaitForThreads(kLimitMs));
    // The second printer was found and never taken: the destructor gives it back (TearDown checks).
}

} // namespace
