/*
 * Answers two network questions with Winsock and IP Helper. IsOnSubnet parses an address and reads
 * the prefix lists of every adapter of the same family. It then checks whether any prefix of an
 * adapter that is up contains that address. GetIpAddrByHost resolves a name and returns its
 * addresses as text. Both functions open their own Winsock session for the length of the call.
 */
#include "foundation/winapi/IPHelperApi.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/WinSockApi.h"

#include "foundation/utils/NetworkUtils.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {

// Only the prefix lists are needed, so the address lists and friendly names are left out to keep
// the answer small.
const ULONG kAdapterFlags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_SKIP_FRIENDLY_NAME;
// First buffer size in bytes; ReadAdapters grows it once if the adapters need more.
const ULONG kAdapterBufferSize = 15000;
const int kAnsiHostBufferSize = 512;

// Pairs WSAStartup with WSACleanup so that every call may run on any thread.
class CWinsockSession {
public:
    CWinsockSession()
    {
        WSADATA data;
        m_result = g_pWinSockApi->WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~CWinsockSession()
    {
        // Cleanup only pairs a startup that succeeded.
        if (m_result == 0) g_pWinSockApi->WSACleanup();
    }
    CWinsockSession(const CWinsockSession&) = delete;
    CWinsockSession& operator=(const CWinsockSession&) = delete;
    bool Started() const { return m_result == 0; }

private:
    int m_result;
};

bool Ipv4PrefixContains(const sockaddr_in& prefix, ULONG prefixLength, const sockaddr_in& address)
{
    // A prefix of length 0 matches nothing, so it never makes every address count as local.
    if (prefixLength == 0 || prefixLength > 32) return false;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. Example: length 24
    // gives 0xFFFFFFFF >> 24 = 0xFF, inverted to 0xFFFFFF00, then put in network order to match
    // s_addr.
    const ULONG hostMask = prefixLength == 32 ? 0xFFFFFFFFul : ~(0xFFFFFFFFul >> prefixLength);
    const ULONG mask = htonl(hostMask);
    return (prefix.sin_addr.s_addr & mask) == (address.sin_addr.s_addr & mask);
}

// Whole bytes while eight or more bits remain, then the leading bits of the next byte.
bool Ipv6PrefixContains(const sockaddr_in6& prefix, ULONG prefixLength, const sockaddr_in6& address)
{
    if (prefixLength == 0 || prefixLength > 128) return false;
    const unsigned char* p = prefix.sin6_addr.s6_addr;
    const unsigned char* a = address.sin6_addr.s6_addr;
    // Example: length 60 compares 7 whole bytes, then the top 4 bits of byte 7 through the mask
    // 0xF0.
    const ULONG wholeBytes = prefixLength / 8;
    if (std::memcmp(p, a, wholeBytes) != 0) return false;
    const ULONG restBits = prefixLength % 8;
    if (restBits == 0) return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - restBits));
    return (p[wholeBytes] & mask) == (a[wholeBytes] & mask);
}

bool PrefixContains(const IP_ADAPTER_PREFIX& prefix, const sockaddr_storage& address)
{
    const sockaddr* prefixAddress = prefix.Address.lpSockaddr;
    // Prefixes of the other family are skipped; this check also makes the casts below match the
    // stored address.
    if (prefixAddress == nullptr || prefixAddress->sa_family != address.ss_family) return false;
    if (prefixAddress->sa_family == AF_INET) {
        return Ipv4PrefixContains(*reinterpret_cast<const sockaddr_in*>(prefixAddress), prefix.PrefixLength,
                                  reinterpret_cast<const sockaddr_in&>(address));
    }
    if (prefixAddress->sa_family == AF_INET6) {
        return Ipv6PrefixContains(*reinterpret_cast<const sockaddr_in6*>(prefixAddress), prefix.PrefixLength,
                                  reinterpret_cast<const sockaddr_in6&>(address));
    }
    return false;
}

