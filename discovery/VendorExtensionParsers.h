#pragma once
// Parsers of the vendor extension's text values: the IEEE 1284 device id (also the manageability
// contract), the service tokens, the adapter type and the host address of a transport address.
#include <string>

#include "discovery/DiscoveryLib.h"
#include "foundation/utils/StringUtils.h"

namespace KvDiscovery {

class CDeviceIdParser {
public:
    explicit CDeviceIdParser(const std::wstring& text);
    virtual ~CDeviceIdParser() = default;
    // The value of "KEY:" (keys compared without regard to case), unchanged, up to the next ';'.
    std::wstring GetValue(const wchar_t* key) const;

private:
    KvUtils::CaseInsensitiveString m_text;
};

class CDeviceServicesParser {
public:
    explicit CDeviceServicesParser(const std::wstring& text);
    virtual ~CDeviceServicesParser() = default;

    std::wstring m_text;
    DeviceServices m_services = 0;
};

class CAdapterTypeParser {
public:
    explicit CAdapterTypeParser(const std::wstring& text);
    virtual ~CAdapterTypeParser() = default;

    int m_adapterType = AdapterType_None;
};

class CDeviceAddressParser {
public:
    explicit CDeviceAddressParser(const std::wstring& text);
    virtual ~CDeviceAddressParser() = default;
    std::wstring GetAddress() const { return m_address; }

private:
    std::wstring m_text;
    std::wstring m_address;
};

// "wsmct" exactly "MF" with "wsmcl" exactly "EN": the printer asks not to be managed by its services.
bool IsManageabilityContractMarked(const std::wstring& contract);

} // namespace KvDiscovery
