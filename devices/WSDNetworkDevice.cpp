/*
 * Finds and describes a printer that Windows installed over WSD, starting from the spooler rather
 * than from a record of this program. GetWSDDevice lists the print queues and keeps those on a WSD
 * port whose PnP hardware identifier passes IsThisMydevice. For each one it copies the driver,
 * name, model and port into the object and runs the devnode Init. That Init turns the devnode's
 * ContainerID into the WS-Discovery identity (or finds it by friendly name), then walks the PnP-X
 * instances for serial number, IP address and the service types that decide which functions
 * LoadFunctions adds. The first queue whose serial number or port name equals the key ends the
 * search.
 */
#include "devices/WSDNetworkDevice.h"

#include "devices/PnpInstances.h"

#include <propidl.h>
#include <propsys.h>

#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "devices/DeviceManagerInternal.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/PrintUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"WSDNetworkDevice");

// LoadFunctions compares each reported service type with these strings by exact, case-sensitive
// equality, so a type that differs only in case adds no function.
const wchar_t CWSDNetworkDevice::kPrintDeviceType[] = L"http://schemas.microsoft.com/windows/2006/08/wdp/print/PrintDeviceType";
const wchar_t CWSDNetworkDevice::kScanDeviceType[] = L"http://schemas.microsoft.com/windows/2006/08/wdp/scan/ScanDeviceType";

namespace
{


// Function Discovery and the PnP-X property keys (published values; MinGW's headers lack them).
const GUID kPnpxKeys = {0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}};
// Each PnP-X instance store is read with these keys: GlobalIdentity is compared with m_guid, Types
// gives the service list, and serial number and IP address are copied on a match.
const PROPERTYKEY kKeyGlobalIdentity = {kPnpxKeys, 4096};
const PROPERTYKEY kKeyTypes = {kPnpxKeys, 4097};
const PROPERTYKEY kKeySerialNumber = {kPnpxKeys, 12290};
const PROPERTYKEY kKeyIpAddress = {kPnpxKeys, 12297};
const PROPERTYKEY kKeyFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// The walk's own texts, as this device logs them.
const PnpWalkTexts kWalkTexts = {L"CoCreateInstance failed for Function discovery", nullptr,
                                 L"pFunctionInstanceCollection->Item(i, &pFunctionInstance); failed for i =%d",
                                 L"Open Store failed for i = %d"};

} // namespace

void CWSDNetworkDevice::Clear()
{
    // Keeps the printer instance id and port, unlike the network device's own Clear.
    const std::wstring printerInstanceId = m_printerInstanceId;
    const std::wstring printerPort = m_printerPort;
    // Whatever ClearNetworkState does to the instance id and port, the copies taken above put them
    // back, so a cleared device can still be matched to its print queue.
    ClearNetworkState();
    m_printerInstanceId = printerInstanceId;
    m_printerPort = printerPort;
    m_portName.clear();
    m_installed = false;
    // The base Clear runs last, after this class's own fields are reset.
    CDeviceT<INetworkDevice>::Clear();
}

bool CWSDNetworkDevice::IsInstalled()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::IsInstalled");
    KV_LOG_INFO(0, L"Device is installed? = %d", m_installed ? 1 : 0);
    return m_installed;
}

HRESULT CWSDNetworkDevice::Install(KvUtils::CProgressAggregator*)
{
    // Install never installs anything: an installed device yields AlreadyInstalled and any other
    // yields NotSupported.
    return m_installed ? DevMgrError_AlreadyInstalled : DevMgrError_NotSupported;
}

