// Subnet tests over scripted adapter tables (loopback, LAN, down adapter, IPv6 prefixes) and host
// resolution of loopback addresses through Wine's real resolver.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/NetworkUtils.h"

#include "foundation/winapi/IPHelperApi.h"
#include "foundation/winapi/WinSockApi.h"

#include <cstring>
#include <deque>
#include <list>

#include <gtest/gtest.h>

namespace {

// Adapters with on-link prefixes. The first adapter is copied into the caller's buffer; the rest
// of the chain lives here. The first call reports a larger size to exercise the retry.
class ScriptedIPHelperApi : public KvWinApi::CIPHelperApi {
public:
    struct Prefix {
        const char* address;
        ULONG length;
    };
    // Appends an adapter and chains its prefixes, then links the previous adapter's Next to it.
    // Both std::list and std::deque keep their elements in place when appended to, so the pointers
    // stored in the chain stay valid.
    void AddAdapter(IF_OPER_STATUS status, std::initializer_list<Prefix> prefixes)
    {
        m_adapters.emplace_back();
        IP_ADAPTER_ADDRESSES& adapter = m_adapters.back();
        adapter = IP_ADAPTER_ADDRESSES();
        adapter.OperStatus = status;
        IP_ADAPTER_PREFIX** link = &adapter.FirstPrefix;
        for (const Prefix& prefix : prefixes) {
            m_addresses.emplace_back();
            sockaddr_storage& storage = m_addresses.back();
            storage = sockaddr_storage();
            int length = sizeof(storage);
            std::wstring wide(prefix.address, prefix.address + std::strlen(prefix.address));
            // The address family is chosen by the presence of a colon, which only IPv6 text has.
            const int family = wide.find(L':') != std::wstring::npos ? AF_INET6 : AF_INET;
            WSADATA data;
            // Winsock is started and stopped around each parse because WSAStringToAddressW needs
            // it to be initialized.
            WSAStartup(MAKEWORD(2, 2), &data);
            EXPECT_EQ(WSAStringToAddressW(&wide[0], family, nullptr, reinterpret_cast<sockaddr*>(&storage), &length), 0);
            WSACleanup();
            m_prefixes.emplace_back();
            IP_ADAPTER_PREFIX& entry = m_prefixes.back();
            entry = IP_ADAPTER_PREFIX();
            entry.Address.lpSockaddr = reinterpret_cast<sockaddr*>(&storage);
            entry.Address.iSockaddrLength = length;
            entry.PrefixLength = prefix.length;
            *link = &entry;
            link = &entry.Next;
        }
        // The second-to-last element is the adapter that was added before this one.
        if (m_adapters.size() > 1) (*std::prev(m_adapters.end(), 2)).Next = &adapter;
    }

    // Copies only the first adapter into the caller's buffer. Its FirstPrefix and Next pointers
    // still point into this object, so the object must outlive every use of the result. With no
    // adapters the call reports ERROR_NO_DATA.
    ULONG GetAdaptersAddresses(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES buffer, PULONG size) override
    {
        ++calls;
        // On the first call the caller is told 20000 bytes are needed. A caller that then retries
        // with 20000 bytes passes, because every later call needs only
        // sizeof(IP_ADAPTER_ADDRESSES).
        const ULONG needed = m_claimLargeBufferOnce && calls == 1 ? 20000 : sizeof(IP_ADAPTER_ADDRESSES);
        if (*size < needed || m_adapters.empty()) {
            *size = needed;
            return m_adapters.empty() ? ERROR_NO_DATA : ERROR_BUFFER_OVERFLOW;
        }
        *buffer = m_adapters.front();
        return ERROR_SUCCESS;
    }

