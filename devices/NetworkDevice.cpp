/*
 * Builds and keeps up a network device: from its saved record file, from a print port's registry
 * entry or port monitor, from a discovery result, from another device, or from a typed address.
 * Init with a port name tries the record first and falls back to the port's address and a
 * rediscovery. For an installed device, the setters write the record and read it back through
 * SaveAndReload. Refresh searches the network by identity or by address; on failure it reloads the
 * record and marks the device offline. The records live under one data folder, found once behind a
 * lock.
 */
#include "devices/NetworkDevice.h"

#include <cstdarg>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "devices/DeviceDiscovery.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/RegUtil.h"
#include "discovery/DiscoveryLib.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/NetworkUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

namespace
{

const int kMessageNone = 0;
const int kMessageRefresh = 4;

// The registry key of the port monitor's ports; a port name is appended to reach that port's
// values.
const wchar_t kStandardPortsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Orv Standard TCP/IP Port\\Ports\\";

// The Standard TCP/IP port monitor's configuration records ("GetConfigInfo").
struct ConfigInfoData1
{
    // The input record of GetConfigInfo: only version is set, and the rest stays zero.
    BYTE reserved[128];
    DWORD version;
};

struct PortData1
{
    // The output record of GetConfigInfo; its fields are read only after the call succeeds.
    WCHAR portName[64];
    DWORD version;
    DWORD protocol;
    DWORD size;
    DWORD reserved;
    WCHAR hostAddress[49];
    WCHAR snmpCommunity[33];
    DWORD doubleSpool;
    WCHAR queue[33];
    WCHAR ipAddress[16];
    BYTE reserved2[540];
    DWORD portNumber;
    DWORD snmpEnabled;
    DWORD snmpDevIndex;
};
// A change of any field's size or order would misread the monitor's answer; the check holds the
// layout at compile time.
static_assert(sizeof(PortData1) == 964, "the port monitor's PORT_DATA_1 record is 964 bytes");

// Guards the cached folder below, which GetNetworkDevicesDirectory fills on first use from any
// thread.
std::mutex g_directoryLock;
std::wstring g_networkDevicesDirectory;

// Turns a null string from the discovery library into an empty one, so no std::wstring is ever
// built from null.
std::wstring Text(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

// Maps the discovery adapter type: 1 is Ethernet, 2 is wireless, and anything else is unknown.
NetworkType NetworkTypeOfAdapter(int adapterType)
{
    return adapterType == 1 ? NetworkType_Ethernet : adapterType == 2 ? NetworkType_Wireless : NetworkType_Unknown;
}

// The handle of a port monitor's transceive interface; closed once, also on an early way out.
class CXcvHandle
{
public:
    // The comma-prefixed XcvPort name opens the monitor's transceive handle for that port. A
    // failed open leaves the handle null, which Get reports.
    explicit CXcvHandle(const std::wstring& portName)
    {
        // A mutable copy, because OpenPrinter takes a non-const string.
        std::wstring name = L",XcvPort " + portName;
        if (!g_pSpoolerApi->OpenPrinter(&name[0], &m_handle, nullptr))
            m_handle = nullptr;
    }
    ~CXcvHandle() { Close(); }
    CXcvHandle(const CXcvHandle&) = delete;
    CXcvHandle& operator=(const CXcvHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    // True when there was nothing to close or ClosePrinter succeeded. The handle is nulled either
    // way, so the destructor never closes twice.
    bool Close()
    {
        const bool closed = m_handle == nullptr || g_pSpoolerApi->ClosePrinter(m_handle);
        m_handle = nullptr;
        return closed;
    }

private:
    HANDLE m_handle = nullptr;
};

// A model neither listed as supported nor equal to the configured one is not this product's.
bool IsFilteredModel(const std::wstring& modelName)
{
    // An empty configured name filters nothing. Example: with configured model A, an unsupported
    // model B is filtered, but model a is not, through the case-insensitive compare.
    const std::wstring configured = KvUtils::CZandtConfig::GetModelName();
    return !KvUtils::CZandtConfig::IsSupportedMdl(modelName) && !configured.empty() &&
           _wcsicmp(configured.c_str(), modelName.c_str()) != 0;
}

} // namespace

// A manual-reset event, created unsignalled. A failed creation leaves it null, which the
// destructor checks before closing.
CNetworkDevice::CNetworkDevice()
    : m_operationSucceeded(g_pKernelApi->CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

CNetworkDevice::~CNetworkDevice()
{
    ForgetInstanceCollection();
    if (m_operationSucceeded != nullptr)
        g_pKernelApi->CloseHandle(m_operationSucceeded);
}

std::wstring CNetworkDevice::GetNetworkDevicesDirectory()
{
    // The lock makes filling and reading the cache one step. An empty data folder leaves the cache
    // empty, so a later call tries again.
    std::lock_guard<std::mutex> lock(g_directoryLock);
    if (g_networkDevicesDirectory.empty())
    {
        const std::wstring dataFolder = KvUtils::CPathUtils::GetKvornDataDirectory();
        if (!dataFolder.empty())
            g_networkDevicesDirectory = KvUtils::CPathUtils::CombinePath(dataFolder, L"NetworkDevices");
    }
    return g_networkDevicesDirectory;
}

std::wstring CNetworkDevice::RecordPathOf(const std::wstring& name)
{
    // Both the name and the name with its extension must be one safe path segment. Otherwise, or
    // when there is no data folder, the empty path tells callers there is no record.
    if (!KvUtils::IsSafePathSegment(name) || !KvUtils::IsSafePathSegment(name + L".ini"))
        return std::wstring();
    const std::wstring folder = GetNetworkDevicesDirectory();
    if (folder.empty())
        return std::wstring();
    // Example: name ABC123 gives the NetworkDevices folder combined with ABC123, then .ini.
    return KvUtils::CPathUtils::CombinePath(folder, name) + L".ini";
}

// Makes a value fit one line of the record. Control characters, DEL and the Unicode line and
// paragraph separators are dropped, and square brackets become parentheses, so a value cannot
// start a new section. Example: a[b] followed by a newline becomes a(b).
std::wstring CNetworkDevice::RecordValue(const std::wstring& value)
{
    std::wstring clean;
    clean.reserve(value.size());
    for (wchar_t c : value)
    {
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029)
            continue;
        clean.push_back(c == L'[' ? L'(' : c == L']' ? L')' : c);
    }
    return clean;
}

// Resets every network-only field; multicast goes back to its default of enabled, not to false.
void CNetworkDevice::ClearNetworkState()
{
    m_online = false;
    m_guid.clear();
    m_mac.clear();
    m_hostName.clear();
    m_ipAddress.clear();
    m_networkType = NetworkType_Unknown;
    m_printerInstanceId.clear();
    m_printerPort.clear();
    m_wsdContainerId.clear();
    m_faxInstanceId.clear();
    m_faxPort.clear();
    m_scannerInstanceId.clear();
    m_configPortNumber.clear();
    m_offSubNet = false;
    m_multicastEnabled = true;
}

// Network fields first, then the base device's state; the sink count goes back to its starting
// value of one.
void CNetworkDevice::Clear()
{
    ClearNetworkState();
    CDeviceT<INetworkDevice>::Clear();
    m_sinkReferences = 1;
}

bool CNetworkDevice::IsInstalled()
{
    // Installed means a record file name is set and that file exists, so a device built without a
    // record is never installed.
    const std::wstring path = m_record.GetFileName();
    return !path.empty() && KvUtils::CFileUtils::FileExists(path);
}

bool CNetworkDevice::IsOnline()
{
    return m_online;
}

// Hands out this same object; the caller gets no ownership.
HRESULT CNetworkDevice::GetNetworkDevice(INetworkDevice** device)
{
    if (device == nullptr)
        return DevMgrError_InvalidArg;
    *device = this;
    return S_OK;
}

HRESULT CNetworkDevice::GetUSBDevice(IUSBDevice** device)
{
    // A null out pointer is an invalid argument; otherwise the answer is always wrong kind, and
    // *device is left untouched.
    return device == nullptr ? DevMgrError_InvalidArg : DevMgrError_WrongDeviceKind;
}

void CNetworkDevice::AddFunction(DeviceFunctionKind kind, const std::wstring& friendlyName,
                                 const std::wstring& driverName, const std::wstring& address)
{
    // An existing function in the slot is reused, so a second call for one kind overwrites its
    // strings instead of adding a function.
    CDeviceFunction* function = FunctionSlot(kind);
    if (function == nullptr)
    {
        // The slot holds the new function before Init runs; DropFunction and ReleaseFunctions free
        // it later.
        function = new CDeviceFunction(kind);
        SetFunction(function);
    }
    function->Init(friendlyName.c_str(), driverName.c_str(), address.c_str());
}

void CNetworkDevice::DropFunction(DeviceFunctionKind kind)
{
    // An out-of-range kind is ignored; deleting an empty slot does nothing.
    if (IsValidKind(kind))
    {
        delete m_functions[kind];
        m_functions[kind] = nullptr;
    }
}

// Example: for port P, the record P.ini is tried first. Success, cancel or out of memory ends
// there. Any other failure tries the port's address, and when that finds no address (S_FALSE), the
// record's failure is returned.
HRESULT CNetworkDevice::Init(const wchar_t* portName, KvUtils::CProgressAggregator* progress, bool)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Init");
    if (portName == nullptr || *portName == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        const std::wstring port = portName;
        // The name becomes a file name and part of a registry key: it must stay one component.
        if (!KvUtils::IsSafePathSegment(port))
        {
            KV_LOG_ERROR(L"Refused a port name that is not one safe name");
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        }
        const HRESULT fromRecord = InitFromFile(RecordPathOf(port), nullptr, progress);
        if (fromRecord == S_OK || fromRecord == Error_Cancelled || fromRecord == DevMgrError_OutOfMemory)
            return KV_LOG_RETURN(fromRecord);
        const HRESULT fromPort = InitFromPortAddress(port, progress);
        return KV_LOG_RETURN(fromPort == S_FALSE ? fromRecord : fromPort);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// The out strings keep their values when the port cannot be opened or a query fails. A discovery
// port gives a serial number; any other port gives its address and host name through
// GetConfigInfo.
void CNetworkDevice::AskPortMonitor(const std::wstring& portName, std::wstring& serialNumber, std::wstring& ipv4,
                                    std::wstring& hostName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::AskPortMonitor");
    KV_LOG_INFO(0, L"Try XcvPort on %s", portName.c_str());
    CXcvHandle xcv(portName);
    if (xcv.Get() == nullptr)
        return;
    KV_LOG_INFO(0, L"OpenPrinter to XcvPort succeeded");
    DWORD isDiscoveryPort = 0;
    DWORD needed = 0;
    DWORD status = 0;
    if (g_pSpoolerApi->XcvData(xcv.Get(), L"IsOrvDiscoPort", nullptr, 0, reinterpret_cast<PBYTE>(&isDiscoveryPort),
                               sizeof(isDiscoveryPort), &needed, &status) &&
        status == ERROR_SUCCESS && isDiscoveryPort == 1)
    {
        KV_LOG_INFO(0, L"%s is an Orv discovery port", portName.c_str());
        needed = 0;
        // This first call passes no buffer and only learns the byte count in needed.
        g_pSpoolerApi->XcvData(xcv.Get(), L"GetSerialNumber", nullptr, 0, nullptr, 0, &needed, &status);
        // A serial number is short; a monitor that asks for more is not believed.
        if (needed >= sizeof(wchar_t) && needed <= 4096)
        {
            // One extra zeroed character keeps the text terminated even when the monitor fills
            // every byte it asked for; an odd byte count rounds down.
            std::vector<wchar_t> buffer(needed / sizeof(wchar_t) + 1, L'\0');
            if (g_pSpoolerApi->XcvData(xcv.Get(), L"GetSerialNumber", nullptr, 0, reinterpret_cast<PBYTE>(buffer.data()),
                                       needed, &needed, &status) &&
                status == ERROR_SUCCESS)
                serialNumber = buffer.data();
        }
    }
    else
    {
        ConfigInfoData1 config = {};
        config.version = 1;
        PortData1 data = {};
        // Copying at most 63 characters leaves the last of the 64 zero, from the zero-filled
        // record.
        wcsncpy(data.portName, portName.c_str(), 63);
        if (g_pSpoolerApi->XcvData(xcv.Get(), L"GetConfigInfo", reinterpret_cast<PBYTE>(&config), sizeof(config),
                                   reinterpret_cast<PBYTE>(&data), sizeof(data), &needed, &status) &&
            status == ERROR_SUCCESS)
        {
            KV_LOG_INFO(0, L"XcvData GetConfigInfo succeeded");
            // The monitor's strings are cut at their field ends, so a full field is still
            // terminated.
            data.ipAddress[15] = L'\0';
            data.hostAddress[48] = L'\0';
            if (data.ipAddress[0] != L'\0')
                ipv4 = data.ipAddress;
            if (data.hostAddress[0] != L'\0')
                hostName = data.hostAddress;
        }
    }
    // Closed here so a failure can be logged; the destructor then finds nothing to close.
    if (!xcv.Close())
        KV_LOG_WARNING(L"ClosePrinter to XcvPort failed.");
}

// S_FALSE: no address was found for the port, the record's answer stands.
HRESULT CNetworkDevice::InitFromPortAddress(const std::wstring& portName, KvUtils::CProgressAggregator* progress)
{
    // The order is: the port's registry values; the port monitor when neither host nor address is
    // set; a record named by the monitor's serial number; a DNS lookup of the host; discovery by
    // IPv4, then IPv6. When every search fails, the device is built by hand from the address.
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InitFromPortAddress");
    const std::wstring key = std::wstring(kStandardPortsKey) + portName;
    std::wstring hostName;
    std::wstring ipv4;
    std::wstring ipv6;
    CRegUtil::GetValue(key.c_str(), L"HostName", hostName);
    CRegUtil::GetValue(key.c_str(), L"IPAddress", ipv4);
    StringList ipv6List;
    // Only the first listed IPv6 address is used.
    if (CRegUtil::GetValue(key.c_str(), ipv6List) == S_OK && !ipv6List.empty())
    {
        ipv6 = ipv6List.front();
        KV_LOG_INFO(0, L"IPV6 address is %s", ipv6.c_str());
    }

    if (hostName.empty() && ipv4.empty())
    {
        std::wstring serialNumber;
        AskPortMonitor(portName, serialNumber, ipv4, hostName);
        // A serial number returns that record's answer at once, without the address path below.
        if (!serialNumber.empty())
        {
            // The serial number names a record file: only a safe one reaches the file system.
            const std::wstring path = RecordPathOf(serialNumber);
            if (path.empty())
                return DevMgrError_DeviceNotFound;
            return InitFromFile(path, nullptr, progress);
        }
    }
    if (ipv4.empty() && !hostName.empty())
    {
        std::vector<std::wstring> resolvedV6;
        // Only the IPv4 answer is kept; the resolved IPv6 addresses are dropped.
        KvUtils::CNetworkUtils::GetIpAddrByHost(hostName, ipv4, resolvedV6);
        KV_LOG_INFO(0, L"DNS lookup: %s to %s", hostName.c_str(), ipv4.c_str());
        KV_LOG_INFO(0, L"Resolved IP address: %s", ipv4.c_str());
    }
    if (ipv4.empty() && ipv6.empty())
        return S_FALSE;

    // A scratch device: its fields are copied into this one below, and it is deleted on return.
    std::unique_ptr<CNetworkDevice> found(new CNetworkDevice());
    HRESULT hr = DevMgrError_DeviceNotFound;
    if (!ipv4.empty())
    {
        CDeviceDiscovery discovery(nullptr);
        hr = discovery.SearchByAddress(ipv4, found.get());
        if (hr == S_OK)
            KV_LOG_INFO(0, L"Rediscovered device by address.");
    }
    // IPv6 is tried only when there was no IPv4 address or its search failed.
    if (hr != S_OK && !ipv6.empty())
    {
        CDeviceDiscovery discovery(nullptr);
        hr = discovery.SearchByAddress(ipv6, found.get());
        if (hr == S_OK && !found->GetIPAddress().empty())
            KV_LOG_INFO(0, L"Rediscovered device by IPV6 address.");
    }
    if (hr != S_OK)
    {
        if (!ipv6.empty())
            KV_LOG_ERROR(L"Device Discovery failed, mannually set IPV6 and everything.");
        else
            KV_LOG_ERROR(L"Device Discovery failed, mannually set everything.");
        // A fresh device drops whatever the failed searches wrote. IPv6 is preferred as the
        // address, the port name serves as the model name, and management, fax and print are
        // assumed, with rediscovery off.
        found.reset(new CNetworkDevice());
        found->m_ipAddress = !ipv6.empty() ? ipv6 : ipv4;
        found->m_offSubNet = !KvUtils::CNetworkUtils::IsOnSubnet(found->m_ipAddress);
        found->SetFunctionsManually();
        found->SetRediscoveryRequired(false);
        found->InitModelName(portName.c_str());
    }
    // After the copy, the port name replaces the serial number, and later refreshes search by
    // address instead of by identity.
    Init(static_cast<INetworkDevice*>(found.get()));
    m_serialNumber = portName;
    m_forceSearchByAddress = true;
    return S_OK;
}

HRESULT CNetworkDevice::Init(INetworkDevice* source)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Init");
    if (source == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        m_serialNumber = source->GetSerialNumber();
        m_modelName = source->GetModelName();
        m_guid = source->GetGUID();
        m_mac = source->GetMAC();
        m_hostName = source->GetHostName();
        m_ipAddress = source->GetIPAddress();
        m_networkType = source->GetNetworkType();
        // Only another CNetworkDevice carries the off-subnet and search-by-address flags; any
        // other source leaves this device's own values.
        if (CNetworkDevice* network = dynamic_cast<CNetworkDevice*>(source))
        {
            m_offSubNet = network->m_offSubNet;
            m_forceSearchByAddress = network->m_forceSearchByAddress;
        }
        // Functions are rebuilt from the source's kinds with blank names and the new address. Only
        // print, scan, management and fax are carried over, and the copy is always marked online.
        ReleaseFunctions();
        const DeviceFunctionKind kinds[] = {DeviceFunction_Print, DeviceFunction_Scan, DeviceFunction_Management,
                                            DeviceFunction_Fax};
        for (DeviceFunctionKind kind : kinds)
            if (source->HasFunction(kind))
                AddFunction(kind, L"", L"", m_ipAddress);
        m_online = true;
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::Init(KvDiscovery::IDiscoveredDevice* discovered, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Init");
    // A result without a UUID is refused, since the UUID becomes the device's GUID.
    if (discovered == nullptr || discovered->GetUUID() == nullptr || *discovered->GetUUID() == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        const std::wstring serialNumber = Text(discovered->GetSerialNumber());
        KV_LOG_INFO(0, L"Serial number: %s", serialNumber.c_str());
        // The serial number reported by the network names the record to load.
        return KV_LOG_RETURN(InitFromRecordName(serialNumber, discovered, progress));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// A serial number from the network that is not one safe file name gets no record: the device is
// still made from what discovery reported, but it cannot be recorded (installed).
HRESULT CNetworkDevice::InitFromRecordName(const std::wstring& name, KvDiscovery::IDiscoveredDevice* discovered,
                                           KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InitFromRecordName");
    const std::wstring path = RecordPathOf(name);
    if (!path.empty())
        return InitFromFile(path, discovered, progress);
    KV_LOG_ERROR(L"The serial number is not a safe record name; the device has no record");
    if (discovered == nullptr)
        return DevMgrError_DeviceNotFound;
    // One progress step; cancel is checked before and after the identity is taken.
    KvUtils::CProgressAggregator aggregator(progress, 1);
    Clear();
    // An empty record keeps the device uninstalled.
    m_record = KvUtils::CIniFile();
    if (!aggregator.SetMessage(kMessageNone))
        return Error_Cancelled;
    TakeIdentity(discovered);
    m_online = true;
    if (IsFilteredModel(m_modelName))
        return DevMgrError_DeviceFiltered;
    return aggregator.Step(0) ? S_OK : Error_Cancelled;
}

// Only the addressing part of a discovery result, used when a record already gives the identity.
// An empty address is never marked off-subnet.
void CNetworkDevice::TakeAddress(KvDiscovery::IDiscoveredDevice* discovered)
{
    m_ipAddress = Text(discovered->GetIPAddress());
    m_offSubNet = !m_ipAddress.empty() && !KvUtils::CNetworkUtils::IsOnSubnet(m_ipAddress);
    m_hostName = Text(discovered->GetHostName());
    m_networkType = NetworkTypeOfAdapter(discovered->GetAdapterType());
}

void CNetworkDevice::TakeIdentity(KvDiscovery::IDiscoveredDevice* discovered)
{
    m_serialNumber = Text(discovered->GetSerialNumber());
    const std::wstring model = Text(discovered->GetModelName());
    const std::wstring manufacturer = Text(discovered->GetManufacturer());
    if (!model.empty())
    {
        m_modelName = model;
        // The manufacturer is put in front unless the model already begins with it and a space, or
        // unless the one manufacturer and model prefix pair tested here match. Example:
        // manufacturer Acme with model X1 gives Acme X1, and model Acme X1 stays as it is.
        if (!manufacturer.empty() && !BeginsWithNoCase(model, manufacturer + L" ") &&
            !(BeginsWithNoCase(manufacturer, L"Orvane-Tallis") && BeginsWithNoCase(model, L"Orv ")))
            m_modelName = manufacturer + L" " + model;
    }
    m_guid = Text(discovered->GetUUID());
    const std::wstring mac = Text(discovered->GetHardwareAddress());
    // An empty MAC or host name keeps the value already held.
    if (!mac.empty())
        m_mac = mac;
    const std::wstring host = Text(discovered->GetHostName());
    if (!host.empty())
        m_hostName = host;
    m_ipAddress = Text(discovered->GetIPAddress());
    m_offSubNet = !m_ipAddress.empty() && !KvUtils::CNetworkUtils::IsOnSubnet(m_ipAddress);
    m_networkType = NetworkTypeOfAdapter(discovered->GetAdapterType());

    const KvDiscovery::DeviceServices services = discovered->GetServices();
    // No bit set in the low byte means the services are unknown, and print and management are then
    // assumed.
    const bool none = (services & 0xFF) == 0;
    if ((services & KvDiscovery::DeviceService_Print9100) != 0 || none)
        AddFunction(DeviceFunction_Print, L"", L"", m_ipAddress);
    // Scan is added only when the device lacks the manageability contract service but offers one
    // of the two scan services.
    if ((services & KvDiscovery::DeviceService_ManageabilityContract) == 0 &&
        (services & (KvDiscovery::DeviceService_RestScan | KvDiscovery::DeviceService_eSCL)) != 0)
        AddFunction(DeviceFunction_Scan, L"", L"", m_ipAddress);
    if ((services & KvDiscovery::DeviceService_Vedra) != 0 || none)
        AddFunction(DeviceFunction_Management, L"", L"", m_ipAddress);
    if ((services & KvDiscovery::DeviceService_Fax) != 0)
        AddFunction(DeviceFunction_Fax, L"", L"", m_ipAddress);
}

HRESULT CNetworkDevice::InitFromFile(const std::wstring& recordPath, KvDiscovery::IDiscoveredDevice* discovered,
                                     KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InitFromFile");
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        // Clearing first lets nothing from the earlier state survive a failure; for an empty path,
        // the record is also reset, so the device is not installed.
        Clear();
        if (recordPath.empty())
        {
            m_record = KvUtils::CIniFile();
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        }
        m_record.SetFileName(recordPath);
        if (!aggregator.SetMessage(kMessageNone))
            return KV_LOG_RETURN(Error_Cancelled);

        // A readable record gives the identity and functions, and discovery only updates the
        // address. Without a record, a discovery result gives everything; with neither, the device
        // is not found.
        if (LoadDeviceInfo())
        {
            if (discovered != nullptr)
                TakeAddress(discovered);
            if (LoadPrinterInfo())
                KV_LOG_DEBUG(L"LoadPrinterInfo succeeded");
            if (LoadFaxInfo())
                KV_LOG_DEBUG(L"LoadFaxInfo succeeded");
            if (LoadScannerInfo())
                KV_LOG_DEBUG(L"LoadScannerInfo succeeded");
            if (LoadConfigInfo())
                KV_LOG_DEBUG(L"LoadConfigInfo succeeded");
        }
        else
        {
            if (discovered == nullptr)
                return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
            TakeIdentity(discovered);
        }
        // Online only when a discovery result came with the call; a record alone means offline.
        m_online = discovered != nullptr;

        // A filtered model is still fully loaded but is refused to the caller.
        if (IsFilteredModel(m_modelName))
            return KV_LOG_RETURN(DevMgrError_DeviceFiltered);
        return KV_LOG_RETURN(aggregator.Step(0) ? S_OK : Error_Cancelled);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::InitFromIP(const wchar_t* address, const wchar_t* modelName, const wchar_t* serialNumber)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InitFromIP");
    // All three arguments must be non-empty. The device then searches by IP with multicast off,
    // gets only the management function, and writes no record.
    if (address == nullptr || *address == L'\0')
    {
        KV_LOG_ERROR(L"InitFromIP failed because supplied IP address is empty");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    if (modelName == nullptr || *modelName == L'\0')
    {
        KV_LOG_ERROR(L"InitFromIP failed because supplied model name is empty");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    if (serialNumber == nullptr || *serialNumber == L'\0')
    {
        KV_LOG_ERROR(L"InitFromIP failed because supplied serial number is empty");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    try
    {
        m_ipAddress = address;
        m_modelName = modelName;
        m_serialNumber = serialNumber;
        m_multicastEnabled = false;
        m_defaultToSearchByIP = true;
        AddFunction(DeviceFunction_Management, L"", L"", m_ipAddress);
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

void CNetworkDevice::SetOnline(bool online)
{
    m_online = online;
}

void CNetworkDevice::SetForceSearchByAddress(bool force)
{
    m_forceSearchByAddress = force;
}

HRESULT CNetworkDevice::SetFunctionsManually()
{
    try
    {
        // Only missing kinds are added; existing ones keep their strings.
        const DeviceFunctionKind kinds[] = {DeviceFunction_Management, DeviceFunction_Fax, DeviceFunction_Print};
        for (DeviceFunctionKind kind : kinds)
            if (!HasFunction(kind))
                AddFunction(kind, L"", L"", m_ipAddress);
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return DevMgrError_OutOfMemory;
    }
}

// After a change of an installed device: the record is written, then the device is read again
// from it, so what it holds is what the record says.
HRESULT CNetworkDevice::SaveAndReload()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SaveAndReload");
    if (!SaveDeviceInfo())
    {
        KV_LOG_ERROR(L"SaveDeviceInfo failed");
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    // The reload clears the serial-number member, so the argument is taken from a separate copy.
    const std::wstring serialNumber = m_serialNumber;
    return KV_LOG_RETURN(Init(serialNumber.c_str(), nullptr, false));
}

HRESULT CNetworkDevice::InitModelName(const wchar_t* modelName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InitModelName");
    if (modelName == nullptr || *modelName == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        m_modelName = modelName;
        // A device that is not installed keeps the change in memory only.
        return KV_LOG_RETURN(IsInstalled() ? SaveAndReload() : S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::SetIPAddress(const wchar_t* address)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetIPAddress");
    if (address == nullptr || *address == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        m_ipAddress = address;
        // The subnet flag follows the new address, whether the device is installed or not.
        m_offSubNet = !KvUtils::CNetworkUtils::IsOnSubnet(m_ipAddress);
        if (!IsInstalled())
            return KV_LOG_RETURN(S_OK);
        const HRESULT hr = SaveAndReload();
        // A WSD printer is found at its new address by installing it again there.
        if (hr == S_OK && m_wsdInstall)
            UpdateWSDIPAddress();
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CNetworkDevice::SetHostName(const wchar_t* hostName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetHostName");
    if (hostName == nullptr || *hostName == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        m_hostName = hostName;
        return KV_LOG_RETURN(IsInstalled() ? SaveAndReload() : S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

void CNetworkDevice::SetMulticastEnabled(bool enabled)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::SetMulticastEnabled");
    m_multicastEnabled = enabled;
    // Only the record is written; unlike the other setters, the device is not read back.
    if (!IsInstalled())
        return;
    if (SaveDeviceInfo())
        KV_LOG_INFO(0, L"SetMulticastEnabled -- SavedDeviceInfo");
    else
        KV_LOG_ERROR(L"SetMulticastEnabled -- SaveDeviceInfo failed");
}

HRESULT CNetworkDevice::UpdateDeviceInfo(std::wstring uuid)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UpdateDeviceInfo");
    if (uuid.empty())
    {
        KV_LOG_ERROR(L"UpdateDeviceInfo - UUID passed in is empty");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    try
    {
        // The bare UUID gets the urn:uuid: prefix. The address is cleared and multicast enabled,
        // which points a later Refresh toward the identity search. Nothing is written to the
        // record here.
        m_guid = L"urn:uuid:" + uuid;
        m_ipAddress.clear();
        m_multicastEnabled = true;
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

void CNetworkDevice::UpdateInstanceID(std::wstring instanceId)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UpdateInstanceID");
    // The same id, compared without case, changes nothing; an empty held id is always replaced.
    if (!m_printerInstanceId.empty() && _wcsicmp(m_printerInstanceId.c_str(), instanceId.c_str()) == 0)
        return;
    m_printerInstanceId = instanceId;
    // Saved, then read back; bad dev nodes are cleared whether or not either step worked.
    if (!SavePrinterInfo())
        KV_LOG_WARNING(L"CNetworkDevice::UpdateInstanceID - Failed to SavePrinterInfo");
    if (!LoadPrinterInfo())
        KV_LOG_ERROR(L"CNetworkDevice::UpdateInstanceID - LoadPrinterInfo failed");
    m_badDevNodes = false;
}

HRESULT CNetworkDevice::Refresh(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Refresh");
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        if (!aggregator.SetMessage(kMessageRefresh))
            return KV_LOG_RETURN(Error_Cancelled);
        HRESULT hr = S_OK;
        // The identity search runs only on the local subnet, with multicast on and no forced
        // address search. Otherwise the address and the host name are tried in the order set by
        // the search-by-IP default.
        if (!m_offSubNet && m_multicastEnabled && !m_forceSearchByAddress)
        {
            CDeviceDiscoveryProgress relay(&aggregator);
            CDeviceDiscovery discovery(&relay);
            const std::wstring identity = m_guid;
            hr = discovery.SearchById(identity, this);
        }
        else
        {
            // Two steps: the first search, then the second.
            KvUtils::CProgressAggregator steps(&aggregator, 2);
            CDeviceDiscoveryProgress relay(&steps);
            const std::wstring first = m_defaultToSearchByIP ? m_ipAddress : m_hostName;
            const std::wstring second = m_defaultToSearchByIP ? m_hostName : m_ipAddress;
            {
                CDeviceDiscovery discovery(&relay);
                hr = discovery.SearchByAddress(first, this);
            }
            // An address the device does not have is not searched: its refusal would hide the
            // first search's answer.
            if (hr != S_OK && hr != Error_Cancelled && !second.empty())
            {
                // Cancel is checked between the two searches.
                if (!steps.Step(0))
                    return KV_LOG_RETURN(Error_Cancelled);
                CDeviceDiscovery discovery(&relay);
                hr = discovery.SearchByAddress(second, this);
            }
        }
        if (hr == S_OK)
            return KV_LOG_RETURN(S_OK);
        // A failed search reloads an installed device from its record, so partial results from the
        // search do not stay. The device is marked offline either way, and the search's error is
        // returned.
        if (IsInstalled())
        {
            const std::wstring serialNumber = m_serialNumber;
            if (Init(serialNumber.c_str(), nullptr, false) != S_OK)
                KV_LOG_WARNING(L"Init failed");
        }
        m_online = false;
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// The relay ignores device reports and passes on only progress.
void CNetworkDevice::CDeviceDiscoveryProgress::OnAddDevice(INetworkDevice*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnAddDevice");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnRemoveDevice(INetworkDevice*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnRemoveDevice");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnSearchComplete()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnSearchComplete");
}

void CNetworkDevice::CDeviceDiscoveryProgress::OnSearchFailed(HRESULT)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CDeviceDiscoveryProgress::OnSearchFailed");
}

bool CNetworkDevice::CDeviceDiscoveryProgress::OnSearchProgress(double percent, int messageId, ...)
{
    // Without a parent, the search always goes on.
    if (m_parent == nullptr)
        return true;
    va_list args;
    va_start(args, messageId);
    // The variadic arguments are passed on as a va_list, which is valid only between va_start and
    // va_end.
    const bool goOn = m_parent->OnProgress(percent, messageId, args);
    va_end(args);
    return goOn;
}

} // namespace KvDeviceManager