HRESULT CWSDNetworkDevice::Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::Uninstall");
    if (!m_installed)
        return KV_LOG_RETURN(DevMgrError_DeviceError);
    if (progress != nullptr && !progress->SetMessage(kMessageUninstall))
        return KV_LOG_RETURN(Error_Cancelled);
    const bool print = HasFunction(DeviceFunction_Print);
    const bool scan = HasFunction(DeviceFunction_Scan);
    // A device with neither print nor scan has nothing to remove, so it succeeds without touching
    // progress.
    if (!print && !scan)
        return KV_LOG_RETURN(S_OK);
    // Progress is split into one step per side present, for example two steps when the device both
    // prints and scans.
    KvUtils::CProgressAggregator steps(progress, (print ? 1 : 0) + (scan ? 1 : 0));
    bool rebootRequired = false;
    if (print)
    {
        const HRESULT hr = UninstallWSDPrint(ignoreErrors, false);
        // RebootRequired counts as success here: it is remembered and returned at the end, after
        // the scan side is done.
        if (hr != S_OK && hr != DevMgrError_RebootRequired)
            return KV_LOG_RETURN(hr);
        rebootRequired = hr == DevMgrError_RebootRequired;
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    // The scan side is only cleared in this object; no system call is made for it.
    if (IDeviceFunction* function = FunctionSlot(DeviceFunction_Scan))
        function->Clear();
    // A step is counted only when scan was present, so the number of steps matches the count given
    // at construction.
    if (scan && !steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
}

HRESULT CWSDNetworkDevice::Init(const wchar_t* key, KvUtils::CProgressAggregator* progress, bool)
{
    // The online-only flag is ignored; a WSD queue is found the same way either way.
    return Init(key, progress);
}

HRESULT CWSDNetworkDevice::Init(const wchar_t* key, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::Init");
    // A null or empty key is refused before any state is changed.
    if (key == nullptr || *key == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // The device is marked installed before the search, whatever the search returns;
        // GetWSDDevice sets the flag again on a match.
        m_installed = true;
        return KV_LOG_RETURN(GetWSDDevice(key, progress));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CWSDNetworkDevice::Init(CDevNode devnode, KvUtils::CProgressAggregator*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::Init");
    try
    {
        m_installed = true;
        std::wstring id;
        // A devnode with no readable identifier, or one without a backslash separator, is refused
        // before any Function Discovery walk.
        if (!devnode.GetDeviceID(id) || id.find(L'\\') == std::wstring::npos)
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        // This sets m_guid, which FindDeviceSupportedService compares against, so it must run
        // first.
        GetWSDSerialNumber(devnode);
        m_supportedServiceTypes = FindDeviceSupportedService();
        // When no instance matched or none listed types, printing is assumed so the device still
        // gets a print function.
        if (m_supportedServiceTypes.empty())
            m_supportedServiceTypes.push_back(kPrintDeviceType);
        if (!devnode.GetDeviceID(id))
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        LoadFunctions();
        KV_LOG_DEBUG(L"LoadPrinterInfo succeeded");
        KV_LOG_DEBUG(L"LoadScannerInfo succeeded");
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// Always returns S_OK; a device that is not found simply keeps an empty serial number and address.
HRESULT CWSDNetworkDevice::GetWSDSerialNumber(const CDevNode& devnode)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::GetWSDSerialNumber");
    if (!devnode.GetEnumValue(L"ContainerID", m_containerId))
        m_containerId.clear();
    KV_LOG_INFO(0, L"CWSDNetworkDevice::GetWSDSerialNumber m_sContainerID = %s", m_containerId.c_str());
    // The container identifier is taken to be wrapped in one character on each side, which is
    // stripped: "{abc}" becomes "urn:uuid:abc". Three or more characters are needed for anything
    // to remain.
    if (m_containerId.size() > 2)
    {
        m_guid = L"urn:uuid:" + m_containerId.substr(1, m_containerId.size() - 2);
        KV_LOG_INFO(0, L"CWSDNetworkDevice::GetWSDSerialNumber m_sGUID = %s", m_guid.c_str());
    }
    else
    {
        // The fallback looks the identity up by friendly name, so m_friendlyName must already be
        // set, as GetWSDDevice does before Init.
        m_guid = GetDeviceGUID();
        KV_LOG_INFO(0, L"Device GUID is:  %s ", m_guid.c_str());
    }
    // The callback answers true only for the instance whose GlobalIdentity equals m_guid, ignoring
    // case, and copies its serial number and address.
    WalkPnpInstances(kvLogFunction, kWalkTexts, [this, &kvLogFunction](IPropertyStore& store, int index) {
        bool read = false;
        const std::wstring identity = ReadText(store, kKeyGlobalIdentity, &read);
        if (!read)
        {
            KV_LOG_ERROR(L"pPropertyStore->GetValue(PKEY_PNPX_FriendlyName, &propVar); failed for i =%d", index);
            return false;
        }
        if (_wcsicmp(identity.c_str(), m_guid.c_str()) != 0)
        {
            KV_LOG_INFO(0, L"Did not match the firendly name for m_sGUID i =%d", index);
            return false;
        }
        m_online = true;
        KV_LOG_INFO(0, L"Match the GUID for m_sGUID i =%d", index);
        KV_LOG_INFO(0, L"Here is the GlobalIdentity szFinal = %s", identity.c_str());
        m_serialNumber = ReadText(store, kKeySerialNumber);
        // Only the first reported address is kept.
        const StringList addresses = ReadTexts(store, kKeyIpAddress);
        if (!addresses.empty())
            m_ipAddress = addresses.front();
        KV_LOG_INFO(0, L"Here is the SN = %s", m_serialNumber.c_str());
        return true;
    });
    return KV_LOG_RETURN(S_OK);
}

// Returns the GlobalIdentity of the instance whose friendly name equals m_friendlyName ignoring
// case, or an empty string when none does.
std::wstring CWSDNetworkDevice::GetDeviceGUID()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::GetDeviceGUID");
    std::wstring guid;
    WalkPnpInstances(kvLogFunction, kWalkTexts, [this, &guid, &kvLogFunction](IPropertyStore& store, int index) {
        const std::wstring name = ReadText(store, kKeyFriendlyName);
        if (_wcsicmp(name.c_str(), m_friendlyName.c_str()) != 0)
        {
            KV_LOG_INFO(0, L"Did not match the firendly name = %s for i =%d", name.c_str(), index);
            return false;
        }
        KV_LOG_INFO(0, L"Here is the Friendly name");
        guid = ReadText(store, kKeyGlobalIdentity);
        KV_LOG_INFO(0, L"Here is the GUID");
        return true;
    });
    return guid;
}

// Collects the service types of the instance matching m_guid; a matching instance without types
// still marks the device online but is answered false.
StringList CWSDNetworkDevice::FindDeviceSupportedService()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::FindDeviceSupportedService");
    StringList types;
    WalkPnpInstances(kvLogFunction, kWalkTexts, [this, &types, &kvLogFunction](IPropertyStore& store, int) {
        const std::wstring identity = ReadText(store, kKeyGlobalIdentity);
        if (_wcsicmp(identity.c_str(), m_guid.c_str()) != 0)
            return false;
        m_online = true;
        KV_LOG_INFO(0, L"****Here is the GlobalIdentity szFinal = %s", identity.c_str());
        const StringList found = ReadTexts(store, kKeyTypes);
        if (found.empty())
            return false;
        KV_LOG_INFO(0, L"Going to fill supportedServiceList %d ", static_cast<int>(found.size()));
        int index = 0;
        for (const std::wstring& type : found)
        {
            KV_LOG_INFO(0, L"supportedServiceList %d = %s", index++, type.c_str());
            types.push_back(type);
        }
        return true;
    });
    return types;
}

// Adds one function per recognised service type in list order, then Management in every case:
// types {print, scan} give Print, Scan, Management. Unknown types are skipped, and the result is
// always true.
bool CWSDNetworkDevice::LoadFunctions()
{
    for (const std::wstring& type : m_supportedServiceTypes)
    {
        if (type == kPrintDeviceType)
            AddFunction(DeviceFunction_Print, m_friendlyName, m_driverName, m_ipAddress);
        else if (type == kScanDeviceType)
            AddFunction(DeviceFunction_Scan, m_friendlyName, m_driverName, m_ipAddress);
    }
    AddFunction(DeviceFunction_Management, m_friendlyName, m_driverName, m_ipAddress);
    return true;
}

HRESULT CWSDNetworkDevice::GetWSDDevice(const wchar_t* key, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CWSDNetworkDevice::GetWSDDevice");
    DWORD needed = 0;
    DWORD count = 0;
    // The first call passes no buffer and only learns the size needed; zero means there is no
    // queue at all.
    g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, nullptr, 0, &needed, &count);
    if (needed == 0)
        return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
    // The level-5 records and the strings they point to share this buffer, so it must outlive
    // every use of printers below.
    std::vector<BYTE> buffer(needed, 0);
    count = 0;
    if (!g_pSpoolerApi->EnumPrinters(kPrinterEnumFlags, nullptr, 5, buffer.data(), needed, &needed, &count) || count == 0)
        return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
    const PRINTER_INFO_5W* printers = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    // One progress step per queue, although skipped queues below take no step.
    KvUtils::CProgressAggregator steps(progress, count);
    for (DWORD i = 0; i < count; ++i)
    {
        const std::wstring printerName = printers[i].pPrinterName != nullptr ? printers[i].pPrinterName : L"";
        const std::wstring portName = printers[i].pPortName != nullptr ? printers[i].pPortName : L"";
        std::wstring hardwareId;
        std::wstring instanceId;
        // Four checks in order: a WSD port, a readable hardware identifier, one that
        // IsThisMydevice accepts, and a readable devnode instance id. A queue failing any of them
        // is skipped.
        if (!CPrintUtil::IsWSDPrinter(portName.c_str()) ||
            CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"PnPData", L"HardwareID", hardwareId) != S_OK ||
            !KvUtils::CPrintUtils::IsThisMydevice(KvUtils::CaseInsensitiveString(hardwareId.c_str())) ||
            CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"PnPData", L"DeviceInstanceId", instanceId) != S_OK)
            continue;
        const CDevNode devnode(instanceId.c_str());
        std::wstring driverName;
        std::wstring model;
        // The return codes are not checked, so either value may stay empty.
        CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"DsSpooler", L"driverName", driverName);
        CPrintUtil::GetPrinterDataValue(printerName.c_str(), L"PrinterDriverData", L"Model", model);
        // These fields are overwritten for every queue examined, so Init sees this queue's names;
        // after a failed search they hold the last examined queue's.
        m_driverName = driverName;
        m_friendlyName = printerName;
        m_modelName = model;
        m_portName = portName;
        KV_LOG_WARNING(L"*****Firendly Nmae of the device before init = %s", m_friendlyName.c_str());
        const HRESULT hr = Init(devnode, &steps);
        KV_LOG_INFO(0, L"m_sSerialNumber = %s", m_serialNumber.c_str());
        // The key may be either the serial number or the port name, compared ignoring case. A
        // match ends the search even when Init failed, and that failure is reported as
        // DeviceNotFound.
        if (_wcsicmp(m_serialNumber.c_str(), key) == 0 || _wcsicmp(m_portName.c_str(), key) == 0)
        {
            m_installed = true;
            return KV_LOG_RETURN(hr == S_OK ? S_OK : DevMgrError_DeviceNotFound);
        }
        // Out of memory or cancellation stops the scan; other Init failures just move on to the
        // next queue.
        if (hr == DevMgrError_OutOfMemory || hr == Error_Cancelled)
            break;
        // A false Step means the user cancelled, which is reported as DeviceNotFound once the loop
        // ends.
        if (!steps.Step(0))
            break;
    }
    return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
}

} // namespace KvDeviceManager
