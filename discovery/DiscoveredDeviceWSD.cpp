// A discovered device from a service that the system WS-Discovery API notified.
#include "discovery/DiscoveredDevice.h"

#include <wsdxmldom.h>

#include "discovery/DiscoveryInternal.h"
#include "discovery/VendorExtensionParsers.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

// Each element child of the body counts only when its first child is a text node; names match
// without regard to case, and a later element of the same name overwrites an earlier one. The
// transport and endpoint addresses are read first so that they win over the Ipv4Address and UUID
// elements. The contract mark and SimAddress are applied after the loop, so they win whatever the
// element order. QueryMetadata runs last, on the fields gathered here.
CDiscoveredDeviceWSD::CDiscoveredDeviceWSD(const _WSDXML_ELEMENT* body, const wchar_t* remoteTransportAddress,
                                           const wchar_t* endpointAddress)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceWSD::CDiscoveredDeviceWSD");
    // Filled before the loop, so an Ipv4Address element only fills the address when the transport
    // address is absent or parses to nothing.
    if (remoteTransportAddress != nullptr) m_ipAddress = CDeviceAddressParser(remoteTransportAddress).GetAddress();
    if (endpointAddress != nullptr) m_uuid = endpointAddress;
    bool marked = false;
    std::wstring simAddress;
    // A null body gives no iterations, leaving only the two addresses taken above.
    for (const WSDXML_NODE* node = body ? body->FirstChild : nullptr; node != nullptr; node = node->Next) {
        if (node->Type != WSDXML_NODE::ElementType) continue;
        const WSDXML_ELEMENT* element = reinterpret_cast<const WSDXML_ELEMENT*>(node);
        const WSDXML_NODE* child = element->FirstChild;
        // Skips elements with no content, whose first child is not text (for example a nested
        // element), or that have no local name.
        if (child == nullptr || child->Type != WSDXML_NODE::TextType || element->Name == nullptr ||
            element->Name->LocalName == nullptr) {
            continue;
        }
        const wchar_t* name = element->Name->LocalName;
        const wchar_t* raw = reinterpret_cast<const WSDXML_TEXT*>(child)->Text;
        // A null text becomes empty, so such an element still clears a field that an earlier
        // element of the same name set.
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
            // Replaces every bit learnt before; a later ManageabilityContractID that is marked
            // still zeroes it after the loop.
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
    // Done after the loop so that a Services element placed after the contract element cannot
    // bring the bits back.
    if (marked) m_services = 0;
    // The last non-empty SimAddress replaces both the transport address and any Ipv4Address.
    if (!simAddress.empty()) m_ipAddress = simAddress;
    QueryMetadata();
}

} // namespace KvDiscovery
