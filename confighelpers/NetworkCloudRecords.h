#pragma once
// The records that the network, Wi-Fi, proxy, disk drive and web firmware update helpers fill for
// the configuration data adaptor and its facades. Enumerated values travel as their 1-based
// position in the schema's list (0: absent or unknown). Strings are wide; the caller owns them.
#include <cstdint>
#include <string>
#include <vector>

namespace KvDeviceModel {

struct IPv4AddressEntry {
    std::wstring Address;
    std::wstring SubnetMask;
    std::wstring DefaultGateway;
    int32_t ConfigMethod = 0;  // dd:ConfigMethod
};

struct IPv6AddressEntry {
    std::wstring Address;
    int32_t PrefixLength = 0;
};

struct IPv4Settings {
    int32_t Enabled = 0;
    std::wstring DHCPServerAddress;
    std::wstring DNSServerAddress;
    std::wstring SecondaryDNSServerAddress;
    std::wstring WINSServerName;
    std::wstring SecondaryWINSServerName;
    std::vector<IPv4AddressEntry> Addresses;
};

struct IPv6Settings {
    int32_t Enabled = 0;
    std::wstring DHCPServerAddress;
    std::wstring DNSServerAddress;
    std::wstring SecondaryDNSServerAddress;
    std::wstring WINSServerName;
    std::wstring SecondaryWINSServerName;
    std::vector<IPv6AddressEntry> Addresses;
};

// One network adapter's IP settings.
struct IPSettings {
    int32_t PortType = 0;  // dd:DeviceConnectivityPortType
    std::wstring MacAddress;
    bool Connected = false;
    IPv4Settings IPv4;
    IPv6Settings IPv6;
    // "io:IoMgmtResourceType/EthernetAdapter" from the adapter's own resource node, or the type
    // value ("EthernetAdapter") of the manifest description at the adapter's URI; may be empty.
    std::wstring ResourceType;
};

// One network of a Wi-Fi scan.
struct WifiNetworkInfo {
    std::wstring SSID;  // the UTF-8 bytes of wifi:SSID
    std::wstring BSSID;
    int32_t CommunicationMode = 0;
    int64_t Channel = 0;
    int32_t SignalStrength = 0;  // 0 to 5 only
    int32_t dBm = -200;
    int32_t Compatibility = 0;
    int32_t EncryptionType = 0;  // of the first wifi:EncryptionType
};

// The active Wi-Fi (or Wi-Fi Direct) profile. Key holds a WEP key or a pass phrase: a secret,
// never logged.
struct WifiProfileInfo {
    std::wstring SSID;
    int32_t CommunicationMode = 0;
    int32_t EncryptionType = 0;
    int32_t AuthenticationMode = 0;  // read only: a write derives the mode itself
    std::wstring Key;
    int32_t WEPKeyIndex = 0;  // 2, 3 or 4; anything else means the first key; written only
};

struct VsaCodeInfo {
    int32_t Severity = 0;  // dd:Severity
    int32_t RuleNumber = 0;
};

// The printer's web proxy. Password is the printer's own secret, passed through, never logged.
struct ProxyInfo {
    std::wstring ProxyURI;
    std::wstring Port;  // decimal text
    std::wstring UserName;
    std::wstring Password;
};

struct DiskDriveConfig {
    int32_t DeviceIdLength = 0;
    bool DiskDrivePresent = false;  // the data adaptor's; the helper leaves it alone
};

struct DiskDriveData {
    std::wstring DeviceId;
    bool ClaimStatus = false;
    bool ScanToNetworkCloud = false;
};

// The state of the printer's own web firmware update.
struct WebFWUpdateState {
    int32_t Status = 0;    // WebFWUpdateStatus (or FWUpdateVedraStatus) position
    int32_t Reserved = 0;  // cleared with the record, never set
    int32_t UpdateType = 0;  // 1 mandatory, 2 optional, 3 recommended; only with status available
    bool AutomaticUpdate = false;
    int32_t ProgressPercentage = 0;

    void Clear() { *this = WebFWUpdateState(); }
};

struct FWUpdateConfigSettings {
    bool AutomaticCheck = false;
    bool AutomaticUpdate = false;
    bool UpdateLock = false;
};

struct FWUpdateConfigSettingsText {
    std::wstring AutomaticCheck;
    std::wstring AutomaticUpdate;
    std::wstring UpdateLock;
};

} // namespace KvDeviceModel
