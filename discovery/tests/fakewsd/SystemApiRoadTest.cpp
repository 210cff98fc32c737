// The server over the system WS-Discovery API, against the fake provider of FakeWsdProvider.cpp
// (this program's folder holds it as wsdapi.dll, and Wine is told to load it instead of its own).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "discovery/DiscoveredDevice.h"
#include "discovery/DiscoveryLib.h"
#include "discovery/DiscoveryServerWSD.h"

using namespace KvDiscovery;

namespace {

// Notifications arrive on the fake provider's worker thread. Add locks and keeps a copy of each
// device, so checks after the search do not depend on the pointer passed in.
class CCollectingClient : public IDiscoveryClient {
public:
    void Add(IDiscoveredDevice* device, void*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        added.push_back(CDiscoveredDevice(*device));
    }
    void Remove(IDiscoveredDevice*, void*) override { ++removed; }
    void SearchComplete(void*) override { ++completed; }
    void SearchFailed(DiscoveryResult result, void*) override { failures.push_back(result); }
    bool SearchProgress(unsigned char, void*) override { return true; }

    std::vector<CDiscoveredDevice> added;
    int removed = 0;
    int completed = 0;
    std::vector<DiscoveryResult> failures;

private:
    std::mutex m_lock;
};

// Finds the export in the loaded wsdapi.dll. If the module is not loaded or lacks the export, it
// returns a marker text, so comparisons fail with a readable value.
std::wstring LastSearch()
{
    typedef const wchar_t*(*LastSearchFunction)();
    HMODULE module = GetModuleHandleW(L"wsdapi.dll");
    LastSearchFunction function = module ? reinterpret_cast<LastSearchFunction>(
                                               reinterpret_cast<void*>(GetProcAddress(module, "FakeWsdLastSearch")))
                                         : nullptr;
    return function ? function() : L"<not the fake provider>";
}

class SystemApiRoad : public ::testing::Test {
protected:
    // The library is set up before the server is created, and the client is registered last.
    // TearDown undoes these steps in reverse.
    void SetUp() override
    {
        ASSERT_EQ(Discovery_Success, InitDiscoveryLib());
        ASSERT_EQ(Discovery_Success, CreateDiscoveryServer(0, &m_server));
        // Devices without every value would ask the printer; nothing answers on port 1.
        CDiscoveredDeviceBase::SetQueryPorts(1, 1, 1);
        m_server->RegisterClient(&m_client);
    }
    void TearDown() override
    {
        m_server->UnregisterClient(&m_client);
        DestroyDiscoveryServer(m_server);
        TermDiscoveryLib();
        // Restores the query ports to 80, 3911 and 3910.
        CDiscoveredDeviceBase::SetQueryPorts(80, 3911, 3910);
        // Clearing the variable returns later tests to the default mode.
        SetEnvironmentVariableW(L"KV_FAKE_WSD", nullptr);
    }
    // Must be called before the search, since the provider reads the variable when it is created.
    void Mode(const wchar_t* mode) { SetEnvironmentVariableW(L"KV_FAKE_WSD", mode); }

