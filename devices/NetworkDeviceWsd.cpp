// A network device's WS-Discovery printer as Windows knows it: the Plug and Play function instance
// whose global identity is the device's, and the print queue Windows made for it.
#include "devices/ComApartment.h"
#include "devices/DevNode.h"
#include "devices/DevNodeManager.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/EmulatedFunctionInstance.h"
#include "devices/NetworkDevice.h"
#include "devices/PnpInstances.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/utils/ServiceControl.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/SpoolerApi.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace KvDeviceManager
{

using namespace KvErrorCode;

// Finds, installs and removes the device's WS-Discovery printer. InstallWSDPrintFunction looks
// among the PnP instances for one whose global identity is m_guid; when none is online,
// InstallWSDPrint runs a Function Discovery query whose reports CollectInstance stores in a
// collection made for that installation. The first instance is associated with PnP-X, and the
// installation waits until the queue named after it exists with a devnode in the device's
// container. Removal tries the live instance's association, then one made for an emulated offline
// instance, then deletes the device's own queue. m_wsdContainerId and m_printerInstanceId, set
// once a queue is accepted, decide which queues and devnodes count as this device's.
KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

namespace
{

// Texts are compared as the system formats them, at most this many characters.
const size_t kPropertyChars = 255;

const wchar_t kPrinterMigrationKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigration";


// Log texts for WalkPnpInstances; DeleteWSDInstance reuses the last two with its own first two.
const PnpWalkTexts kOnlineWalkTexts = {nullptr, L"FD - Failed to get InstanceCollection",
                                       L"FD - pFunctionInstanceCollection->Item(i, &pFunctionInstance); failed for i =%d",
                                       L"FD - Open Store failed for i = %d"};

// Appended to the host and port of a directed probe to form the query's RemoteAddress.
const wchar_t kDirectedPath[] = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
// The query is executed once before each wait, so an unanswered search takes at most 150 seconds
// over five attempts.
const DWORD kQueryWaitsMs[] = {10000, 20000, 30000, 40000, 50000};
// 300 readiness checks, with a pause before each but the last.
const int kReadyChecks = 300;
const DWORD kReadyPauseMs = 1000;

// An empty text never qualifies.
bool IsAllOf(const std::wstring& text, const wchar_t* allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::wstring::npos;
}

bool SameText(const std::wstring& reported, const std::wstring& known)
{
    // Only the first 255 characters of the reported text take part, so a known text longer than
    // that never matches; case is ignored.
    return _wcsicmp(reported.substr(0, kPropertyChars).c_str(), known.c_str()) == 0;
}

const wchar_t kDigits[] = L"0123456789";
const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Host and port of "host", "host:port", "ipv6", "[ipv6]" or "[ipv6]:port".
bool SplitProbeAuthority(const std::wstring& text, std::wstring& host, std::wstring& port)
{
    // For example "[fe80::1]:5357" gives fe80::1 and 5357 and "[fe80::1]" gives no port, while
    // "[fe80::1]x" and "[fe80::1]:" are refused.
    if (!text.empty() && text[0] == L'[')
    {
        const size_t close = text.find(L']');
        if (close == std::wstring::npos || (close + 1 < text.size() && text[close + 1] != L':'))
            return false;
        host = text.substr(1, close - 1);
        port = close + 1 < text.size() ? text.substr(close + 2) : std::wstring();
        return !port.empty() || close + 1 == text.size();
    }
    const size_t colon = text.find(L':');
    // Exactly one colon splits host and port; with two or more the whole text is an unbracketed
    // IPv6 host, so "fe80::1" has no port, while "printer:" is refused for its empty port.
    const bool hostAndPort = colon != std::wstring::npos && text.find(L':', colon + 1) == std::wstring::npos;
    host = hostAndPort ? text.substr(0, colon) : text;
    port = hostAndPort ? text.substr(colon + 1) : std::wstring();
    return !host.empty() && (!hostAndPort || !port.empty());
}

bool IsProbePort(const std::wstring& port)
{
    // No port is allowed; otherwise one to five digits between 1 and 65535, so "0" and "65536"
    // fail, and the length check keeps stoul within range.
    return port.empty() || (port.size() <= 5 && IsAllOf(port, kDigits) && std::stoul(port) >= 1 && std::stoul(port) <= 65535);
}

bool IsIPv6Literal(const std::wstring& address)
{
    // The character check comes first, limiting the text to hex digits, colons and dots before the
    // address parser sees it.
    return IsAllOf(address, L"0123456789abcdefABCDEF:.") && KvUtils::CStringUtils::IsIPv6Address(address);
}

// An interface name or number: the characters a URL carries unescaped.
bool IsZone(const std::wstring& zone)
{
    // At most 64 characters, none of which would need escaping in a URL.
    return zone.size() <= 64 && IsAllOf(zone, (std::wstring(kLetters) + kDigits + L"-._~").c_str());
}

// Canonical dotted decimal: four numbers of 0-255 without leading zeros (which some parsers read
// as octal).
bool IsCanonicalIPv4(const std::wstring& text)
{
    size_t from = 0;
    for (int part = 0; part < 4; ++part)
    {
        const size_t dot = text.find(L'.', from);
        if ((part < 3) != (dot != std::wstring::npos))
            return false;
        const std::wstring number = text.substr(from, dot == std::wstring::npos ? std::wstring::npos : dot - from);
        if (number.empty() || number.size() > 3 || !IsAllOf(number, kDigits) || (number.size() > 1 && number[0] == L'0') ||
            std::stoul(number) > 255)
            return false;
        from = dot + 1;
    }
    return true;
}

// A host name as printers' networks use them (one label is enough, "_" is common), or an IPv4
// address. A name whose last label is a number is read as an address by URL parsers ("12345",
// "127.1", "0x7f.1"): that is accepted only as a canonical IPv4 address.
bool IsHostName(const std::wstring& host)
{
    // At most 253 characters, each label 1 to 63 characters long, so a leading, trailing or
    // doubled dot fails.
    if (host.size() > 253 || !IsAllOf(host, (std::wstring(kLetters) + kDigits + L"-_.").c_str()))
        return false;
    size_t from = 0;
    std::wstring label;
    for (;;)
    {
        const size_t dot = host.find(L'.', from);
        label = host.substr(from, dot == std::wstring::npos ? std::wstring::npos : dot - from);
        if (label.empty() || label.size() > 63)
            return false;
        if (dot == std::wstring::npos)
            break;
        from = dot + 1;
    }
    const bool numeric = IsAllOf(label, kDigits) ||
                         (label.size() >= 2 && label[0] == L'0' && (label[1] == L'x' || label[1] == L'X') &&
                          (label.size() == 2 || IsAllOf(label.substr(2), L"0123456789abcdefABCDEF")));
    return !numeric || IsCanonicalIPv4(host);
}

// PnP-X's container of an identity that carries a UUID: that of the UUID. Empty for any other.
std::wstring UuidContainerOf(const std::wstring& identity)
{
    const std::wstring uuid = CNetworkDevice::IdentityUuid(identity);
    return uuid.empty() ? std::wstring() : L"{" + uuid + L"}";
}

} // namespace

// Runs a fresh check on every call rather than trusting an earlier result.
bool CNetworkDevice::IsWSDPrinterOnline()
{
    CheckWSDPrinterOnline();
    return m_wsdPrinterOnline;
}

// Accepts the queue named m_strPrinterName when its PnP devnode lies in the identity's container,
// and only then records that devnode and container; any failure returns false and changes neither.
bool CNetworkDevice::IsWsdPrinterReady()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::IsWsdPrinterReady");
    std::wstring instanceId;
    if (m_strPrinterName.empty() ||
        CPrintUtil::GetPrinterDataValue(m_strPrinterName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK ||
        instanceId.empty())
        return KV_LOG_RETURN(false);
    // The name alone is no proof: another printer's queue may carry it already, and its devnode
    // would be taken for this device's. The queue counts only in the container PnP-X gave this
    // identity, which the record keeps for reading the printer back.
    const std::wstring container = IdentityContainerId();
    // An empty container, as before the device's instance is known, makes IsOfContainer fail, so
    // the queue is not accepted yet.
    if (!IsOfContainer(instanceId, container))
    {
        KV_LOG_INFO(0, L"The queue %s belongs to another device", m_strPrinterName.c_str());
        return KV_LOG_RETURN(false);
    }
    m_printerInstanceId = instanceId;
    m_wsdContainerId = container;
    KV_LOG_INFO(0, L"DeviceInstanceID is %s", instanceId.c_str());
    return KV_LOG_RETURN(true);
}

// Sets m_wsdPrinterOnline when a PnP instance carries this device's identity, and
// m_wsdPrinterReady when that instance's first IP address is m_ipAddress and its queue is
// accepted.
void CNetworkDevice::CheckWSDPrinterOnline()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CheckWSDPrinterOnline");
    KV_LOG_INFO(0, L"FD - Checking if device is online.");
    // What an earlier check found says nothing about now: a printer removed since then must not
    // count as online (an installation would then "succeed" without a queue).
    m_wsdPrinterOnline = false;
    m_wsdPrinterReady = false;
    try
    {
        bool atItsAddress = false;
        WalkPnpInstances(kvLogFunction, kOnlineWalkTexts, [this, &atItsAddress, &kvLogFunction](IPropertyStore& store,
                                                                                                 int index) {
            bool read = false;
            const std::wstring identity = ReadText(store, KvPlatform::PKEY_PNPX_GlobalIdentity, &read);
            if (!read)
            {
                KV_LOG_INFO(0, L"FD - pPropertyStore->GetValue(PKEY_PNPX_FriendlyName, &propVar); failed for i =%d", index);
                return false;
            }
            // An empty m_guid never matches, so a device without an identity is never online.
            if (m_guid.empty() || !SameText(identity, m_guid))
                return false;
            bool named = false;
            const std::wstring name = ReadText(store, KvPlatform::PKEY_Device_FriendlyName, &named);
            // The instance's friendly name becomes the queue name IsWsdPrinterReady later looks
            // up.
            if (named)
                m_strPrinterName = name;
            const StringList addresses = ReadTexts(store, KvPlatform::PKEY_PNPX_IpAddress);
            // A device found at another address is online but not ready; InstallWSDPrintFunction
            // then only rechecks the queue instead of reinstalling.
            atItsAddress = !addresses.empty() && SameText(addresses.front(), m_ipAddress);
            // Only the initial -1 is turned into 1; any other state is kept.
            if (m_wsdOnlineState == -1)
                m_wsdOnlineState = 1;
            m_wsdPrinterOnline = true;
            return true;
        });
        // After the walk: the queue's check may walk the instances again for the container.
        if (atItsAddress)
            m_wsdPrinterReady = IsWsdPrinterReady();
    }
    catch (const std::bad_alloc&)
    {
        KV_LOG_ERROR(L"Out of memory while checking the WSD printer");
    }
    if (!m_wsdPrinterOnline)
        KV_LOG_INFO(0, L"Printer not online.");
}

