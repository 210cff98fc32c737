/*
 * Implements the device manager. Each open or search builds its device or collection under a
 * unique_ptr, and only after the call succeeds is it registered in one of three sets and released
 * to the client. Single devices go into m_devices through HandOut, installed collections and
 * filtered network results into m_collections, and unfiltered results into
 * m_unfilteredCollections. CloseDevice and the two Destroy methods accept only a pointer found in
 * the matching set; they erase it first and then delete it. The entries that build objects turn
 * bad_alloc into DevMgrError_OutOfMemory and any other exception into DevMgrError_Fail.
 */
#include "devices/DeviceManager.h"

#include <memory>
#include <new>

#include "devices/AllDevices.h"
#include "devices/DevNodeCache.h"
#include "devices/DeviceDiscovery.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/NetworkDevice.h"
#include "devices/NetworkDevices.h"
#include "devices/USBDevice.h"
#include "devices/WSDNetworkDevice.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"DeviceManager");

namespace
{

// The message given to the progress aggregator before either OpenDevice overload starts its work.
const int kMessageOpenDevice = 3;
// GetInstalledDevices rejects a mask with none of these bits, and OpenDevice by friendly name
// searches all three kinds.
const unsigned kAllKinds = DeviceKind_USB | DeviceKind_Network | DeviceKind_Bluetooth;

// Null and an empty text count alike, so each entry that checks a name rejects both with
// DevMgrError_InvalidArg.
bool IsEmpty(const wchar_t* text)
{
    return text == nullptr || *text == L'\0';
}

// Deletes every collection, then empties the set so no freed pointer stays behind in it.
template <class T>
void DeleteCollections(std::set<IDevices*>& collections)
{
    for (IDevices* collection : collections)
        delete collection;
    collections.clear();
}

} // namespace

// Collections still in either set are deleted with the manager, so the client must not use them
// afterwards.
CDeviceManager::~CDeviceManager()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::~CDeviceManager");
    DeleteCollections<IDevices>(m_collections);
    DeleteCollections<IDevices>(m_unfilteredCollections);
    // Single devices still handed out belong to a client that forgot them; they are not deleted
    // behind its back.
    if (!m_devices.empty())
        KV_LOG_ERROR(L"m_DeviceObjects not empty.");
}

// The device joins the device set and is handed out; on failure it is deleted.
HRESULT CDeviceManager::HandOut(CDevice* device, IDevice** out)
{
    // The out pointer is written only after the insert succeeds. If the insert throws, the device
    // is deleted and the exception rethrown for the caller's catch blocks to turn into an error
    // code. Callers pass a released pointer, so ownership has already left their unique_ptr.
    IDevice* handed = dynamic_cast<IDevice*>(device);
    try
    {
        m_devices.insert(handed);
    }
    catch (...)
    {
        delete device;
        throw;
    }
    *out = handed;
    return S_OK;
}

