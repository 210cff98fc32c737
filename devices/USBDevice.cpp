/*
 * Builds the model of a USB-connected printer from its USB device devnode and the devnodes below
 * it, and removes the device again. Init finds or accepts the devnode and checks that it has a
 * plain USB identifier, passes the configured filter and is not a hub. Refresh then walks that
 * devnode and its children, sorting each one by setup class into function slots and recording
 * devnodes with bad configuration flags or no driver. ChooseModelName runs after the walk because
 * it reads the filled slots. Uninstall purges the print queues, removes the devnodes or the whole
 * container, and then the printer drivers.
 */
#include "devices/USBDevice.h"

#include <mutex>
#include <new>

#include "devices/DevNodeManager.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/ZandtConfig.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"USBDevice");

namespace
{

// These setup classes select the Scan routine in ScanDevNode. kImageClass also serves as the
// interface class whose path becomes the address of scan and management functions.
const GUID kPrinterClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
const GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kUsbDeviceClass = {0x88BAE032, 0x5A81, 0x49F0, {0xBC, 0x3D, 0xA4, 0xFF, 0x13, 0x82, 0x16, 0xD6}};
const GUID kDiskDriveClass = {0x4D36E967, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// The interface path is read from the parent of a printer devnode and becomes the address of print
// and fax functions.
const GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
// ScanUsbDeviceClass tries this interface first, and only then the three below, in order.
const GUID kVendorInterface10 = {0x72463DE3, 0x8406, 0x4AF2, {0xA1, 0x3B, 0xEB, 0x73, 0x51, 0xC9, 0x4E, 0x2A}};
const GUID kVendorInterfaces7[] = {
    {0xAFB4B8B5, 0x6712, 0x4AF4, {0x9C, 0x8E, 0x12, 0x7A, 0x20, 0x11, 0x38, 0xD7}},
    {0x03ED8E60, 0x777A, 0x48C8, {0x90, 0x3E, 0x73, 0xA7, 0x69, 0x23, 0xF0, 0x0A}},
    {0x4E5B5531, 0xAC60, 0x4623, {0x86, 0x72, 0xBD, 0x70, 0xF2, 0x8D, 0xE4, 0xCC}},
};

const int kMessageRefresh = 4;
const int kMessageEnumeration = 8;
const DWORD kConfigFlagFinishInstallAction = 0x20000;  // CONFIGFLAG_FINISHINSTALL_ACTION

// Order in which a function's driver name becomes the device's model name.
const DeviceFunctionKind kModelNameOrder[] = {DeviceFunction_Print,         DeviceFunction_Scan,
                                              DeviceFunction_Fax,           DeviceFunction_MassStorage,
                                              DeviceFunction_Unused6,       DeviceFunction_ManagementWinUSB,
                                              DeviceFunction_Management,    DeviceFunction_VendorWinUSB};

// The filter is cached once it has been read. Because an empty cache means "not loaded", an empty
// configured filter is read again on every call.
std::mutex g_usbIdLock;
std::wstring g_usbIdFilter;

// The result is empty when the driver key has no DriverDesc. Refresh takes that as a missing
// driver.
std::wstring DriverDescription(const CDevNode& devnode)
{
    std::wstring description;
    devnode.GetDriverValue(L"DriverDesc", description);
    return description;
}

// The result is empty when there is no parent or the parent exposes no USB print interface.
std::wstring ParentPrintInterfacePath(const CDevNode& devnode)
{
    CDevNode parent;
    std::wstring path;
    if (devnode.GetParent(parent))
        parent.GetDevicePath(kUsbPrintInterface, path);
    return path;
}

// "USB\VID_xxxx&PID_yyyy" and not an interface of a composite device ("&MI_").
bool IsUsbDeviceIdentifier(const std::wstring& idPart)
{
    // The prefix is compared in any case. "USB\VID_1234&PID_5678" passes, but
    // "USB\VID_1234&PID_5678&MI_01" is an interface of a composite device and fails. "&MI_" is
    // looked for only from "&PID_" on.
    if (idPart.size() < 8 || _wcsnicmp(idPart.c_str(), L"USB\\VID_", 8) != 0)
        return false;
    const size_t pid = KvUtils::CaseInsensitiveString(idPart.c_str()).find(L"&PID_", 8);
    if (pid == KvUtils::CaseInsensitiveString::npos)
        return false;
    return !ContainsNoCase(idPart, L"&MI_", pid);
}

bool IsHub(const CDevNode& devnode)
{
    // A hub is recognised by either compatible ID, compared in any case.
    StringList compatibleIds;
    devnode.GetRegistryProperty(DevNodeProperty_CompatibleIds, compatibleIds);
    for (const std::wstring& id : compatibleIds)
        if (_wcsicmp(id.c_str(), L"USB\\Class_09") == 0 || _wcsicmp(id.c_str(), L"USB\\HubClass") == 0)
            return true;
    return false;
}

} // namespace

std::wstring GetUsbIdFilter()
{
    std::lock_guard<std::mutex> lock(g_usbIdLock);
    if (g_usbIdFilter.empty())
        g_usbIdFilter = KvUtils::CZandtConfig::GetUsbId();
    return g_usbIdFilter;
}

bool CUSBDevice::IsInstalled()
{
    // An object that has not been initialized has no device ID and counts as not installed.
    return m_devNode.HasDeviceID();
}

bool CUSBDevice::IsOnline()
{
    return m_devNode.IsOnline();
}

HRESULT CUSBDevice::GetNetworkDevice(INetworkDevice** device)
{
    // A USB device has no network-device view. A null out pointer is still reported as an invalid
    // argument first.
    return device == nullptr ? DevMgrError_InvalidArg : DevMgrError_WrongDeviceKind;
}

HRESULT CUSBDevice::GetUSBDevice(IUSBDevice** device)
{
    if (device == nullptr)
        return DevMgrError_InvalidArg;
    *device = this;
    return S_OK;
}

HRESULT CUSBDevice::Install(KvUtils::CProgressAggregator*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevice::Install");
    // Windows installs a USB printer when it is plugged in; there is nothing to do here.
    return KV_LOG_RETURN(IsInstalled() ? DevMgrError_AlreadyInstalled : DevMgrError_NotSupported);
}

HRESULT CUSBDevice::Init(const wchar_t* name, KvUtils::CProgressAggregator* progress, bool onlineOnly)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevice::Init");
    if (name == nullptr || *name == L'\0')
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // There are three steps: FindDevNode takes two and the final Step below takes the third.
        KvUtils::CProgressAggregator aggregator(progress, 3);
        CDevNode found;
        HRESULT hr = FindDevNode(name, onlineOnly, aggregator, found);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        hr = Init(found, &aggregator);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // A cancellation reported here comes after Init has already set the members.
        return KV_LOG_RETURN(aggregator.Step(0) ? S_OK : Error_Cancelled);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

// A plain name is both the instance part to match (any case) and the suffix the device ID must end
// with (exact case). For example, "X123" matches a devnode whose ID ends in "\X123". A port name
// first replaces both with the values of the grandparent devnode.
HRESULT CUSBDevice::FindDevNode(const wchar_t* name, bool onlineOnly, KvUtils::CProgressAggregator& aggregator,
                                CDevNode& found)
{
    std::wstring searchKey = name;
    std::wstring wantedId = name;
    CDevNodeManager manager;
    // A USB printer port name ("USB001", exact case) leads to the printer's USB device devnode:
    // the grandparent of the print queue's devnode.
    if (searchKey.size() == 6 && searchKey.compare(0, 3, L"USB") == 0)
    {
        DevNodeList printQueues;
        HRESULT hr = manager.GetDevices(nullptr, L"USBPRINT", &printQueues, nullptr);
        if (hr != S_OK)
            return hr;
        // If there are no USBPRINT devnodes at all, a port-like name falls through and is matched
        // as an instance part.
        if (!printQueues.empty())
        {
            bool portFound = false;
            for (const CDevNode& queue : printQueues)
            {
                if (onlineOnly && !queue.IsOnline())
                    continue;
                std::wstring portName;
                CDevNode parent;
                CDevNode grandparent;
                std::wstring part;
                std::wstring id;
                // The port name is compared in any case, although the "USB" prefix check above is
                // exact.
                if (queue.GetDeviceParameter(L"PortName", portName) && _wcsicmp(portName.c_str(), name) == 0 &&
                    queue.GetParent(parent) && parent.GetParent(grandparent) && grandparent.GetInstancePart(part) &&
                    grandparent.GetDeviceID(id))
                {
                    searchKey = part;
                    wantedId = id;
                    portFound = true;
                    break;
                }
            }
            // A port name that no queue carries ends the search without scanning USB devnodes.
            if (!portFound)
                return DevMgrError_DeviceNotFound;
        }
    }

    DevNodeList devnodes;
    HRESULT hr = manager.GetDevices(nullptr, L"USB", &devnodes, &aggregator);
    if (hr != S_OK)
        return hr;
    if (!aggregator.Step(0))
        return Error_Cancelled;
    bool matched = false;
    if (!devnodes.empty())
    {
        // One child step is taken per devnode, so cancellation is checked between devnodes.
        KvUtils::CProgressAggregator perDevnode(&aggregator, static_cast<unsigned>(devnodes.size()));
        for (const CDevNode& devnode : devnodes)
        {
            if (!perDevnode.Step(0))
                return Error_Cancelled;
            if (onlineOnly && !devnode.IsOnline())
                continue;
            std::wstring part;
            std::wstring id;
            if (devnode.GetInstancePart(part) && _wcsicmp(part.c_str(), searchKey.c_str()) == 0 && devnode.GetDeviceID(id) &&
                !id.empty() && id.size() >= wantedId.size() &&
                id.compare(id.size() - wantedId.size(), wantedId.size(), wantedId) == 0)
            {
                found = devnode;
                matched = true;
                break;
            }
        }
    }
    if (!aggregator.Step(0))
        return Error_Cancelled;
    return matched ? S_OK : DevMgrError_DeviceNotFound;
}

HRESULT CUSBDevice::Init(const CDevNode& devnode, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevice::Init");
    try
    {
        std::wstring idPart;
        // Only identifiers that IsUsbDeviceIdentifier accepts go on. Composite interfaces and
        // non-USB devnodes end here.
        if (!devnode.GetDeviceIDPrefix(idPart) || !IsUsbDeviceIdentifier(idPart))
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        const std::wstring filter = GetUsbIdFilter();
        // The filter is a substring matched in any case. An empty filter admits every device.
        if (!filter.empty() && !ContainsNoCase(idPart, filter.c_str()))
            return KV_LOG_RETURN(DevMgrError_DeviceFiltered);
        // A hub is refused with InvalidArg, which GetInstalledDevices passes over.
        if (IsHub(devnode))
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        std::wstring serial;
        std::wstring instanceId;
        if (!devnode.GetInstancePart(serial) || !devnode.GetDeviceID(instanceId))
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        // The members are set only after every check has passed, so a rejected devnode leaves the
        // object as it was.
        m_serialNumber = serial;
        m_instanceId = instanceId;
        m_devNode = devnode;
        return KV_LOG_RETURN(Refresh(progress));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CUSBDevice::Refresh(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevice::Refresh");
    try
    {
        // There are two steps: listing the children, and the walk over the devnodes.
        KvUtils::CProgressAggregator aggregator(progress, 2);
        const bool goOn = aggregator.SetMessage(kMessageRefresh);
        std::wstring containerId;
        // The container ID is stored before the cancellation check, so it is kept even when
        // Refresh reports Error_Cancelled.
        m_devNode.GetEnumValue(L"ContainerID", containerId);
        m_containerId = containerId;
        if (!goOn)
            return KV_LOG_RETURN(Error_Cancelled);

        // The list is seeded with the device's own devnode, so the walk scans it along with its
        // children.
        DevNodeList devnodes{m_devNode};
        HRESULT hr = CDevNodeManager().GetDeviceChildren(m_devNode, &devnodes, &aggregator);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);

        // Functions and bad-devnode state are reset only after the children were listed, so a
        // failure there keeps the previous functions.
        ReleaseFunctions();
        m_badDevNodes = false;
        m_driverMissing = false;
        m_badDevNodeIds.clear();
        KvUtils::CProgressAggregator perDevnode(&aggregator, static_cast<unsigned>(devnodes.size()));
        for (const CDevNode& devnode : devnodes)
        {
            DWORD flags = 0;
            // Flags of 0, or only the finish-install flag, count as healthy. Unreadable or other
            // flags mark the devnode bad; a healthy devnode without DriverDesc marks the driver
            // missing. Either way the devnode is still scanned.
            if (!devnode.GetConfigFlags(flags) || (flags != 0 && flags != kConfigFlagFinishInstallAction))
                MarkBad(devnode, false);
            else if (DriverDescription(devnode).empty())
                MarkBad(devnode, true);
            ScanDevNode(devnode);
            if (!perDevnode.Step(0))
                return KV_LOG_RETURN(Error_Cancelled);
        }
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        // This must follow the walk: both the slots and the override from ScanPrinter are filled
        // by it.
        ChooseModelName();
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

void CUSBDevice::MarkBad(const CDevNode& devnode, bool driverMissing)
{
    std::wstring id;
    devnode.GetDeviceID(id);
    // The ID is recorded even when it could not be read, as an empty string.
    m_badDevNodes = true;
    if (driverMissing)
        m_driverMissing = true;
    m_badDevNodeIds.push_back(id);
}

void CUSBDevice::ChooseModelName()
{
    if (!m_modelNameOverride.empty())
    {
        m_modelName = m_modelNameOverride;
        return;
    }
    // The first slot in kModelNameOrder with a non-empty driver name wins. If none has one,
    // m_modelName is not assigned here.
    for (DeviceFunctionKind kind : kModelNameOrder)
    {
        CDeviceFunction* function = FunctionSlot(kind);
        if (function != nullptr && !function->GetDriverName().empty())
        {
            m_modelName = function->GetDriverName();
            return;
        }
    }
}

void CUSBDevice::AddFunction(DeviceFunctionKind kind, const std::wstring& friendlyName, const std::wstring& driverName,
                             const std::wstring& address)
{
    // Devnodes are walked in list order, so the first devnode of a kind claims its slot.
    if (HasFunction(kind))
        return;  // a filled slot is never replaced
    CDeviceFunction* function = new CDeviceFunction(kind);
    function->Init(friendlyName.c_str(), driverName.c_str(), address.c_str());
    SetFunction(function);
}

void CUSBDevice::ScanDevNode(const CDevNode& devnode)
{
    GUID setupClass = {};
    if (!devnode.GetClassGUID(setupClass))
        return;
    if (IsEqualGUID(setupClass, kPrinterClass))
        ScanPrinter(devnode);
    else if (IsEqualGUID(setupClass, kImageClass))
        ScanImage(devnode);
    else if (IsEqualGUID(setupClass, kUsbClass))
        ScanUsbInterface(devnode);
    else if (IsEqualGUID(setupClass, kUsbDeviceClass))
        ScanUsbDeviceClass(devnode);
    else if (IsEqualGUID(setupClass, kDiskDriveClass))
        ScanDiskDrive(devnode);
}

void CUSBDevice::ScanPrinter(const CDevNode& devnode)
{
    // The routine returns early only when both slots are filled. Otherwise a fax devnode can still
    // fill Fax after Print is taken, and the reverse.
    if (HasFunction(DeviceFunction_Print) && HasFunction(DeviceFunction_Fax))
        return;
    std::wstring instanceId;
    std::wstring queueName;
    // The queue name stays empty when the ID is unreadable or no local queue carries this
    // devnode's ID.
    if (devnode.GetDeviceID(instanceId) && CPrintUtil::FindPrinterName(instanceId.c_str(), queueName) != S_OK)
        queueName.clear();
    const std::wstring driverName = DriverDescription(devnode);
    const std::wstring address = ParentPrintInterfacePath(devnode);
    DWORD fax = 0;
    const bool hasFaxValue = devnode.GetDeviceParameter(L"Fax", fax);
    // A Fax value of 1 makes a fax function, and an absent value or 0 a print function. Any other
    // value adds neither.
    if (hasFaxValue && fax == 1)
    {
        AddFunction(DeviceFunction_Fax, queueName, driverName, address);
    }
    else if (!hasFaxValue || fax == 0)
    {
        AddFunction(DeviceFunction_Print, queueName, driverName, address);
        std::wstring modelName;
        // The first printer devnode with a ModelName sets the override. Later ones do not change
        // it.
        if (m_modelNameOverride.empty() && devnode.GetDriverValue(L"ModelName", modelName))
            m_modelNameOverride = modelName;
    }
}

void CUSBDevice::ScanImage(const CDevNode& devnode)
{
    if (HasFunction(DeviceFunction_Scan))
        return;
    std::wstring friendlyName;
    devnode.GetDriverValue(L"FriendlyName", friendlyName);
    std::wstring address;
    devnode.GetDevicePath(kImageClass, address);
    AddFunction(DeviceFunction_Scan, friendlyName, DriverDescription(devnode), address);
}

void CUSBDevice::ScanUsbInterface(const CDevNode& devnode)
{
    // The first parameter set to 1 whose slot is still empty claims the devnode. An interface with
    // both REST and REST_WinUSB therefore becomes Management only, unless Management is already
    // filled.
    if (AddInterfaceFunction(devnode, DeviceFunction_Management, L"REST") ||
        AddInterfaceFunction(devnode, DeviceFunction_ManagementWinUSB, L"REST_WinUSB") ||
        AddInterfaceFunction(devnode, DeviceFunction_FirmwareWinUSB, L"FwUpdate_REST_WinUSB") ||
        AddInterfaceFunction(devnode, DeviceFunction_LaserFax, L"TonarcFax"))
        return;
    DWORD faxStub = 0;
    // FaxStub is looked at only when none of the four interface kinds applied.
    if (devnode.GetDeviceParameter(L"FaxStub", faxStub) && faxStub == 1 && !HasFunction(DeviceFunction_Fax))
        AddFunction(DeviceFunction_Fax, L"FaxStub", DriverDescription(devnode), ParentPrintInterfacePath(devnode));
}

bool CUSBDevice::AddInterfaceFunction(const CDevNode& devnode, DeviceFunctionKind kind, const wchar_t* parameter)
{
    DWORD value = 0;
    // false means "not this kind", so ScanUsbInterface tries the next parameter.
    if (!devnode.GetDeviceParameter(parameter, value) || value != 1 || HasFunction(kind))
        return false;
    std::wstring friendlyName;
    std::wstring createFileName;
    // For example, parameter "REST" with CreateFileName "abc" gives the friendly name "REST(abc)".
    // Without that value the friendly name is empty.
    if (devnode.GetDriverValue(L"CreateFileName", createFileName))
        friendlyName = std::wstring(parameter) + L"(" + createFileName + L")";
    std::wstring address;
    // A missing interface path marks the device bad, but the function is still added, with an
    // empty address.
    if (!devnode.GetDevicePath(kImageClass, address))
    {
        m_badDevNodes = true;
        address.clear();
    }
    AddFunction(kind, friendlyName, DriverDescription(devnode), address);
    return true;
}

void CUSBDevice::ScanUsbDeviceClass(const CDevNode& devnode)
{
    const std::wstring description = DriverDescription(devnode);
    std::wstring path;
    // A filled slot is left alone by AddFunction, so a second devnode of this class changes
    // nothing.
    if (devnode.GetDevicePath(kVendorInterface10, path))
    {
        AddFunction(DeviceFunction_VendorWinUSBInterface, description, description, path);
        return;
    }
    bool found = false;
    // The first of the three interfaces that yields a path is kept. Later ones are not queried
    // once found is set.
    for (const GUID& vendorInterface : kVendorInterfaces7)
        if (!found && devnode.GetDevicePath(vendorInterface, path))
            found = true;
    if (!found)
    {
        m_badDevNodes = true;
        path.clear();
    }
    // The vendor function is added even when no interface path was found, with an empty address.
    AddFunction(DeviceFunction_VendorWinUSB, description, description, path);
}

void CUSBDevice::ScanDiskDrive(const CDevNode& devnode)
{
    if (HasFunction(DeviceFunction_MassStorage))
        return;
    std::wstring friendlyName;
    devnode.GetRegistryProperty(DevNodeProperty_FriendlyName, friendlyName);
    std::wstring driveLetter;
    // For mass storage the address is the drive letter.
    devnode.GetDriveLetter(driveLetter);
    AddFunction(DeviceFunction_MassStorage, friendlyName, DriverDescription(devnode), driveLetter);
}

HRESULT CUSBDevice::Uninstall(KvUtils::CProgressAggregator* progress, bool)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevice::Uninstall");
    if (!IsInstalled())
        return KV_LOG_RETURN(DevMgrError_DeviceError);
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        if (!aggregator.SetMessage(kMessageUninstall))
            return KV_LOG_RETURN(Error_Cancelled);
        // The slots are read before any removal, because their names and drivers are needed
        // afterwards.
        CDeviceFunction* print = FunctionSlot(DeviceFunction_Print);
        CDeviceFunction* fax = FunctionSlot(DeviceFunction_Fax);
        bool rebootRequired = false;

        if (print != nullptr)
        {
            // The queue is addressed by the friendly name that ScanPrinter took from the print
            // queue. A failed purge is logged, and the uninstall continues.
            const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(print->GetFriendlyName().c_str());
            if (purged != S_OK)
                KV_LOG_WARNING(L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d", print->GetFriendlyName().c_str(),
                               static_cast<int>(purged));
        }

        std::wstring containerId;
        // The container ID is read while the devnode still exists.
        m_devNode.GetEnumValue(L"ContainerID", containerId);
        CDevNodeManager manager;
        // The caller's progress is passed directly, not the local aggregator.
        HRESULT hr = manager.UninstallDevice(m_devNode, progress);
        if (CDevNodeManager::IsDeviceContainerId(containerId))
        {
            // The container's result stands, but a restart the first removal asked for is kept.
            rebootRequired = hr == DevMgrError_RebootRequired;
            hr = manager.UninstallDeviceContainerNodes(containerId, nullptr);
        }
        else if (!containerId.empty())
        {
            // A printer on a port Windows counts as not removable shares the computer's container:
            // its own devnodes are all that go.
            KV_LOG_INFO(0, L"The container %s is not the printer's own: only its devnodes are removed",
                        containerId.c_str());
        }
        // Any failure other than a restart request stops before the drivers are touched.
        if (hr == DevMgrError_RebootRequired)
        {
            KV_LOG_WARNING(L"Deleting devnode for %s requires reboot", m_serialNumber.c_str());
            rebootRequired = true;
        }
        else if (hr != S_OK)
            return KV_LOG_RETURN(hr);

        if (print != nullptr)
        {
            // The driver goes only after its devnodes. Failures other than a restart request are
            // logged and do not fail the uninstall.
            const HRESULT removed = CPrintUtil::UninstallPrinterDriver(print->GetDriverName().c_str());
            if (removed == DevMgrError_RebootRequired)
            {
                KV_LOG_WARNING(L"CPrintUtil::UninstallPrinterDriver(%s) requires reboot", print->GetDriverName().c_str());
                rebootRequired = true;
            }
            else if (removed != S_OK)
                KV_LOG_ERROR(L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d", print->GetDriverName().c_str(),
                             static_cast<int>(removed));
        }
        if (fax != nullptr)
        {
            const HRESULT purged = CPrintUtil::DeleteAllPrintJobs(fax->GetFriendlyName().c_str());
            if (purged != S_OK)
                KV_LOG_WARNING(L"CPrintUtil::DeleteAllPrintJobs(%s) failed with error %d", fax->GetFriendlyName().c_str(),
                               static_cast<int>(purged));
            const HRESULT removed = CPrintUtil::UninstallPrinterDriver(fax->GetDriverName().c_str());
            if (removed == DevMgrError_RebootRequired)
            {
                KV_LOG_WARNING(L"CPrintUtil::UninstallPrinterDriver(%s) requires reboot", fax->GetDriverName().c_str());
                // This returns at once, with the same result the final return would give.
                return KV_LOG_RETURN(DevMgrError_RebootRequired);
            }
            if (removed != S_OK)
                KV_LOG_ERROR(L"CPrintUtil::UninstallPrinterDriver(%s) failed with error %d", fax->GetDriverName().c_str(),
                             static_cast<int>(removed));
        }
        return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CUSBDevices::GetInstalledDevices(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CUSBDevices::GetInstalledDevices");
    try
    {
        // There are two steps: listing the USB devnodes, and the walk that initializes them.
        KvUtils::CProgressAggregator aggregator(progress, 2);
        // The list is emptied first, so a failure or cancellation leaves it empty or partly
        // filled.
        Clear();
        if (!aggregator.SetMessage(kMessageEnumeration))
            return KV_LOG_RETURN(Error_Cancelled);
        DevNodeList devnodes;
        HRESULT hr = CDevNodeManager().GetDevices(nullptr, L"USB", &devnodes, &aggregator);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        if (!devnodes.empty())
        {
            KvUtils::CProgressAggregator perDevnode(&aggregator, static_cast<unsigned>(devnodes.size()));
            for (const CDevNode& devnode : devnodes)
            {
                CUSBDevice* device = new CUSBDevice();
                // Filtered devnodes, hubs and devnodes that are not plain USB devices fail Init
                // and are deleted.
                hr = device->Init(devnode, &perDevnode);
                if (hr == S_OK)
                    AddDevice(device);
                else
                {
                    delete device;
                    // Only running out of memory or a cancellation ends the walk; any other
                    // devnode that is not a printer's USB device is passed over.
                    if (hr == DevMgrError_OutOfMemory || hr == Error_Cancelled)
                        return KV_LOG_RETURN(hr);
                }
                if (!perDevnode.Step(0))
                    return KV_LOG_RETURN(Error_Cancelled);
            }
        }
        return KV_LOG_RETURN(aggregator.Step(0) ? S_OK : Error_Cancelled);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

} // namespace KvDeviceManager