// PnP-X deletes the association of the device it is given; for an offline printer that is an
// emulated instance carrying only the identity.
HRESULT CNetworkDevice::DeleteWSDOfflineDevice(bool keepMigrationEntry)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteWSDOfflineDevice");
    KV_LOG_INFO(0, L"Start of DeleteWSDOfflineDevice");
    CEmulatedFunctionInstance emulated(m_guid);
    HRESULT hr = S_OK;
    {
        // The COM objects below are declared after the apartment, so they are released before it
        // is left.
        CComApartment apartment;
        ComPtr<IUnknown> unknown;
        ComPtr<KvPlatform::IFunctionDiscoveryServiceProvider> provider;
        ComPtr<KvPlatform::IPNPXAssociation> association;
        IUnknown* rawUnknown = nullptr;
        // Each step runs only when the previous one succeeded, and hr keeps the first failure:
        // create the association object, ask it for the service provider, initialize that with the
        // emulated instance, then delete.
        hr = g_pComApi->CoCreateInstance(KvPlatform::CLSID_PNPXAssociation, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&rawUnknown));
        unknown.reset(rawUnknown);
        if (SUCCEEDED(hr))
        {
            KvPlatform::IFunctionDiscoveryServiceProvider* rawProvider = nullptr;
            hr = unknown->QueryInterface(KvPlatform::IID_IFunctionDiscoveryServiceProvider,
                                         reinterpret_cast<void**>(&rawProvider));
            provider.reset(rawProvider);
        }
        if (SUCCEEDED(hr))
        {
            KvPlatform::IPNPXAssociation* rawAssociation = nullptr;
            hr = provider->Initialize(&emulated, KvPlatform::IID_IPNPXAssociation, reinterpret_cast<void**>(&rawAssociation));
            association.reset(rawAssociation);
        }
        if (SUCCEEDED(hr))
            hr = association ? association->Delete(nullptr) : E_POINTER;
    }
    if (SUCCEEDED(hr))
        KV_LOG_INFO(0, L"WSD Offline device successfully deleted.");
    else
        KV_LOG_INFO(0, L"Error deleting the WSD Offline device");
    // The migration entry is handled whatever the association result; UninstallWSDPrint passes its
    // keepDriver flag here.
    if (!keepMigrationEntry)
    {
        // The serial number comes from the network and names the subkey: an empty one would be
        // the key itself, a path another key.
        if (!KvUtils::IsSafePathSegment(m_serialNumber))
        {
            KV_LOG_ERROR(L"Refused a serial number that is not one key name");
        }
        else
        {
            HKEY migration = nullptr;
            // A missing key or a failed deletion is not reported; only hr is returned.
            if (g_pRegistryApi->OpenKey(HKEY_LOCAL_MACHINE, kPrinterMigrationKey, KEY_ALL_ACCESS, &migration) ==
                ERROR_SUCCESS)
            {
                g_pRegistryApi->DeleteKey(migration, m_serialNumber.c_str());
                g_pRegistryApi->CloseKey(migration);
            }
        }
    }
    return KV_LOG_RETURN(hr);
}