// GetAdaptersAddresses with one retry at the size it asks for.
bool ReadAdapters(ULONG family, std::vector<unsigned char>& buffer)
{
    ULONG size = kAdapterBufferSize;
    buffer.assign(size, 0);
    ULONG result = g_pIPHelperApi->GetAdaptersAddresses(family, kAdapterFlags, nullptr,
                                                         reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    // The first call sets size to what it needs; a list that grows again between the two calls
    // makes the retry fail too.
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        result = g_pIPHelperApi->GetAdaptersAddresses(family, kAdapterFlags, nullptr,
                                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // A zero size also reads as failure.
    return result == ERROR_SUCCESS && size != 0;
}

} // namespace

bool CNetworkUtils::IsOnSubnet(const std::wstring& address)
{
    KV_LOG_FUNCTION_BOOL(g_pLogUtils, L"KvUtils::CNetworkUtils::IsOnSubnet");
    KV_LOG_INFO(0, L"IPAddress: %s", address.c_str());
    const CWinsockSession winsock;
    if (!winsock.Started()) {
        KV_LOG_ERROR(L"Failed to start winsock with WSAStartup(2.2).  Returned %d", g_pWinSockApi->WSAGetLastError());
        return KV_LOG_RETURN(false);
    }

    // The family follows the form of the text, and the parsed address, the adapter list and every
    // prefix compared must all share it.
    const bool ipv6 = CStringUtils::IsIPv6Address(address);
    const int family = ipv6 ? AF_INET6 : AF_INET;
    sockaddr_storage parsed = {};
    // WSAStringToAddress needs a writable, null-terminated text and the size of the structure for
    // the family, hence the copy below.
    INT length = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    std::vector<wchar_t> text(address.begin(), address.end());
    text.push_back(L'\0');
    if (g_pWinSockApi->WSAStringToAddress(text.data(), family, nullptr, reinterpret_cast<sockaddr*>(&parsed), &length) != 0) {
        KV_LOG_ERROR(L"Failed to convert %s to sockaddr struct. err=%d", address.c_str(), g_pWinSockApi->WSAGetLastError());
        return KV_LOG_RETURN(false);
    }

    std::vector<unsigned char> adapters;
    if (!ReadAdapters(family, adapters)) return KV_LOG_RETURN(false);
    for (const IP_ADAPTER_ADDRESSES* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(adapters.data());
         adapter != nullptr; adapter = adapter->Next) {
        // Prefixes of adapters that are not up never match.
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_PREFIX* prefix = adapter->FirstPrefix; prefix != nullptr; prefix = prefix->Next) {
            if (PrefixContains(*prefix, parsed)) {
                KV_LOG_INFO(0, L"Found %s on subnet\n", address.c_str());
                return KV_LOG_RETURN(true);
            }
        }
    }
    return KV_LOG_RETURN(false);
}

void CNetworkUtils::GetIpAddrByHost(const std::wstring& host, std::wstring& ipv4, std::vector<std::wstring>& ipv6)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CNetworkUtils::GetIpAddrByHost");
    ipv4.clear();
    ipv6.clear();
    if (host.empty()) return;
    const CWinsockSession winsock;
    if (!winsock.Started()) return;

    // A name whose ANSI form does not fit is not resolved at all (rather than cut short).
    char ansiHost[kAnsiHostBufferSize] = {};
    // The length -1 includes the terminator; 0 means the conversion failed or did not fit the
    // buffer.
    if (g_pKernelApi->WideCharToMultiByte(CP_ACP, 0, host.c_str(), -1, ansiHost, kAnsiHostBufferSize, nullptr,
                                          nullptr) == 0) {
        return;
    }
    // Zeroed hints ask for every family and socket type, so one address can appear more than once.
    ADDRINFOA hints = {};
    ADDRINFOA* results = nullptr;
    if (g_pWinSockApi->getaddrinfo(ansiHost, nullptr, &hints, &results) != 0) return;
    for (const ADDRINFOA* entry = results; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        // 46 characters, the size INET6_ADDRSTRLEN gives for the longest IPv6 text.
        wchar_t text[46] = {};
        DWORD length = 46;
        if (g_pWinSockApi->WSAAddressToString(entry->ai_addr, static_cast<DWORD>(entry->ai_addrlen), nullptr, text,
                                              &length) != 0) {
            KV_LOG_ERROR(L"WSAAddressToString failed with %u\n", static_cast<unsigned>(g_pWinSockApi->WSAGetLastError()));
            continue;
        }
        if (entry->ai_family == AF_INET) {
            // Only the last IPv4 address found is kept, while every IPv6 address is added to the
            // list.
            ipv4 = text;
        } else {
            ipv6.push_back(text);
        }
    }
    // Reached on every path after a successful getaddrinfo, including the entries that were
    // skipped.
    g_pWinSockApi->freeaddrinfo(results);
}

} // namespace KvUtils
