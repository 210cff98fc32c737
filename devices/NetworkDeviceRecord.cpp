// The per-device record of a network printer: one ini file in the "NetworkDevices" folder with
// the device's identity, its network settings and the instance ids of the Windows functions
// installed for it. Function sections are checked against the devnodes that still exist.
#include <new>

#include "devices/DevNode.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/NetworkDevice.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"

namespace KvDeviceManager
{

// Moves a network device between its ini record and its members. LoadDeviceInfo and SaveDeviceInfo
// handle the DeviceInfo section, and both end by deriving m_containerId from the GUID. The
// per-function loaders read an instance id (or, for management, a port number) from their section;
// a missing entry drops that function and returns false. For printer, fax and scanner, a devnode
// that no longer belongs to the device clears the id, sets m_badDevNodes and still registers the
// function with empty names. Out of memory in the loaders or in SaveDeviceInfo returns false.
KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

namespace
{

const wchar_t kPrinterInfo[] = L"PrinterInfo";
const wchar_t kFaxInfo[] = L"FaxInfo";
const wchar_t kScannerInfo[] = L"ScannerInfo";
const wchar_t kConfigInfo[] = L"ConfigInfo";
const wchar_t kContainerId[] = L"ContainerID";

// Case-insensitive equality, used for network types and serial numbers.
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

const wchar_t* NetworkTypeText(NetworkType type)
{
    // Any value other than the two known types is written as "Unknown", which LoadDeviceInfo then
    // matches to neither type, keeping m_networkType as it was.
    return type == NetworkType_Ethernet ? L"Ethernet" : type == NetworkType_Wireless ? L"Wireless" : L"Unknown";
}

// Windows 10 or 8.1 lists root-enumerated printer devnodes that carry no serial number.
bool AcceptsRootPrinters()
{
    return (KvUtils::GetOSPlatformId() == 2 && KvUtils::GetOSVersion() == 1000) || KvUtils::IsWindows81();
}

} // namespace

// Reduces an identity to a bare 36-character UUID, or returns empty when what remains is not UUID
// text. At most one scheme prefix is stripped, then one pair of braces: "urn:uuid:{<uuid>}" loses
// the 9 prefix characters and its two braces, leaving the UUID.
std::wstring CNetworkDevice::IdentityUuid(const std::wstring& identity)
{
    std::wstring uuid = identity;
    for (const wchar_t* scheme : {L"urn:uuid:", L"uuid:"})
    {
        if (BeginsWithNoCase(uuid, scheme))
        {
            uuid.erase(0, wcslen(scheme));
            break;
        }
    }
    // 38 is the 36-character UUID plus its two braces.
    if (uuid.size() == 38 && uuid.front() == L'{' && uuid.back() == L'}')
        uuid = uuid.substr(1, 36);
    return IsUuidText(uuid) ? uuid : std::wstring();
}

// PnP-X puts a device whose identity carries a UUID into the container of that UUID; any other
// identity gets a container that Windows computes from it. Such an identity is taken whole here
// (without a leading "urn:uuid:"), which names no container.
void CNetworkDevice::DeriveContainerId()
{
    // Before Windows 7 m_containerId is not touched.
    if (!KvUtils::IsWindows7OrLater())
        return;
    const std::wstring uuid = IdentityUuid(m_guid);
    const bool prefixed = BeginsWithNoCase(m_guid, L"urn:uuid:");
    // For example "urn:uuid:<uuid>" gives "{<uuid>}", while both "urn:uuid:printer-1" and
    // "printer-1" give "{printer-1}"; 9 is the length of "urn:uuid:".
    m_containerId = L"{" + (!uuid.empty() ? uuid : prefixed ? m_guid.substr(9) : m_guid) + L"}";
}

// The first seven keys are required: a missing one returns false, with the members read before it
// already overwritten. MAC, HostName and WSDInstall are optional and keep their previous values
// when absent.
bool CNetworkDevice::LoadDeviceInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::LoadDeviceInfo");
    try
    {
        KvUtils::IIniFile& record = m_record;
        if (!record.GetString(kDeviceInfo, L"SerialNumber", m_serialNumber) ||
            !record.GetString(kDeviceInfo, L"ModelName", m_modelName) ||
            !record.GetString(kDeviceInfo, L"GUID", m_guid) ||
            !record.GetString(kDeviceInfo, L"IPAddress", m_ipAddress) ||
            !record.GetBool(kDeviceInfo, L"OffSubNet", m_offSubNet) ||
            !record.GetBool(kDeviceInfo, L"MulticastEnabled", m_multicastEnabled) ||
            !record.GetBool(kDeviceInfo, L"DefaultToSearchByIP", m_defaultToSearchByIP))
            return KV_LOG_RETURN(false);
        record.GetString(kDeviceInfo, L"MAC", m_mac);
        record.GetString(kDeviceInfo, L"HostName", m_hostName);
        record.GetBool(kDeviceInfo, L"WSDInstall", m_wsdInstall);
        std::wstring type;
        // A text other than Ethernet or Wireless, in any case, leaves m_networkType unchanged.
        if (record.GetString(kDeviceInfo, L"NetworkType", type))
        {
            if (EqualNoCase(type, L"Ethernet"))
                m_networkType = NetworkType_Ethernet;
            else if (EqualNoCase(type, L"Wireless"))
                m_networkType = NetworkType_Wireless;
        }
        DeriveContainerId();
        return KV_LOG_RETURN(true);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(false);
    }
}