    IDiscoveryServer* m_server = nullptr;
    CCollectingClient m_client;
};

TEST_F(SystemApiRoad, LoadedProviderMakesTheSystemServer)
{
    // A non-null cast shows the server built on the system API was chosen.
    EXPECT_NE(nullptr, dynamic_cast<CDiscoveryServerWSD*>(m_server));
}

TEST_F(SystemApiRoad, SearchByIdentifierEndsAtTheFirstMatch)
{
    Mode(L"match");
    const DWORD start = GetTickCount();
    EXPECT_EQ(Discovery_Success, m_server->SearchById(L"urn:uuid:fake-1", nullptr));
    // Finishing under 4000 ms shows the search ended at the match rather than at some later limit.
    EXPECT_LT(GetTickCount() - start, 4000u);
    EXPECT_EQ(L"id urn:uuid:fake-1", LastSearch());
    ASSERT_EQ(1u, m_client.added.size());
    const CDiscoveredDevice& device = m_client.added[0];
    EXPECT_STREQ(L"urn:uuid:fake-1", device.GetUUID());
    EXPECT_STREQ(L"127.0.0.1", device.GetIPAddress());  // the transport address wins over Ipv4Address
    EXPECT_STREQ(L"FAKE-SN", device.GetSerialNumber());
    EXPECT_STREQ(L"Fake", device.GetManufacturer());
    EXPECT_STREQ(L"Fake Printer", device.GetModelName());
    EXPECT_EQ(0x11u, device.GetServices());
    EXPECT_EQ(AdapterType_Ethernet, device.GetAdapterType());
    EXPECT_EQ(1, m_client.completed);
}

struct UrlCase {
    const char* name;
    const wchar_t* address;
    const wchar_t* search;
};

// Bare IPv6 text gets brackets, bracketed text is kept as given, and IPv4 is used as it is. All
// three get the same endpoint path.
const UrlCase g_urls[] = {
    {"IPv6IsBracketed", L"fe80::1",
     L"address http://[fe80::1]/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"},
    {"BracketedIPv6IsKept", L"[fe80::1]",
     L"address http://[fe80::1]/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"},
    {"IPv4AsItIs", L"10.1.2.3", L"address http://10.1.2.3/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"},
};

class SystemApiAddress : public SystemApiRoad, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(SystemApiAddress, SearchUrl)
{
    Mode(L"match");
    EXPECT_EQ(Discovery_Success, m_server->SearchByAddress(GetParam().address, nullptr));
    EXPECT_EQ(std::wstring(GetParam().search), LastSearch());
}

INSTANTIATE_TEST_SUITE_P(Addresses, SystemApiAddress, ::testing::ValuesIn(g_urls),
                         [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST_F(SystemApiRoad, SearchByTypeAsksForThePrintersTypeAndEndsWhenTheSystemCompletes)
{
    Mode(L"match");
    const DWORD start = GetTickCount();
    EXPECT_EQ(Discovery_Success, m_server->SearchByType(nullptr, nullptr));
    EXPECT_LT(GetTickCount() - start, 4000u);
    EXPECT_EQ(L"type {http://" KV_SCHEMA_DOMAIN_W L"/schemas/imaging/con/discovery/2006/09/19}orvDevice prefix orvd",
              LastSearch());
}

struct FailureCase {
    const char* name;
    const wchar_t* mode;
    DiscoveryResult expected;
};

// Creation and Attach failures give Discovery_SystemCall. A refused search or a reported E_FAIL
// gives Discovery_NetworkSetup. Code 1, an early completion, or a Remove without discovery XML
// gives Discovery_NothingFound.
const FailureCase g_failures[] = {
    {"ProviderCannotBeCreated", L"create-fails", Discovery_SystemCall},
    {"AttachFails", L"attach-fails", Discovery_SystemCall},
    {"SearchRefused", L"refuse", Discovery_NetworkSetup},
    {"SystemReportsFailure", L"report-failure", Discovery_NetworkSetup},
    {"SystemReportsCodeOneAsStopped", L"report-failure-1", Discovery_NothingFound},
    {"SystemCompletesWithoutMatch", L"complete-early", Discovery_NothingFound},
    {"RemoveWithoutDiscoveryXmlIsIgnored", L"remove-nobody", Discovery_NothingFound},
};

class SystemApiFailure : public SystemApiRoad, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SystemApiFailure, EndsAtOnceWithTheCode)
{
    Mode(GetParam().mode);
    const DWORD start = GetTickCount();
    EXPECT_EQ(GetParam().expected, m_server->SearchByType(nullptr, nullptr));
    EXPECT_LT(GetTickCount() - start, 4000u);
    // The failure is reported once to the client as well as returned, and no Remove reaches the
    // client.
    ASSERT_EQ(1u, m_client.failures.size());
    EXPECT_EQ(GetParam().expected, m_client.failures[0]);
    EXPECT_EQ(0, m_client.removed);
}

INSTANTIATE_TEST_SUITE_P(Failures, SystemApiFailure, ::testing::ValuesIn(g_failures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(SystemApiRoad, AddressFamilyRefusalDoesNotStopTheSearch)
{
    Mode(L"family-fails");
    // Only the address family call fails; the search then goes on as "match".
    EXPECT_EQ(Discovery_Success, m_server->SearchById(L"urn:uuid:fake-1", nullptr));
}

TEST_F(SystemApiRoad, ManageabilityContractClearsTheServices)
{
    Mode(L"marked");
    EXPECT_EQ(Discovery_Success, m_server->SearchById(L"urn:uuid:fake-1", nullptr));
    ASSERT_EQ(1u, m_client.added.size());
    // Only the "marked" contract text leads to a services value of 0.
    EXPECT_EQ(0u, m_client.added[0].GetServices());
}

} // namespace
