// Searches of the common server (with a scripted server kind), the entry points, and the SOAP-over-UDP
// server's choice of local addresses (with a scripted adapter list; nothing is sent).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "discovery/DiscoveryLib.h"
#include "discovery/DiscoveryServer.h"
#include "discovery/DiscoveryServerWSD.h"
#include "discovery/DiscoveryServerXpWSD.h"
#include "discovery/WSDSession.h"
#include "discovery/tests/DiscoveryTestSupport.h"
#include "foundation/winapi/IPHelperApi.h"

using namespace KvDiscovery;
using namespace KvDiscoveryTest;

namespace {

// What a faulty layer below might throw: nothing the standard library knows.
struct ForeignFault {
};

class CTestDevice : public CDiscoveredDevice {
public:
    explicit CTestDevice(const wchar_t* uuid) { m_uuid = uuid; }
};

// The scripted proc takes the place of the discovery thread, and timeoutSeconds sets the search
// time-out, so a test chooses both what is found and how long the search may run.
class CScriptedServer : public CDiscoveryServer {
public:
    std::function<DiscoveryResult(DiscoveryProcParam&)> proc;
    DWORD timeoutSeconds = 1;
    DWORD GetSearchTimeout(int) override { return timeoutSeconds; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override { return proc(param); }
};

// Waits for the stop event, the way a discovery thread ends when nothing happens.
DiscoveryResult WaitForStop(CDiscoveryServer::DiscoveryProcParam& param)
{
    // The server sets the stop event at the time-out or on a cancel, so this ends the thread with
    // no device found.
    WaitForSingleObject(param.hStopEvent, INFINITE);
    return Discovery_Stopped;
}

// The mutex guards the vectors filled by Add, Remove and SearchProgress. SearchComplete and
// SearchFailed do not take it.
class CRecordingClient : public IDiscoveryClient {
public:
    void Add(IDiscoveredDevice* device, void*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        added.push_back(device->GetUUID());
        if (throwOnAdd) throw std::runtime_error("client fault");
    }
    void Remove(IDiscoveredDevice* device, void*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        removed.push_back(device->GetUUID());
    }
    void SearchComplete(void* context) override { ++completed; lastContext = context; }
    void SearchFailed(DiscoveryResult result, void* context) override
    {
        failures.push_back(result);
        lastContext = context;
    }
    bool SearchProgress(unsigned char percent, void*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        progress.push_back(percent);
        // Refuses once more than cancelAtReport reports have been recorded: 0 refuses the first
        // report, 1 accepts the first and refuses the second.
        return !(cancelAtReport >= 0 && static_cast<int>(progress.size()) > cancelAtReport);
    }

