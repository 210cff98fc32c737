// The plain discovered device and the two builders from received messages.
#include "discovery/DiscoveredDevice.h"

#include <wsdxmldom.h>

#include "discovery/DiscoveryInternal.h"
#include "discovery/VendorExtensionParsers.h"
#include "foundation/utils/IniFile.h"
#include "foundation/utils/StringUtils.h"
#include "WsdH.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

std::wstring Wide(const char* utf8)
{
    return utf8 == nullptr || *utf8 == '\0' ? std::wstring() : KvUtils::CStringUtils::Utf8ToWide(utf8);
}

} // namespace

CDiscoveredDevice::CDiscoveredDevice(const IDiscoveredDevice& other)
    : m_uuid(other.GetUUID()),
      m_hardwareAddress(other.GetHardwareAddress()),
      m_hostName(other.GetHostName()),
      m_ipAddress(other.GetIPAddress()),
      m_manufacturer(other.GetManufacturer()),
      m_modelName(other.GetModelName()),
      m_serialNumber(other.GetSerialNumber()),
      m_services(other.GetServices()),
      m_adapterType(other.GetAdapterType())
{
}

CDiscoveredDeviceXpWSD::CDiscoveredDeviceXpWSD(const orvd__VendorExtensionType& extension, const char* endpointAddress,
                                               const char* xaddrs, bool ipv6, DWORD queryStart, DWORD queryLimitMs)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceXpWSD::CDiscoveredDeviceXpWSD");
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

CDiscoveredDeviceWSD::CDiscoveredDeviceWSD(const _WSDXML_ELEMENT* body, const wchar_t* remoteTransportAddress,
                                           const wchar_t* endpointAddress)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceWSD::CDiscoveredDeviceWSD");
    if (remoteTransportAddress != nullptr) m_ipAddress = CDeviceAddressParser(remoteTransportAddress).GetAddress();
    if (endpointAddress != nullptr) m_uuid = endpointAddress;
    bool marked = false;
    std::wstring simAddress;
    for (const WSDXML_NODE* node = body ? body->FirstChild : nullptr; node != nullptr; node = node->Next) {
        if (node->Type != WSDXML_NODE::ElementType) continue;
        const WSDXML_ELEMENT* element = reinterpret_cast<const WSDXML_ELEMENT*>(node);
        const WSDXML_NODE* child = element->FirstChild;
        if (child == nullptr || child->Type != WSDXML_NODE::TextType || element->Name == nullptr ||
            element->Name->LocalName == nullptr) {
            continue;
        }
        const wchar_t* name = element->Name->LocalName;
        const wchar_t* raw = reinterpret_cast<const WSDXML_TEXT*>(child)->Text;
        const std::wstring text = raw ? raw : L"";
        if (_wcsicmp(name, L"UUID") == 0) {
            if (m_uuid.empty()) m_uuid = text;
        } else if (_wcsicmp(name, L"HardwareAddress") == 0) {
            m_hardwareAddress = text;
        } else if (_wcsicmp(name, L"HostName") == 0) {
            m_hostName = text;
        } else if (_wcsicmp(name, L"SerialNumber") == 0) {
            m_serialNumber = text;
        } else if (_wcsicmp(name, L"Ipv4Address") == 0) {
            if (m_ipAddress.empty()) m_ipAddress = text;
        } else if (_wcsicmp(name, L"Services") == 0) {
            m_services = CDeviceServicesParser(text).m_services;
        } else if (_wcsicmp(name, L"DeviceId") == 0) {
            const CDeviceIdParser deviceId(text);
            m_manufacturer = deviceId.GetValue(L"MFG");
            m_modelName = deviceId.GetValue(L"MDL");
        } else if (_wcsicmp(name, L"AdapterType") == 0) {
            m_adapterType = CAdapterTypeParser(text).m_adapterType;
        } else if (_wcsicmp(name, L"SimAddress") == 0) {
            simAddress = text;
        } else if (_wcsicmp(name, L"ManageabilityContractID") == 0) {
            if (IsManageabilityContractMarked(text)) marked = true;
        }
    }
    if (marked) m_services = 0;
    if (!simAddress.empty()) m_ipAddress = simAddress;
    QueryMetadata();
}

} // namespace KvDiscovery
