#pragma once
// Network questions of the device manager: is an address on a network this PC reaches directly,
// and which addresses does a host name resolve to.

#include <string>
#include <vector>

namespace KvUtils {

class CNetworkUtils {
public:
    // True when an adapter that is up has an on-link prefix containing the address (IPv4 or IPv6).
    static bool IsOnSubnet(const std::wstring& address);
    // The last IPv4 address of the name and all its IPv6 addresses in resolver order.
    static void GetIpAddrByHost(const std::wstring& host, std::wstring& ipv4, std::vector<std::wstring>& ipv6);
};

} // namespace KvUtils