// Deletes through the association service of the live instance whose identity is m_guid; true only
// when that deletion succeeded, so a missing instance or a failed service lookup lets
// UninstallWSDPrint fall back.
bool CNetworkDevice::DeleteWSDInstance()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteWSDInstance");
    KV_LOG_INFO(0, L"FD - Deleting the device instance from the Association database");
    bool matched = false;
    bool deleted = false;
    const PnpWalkTexts texts = {L"FD - Failed to CoCreate an FD instance", L"FD - Failed to get InstanceCollection",
                                kOnlineWalkTexts.itemFailed, kOnlineWalkTexts.storeFailed};
    WalkPnpInstances(kvLogFunction, texts,
                     [this, &matched, &deleted, &kvLogFunction](KvPlatform::IFunctionInstance& instance,
                                                                IPropertyStore& store, int index) {
                         const std::wstring identity = ReadText(store, KvPlatform::PKEY_PNPX_GlobalIdentity);
                         if (m_guid.empty() || !SameText(identity, m_guid))
                             return false;
                         matched = true;
                         KvPlatform::IPNPXAssociation* raw = nullptr;
                         if (FAILED(instance.QueryService(KvPlatform::CLSID_PNPXAssociation, KvPlatform::IID_IPNPXAssociation,
                                                          reinterpret_cast<void**>(&raw))) ||
                             raw == nullptr)
                         {
                             KV_LOG_INFO(0, L"FD - pFunctionInstance->QueryService(); failed for i =%d", index);
                             // The instance matched even though it could not be deleted; deleted
                             // stays false.
                             return true;
                         }
                         ComPtr<KvPlatform::IPNPXAssociation> association(raw);
                         deleted = SUCCEEDED(association->Delete(nullptr));
                         if (deleted)
                             KV_LOG_INFO(0, L"FD - Succeeded deleting device");
                         else
                             KV_LOG_ERROR(L"FD - Failed to delete device");
                         return true;
                     });
    if (!matched)
        KV_LOG_ERROR(L"FD - Failed to the IFunctionInstance of the device to delete.");
    return KV_LOG_RETURN(deleted);
}

