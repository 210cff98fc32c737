#pragma once
// Discovered devices: the plain value that the event queues copy and hand to the clients, the base
// that completes a device from the discovery cache and from metadata queries, and the two builders
// from what each server kind receives.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "discovery/DiscoveryLib.h"

struct orvd__VendorExtensionType;
struct _WSDXML_ELEMENT;

namespace KvUtils {
class IIniFile;
class CIniFile;
}

namespace KvDiscovery {

class CDiscoveredDevice : public IDiscoveredDevice {
public:
    CDiscoveredDevice() = default;
    CDiscoveredDevice(const IDiscoveredDevice& other);
    CDiscoveredDevice(const CDiscoveredDevice& other) = default;
    CDiscoveredDevice& operator=(const CDiscoveredDevice& other) = default;

    const wchar_t* GetUUID() const override { return m_uuid.c_str(); }
    const wchar_t* GetHardwareAddress() const override { return m_hardwareAddress.c_str(); }
    const wchar_t* GetHostName() const override { return m_hostName.c_str(); }
    const wchar_t* GetIPAddress() const override { return m_ipAddress.c_str(); }
    const wchar_t* GetManufacturer() const override { return m_manufacturer.c_str(); }
    const wchar_t* GetModelName() const override { return m_modelName.c_str(); }
    const wchar_t* GetSerialNumber() const override { return m_serialNumber.c_str(); }
    DeviceServices GetServices() const override { return m_services; }
    int GetAdapterType() const override { return m_adapterType; }
    ~CDiscoveredDevice() override = default;

protected:
    std::wstring m_uuid;
    std::wstring m_hardwareAddress;
    std::wstring m_hostName;
    std::wstring m_ipAddress;
    std::wstring m_manufacturer;
    std::wstring m_modelName;
    std::wstring m_serialNumber;
    DeviceServices m_services = 0;
    int m_adapterType = AdapterType_None;
};

// Completes a device from "NetworkDevicesCache.ini" in the data folder, else by asking the printer
// over HTTP (metadata on ports 3911/3910, the printer description on 3910, the discovery tree on 80),
// and writes what it learnt back. The queries stop at the deadline of the search that found the
// device (INFINITE: only each query's own 10 s limit applies).
class CDiscoveredDeviceBase : public CDiscoveredDevice {
public:
    CDiscoveredDeviceBase();
    ~CDiscoveredDeviceBase() override;
    CDiscoveredDeviceBase(const CDiscoveredDeviceBase&) = delete;
    CDiscoveredDeviceBase& operator=(const CDiscoveredDeviceBase&) = delete;

    void SetQueryDeadline(DWORD startTick, DWORD limitMs);
    bool QueryMetadata();
    bool ReadFromCache();
    bool WriteToCache();
    std::string BuildTransferGetRequest() const;
    std::string BuildGetPrinterElementsRequest() const;
    // The metadata ports; tests point them at unprivileged ones.
    static void SetQueryPorts(unsigned short vedraPort, unsigned short transferPort, unsigned short printPort);

    static std::string NewUuidText();
    static std::string ToUtf8(const std::wstring& text);
    static std::wstring GetCacheFilePath();

protected:
    KvUtils::IIniFile* m_pCacheFile = nullptr;
    std::unique_ptr<KvUtils::CIniFile> m_cacheFile;

private:
    DWORD QueryTimeoutMs() const;
    bool CacheSectionUsable() const;

    DWORD m_dwQueryStart = 0;
    DWORD m_dwQueryLimitMs = INFINITE;
};

// From a Hello, Bye, ProbeMatch or ResolveMatch read by the library's own sessions.
class CDiscoveredDeviceXpWSD : public CDiscoveredDeviceBase {
public:
    CDiscoveredDeviceXpWSD(const orvd__VendorExtensionType& extension, const char* endpointAddress,
                           const char* xaddrs, bool ipv6, DWORD queryStart = 0, DWORD queryLimitMs = INFINITE);
    ~CDiscoveredDeviceXpWSD() override = default;
};

// From a service that the system WS-Discovery API notified.
class CDiscoveredDeviceWSD : public CDiscoveredDeviceBase {
public:
    CDiscoveredDeviceWSD(const _WSDXML_ELEMENT* body, const wchar_t* remoteTransportAddress,
                         const wchar_t* endpointAddress);
    ~CDiscoveredDeviceWSD() override = default;
};

} // namespace KvDiscovery