HRESULT CDeviceManager::GetInstalledDevices(unsigned kindMask, IDevices** devices,
                                            KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::GetInstalledDevices");
    if ((kindMask & kAllKinds) == 0 || devices == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // The unique_ptr frees the collection if the fill fails or the insert throws; it is
        // released only once the set holds it. Any result other than S_OK, S_FALSE included, is
        // returned as a failure.
        std::unique_ptr<CAllDevices> all(new CAllDevices());
        const HRESULT hr = all->GetInstalledDevices(kindMask, progress);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        m_collections.insert(all.get());
        *devices = all.release();
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::DestroyDevices(IDevices* devices)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::DestroyDevices");
    // The erase comes before the delete and decides validity. A null, a pointer from another
    // manager, a collection already destroyed or an unfiltered collection all get
    // DevMgrError_InvalidArg, and nothing is deleted.
    if (m_collections.erase(devices) == 0)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    delete devices;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CDeviceManager::DestroyDevices_Unfiltered(IDevices* devices)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::DestroyDevices_Unfiltered");
    // Only collections that FindNetworkDevices put in the unfiltered set are accepted here; the
    // filtered one goes back through DestroyDevices.
    if (m_unfilteredCollections.erase(devices) == 0)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    delete devices;
    return KV_LOG_RETURN(S_OK);
}

// The first installed device (of the kinds in the mask) that has a function of the kind with the
// friendly name, or, without a name, any of the functions a "MYDUT" device must have.
HRESULT CDeviceManager::OpenInstalledDevice(unsigned kindMask, const wchar_t* friendlyName, DeviceFunctionKind kind,
                                            IDevice** device, KvUtils::CProgressAggregator& progress)
{
    // A local collection: only the chosen device is taken out of it and handed out, and the others
    // stay with it until it goes at return.
    CAllDevices all;
    HRESULT hr = all.GetInstalledDevices(kindMask, &progress);
    if (hr != S_OK)
        return hr;
    // Without a name, a device qualifies when it has a function of any of these three kinds.
    const DeviceFunctionKinds dutKinds = {DeviceFunction_Management, DeviceFunction_Fax, DeviceFunction_Scan};
    for (unsigned i = 0; i < all.GetCount(); ++i)
    {
        IDevice* candidate = all.GetDevice(i);
        bool chosen = false;
        if (friendlyName == nullptr)
        {
            chosen = candidate->HasAnyFunctionOf(dutKinds);
        }
        else
        {
            // With a name, the device needs a function of the asked kind whose friendly name
            // matches without regard to case. A device lacking that function is passed over.
            IDeviceFunction* function = nullptr;
            chosen = candidate->GetFunction(kind, &function) == S_OK &&
                     _wcsicmp(function->GetFriendlyName().c_str(), friendlyName) == 0;
        }
        if (!chosen)
            continue;
        IDevice* removed = nullptr;
        // The device is removed from the local collection before it is handed out, so it outlives
        // the collection. The first match wins even when later devices match too.
        hr = all.RemoveDevice(i, &removed);
        if (hr != S_OK)
            return hr;
        return HandOut(dynamic_cast<CDevice*>(removed), device);
    }
    // No device matched, or the collection was empty.
    return DevMgrError_DeviceNotFound;
}

HRESULT CDeviceManager::OpenDevice(const wchar_t* friendlyName, DeviceFunctionKind kind, IDevice** device,
                                   KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::OpenDevice");
    if (IsEmpty(friendlyName) || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        // A progress object that answers false cancels before any device is looked at.
        if (!aggregator.SetMessage(kMessageOpenDevice))
            return KV_LOG_RETURN(Error_Cancelled);
        return KV_LOG_RETURN(OpenInstalledDevice(kAllKinds, friendlyName, kind, device, aggregator));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::OpenDevice(const wchar_t* name, DeviceConnectionType type, IDevice** device,
                                   KvUtils::CProgressAggregator* progress, bool onlineOnly)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::OpenDevice");
    if (IsEmpty(name) || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        if (!aggregator.SetMessage(kMessageOpenDevice))
            return KV_LOG_RETURN(Error_Cancelled);
        // The name MYDUT, in any case, selects the first installed device with a management, fax
        // or scan function. The connection type is passed as the kind mask as it stands, and no
        // USB or network device is created.
        if (_wcsicmp(name, L"MYDUT") == 0)
            return KV_LOG_RETURN(
                OpenInstalledDevice(static_cast<unsigned>(type), nullptr, DeviceFunction_None, device, aggregator));

        std::unique_ptr<CDevice> opened;
        // Only USB and network devices are built. The test-double type reports no device at once,
        // and any other value is an invalid argument.
        switch (type)
        {
        case DeviceConnection_USB:
            opened.reset(new CUSBDevice());
            break;
        case DeviceConnection_Network:
            opened.reset(new CNetworkDevice());
            break;
        case DeviceConnection_TestDouble:
            return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
        default:
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        }
        // The unique_ptr still owns the device, so an Init failure or throw frees it.
        HRESULT hr = opened->Init(name, &aggregator, onlineOnly);
        if (hr == DevMgrError_DeviceNotFound && type == DeviceConnection_Network)
        {
            // Not one this program recorded: perhaps a printer Windows installed over WSD.
            opened.reset(new CWSDNetworkDevice());
            // reset deletes the first device before the WSD device tries. This second Init gets no
            // progress object, and its result, success or not, is what the caller sees. USB
            // devices never take this path.
            hr = opened->Init(name, nullptr, onlineOnly);
        }
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(HandOut(opened.release(), device));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::CloseDevice(IDevice* device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::CloseDevice");
    // Only devices this manager handed out and has not yet closed are accepted; a second close
    // gets DevMgrError_InvalidArg.
    if (m_devices.erase(device) == 0)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    DeleteDevice(device);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CDeviceManager::FindNetworkDevice(const wchar_t* addressOrId, IDevice** device,
                                          IDeviceDiscoveryCallback* callback, bool byIdentifier)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::FindNetworkDevice");
    if (IsEmpty(addressOrId) || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // The discovery search fills this empty device. On any failure the unique_ptr frees it,
        // and the discovery object ends with this scope.
        std::unique_ptr<CNetworkDevice> found(new CNetworkDevice());
        CDeviceDiscovery discovery(callback);
        const HRESULT hr = byIdentifier ? discovery.SearchById(addressOrId, found.get())
                                        : discovery.SearchByAddress(addressOrId, found.get());
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(HandOut(found.release(), device));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::FindTnScanNetworkDevice(const wchar_t* instanceId, IDevice** device,
                                                IDeviceDiscoveryCallback*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::FindTnScanNetworkDevice");
    // The arguments are still checked, so an empty identifier gives DevMgrError_InvalidArg rather
    // than DevMgrError_DeviceNotFound.
    if (IsEmpty(instanceId) || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    // Only root-enumerated scanners lead to a network device, through the MAC address in their
    // devnode; this library has no search by MAC address yet, so none is found.
    return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
}

HRESULT CDeviceManager::InitNetworkDeviceManually(const wchar_t* ipAddress, const wchar_t* modelName,
                                                  const wchar_t* serialNumber, IDevice** device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::InitNetworkDeviceManually");
    // Only the address is required; the model name and serial number go to InitFromIP as given,
    // null included.
    if (IsEmpty(ipAddress) || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        std::unique_ptr<CNetworkDevice> made(new CNetworkDevice());
        const HRESULT hr = made->InitFromIP(ipAddress, modelName, serialNumber);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(HandOut(made.release(), device));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::FindNetworkDevices(IDevices** filtered, IDevices** unfiltered,
                                           IDeviceDiscoveryCallback* callback)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::FindNetworkDevices");
    if (filtered == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        std::unique_ptr<CNetworkDevices> results(new CNetworkDevices());
        // The unfiltered collection is made only when the caller asks for it. Otherwise the search
        // gets a null and *unfiltered is never written.
        std::unique_ptr<CNetworkDevices> all(unfiltered != nullptr ? new CNetworkDevices() : nullptr);
        CDeviceDiscovery discovery(callback);
        const HRESULT hr = discovery.SearchByType(0, results.get(), all.get());
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // If this first insert throws, both unique_ptrs free their collections and neither set
        // holds them.
        m_collections.insert(results.get());
        if (all)
        {
            try
            {
                m_unfilteredCollections.insert(all.get());
            }
            catch (...)
            {
                // Undoing the first insert keeps m_collections from holding a pointer that the
                // unique_ptr is about to delete.
                m_collections.erase(results.get());
                throw;
            }
            *unfiltered = all.release();
        }
        *filtered = results.release();
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDeviceManager::FindNetworkDevices(IDevices** devices, IDeviceDiscoveryCallback* callback)
{
    // The same search without an unfiltered result.
    return FindNetworkDevices(devices, nullptr, callback);
}

HRESULT CDeviceManager::GetModelNameFromFriendlyName(const wchar_t* friendlyName, DeviceFunctionKind kind,
                                                     std::wstring& modelName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::GetModelNameFromFriendlyName");
    IDevice* device = nullptr;
    // Opens the device by friendly name without progress. Once opened, the device is always closed
    // again before returning, even when copying the name throws.
    const HRESULT hr = OpenDevice(friendlyName, kind, &device, nullptr);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    try
    {
        modelName = device->GetModelName();
    }
    catch (const std::bad_alloc&)
    {
        CloseDevice(device);
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        CloseDevice(device);
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
    // The close result becomes the return value, so a failed close hides a successful copy.
    return KV_LOG_RETURN(CloseDevice(device));
}

void CDeviceManager::RefreshDevNodeCache(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::RefreshDevNodeCache");
    // Without a cache, which InitDeviceManagerLib creates, this does nothing.
    CDevNodeCache* cache = CDevNodeCache::Instance();
    if (cache == nullptr)
        return;
    try
    {
        // Failures are only logged; the caller gets no result.
        cache->RefreshMap(0, progress, true);
    }
    catch (const std::bad_alloc&)
    {
        KV_LOG_ERROR(L"Out of memory while refreshing the devnode cache");
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception while refreshing the devnode cache");
    }
}

HRESULT CDeviceManager::GetFriendlyNameFromSerialNumber(const std::wstring& serialNumber, DeviceConnectionType type,
                                                        DeviceFunctionKind kind, std::wstring& friendlyName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceManager::GetFriendlyNameFromSerialNumber");
    IDevice* device = nullptr;
    // Opened with onlineOnly false. If the device has no function of the asked kind, friendlyName
    // is left as it was and the close result, normally S_OK, is returned, so the result alone does
    // not tell that case from success.
    const HRESULT hr = OpenDevice(serialNumber.c_str(), type, &device, nullptr, false);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    IDeviceFunction* function = nullptr;
    if (device->GetFunction(kind, &function) == S_OK)
    {
        try
        {
            friendlyName = function->GetFriendlyName();
        }
        catch (const std::bad_alloc&)
        {
            CloseDevice(device);
            return KV_LOG_RETURN(DevMgrError_OutOfMemory);
        }
        catch (...)
        {
            KV_LOG_EXCEPTION(L"Unexpected exception");
            CloseDevice(device);
            return KV_LOG_RETURN(DevMgrError_Fail);
        }
    }
    return KV_LOG_RETURN(CloseDevice(device));
}

} // namespace KvDeviceManager