// A queue is this device's WSD queue when it is on a WSD port and Windows made it for the devnode
// the record names, or for a devnode of the device's own container: never merely the first WSD
// queue of the product, nor a queue on another port of the same container (Windows may hold a
// printer's USB and network connections in one).
bool CNetworkDevice::IsOwnWSDQueue(const std::wstring& queueName, const std::wstring& portName)
{
    // The port check comes first; only queues on WSD ports have their PnP data read.
    if (!CPrintUtil::IsWSDPrinter(portName.c_str()))
        return false;
    std::wstring instanceId;
    if (CPrintUtil::GetPrinterDataValue(queueName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK ||
        instanceId.empty())
        return false;
    // The devnode the record names is accepted directly, ignoring case.
    if (!m_printerInstanceId.empty() && _wcsicmp(instanceId.c_str(), m_printerInstanceId.c_str()) == 0)
        return true;
    return IsOfContainer(instanceId, OwnWsdContainerId());
}

// Windows puts every devnode of a PnP-X device into the device's container. The computer's own
// container, or a text that names none, makes nothing the device's.
bool CNetworkDevice::IsOfContainer(const std::wstring& instanceId, const std::wstring& containerId)
{
    std::wstring container;
    // The container check runs first, so an unusable container id is refused before any devnode is
    // opened; the devnode's ContainerID is then compared ignoring case.
    return CDevNodeManager::IsDeviceContainerId(containerId) &&
           CDevNode(instanceId.c_str()).GetEnumValue(L"ContainerID", container) &&
           _wcsicmp(container.c_str(), containerId.c_str()) == 0;
}

// The container the installation accepted (or the record kept); before any, the one PnP-X gives an
// identity that carries a UUID.
std::wstring CNetworkDevice::OwnWsdContainerId() const
{
    // For example an identity "urn:uuid:<uuid>" with nothing accepted yet gives "{<uuid>}"; an
    // identity without a UUID gives empty, which IsOfContainer refuses.
    return !m_wsdContainerId.empty() ? m_wsdContainerId : UuidContainerOf(m_guid);
}

// A UUID identity yields its container directly; any other needs the live PnP instance with this
// identity and takes the container Windows gave it, or empty when there is none yet.
std::wstring CNetworkDevice::IdentityContainerId()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::IdentityContainerId");
    std::wstring container = UuidContainerOf(m_guid);
    if (!container.empty())
        return container;
    WalkPnpInstances(kvLogFunction, kOnlineWalkTexts, [this, &container](IPropertyStore& store, int) {
        if (m_guid.empty() || !SameText(ReadText(store, KvPlatform::PKEY_PNPX_GlobalIdentity), m_guid))
            return false;
        container = ReadGuidText(store, KvPlatform::PKEY_Device_ContainerId);
        return !container.empty();
    });
    if (container.empty())
        KV_LOG_INFO(0, L"No container is known yet for the identity %s", m_guid.c_str());
    return container;
}

