#pragma once
// The generic vector collection of devices over one device class: it owns its devices and keeps
// the IDevices contract for counting, access, clearing and removal. Each concrete collection fills
// itself in GetInstalledDevices.
#include <vector>

#include "devices/Device.h"

namespace KvDeviceManager
{

template <class TDevice>
class CDevicesT : public CDevices
{
public:
    CDevicesT() = default;
    ~CDevicesT() override { Clear(); }
    CDevicesT(const CDevicesT&) = delete;
    CDevicesT& operator=(const CDevicesT&) = delete;

    unsigned GetCount() override { return static_cast<unsigned>(m_devices.size()); }

    IDevice* GetDevice(unsigned index) override
    {
        return index < m_devices.size() ? static_cast<IDevice*>(m_devices[index]) : nullptr;
    }

    void Clear() override
    {
        for (TDevice* device : m_devices)
            delete device;
        m_devices.clear();
    }

    HRESULT RemoveDevice(unsigned index, IDevice** device) override
    {
        if (index >= m_devices.size())
            return KvErrorCode::DevMgrError_InvalidArg;
        TDevice* removed = m_devices[index];
        m_devices.erase(m_devices.begin() + index);
        if (device != nullptr)
            *device = static_cast<IDevice*>(removed);
        else
            delete removed;
        return S_OK;
    }

protected:
    // Takes ownership; the device is deleted when the vector cannot grow.
    void AddDevice(TDevice* device)
    {
        try
        {
            m_devices.push_back(device);
        }
        catch (...)
        {
            delete device;
            throw;
        }
    }

    std::vector<TDevice*> m_devices;
};

} // namespace KvDeviceManager