// Writes the identity and network settings; WSDInstall is written separately by
// UpdatePrinterInstance. Keys are written in order, so a failure leaves the earlier ones already
// written.
bool CNetworkDevice::SaveDeviceInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::SaveDeviceInfo");
    try
    {
        const std::wstring path = m_record.GetFileName();
        // No file name means there is nowhere to write.
        if (path.empty())
            return KV_LOG_RETURN(false);
        // The record's folder is created only when the file does not exist yet.
        if (!KvUtils::CFileUtils::FileExists(path) &&
            !KvUtils::CFileUtils::CreateDirectoryW(KvUtils::CPathUtils::StripFilename(path)))
            return KV_LOG_RETURN(false);
        // Values reported by the network are written so that none can start a key or a section.
        KvUtils::IIniFile& record = m_record;
        if (!record.SetString(kDeviceInfo, L"SerialNumber", RecordValue(m_serialNumber)) ||
            !record.SetString(kDeviceInfo, L"ModelName", RecordValue(m_modelName)) ||
            !record.SetString(kDeviceInfo, L"GUID", RecordValue(m_guid)) ||
            !record.SetString(kDeviceInfo, L"MAC", RecordValue(m_mac)) ||
            !record.SetString(kDeviceInfo, L"HostName", RecordValue(m_hostName)) ||
            !record.SetString(kDeviceInfo, L"IPAddress", RecordValue(m_ipAddress)) ||
            !record.SetString(kDeviceInfo, L"NetworkType", NetworkTypeText(m_networkType)) ||
            !record.SetBool(kDeviceInfo, L"OffSubNet", m_offSubNet) ||
            !record.SetBool(kDeviceInfo, L"MulticastEnabled", m_multicastEnabled) ||
            !record.SetBool(kDeviceInfo, L"DefaultToSearchByIP", m_defaultToSearchByIP))
            return KV_LOG_RETURN(false);
        DeriveContainerId();
        return KV_LOG_RETURN(true);
    }
    catch (...)
    {
        // Any exception, not only running out of memory, turns into false here.
        return KV_LOG_RETURN(false);
    }
}

// Writes the printer section: the container only when one is known, so a recorded container is
// never blanked, then the instance id, even an empty one.
bool CNetworkDevice::SavePrinterInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::SavePrinterInfo");
    SetMulticastEnabled(m_multicastEnabled);
    if (m_record.GetFileName().empty())
        return KV_LOG_RETURN(false);
    if (!m_wsdContainerId.empty() && !m_record.SetString(kPrinterInfo, kContainerId, RecordValue(m_wsdContainerId)))
        return KV_LOG_RETURN(false);
    return KV_LOG_RETURN(m_record.SetString(kPrinterInfo, kInstanceId, RecordValue(m_printerInstanceId)));
}

// The queue that uses the devnode and the devnode's driver description.
bool CNetworkDevice::FindFunctionNames(const std::wstring& instanceId, std::wstring& friendlyName,
                                       std::wstring& driverName)
{
    // Either name is left empty when it cannot be found; the result is always true.
    if (CPrintUtil::FindPrinterName(instanceId.c_str(), friendlyName) != S_OK)
        friendlyName.clear();
    CDevNode devnode(instanceId.c_str());
    if (!devnode.GetDriverValue(L"DriverDesc", driverName))
        driverName.clear();
    return true;
}