    std::vector<std::wstring> added, removed;
    std::vector<unsigned char> progress;
    std::vector<DiscoveryResult> failures;
    int completed = 0;
    void* lastContext = nullptr;
    bool throwOnAdd = false;
    int cancelAtReport = -1;

private:
    std::mutex m_lock;
};

TEST(DiscoveryServerClients, RegisterAndUnregisterCodes)
{
    CScriptedServer server;
    CRecordingClient client;
    // A null client is an invalid argument, and registering twice or unregistering twice each
    // gives its own code.
    EXPECT_EQ(Discovery_InvalidArg, server.RegisterClient(nullptr));
    EXPECT_EQ(Discovery_Success, server.RegisterClient(&client));
    EXPECT_EQ(Discovery_AlreadyRegistered, server.RegisterClient(&client));
    EXPECT_EQ(Discovery_Success, server.UnregisterClient(&client));
    EXPECT_EQ(Discovery_NotRegistered, server.UnregisterClient(&client));
    EXPECT_EQ(Discovery_InvalidArg, server.UnregisterClient(nullptr));
}

TEST(DiscoveryServerSearch, EmptyIdentifierOrAddressIsRefusedWithoutCallbacks)
{
    CScriptedServer server;
    CRecordingClient client;
    server.proc = WaitForStop;
    server.RegisterClient(&client);
    // An empty or null identifier, or an empty address, is refused before the search starts, so no
    // progress or failure callback fires.
    EXPECT_EQ(Discovery_InvalidArg, server.SearchById(L"", nullptr));
    EXPECT_EQ(Discovery_InvalidArg, server.SearchById(nullptr, nullptr));
    EXPECT_EQ(Discovery_InvalidArg, server.SearchByAddress(L"", nullptr));
    EXPECT_TRUE(client.progress.empty());
    EXPECT_TRUE(client.failures.empty());
}

TEST(DiscoveryServerSearch, NothingFoundReportsRisingProgressThenHundredThenEleven)
{
    CScriptedServer server;
    CRecordingClient client;
    server.proc = WaitForStop;
    server.RegisterClient(&client);
    int context = 0;
    EXPECT_EQ(Discovery_NothingFound, server.SearchByType(nullptr, &context));
    // With the 1-second time-out and nothing found, the client gets at least 30 rising reports,
    // ending at 100. Then comes a single SearchFailed with NothingFound and the caller's context,
    // and no SearchComplete.
    ASSERT_GE(client.progress.size(), 30u);
    for (size_t i = 1; i < client.progress.size(); ++i) EXPECT_LE(client.progress[i - 1], client.progress[i]);
    EXPECT_EQ(100, client.progress.back());
    ASSERT_EQ(1u, client.failures.size());
    EXPECT_EQ(Discovery_NothingFound, client.failures[0]);
    EXPECT_EQ(&context, client.lastContext);
    EXPECT_EQ(0, client.completed);
}

struct OutcomeCase {
    const char* name;
    std::function<DiscoveryResult(CDiscoveryServer::DiscoveryProcParam&)> proc;
    DiscoveryResult expected;
    bool endsEarly;  // well before the time-out
};

// Returns what QueueEvent returns, and the first outcome case passes that out as the thread's
// result.
DiscoveryResult QueueAdd(CDiscoveryServer::DiscoveryProcParam& param, const wchar_t* uuid)
{
    CTestDevice device(uuid);
    return param.pAddQueue->QueueEvent(&device, param.tag);
}

// Traced through the cases: a device found makes the search Success, even if the thread then
// reports a network failure. A Remove alone is still NothingFound, but only after the time-out. A
// network failure with no device is returned at once. Any exception, standard or foreign, becomes
// Discovery_SystemCall.
const OutcomeCase g_outcomes[] = {
    {"DeviceFoundCompletes", [](CDiscoveryServer::DiscoveryProcParam& p) { return QueueAdd(p, L"a"); }, Discovery_Success, true},
    {"DeviceThenNetworkFailureStillCompletes",
     [](CDiscoveryServer::DiscoveryProcParam& p) {
         QueueAdd(p, L"a");
         return static_cast<DiscoveryResult>(Discovery_NetworkSetup);
     },
     Discovery_Success, true},
    {"RemoveAloneIsNothingFound",
     [](CDiscoveryServer::DiscoveryProcParam& p) {
         CTestDevice device(L"gone");
         p.pRemoveQueue->QueueEvent(&device, p.tag);
         return WaitForStop(p);
     },
     Discovery_NothingFound, false},
    {"NoUsableAdapterEndsAtOnce", [](CDiscoveryServer::DiscoveryProcParam&) { return static_cast<DiscoveryResult>(Discovery_NetworkSetup); },
     Discovery_NetworkSetup, true},
    // Whatever the discovery thread throws fails the search; the process goes on.
    {"StandardExceptionFailsTheSearch",
     [](CDiscoveryServer::DiscoveryProcParam&) -> DiscoveryResult { throw std::runtime_error("discovery fault"); },
     Discovery_SystemCall, true},
    {"ForeignExceptionFailsTheSearch",
     [](CDiscoveryServer::DiscoveryProcParam&) -> DiscoveryResult { throw ForeignFault{}; }, Discovery_SystemCall,
     true},
};

class DiscoveryServerOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(DiscoveryServerOutcome, ResultAndCallbacks)
{
    CScriptedServer server;
    // A 5-second time-out against the 2.5-second bound, so a case that ends early has clearly not
    // waited for the time-out.
    server.timeoutSeconds = 5;
    CRecordingClient client;
    server.proc = GetParam().proc;
    server.RegisterClient(&client);
    const DWORD start = GetTickCount();
    EXPECT_EQ(GetParam().expected, server.SearchById(L"urn:uuid:x", nullptr));
    const DWORD elapsed = GetTickCount() - start;
    if (GetParam().endsEarly) EXPECT_LT(elapsed, 2500u);
    EXPECT_EQ(100, client.progress.back());
    if (GetParam().expected == Discovery_Success) {
        EXPECT_EQ(1, client.completed);
        EXPECT_TRUE(client.failures.empty());
    } else {
        EXPECT_EQ(0, client.completed);
        ASSERT_EQ(1u, client.failures.size());
        EXPECT_EQ(GetParam().expected, client.failures[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DiscoveryServerOutcome, ::testing::ValuesIn(g_outcomes),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(DiscoveryServerSearch, CancelThroughProgressEndsWithinAStep)
{
    CScriptedServer server;
    server.timeoutSeconds = 10;
    server.proc = WaitForStop;
    CRecordingClient clients[2];
    // The clients are asked in the order of their addresses: the first one asked cancels.
    CRecordingClient& asked = clients[0];
    CRecordingClient& other = clients[1];
    // 0 refuses the first report. With a 10-second time-out, ending within 1.5 s shows that the
    // cancel stops the search.
    asked.cancelAtReport = 0;
    server.RegisterClient(&other);
    server.RegisterClient(&asked);
    const DWORD start = GetTickCount();
    EXPECT_EQ(Discovery_NothingFound, server.SearchByType(nullptr, nullptr));
    EXPECT_LT(GetTickCount() - start, 1500u);
    EXPECT_FALSE(asked.progress.empty());
    // The client that refused was asked first, so the other client received no report at all but
    // still gets the failure.
    EXPECT_TRUE(other.progress.empty()) << "a report that the first client refused went on to the next";
    EXPECT_EQ(1u, other.failures.size());
}

TEST(DiscoveryServerSearch, CancelAfterADeviceStillCompletes)
{
    CScriptedServer server;
    server.timeoutSeconds = 10;
    server.proc = [](CDiscoveryServer::DiscoveryProcParam& p) {
        QueueAdd(p, L"early");
        return WaitForStop(p);
    };
    CRecordingClient client;
    // The device is queued before the second report, which is refused, so the search still ends as
    // Success with one Add.
    client.cancelAtReport = 1;
    server.RegisterClient(&client);
    EXPECT_EQ(Discovery_Success, server.SearchByType(nullptr, nullptr));
    EXPECT_EQ(1u, client.added.size());
}

TEST(DiscoveryServerSearch, ClientThatThrowsDoesNotStopDelivery)
{
    CScriptedServer server;
    server.proc = [](CDiscoveryServer::DiscoveryProcParam& p) {
        QueueAdd(p, L"one");
        // The pause puts the two devices into separate deliveries, so the second one shows that
        // delivery goes on after the faulty client has thrown.
        Sleep(100);
        QueueAdd(p, L"two");
        return WaitForStop(p);
    };
    CRecordingClient faulty, healthy;
    faulty.throwOnAdd = true;
    server.RegisterClient(&faulty);
    server.RegisterClient(&healthy);
    EXPECT_EQ(Discovery_Success, server.SearchByType(nullptr, nullptr));
    EXPECT_EQ(2u, faulty.added.size());
    EXPECT_EQ(2u, healthy.added.size());
}

TEST(DiscoveryLibEntryPoints, StartCountServersAndDestroy)
{
    // Before the first Init, both Term and Create answer SystemCall.
    EXPECT_EQ(Discovery_SystemCall, TermDiscoveryLib());
    IDiscoveryServer* server = nullptr;
    EXPECT_EQ(Discovery_SystemCall, CreateDiscoveryServer(0, &server));
    ASSERT_EQ(Discovery_Success, InitDiscoveryLib());
    // Init twice, then Term once, leaves the library started.
    ASSERT_EQ(Discovery_Success, InitDiscoveryLib());
    EXPECT_EQ(Discovery_InvalidArg, CreateDiscoveryServer(0, nullptr));
    ASSERT_EQ(Discovery_Success, CreateDiscoveryServer(0, &server));
    // With the system API turned off the library takes its own SOAP-over-UDP road.
    EXPECT_NE(nullptr, dynamic_cast<CDiscoveryServerXpWSD<CWSDSession>*>(server));
    EXPECT_EQ(Discovery_Success, DestroyDiscoveryServer(server));
    EXPECT_EQ(Discovery_InvalidArg, DestroyDiscoveryServer(server));
    EXPECT_EQ(Discovery_InvalidArg, DestroyDiscoveryServer(nullptr));
    EXPECT_EQ(Discovery_Success, TermDiscoveryLib());
    // Still started: a server can be made, and the last stop deletes the ones left.
    IDiscoveryServer* left1 = nullptr;
    IDiscoveryServer* left2 = nullptr;
    ASSERT_EQ(Discovery_Success, CreateDiscoveryServer(0, &left1));
    ASSERT_EQ(Discovery_Success, CreateDiscoveryServer(0, &left2));
    // The last Term deletes both servers still left. After it, Destroy of a deleted server and
    // another Term both answer SystemCall.
    EXPECT_EQ(Discovery_Success, TermDiscoveryLib());
    EXPECT_EQ(Discovery_SystemCall, DestroyDiscoveryServer(left1));
    EXPECT_EQ(Discovery_SystemCall, TermDiscoveryLib());
}

TEST(DiscoveryServerWSDTest, AddressUrlBracketsIPv6Once)
{
    const wchar_t* path = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
    // An IPv6 address gets brackets whether or not it already had them; IPv4 addresses and host
    // names are used as they are.
    EXPECT_EQ(std::wstring(L"http://[fe80::1]") + path, CDiscoveryServerWSD::BuildAddressUrl(L"fe80::1"));
    EXPECT_EQ(std::wstring(L"http://[fe80::1]") + path, CDiscoveryServerWSD::BuildAddressUrl(L"[fe80::1]"));
    EXPECT_EQ(std::wstring(L"http://10.1.2.3") + path, CDiscoveryServerWSD::BuildAddressUrl(L"10.1.2.3"));
    EXPECT_EQ(std::wstring(L"http://printer") + path, CDiscoveryServerWSD::BuildAddressUrl(L"printer"));
}

// ---- adapter choice of the SOAP-over-UDP server ----

struct FakeAddress {
    const char* ipv4;
    IP_DAD_STATE dad;
};

struct FakeAdapter {
    IFTYPE type;
    IF_OPER_STATUS status;
    std::vector<FakeAddress> addresses;
};

// Lists scripted adapters. The addresses are in 192.0.2.0/24 (documentation range, never local),
// so every per-address thread fails at its multicast membership, before anything is sent.
class CScriptedAdapters : public KvWinApi::CIPHelperApi {
public:
    // All sockaddrs are built up front and m_unicast is sized to match. Neither vector grows
    // later, so the pointers handed out by GetAdaptersAddresses stay valid.
    explicit CScriptedAdapters(std::vector<FakeAdapter> adapters) : m_adapters(std::move(adapters))
    {
        for (const FakeAdapter& adapter : m_adapters) {
            for (const FakeAddress& address : adapter.addresses) {
                sockaddr_in in = {};
                in.sin_family = AF_INET;
                inet_pton(AF_INET, address.ipv4, &in.sin_addr);
                m_sockaddrs.push_back(in);
            }
        }
        m_unicast.resize(m_sockaddrs.size());
    }

    // Keeps the usual two-call protocol: a null or short buffer gets the needed size and
    // ERROR_BUFFER_OVERFLOW. Only the adapter entries are written into the buffer; the unicast
    // records point into this object, so it must outlive any use of the result.
    ULONG GetAdaptersAddresses(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES buffer, PULONG size) override
    {
        const ULONG needed = static_cast<ULONG>(sizeof(IP_ADAPTER_ADDRESSES) * m_adapters.size());
        if (buffer == nullptr || *size < needed) {
            *size = needed;
            return ERROR_BUFFER_OVERFLOW;
        }
        std::memset(buffer, 0, needed);
        size_t next = 0;
        for (size_t i = 0; i < m_adapters.size(); ++i) {
            IP_ADAPTER_ADDRESSES& entry = buffer[i];
            // Chains the entries in list order, with a null Next on the last one.
            entry.Next = i + 1 < m_adapters.size() ? &buffer[i + 1] : nullptr;
            entry.IfType = m_adapters[i].type;
            entry.OperStatus = m_adapters[i].status;
            IP_ADAPTER_UNICAST_ADDRESS* previous = nullptr;
            for (const FakeAddress& address : m_adapters[i].addresses) {
                IP_ADAPTER_UNICAST_ADDRESS& unicast = m_unicast[next];
                unicast = {};
                unicast.Address.lpSockaddr = reinterpret_cast<sockaddr*>(&m_sockaddrs[next]);
                unicast.Address.iSockaddrLength = sizeof(sockaddr_in);
                unicast.DadState = address.dad;
                // The first address hangs from the adapter entry, and each later address from the
                // one before it.
                if (previous) previous->Next = &unicast; else entry.FirstUnicastAddress = &unicast;
                previous = &unicast;
                ++next;
            }
        }
        return ERROR_SUCCESS;
    }

private:
    std::vector<FakeAdapter> m_adapters;
    std::vector<sockaddr_in> m_sockaddrs;
    std::vector<IP_ADAPTER_UNICAST_ADDRESS> m_unicast;
};

class AdapterChoice : public ::testing::Test {
protected:
    void Use(std::vector<FakeAdapter> adapters)
    {
        m_fake.reset(new CScriptedAdapters(std::move(adapters)));
        g_pIPHelperApi = m_fake.get();
    }
    void TearDown() override
    {
        // Puts back the adapter API saved when the fixture was built, so the fake is no longer in
        // use when m_fake deletes it.
        g_pIPHelperApi = m_saved;
        CDiscoveryServerXpWSD<CWSDSession>::SetDiscoveryPort(CWSDSession::DiscoveryPort);
    }
    // A port from 41000 to 49999 derived from the process ID, so parallel test processes do not
    // share a discovery port; TearDown restores 3702.
    void SetUp() override { CDiscoveryServerXpWSD<CWSDSession>::SetDiscoveryPort(static_cast<unsigned short>(41000 + GetCurrentProcessId() % 9000)); }

    CWinsock m_winsock;
    KvWinApi::IIPHelperApi* m_saved = g_pIPHelperApi;
    std::unique_ptr<CScriptedAdapters> m_fake;
};

TEST_F(AdapterChoice, OnlyLoopbackOrTunnelAdaptersEndTheSearchAtOnceWith13)
{
    // Loopback, tunnel, an adapter that is down, and addresses that are only tentative or
    // deprecated: none of them is usable. Both searches therefore fail with
    // Discovery_NetworkSetup, and fail at once.
    Use({{IF_TYPE_SOFTWARE_LOOPBACK, IfOperStatusUp, {{"192.0.2.1", IpDadStatePreferred}}},
         {IF_TYPE_TUNNEL, IfOperStatusUp, {{"192.0.2.2", IpDadStatePreferred}}},
         {IF_TYPE_ETHERNET_CSMACD, IfOperStatusDown, {{"192.0.2.3", IpDadStatePreferred}}},
         {IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp, {{"192.0.2.4", IpDadStateTentative}, {"192.0.2.5", IpDadStateDeprecated}}}});
    CDiscoveryServerXpWSD<CWSDSession> server;
    CRecordingClient client;
    server.RegisterClient(&client);
    const DWORD start = GetTickCount();
    EXPECT_EQ(Discovery_NetworkSetup, server.SearchByType(nullptr, nullptr));
    EXPECT_EQ(Discovery_NetworkSetup, server.SearchById(L"urn:uuid:x", nullptr));
    EXPECT_LT(GetTickCount() - start, 2000u);
    ASSERT_EQ(2u, client.failures.size());
    EXPECT_EQ(Discovery_NetworkSetup, client.failures[1]);
}

TEST_F(AdapterChoice, TwentyPreferredAddressesStartFifteenThreads)
{
    std::vector<FakeAddress> addresses;
    // Static, so the texts that the FakeAddress entries point to outlive the loop.
    static char texts[20][16];
    for (int i = 0; i < 20; ++i) {
        snprintf(texts[i], sizeof(texts[i]), "192.0.2.%d", 10 + i);
        addresses.push_back({texts[i], IpDadStatePreferred});
    }
    Use({{IF_TYPE_IEEE80211, IfOperStatusUp, std::vector<FakeAddress>(addresses.begin(), addresses.begin() + 5)},
         {IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp, std::vector<FakeAddress>(addresses.begin() + 5, addresses.end())}});
    CTraceCapture trace;
    CDiscoveryServerXpWSD<CWSDSession> server;
    EXPECT_EQ(Discovery_NetworkSetup, server.SearchByType(nullptr, nullptr));
    EXPECT_EQ(15, trace.Count(L"Discovery thread for adapter ("));
    EXPECT_EQ(1, trace.Count(L"Reached maximum discovery threads allowed (15)"));
    EXPECT_EQ(0, trace.Count(L"(192.0.2.25) has started"));
}

} // namespace