// Deletes the first queue IsOwnWSDQueue accepts and stops there; DeviceNotFound when none is
// accepted.
HRESULT CNetworkDevice::DeleteOwnWSDQueue()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DeleteOwnWSDQueue");
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call only asks for the buffer size; a size of zero is reported as a failed call.
    g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    std::vector<BYTE> buffer(needed, 0);
    if (!g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, buffer.data(), needed, &needed, &returned))
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    const auto* queues = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
    {
        if (queues[i].pPrinterName == nullptr || queues[i].pPortName == nullptr ||
            !IsOwnWSDQueue(queues[i].pPrinterName, queues[i].pPortName))
            continue;
        // A writable copy, since OpenPrinter takes a non-const name.
        std::wstring name = queues[i].pPrinterName;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE queue = nullptr;
        if (!g_pSpoolerApi->OpenPrinter(&name[0], &queue, &access))
        {
            KV_LOG_ERROR(L"CNetworkDevice::UninstallWSDPrint() - Failed to OpenPrinter() - %08X",
                         static_cast<unsigned>(GetLastError()));
            return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
        }
        const bool deleted = g_pSpoolerApi->DeletePrinter(queue) != FALSE;
        if (!deleted)
            KV_LOG_ERROR(L"CNetworkDevice::UninstallWSDPrint() - Failed to DeletePrinter() - %08X",
                         static_cast<unsigned>(GetLastError()));
        // The handle is closed whether the deletion succeeded or not.
        g_pSpoolerApi->ClosePrinter(queue);
        return KV_LOG_RETURN(deleted ? S_OK : DevMgrError_SystemCallFailed);
    }
    return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
}

// Purges the queue's jobs, removes the PnP-X association or the queue, then, unless keepDriver,
// removes the driver and clears the print function; a failed purge only warns.
HRESULT CNetworkDevice::UninstallWSDPrint(bool ignoreErrors, bool keepDriver)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UninstallWSDPrint");
    CDeviceFunction* print = FunctionSlot(DeviceFunction_Print);
    if (print != nullptr && !print->GetFriendlyName().empty())
    {
        const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(print->GetFriendlyName().c_str());
        if (purged != S_OK)
            KV_LOG_WARNING(L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d", print->GetFriendlyName().c_str(),
                           static_cast<int>(purged));
    }
    HRESULT hr = S_OK;
    // The offline deletion runs only when the live one did not delete, and the queue is deleted
    // only when both failed; hr is then that deletion's result.
    if (!DeleteWSDInstance() && DeleteWSDOfflineDevice(keepDriver) != S_OK)
        hr = DeleteOwnWSDQueue();
    bool rebootRequired = false;
    // The driver is removed only after a successful removal and only when a driver name is known.
    if (!keepDriver && hr == S_OK && print != nullptr && !print->GetDriverName().empty())
    {
        // Every outcome leaves the removal successful; the failures are logged.
        RemovePrinterDriver(print->GetDriverName(), rebootRequired);
    }
    // With keepDriver the print function keeps its names.
    if (!keepDriver && print != nullptr)
        print->Clear();
    // ignoreErrors hides every failure, a needed reboot included.
    if (ignoreErrors)
        return KV_LOG_RETURN(S_OK);
    // A reboot is reported only when the removal itself succeeded.
    return KV_LOG_RETURN(hr == S_OK && rebootRequired ? DevMgrError_RebootRequired : hr);
}

// Turns an address or host name, with an optional port, into the URL of a directed WS-Discovery
// probe, or empty when the text is refused.
std::wstring CNetworkDevice::DirectedProbeAddress(const std::wstring& addressOrHost)
{
    std::wstring host;
    std::wstring port;
    if (!SplitProbeAuthority(addressOrHost, host, port) || !IsProbePort(port))
        return std::wstring();
    const size_t zone = host.find(L'%');
    // Any colon left in the host marks IPv6, whether it came bracketed or as an unbracketed
    // address.
    const bool ipv6 = host.find(L':') != std::wstring::npos;
    // Only an address or a host name may become part of the URL: nothing that could add a path,
    // a query or a user to it, nor make the name read as another address.
    if (ipv6 ? !IsIPv6Literal(host.substr(0, zone)) || (zone != std::wstring::npos && !IsZone(host.substr(zone + 1)))
             : !IsHostName(host))
        return std::wstring();
    // A zone is written "%25<zone>" inside the brackets, as URLs require.
    const std::wstring authority =
        ipv6 ? L"[" + (zone == std::wstring::npos ? host : host.substr(0, zone) + L"%25" + host.substr(zone + 1)) + L"]"
             : host;
    return L"http://" + authority + (port.empty() ? L"" : L":" + port) + kDirectedPath;
}

