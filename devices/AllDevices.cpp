/*
 * Gathers the installed USB and network devices into one list of pointers, which
 * GetInstalledDevices fills from the two sub-collections in that order, USB first. GetCount and
 * GetDevice read only that list. RemoveDevice maps a combined index back to the sub-collection
 * that holds the device, so the list and the sub-collections have to change together.
 */
#include "devices/AllDevices.h"

#include <new>

#include "devices/DeviceManagerInternal.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"AllDevices");

CAllDevices::~CAllDevices()
{
    m_devices.clear();
}

unsigned CAllDevices::GetCount()
{
    return static_cast<unsigned>(m_devices.size());
}

IDevice* CAllDevices::GetDevice(unsigned index)
{
    return index < m_devices.size() ? m_devices[index] : nullptr;
}

HRESULT CAllDevices::GetInstalledDevices(KvUtils::CProgressAggregator* progress)
{
    // The form without a mask asks for every kind, and Bluetooth adds no source below.
    return GetInstalledDevices(DeviceKind_USB | DeviceKind_Network | DeviceKind_Bluetooth, progress);
}

void CAllDevices::Clear()
{
    m_devices.clear();
    m_usbDevices.Clear();
    m_networkDevices.Clear();
}

HRESULT CAllDevices::GetInstalledDevices(unsigned kindMask, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CAllDevices::GetInstalledDevices");
    // Both sub-collections are emptied first so that a kind left out of the mask adds zero devices
    // rather than stale ones, which keeps RemoveDevice's index mapping right.
    Clear();
    if ((kindMask & (DeviceKind_USB | DeviceKind_Network | DeviceKind_Bluetooth)) == 0)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // There are two progress steps, one per source, and each is taken even when the mask skips
        // that source.
        KvUtils::CProgressAggregator aggregator(progress, 2);
        struct Source
        {
            unsigned bit;
            IDevices* devices;
        };
        const Source sources[] = {{DeviceKind_USB, &m_usbDevices}, {DeviceKind_Network, &m_networkDevices}};
        for (const Source& source : sources)
        {
            if ((kindMask & source.bit) != 0)
            {
                // A failing source ends the walk; what it gathered stays in it but is not listed.
                const HRESULT hr = source.devices->GetInstalledDevices(&aggregator);
                if (hr != S_OK)
                    return KV_LOG_RETURN(hr);
                const unsigned count = source.devices->GetCount();
                m_devices.reserve(m_devices.size() + count);
                for (unsigned i = 0; i < count; ++i)
                    m_devices.push_back(source.devices->GetDevice(i));
            }
            // A false answer from Step means the caller cancelled, and the devices listed so far
            // stay in the list.
            if (!aggregator.Step(0))
                return KV_LOG_RETURN(Error_Cancelled);
        }
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        // An allocation failure can leave the list half built, so everything is emptied rather
        // than handing out part of it.
        Clear();
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        Clear();
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CAllDevices::RemoveDevice(unsigned index, IDevice** device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CAllDevices::RemoveDevice");
    if (index >= m_devices.size())
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    IDevices* owner = nullptr;
    unsigned ownIndex = index;
    // With three USB devices, combined index 5 maps to network index 2, and an index past both
    // sub-collections is refused.
    if (ownIndex < m_usbDevices.GetCount())
    {
        owner = &m_usbDevices;
    }
    else
    {
        ownIndex -= m_usbDevices.GetCount();
        if (ownIndex >= m_networkDevices.GetCount())
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        owner = &m_networkDevices;
    }
    IDevice* removed = nullptr;
    const HRESULT hr = owner->RemoveDevice(ownIndex, &removed);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    // When an out pointer is given, the caller takes the device; without one, the device goes to
    // DeleteDevice here.
    if (device != nullptr)
        *device = removed;
    else
        DeleteDevice(removed);
    // The entry is erased only after the owner has removed the device, so a failed removal leaves
    // both lists unchanged.
    m_devices.erase(m_devices.begin() + index);
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