// An instance id already in memory takes precedence over the record's.
bool CNetworkDevice::LoadPrinterInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::LoadPrinterInfo");
    try
    {
        std::wstring recordedContainer;
        // An empty recorded container leaves the one already held.
        if (m_record.GetString(kPrinterInfo, kContainerId, recordedContainer) && !recordedContainer.empty())
            m_wsdContainerId = recordedContainer;
        std::wstring instanceId = m_printerInstanceId;
        if (instanceId.empty())
            m_record.GetString(kPrinterInfo, kInstanceId, instanceId);
        if (instanceId.empty())
        {
            // Without any instance id there is no printer function.
            DropFunction(DeviceFunction_Print);
            return KV_LOG_RETURN(false);
        }
        m_printerInstanceId = instanceId;
        // PortName is read before the ownership check because the non-WSD check below compares the
        // serial number with it.
        const CDevNode devnode(instanceId.c_str());
        if (!devnode.GetDeviceParameter(L"PortName", m_printerPort))
            m_printerPort.clear();

        bool belongs = false;
        if (m_wsdInstall)
        {
            // The container the installation accepted, not one derived from the identity's text:
            // PnP-X hashes an identity that carries no UUID.
            belongs = IsOfContainer(instanceId, OwnWsdContainerId());
        }
        else
        {
            std::wstring serialNumber;
            // Without WSD, the devnode belongs when its SerialNumber parameter matches the
            // record's serial number, or when the port name is the serial number itself.
            belongs = (devnode.GetDeviceParameter(L"SerialNumber", serialNumber) &&
                       EqualNoCase(serialNumber, m_serialNumber)) ||
                      (!m_serialNumber.empty() && EqualNoCase(m_serialNumber, m_printerPort));
        }
        std::wstring friendlyName;
        std::wstring driverName;
        // Root-enumerated printer devnodes are accepted without an ownership check on the systems
        // AcceptsRootPrinters names, since they carry no serial number.
        if (belongs || (ContainsNoCase(instanceId, L"ROOT\\PRINTER\\") && AcceptsRootPrinters()))
        {
            FindFunctionNames(instanceId, friendlyName, driverName);
        }
        else
        {
            // A devnode of another device is forgotten; the function is still added below, with
            // empty names.
            m_printerInstanceId.clear();
            m_printerPort.clear();
            m_badDevNodes = true;
        }
        AddFunction(DeviceFunction_Print, friendlyName, driverName, m_ipAddress);
        return KV_LOG_RETURN(true);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(false);
    }
}

// A fax devnode counts as the device's only when its port name contains the serial number; an
// empty serial number never matches.
bool CNetworkDevice::LoadFaxInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::LoadFaxInfo");
    try
    {
        if (!m_record.GetString(kFaxInfo, kInstanceId, m_faxInstanceId))
        {
            DropFunction(DeviceFunction_Fax);
            return KV_LOG_RETURN(false);
        }
        const CDevNode devnode(m_faxInstanceId.c_str());
        if (!devnode.GetDeviceParameter(L"PortName", m_faxPort))
            m_faxPort.clear();
        std::wstring friendlyName;
        std::wstring driverName;
        if (m_serialNumber.empty() || !ContainsNoCase(m_faxPort, m_serialNumber))
        {
            m_faxInstanceId.clear();
            m_faxPort.clear();
            m_badDevNodes = true;
        }
        else
        {
            FindFunctionNames(m_faxInstanceId, friendlyName, driverName);
        }
        AddFunction(DeviceFunction_Fax, friendlyName, driverName, m_ipAddress);
        return KV_LOG_RETURN(true);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(false);
    }
}

// The only check for a scanner is that its devnode still exists.
bool CNetworkDevice::LoadScannerInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::LoadScannerInfo");
    try
    {
        if (!m_record.GetString(kScannerInfo, kInstanceId, m_scannerInstanceId))
        {
            DropFunction(DeviceFunction_Scan);
            return KV_LOG_RETURN(false);
        }
        const CDevNode devnode(m_scannerInstanceId.c_str());
        std::wstring friendlyName;
        std::wstring driverName;
        if (devnode.HasDeviceID())
        {
            devnode.GetDriverValue(L"FriendlyName", friendlyName);
            devnode.GetDriverValue(L"DriverDesc", driverName);
        }
        else
        {
            m_scannerInstanceId.clear();
            m_badDevNodes = true;
        }
        AddFunction(DeviceFunction_Scan, friendlyName, driverName, m_ipAddress);
        return KV_LOG_RETURN(true);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(false);
    }
}

bool CNetworkDevice::LoadConfigInfo()
{
    KV_LOG_FUNCTION_BOOL(&KvLogModule_DeviceManagerLib(), L"KvDeviceManager::CNetworkDevice::LoadConfigInfo");
    try
    {
        if (!m_record.GetString(kConfigInfo, L"PortNumber", m_configPortNumber))
        {
            DropFunction(DeviceFunction_Management);
            return KV_LOG_RETURN(false);
        }
        std::wstring host;
        std::wstring port;
        std::wstring address;
        // When m_ipAddress cannot be split the address stays empty, but the function is still
        // added.
        if (KvUtils::CStringUtils::SplitHostPort(m_ipAddress, host, port))
        {
            if (port.empty())
                port = m_configPortNumber;
            if (port.empty())
                address = host;
            else if (KvUtils::CStringUtils::IsIPv6Address(host))
                address = L"[" + host + L"]:" + port;
            else
                address = host + L":" + port;
        }
        // The model name serves as both the friendly name and the driver name.
        AddFunction(DeviceFunction_Management, m_modelName, m_modelName, address);
        return KV_LOG_RETURN(true);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(false);
    }
}

} // namespace KvDeviceManager