    // Counts the calls, so tests can check that the size retry took place.
    int calls = 0;

private:
    // Nothing in this class changes this flag, so only the very first call overstates the size.
    bool m_claimLargeBufferOnce = true;
    std::list<IP_ADAPTER_ADDRESSES> m_adapters;
    std::deque<IP_ADAPTER_PREFIX> m_prefixes;
    std::deque<sockaddr_storage> m_addresses;
};

TEST(NetworkUtilsTest, IsOnSubnet)
{
    ScriptedIPHelperApi adapters;
    adapters.AddAdapter(IfOperStatusUp, {{"127.0.0.0", 8}, {"192.168.1.0", 24}, {"::1", 128}});
    adapters.AddAdapter(IfOperStatusDown, {{"10.0.0.0", 8}});
    // The prefixes of length 0 on this adapter would cover every address if a zero length matched;
    // the cases expect them never to match.
    adapters.AddAdapter(IfOperStatusUp, {{"0.0.0.0", 0}, {"fe80::", 64}, {"2001:db8:0:10::", 60}, {"::", 0}});
    // For this scope, the subnet code reads adapters from this scripted table instead of the
    // system.
    const KvUtilsTest::ScopedApi<KvWinApi::IIPHelperApi> scoped(g_pIPHelperApi, &adapters);

    struct Case {
        const char* proves;
        const wchar_t* address;
        bool onSubnet;
    } const cases[] = {
        {"loopback address in 127/8", L"127.0.0.1", true},
        {"last loopback host", L"127.255.255.254", true},
        {"address on the PC's own network", L"192.168.1.20", true},
        {"address behind a router", L"192.168.2.20", false},
        {"adapter that is down is not considered", L"10.1.2.3", false},
        {"prefix length 0 never matches", L"203.0.113.8", false},
        {"IPv6 loopback /128", L"::1", true},
        {"IPv6 link-local /64", L"fe80::1234", true},
        {"/60 compares seven bytes and the upper four bits of the eighth", L"2001:db8:0:1f::1", true},
        {"/60 differing in the upper four bits of the eighth byte", L"2001:db8:0:2f::1", false},
        {"/60 differing in the seventh byte", L"2001:db8:1:10::1", false},
        {"unparsable text", L"not-an-address", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KvUtils::CNetworkUtils::IsOnSubnet(c.address), c.onSubnet) << c.proves;
    // At least two calls are expected, because the first one always claims a buffer that is too
    // small.
    EXPECT_GE(adapters.calls, 2);
}

TEST(NetworkUtilsTest, IsOnSubnetWithoutAdapters)
{
    ScriptedIPHelperApi none;
    const KvUtilsTest::ScopedApi<KvWinApi::IIPHelperApi> scoped(g_pIPHelperApi, &none);
    // An empty adapter table makes every address come out as off the subnet.
    EXPECT_FALSE(KvUtils::CNetworkUtils::IsOnSubnet(L"127.0.0.1"));
}

TEST(NetworkUtilsTest, ResolvesLoopbackAddressesWithTheRealResolver)
{
    struct Case {
        const char* proves;
        const wchar_t* host;
        const wchar_t* ipv4;
        std::vector<std::wstring> ipv6;
    } const cases[] = {
        {"IPv4 loopback", L"127.0.0.1", L"127.0.0.1", {}},
        {"another loopback address", L"127.0.0.9", L"127.0.0.9", {}},
        {"IPv6 loopback", L"::1", L"", {L"::1"}},
        {"empty name resolves nothing", L"", L"", {}},
    };
    for (const Case& c : cases) {
        // Both outputs start out holding "stale", so each case also proves that the call replaces
        // earlier contents, the empty name included.
        std::wstring ipv4 = L"stale";
        std::vector<std::wstring> ipv6{L"stale"};
        KvUtils::CNetworkUtils::GetIpAddrByHost(c.host, ipv4, ipv6);
        EXPECT_EQ(ipv4, c.ipv4) << c.proves;
        EXPECT_EQ(ipv6, c.ipv6) << c.proves;
    }
}

// A resolver answer with two IPv4 and two IPv6 addresses, interleaved.
class ScriptedResolver : public KvWinApi::CWinSockApi {
public:
    // Parses four address texts and chains them into a fixed list of addrinfo entries,
    // interleaving IPv4 and IPv6 as a resolver might answer.
    ScriptedResolver()
    {
        const char* texts[] = {"10.0.0.1", "fd00::1", "10.0.0.2", "fd00::2"};
        for (int i = 0; i < 4; ++i) {
            const bool v6 = std::strchr(texts[i], ':') != nullptr;
            std::wstring wide(texts[i], texts[i] + std::strlen(texts[i]));
            int length = sizeof(m_addresses[i]);
            CWinSockApi::WSAStringToAddress(&wide[0], v6 ? AF_INET6 : AF_INET, nullptr,
                                            reinterpret_cast<sockaddr*>(&m_addresses[i]), &length);
            m_entries[i] = ADDRINFOA();
            m_entries[i].ai_family = v6 ? AF_INET6 : AF_INET;
            m_entries[i].ai_addr = reinterpret_cast<sockaddr*>(&m_addresses[i]);
            m_entries[i].ai_addrlen = static_cast<size_t>(length);
            m_entries[i].ai_next = i < 3 ? &m_entries[i + 1] : nullptr;
        }
    }
    // Returns the same internal list whatever name is asked, and records that name.
    INT getaddrinfo(PCSTR name, PCSTR, const ADDRINFOA*, PADDRINFOA* result) override
    {
        asked = name;
        *result = m_entries;
        return 0;
    }
    // Only counts calls, because the entries are members of this object and there is nothing to
    // release.
    void freeaddrinfo(PADDRINFOA) override { ++freed; }

    std::string asked;
    int freed = 0;

private:
    sockaddr_storage m_addresses[4] = {};
    ADDRINFOA m_entries[4];
};

TEST(NetworkUtilsTest, LastIPv4AddressWinsAndAllIPv6AddressesAreListed)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    ScriptedResolver resolver;
    const KvUtilsTest::ScopedApi<KvWinApi::IWinSockApi> scoped(g_pWinSockApi, &resolver);
    std::wstring ipv4;
    std::vector<std::wstring> ipv6;
    KvUtils::CNetworkUtils::GetIpAddrByHost(L"printer.example", ipv4, ipv6);
    EXPECT_EQ(resolver.asked, "printer.example");
    EXPECT_EQ(ipv4, L"10.0.0.2");
    EXPECT_EQ(ipv6, (std::vector<std::wstring>{L"fd00::1", L"fd00::2"}));
    // The answer list must be handed back exactly once.
    EXPECT_EQ(resolver.freed, 1);

    // A name whose ANSI form does not fit 512 bytes is not resolved at all.
    resolver.asked.clear();
    // Six hundred characters exceed the 512-byte limit, so the resolver is never asked and the
    // IPv4 output is emptied.
    KvUtils::CNetworkUtils::GetIpAddrByHost(std::wstring(600, L'a'), ipv4, ipv6);
    EXPECT_EQ(resolver.asked, "");
    EXPECT_EQ(ipv4, L"");
    WSACleanup();
}

} // namespace