HRESULT CNetworkDevice::GetPrinterFunctionInstancePointer()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::GetPrinterFunctionInstancePointer");
    // Both services are enabled when found disabled, before the query needs them.
    for (const wchar_t* service : {L"fdPHost", L"FDResPub"})
        if (KvUtils::CServiceControl::DoQuerySvcDisabled(service))
            KvUtils::CServiceControl::DoEnableSvc(service);
    KvPlatform::IFunctionDiscovery* rawDiscovery = nullptr;
    if (FAILED(g_pComApi->CoCreateInstance(KvPlatform::CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL,
                                           KvPlatform::IID_IFunctionDiscovery, reinterpret_cast<void**>(&rawDiscovery))) ||
        rawDiscovery == nullptr)
    {
        KV_LOG_ERROR(L"FD failed to CoCreate an FD for install.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    // Creating the query registers this object as its notification sink, so OnUpdate receives its
    // reports.
    ComPtr<KvPlatform::IFunctionDiscovery> discovery(rawDiscovery);
    KvPlatform::IFunctionInstanceCollectionQuery* rawQuery = nullptr;
    if (FAILED(discovery->CreateInstanceCollectionQuery(KvPlatform::kWsdProviderCategory, nullptr, TRUE, this, nullptr,
                                                        &rawQuery)) ||
        rawQuery == nullptr)
    {
        KV_LOG_ERROR(L"FD failed to create query instance for %s to install.", m_ipAddress.c_str());
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    ComPtr<KvPlatform::IFunctionInstanceCollectionQuery> query(rawQuery);
    std::wstring name = L"RemoteAddress";
    std::wstring value;
    // Multicast constrains the query to the device's GUID; otherwise a directed probe goes to the
    // IP address or the host name.
    if (m_multicastEnabled)
    {
        KV_LOG_INFO(0, L"Installing WSD device by GUID");
        name = L"ProviderInstanceID";
        value = m_guid;
    }
    else if (m_defaultToSearchByIP)
    {
        KV_LOG_INFO(0, L"Installing WSD device by IP");
        value = DirectedProbeAddress(m_ipAddress);
    }
    else
    {
        KV_LOG_INFO(0, L"Installing WSD device by Hostname");
        value = DirectedProbeAddress(m_hostName);
    }
    // An empty value, from a refused address or an empty GUID, fails before anything is executed.
    if (value.empty() || FAILED(query->AddQueryConstraint(name.c_str(), value.c_str())))
    {
        KV_LOG_ERROR(L"FD failed to AddQueryConstraint for %s to install.", m_ipAddress.c_str());
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    if (m_operationSucceeded == nullptr)
        return KV_LOG_RETURN(DevMgrError_Fail);
    // Reset before the first execution so a signal left from an earlier query does not count.
    g_pKernelApi->ResetEvent(m_operationSucceeded);
    // Waits of 10, 20, 30, 40 and 50 seconds; OnUpdate sets the event once an instance has been
    // reported.
    for (DWORD waitMs : kQueryWaitsMs)
    {
        // Execute is expected to run asynchronously; any other result, S_OK included, fails the
        // install.
        if (query->Execute(nullptr) != E_PENDING)
        {
            KV_LOG_ERROR(L"FD failed to execute query instance to install.");
            return KV_LOG_RETURN(DevMgrError_Fail);
        }
        if (g_pKernelApi->WaitForSingleObject(m_operationSucceeded, waitMs) == WAIT_OBJECT_0)
            return KV_LOG_RETURN(S_OK);
    }
    KV_LOG_ERROR(L"FD - Timed-out discovering device at %s.", m_ipAddress.c_str());
    return KV_LOG_RETURN(DevMgrError_DiscoveryTimeout);
}

// The collection that receives the query's reports belongs to one installation: it is made in the
// installation's apartment and released, and forgotten, before that apartment is left. Kept any
// longer, a later installation (another apartment) would reuse it, instances of an old address
// included, and its release would run outside any apartment, after COM may have unloaded its code.
class CNetworkDevice::CInstallationCollection
{
public:
    explicit CInstallationCollection(CNetworkDevice& device) : m_device(device) {}
    // Releases the collection on every return from the installation, early ones included.
    ~CInstallationCollection() { m_device.ForgetInstanceCollection(); }
    CInstallationCollection(const CInstallationCollection&) = delete;
    CInstallationCollection& operator=(const CInstallationCollection&) = delete;

private:
    CNetworkDevice& m_device;
};

// The pointer is taken out under the lock and released after it; CollectInstance uses the
// collection only while holding the lock, so no report can reach it after the swap.
void CNetworkDevice::ForgetInstanceCollection()
{
    KvPlatform::IFunctionInstanceCollection* collection = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_collectionLock);
        std::swap(collection, m_pFunctionInstanceCollection);
    }
    if (collection != nullptr)
        collection->Release();
}

HRESULT CNetworkDevice::InstallWSDPrint(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallWSDPrint");
    // The apartment is declared before the scope guard, so the collection is forgotten and
    // released before the apartment is left.
    CComApartment apartment;
    // Drops any collection left behind, so earlier reports cannot stand for this installation.
    ForgetInstanceCollection();
    CInstallationCollection scope(*this);
    KvPlatform::IFunctionInstanceCollection* created = nullptr;
    if (FAILED(g_pComApi->CoCreateInstance(KvPlatform::CLSID_FunctionInstanceCollection, nullptr, CLSCTX_ALL,
                                           KvPlatform::IID_IFunctionInstanceCollection,
                                           reinterpret_cast<void**>(&created))) ||
        created == nullptr)
    {
        KV_LOG_ERROR(L"FDNotification::Initialize - CoCreateInstance of FunctionInstanceCollection failed.");
        KV_LOG_ERROR(L"GetPrinterInstance failed");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    {
        std::lock_guard<std::mutex> guard(m_collectionLock);
        // From here OnUpdate may add reports to the new collection.
        m_pFunctionInstanceCollection = created;
    }
    HRESULT hr = GetPrinterFunctionInstancePointer();
    // A timeout with multicast is retried once by address or host name; m_multicastEnabled stays
    // false afterwards.
    if (hr == DevMgrError_DiscoveryTimeout && m_multicastEnabled)
    {
        m_multicastEnabled = false;
        KV_LOG_INFO(0, L"Setting multicast to be false and retryingthe GetPrinterFunctionInstancePointer call again to "
                       L"force the install to go via IP");
        hr = GetPrinterFunctionInstancePointer();
    }
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    std::unique_ptr<KvUtils::CProgressAggregator> installProgress(
        progress != nullptr ? new KvUtils::CProgressAggregator(progress, 1) : nullptr);
    // m_pInstallProgress points at the child progress only while the install runs; it is reset
    // before installProgress frees it.
    m_pInstallProgress = installProgress.get();
    KvPlatform::IFunctionInstance* rawInstance = nullptr;
    // The first reported instance is installed; further ones were only logged.
    if (SUCCEEDED(m_pFunctionInstanceCollection->Item(0, &rawInstance)) && rawInstance != nullptr)
    {
        ComPtr<KvPlatform::IFunctionInstance> instance(rawInstance);
        hr = DoWsdInstall(instance.get());
        if (hr != S_OK)
        {
            KV_LOG_ERROR(L"WSD Install failed");
        }
        else
        {
            KV_LOG_INFO(0, L"Install completed");
            // The record is updated only after a successful install.
            hr = UpdatePrinterInstance();
        }
    }
    else
    {
        KV_LOG_ERROR(L"Failed to find a WSD printer");
        hr = DevMgrError_Fail;
    }
    m_pInstallProgress = nullptr;
    return KV_LOG_RETURN(hr);
}

HRESULT CNetworkDevice::DoWsdInstall(KvPlatform::IFunctionInstance* instance)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::DoWsdInstall");
    // Marked as a WSD install before any step, so the mark stays when a later step fails.
    m_wsdInstall = true;
    if (instance == nullptr)
    {
        KV_LOG_ERROR(L"DoWsdInstall - pIFunctionInstance passed in is NULL.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    KvPlatform::IPNPXAssociation* rawAssociation = nullptr;
    if (FAILED(instance->QueryService(KvPlatform::CLSID_PNPXAssociation, KvPlatform::IID_IPNPXAssociation,
                                      reinterpret_cast<void**>(&rawAssociation))) ||
        rawAssociation == nullptr)
    {
        KV_LOG_ERROR(L"FD failed to query association service.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    ComPtr<KvPlatform::IPNPXAssociation> association(rawAssociation);
    if (FAILED(association->Associate(nullptr)))
    {
        KV_LOG_ERROR(L"FD failed to associate the device.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    IPropertyStore* rawStore = nullptr;
    if (FAILED(instance->OpenPropertyStore(STGM_READ, &rawStore)) || rawStore == nullptr)
    {
        KV_LOG_ERROR(L"FD failed to open the property store.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    ComPtr<IPropertyStore> store(rawStore);
    bool named = false;
    const std::wstring name = ReadText(*store, KvPlatform::PKEY_Device_FriendlyName, &named);
    if (!named)
    {
        KV_LOG_ERROR(L"FD failed to get PKEY_Device_FriendlyName from the property store.");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    // The friendly name is the queue name IsWsdPrinterReady looks up.
    m_strPrinterName = name;
    // The wait runs only when the queue is not acceptable yet.
    return KV_LOG_RETURN(IsWsdPrinterReady() ? S_OK : WaitForWSDQueue());
}

// Windows makes the queue's devnode some time after the association: at most 299 pauses of a
// second, cancellable through the installation's progress.
HRESULT CNetworkDevice::WaitForWSDQueue()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::WaitForWSDQueue");
    bool timedOut = false;
    bool cancelled = false;
    for (int left = kReadyChecks;;)
    {
        if (--left > 0)
        {
            KV_LOG_INFO(0, L"Waiting for %s to be ready", m_strPrinterName.c_str());
            g_pKernelApi->Sleep(kReadyPauseMs);
        }
        else
        {
            KV_LOG_INFO(0, L"Timed-out Waiting for %s to be ready", m_strPrinterName.c_str());
            timedOut = true;
        }
        // SetMessage returning false is taken as cancellation; it is asked on every round, the
        // last included.
        if (m_pInstallProgress != nullptr && !m_pInstallProgress->SetMessage(0))
            cancelled = true;
        const bool ready = IsWsdPrinterReady();
        if (ready || timedOut || cancelled)
            break;
    }
    // Cancellation is reported before a timeout, even when the queue became ready in the same
    // round.
    if (cancelled)
        return KV_LOG_RETURN(Error_Cancelled);
    return KV_LOG_RETURN(timedOut ? DevMgrError_DiscoveryTimeout : S_OK);
}

// Renames the queue during an address update, marks and records the WSD install, then stores the
// printer instance when one was accepted.
HRESULT CNetworkDevice::UpdatePrinterInstance()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UpdatePrinterInstance");
    if (m_updatingWSDAddress)
        RenameWSDQueue();
    m_wsdInstall = true;
    KvUtils::IIniFile& record = m_record;
    // The flag is written to DeviceInfo at once; the instance waits for RecordPrinterInstance.
    record.SetBool(L"DeviceInfo", L"WSDInstall", true);
    if (m_printerInstanceId.empty())
        return KV_LOG_RETURN(S_OK);
    return KV_LOG_RETURN(RecordPrinterInstance());
}

// The queue Windows made for the reinstalled printer takes the name the old one had, so that
// users and their settings find it again.
void CNetworkDevice::RenameWSDQueue()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::RenameWSDQueue");
    if (m_strPreviousPrinterName.empty())
    {
        KV_LOG_INFO(0, L"No original printer name was found.");
        return;
    }
    KV_LOG_INFO(0, L"Changing the port of Original Printer Name: %s to the new wsd port", m_strPreviousPrinterName.c_str());
    std::wstring name = m_strPrinterName;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE queue = nullptr;
    if (name.empty() || !g_pSpoolerApi->OpenPrinter(&name[0], &queue, &access))
    {
        KV_LOG_INFO(0, L"Failed to open printer: %s", name.c_str());
        return;
    }
    DWORD needed = 0;
    g_pSpoolerApi->GetPrinter(queue, 2, nullptr, 0, &needed);
    // A size below PRINTER_INFO_2W means the first call gave nothing usable.
    if (needed >= sizeof(PRINTER_INFO_2W))
    {
        std::vector<BYTE> buffer(needed, 0);
        if (g_pSpoolerApi->GetPrinter(queue, 2, buffer.data(), needed, &needed))
        {
            std::wstring previous = m_strPreviousPrinterName;
            // Only the name is changed; every other setting goes back as read, and previous stays
            // alive until SetPrinter has run.
            reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPrinterName = &previous[0];
            g_pSpoolerApi->SetPrinter(queue, 2, buffer.data(), 0);
        }
    }
    // The handle is closed on every path once it has been opened.
    g_pSpoolerApi->ClosePrinter(queue);
}

// Reinstalls the WSD printer at a new address: keeps the old queue name for RenameWSDQueue,
// removes the association while keeping the driver and the printer migration entry, then installs
// again.
HRESULT CNetworkDevice::UpdateWSDIPAddress()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::UpdateWSDIPAddress");
    m_updatingWSDAddress = true;
    if (CDeviceFunction* print = FunctionSlot(DeviceFunction_Print))
        m_strPreviousPrinterName = print->GetFriendlyName();
    // With ignoreErrors the uninstall always reports success.
    HRESULT hr = UninstallWSDPrint(true, true);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    hr = InstallWSDPrint(nullptr);
    // A discovery timeout counts as success here.
    if (hr == DevMgrError_DiscoveryTimeout)
    {
        KV_LOG_INFO(0, L"InstallWSDPrint returned timeout - resetting error");
        hr = S_OK;
    }
    return KV_LOG_RETURN(hr);
}

// Saves the device info, then acts on what CheckWSDPrinterOnline finds: online and ready records
// the instance, online elsewhere only rechecks the queue, offline clears the stale offline entry
// and installs anew. Any failure uninstalls again.
HRESULT CNetworkDevice::InstallWSDPrintFunction(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::InstallWSDPrintFunction");
    HRESULT hr = S_OK;
    try
    {
        if (!SaveDeviceInfo())
        {
            KV_LOG_ERROR(L"SaveDeviceInfo failed");
            // A save failure survives only when no later branch sets hr; the ready branch and the
            // install both do.
            hr = DevMgrError_SystemCallFailed;
        }
        CheckWSDPrinterOnline();
        if (m_wsdPrinterOnline && m_wsdPrinterReady)
        {
            UpdatePrinterInstance();
            hr = S_OK;
        }
        else if (m_wsdPrinterOnline)
        {
            if (IsWsdPrinterReady())
                UpdatePrinterInstance();
        }
        else
        {
            // Deletes the offline association and the migration entry before installing.
            DeleteWSDOfflineDevice(false);
            hr = InstallWSDPrint(progress);
        }
    }
    catch (const std::bad_alloc&)
    {
        hr = DevMgrError_OutOfMemory;
    }
    if (hr != S_OK)
    {
        const HRESULT cleanup = Uninstall(nullptr, true);
        if (cleanup != S_OK)
            KV_LOG_ERROR(L"Uninstall failed with %d", static_cast<int>(cleanup));
        return KV_LOG_RETURN(hr);
    }
    // Success clears any stale-devnode flag the loaders set.
    m_badDevNodes = false;
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
