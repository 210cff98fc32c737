// A discovered device from a Hello, Bye, ProbeMatch or ResolveMatch read by the library's sessions.
#include "discovery/DiscoveredDevice.h"

#include "discovery/DiscoveryInternal.h"
#include "discovery/VendorExtensionParsers.h"
#include "foundation/utils/StringUtils.h"
#include "WsdH.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

// Null and empty input both give an empty string without calling the converter.
std::wstring Wide(const char* utf8)
{
    return utf8 == nullptr || *utf8 == '\0' ? std::wstring() : KvUtils::CStringUtils::Utf8ToWide(utf8);
}

} // namespace

// Fields come from the vendor extension first, then the first XAddrs entry fills a still-empty
// address, then QueryMetadata runs. The endpoint address wins over the extension's UUID;
// SimAddress replaces the address chosen by the ipv6 flag, and a marked contract zeroes the
// services last.
CDiscoveredDeviceXpWSD::CDiscoveredDeviceXpWSD(const orvd__VendorExtensionType& extension, const char* endpointAddress,
                                               const char* xaddrs, bool ipv6, DWORD queryStart, DWORD queryLimitMs)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceXpWSD::CDiscoveredDeviceXpWSD");
    // Set before anything else; it is derived from the search's start tick and limit, not from
    // this call's time.
    SetQueryDeadline(queryStart, queryLimitMs);
    try {
        m_uuid = Wide(endpointAddress);
        if (m_uuid.empty()) m_uuid = Wide(extension.dd__UUID);
        m_hardwareAddress = Wide(extension.dd__HardwareAddress);
        m_hostName = Wide(extension.dd__Hostname);
        if (!ipv6) {
            m_ipAddress = Wide(extension.dd__IPv4Address);
        } else if (extension.dd__IPv6Address.__sizeitem > 0 && extension.dd__IPv6Address.item != nullptr) {
            m_ipAddress = Wide(extension.dd__IPv6Address.item[0]);
        }
        m_serialNumber = Wide(extension.pwg__SerialNumber);
        const CDeviceIdParser deviceId(Wide(extension.pwg__DeviceId));
        m_manufacturer = deviceId.GetValue(L"MFG");
        m_modelName = deviceId.GetValue(L"MDL");
        // Reset before parsing, so a missing Services element reports no services.
        m_services = 0;
        if (extension.pwg__Services != nullptr) m_services = CDeviceServicesParser(Wide(extension.pwg__Services)).m_services;
        if (extension.pwg__AdapterType != nullptr) {
            m_adapterType = CAdapterTypeParser(Wide(extension.pwg__AdapterType)).m_adapterType;
        }
        if (extension.dd__SimAddress != nullptr) m_ipAddress = Wide(extension.dd__SimAddress);
        if (extension.dd__ManageabilityContractID != nullptr &&
            IsManageabilityContractMarked(Wide(extension.dd__ManageabilityContractID))) {
            m_services = 0;
        }
    } catch (const std::bad_alloc&) {
        KV_LOG_WARNING(L"Out of memory while reading the vendor extension");
    }
    if (m_ipAddress.empty() && xaddrs != nullptr) {
        std::wstring first = Wide(xaddrs);
        const size_t blank = first.find(L' ');
        if (blank != std::wstring::npos) first.erase(blank);
        m_ipAddress = CDeviceAddressParser(first).GetAddress();
    }
    QueryMetadata();
}

} // namespace KvDiscovery
