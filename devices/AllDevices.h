#pragma once
// The installed devices as the device manager hands them out: the USB devices of the device tree
// and the network devices the system knows, chosen by a kind mask, behind one collection. Each
// device stays owned by its own sub-collection; the combined list only refers to them.
#include <vector>

#include "devices/NetworkDevices.h"
#include "devices/USBDevice.h"

namespace KvDeviceManager
{

class CAllDevices : public CDevices
{
public:
    CAllDevices() = default;
    ~CAllDevices() override;
    CAllDevices(const CAllDevices&) = delete;
    CAllDevices& operator=(const CAllDevices&) = delete;

    unsigned GetCount() override;
    IDevice* GetDevice(unsigned index) override;
    HRESULT GetInstalledDevices(KvUtils::CProgressAggregator* progress) override;
    void Clear() override;
    HRESULT RemoveDevice(unsigned index, IDevice** device) override;
    // mask: DeviceKind_USB, DeviceKind_Network, DeviceKind_Bluetooth (nothing to collect for it).
    virtual HRESULT GetInstalledDevices(unsigned kindMask, KvUtils::CProgressAggregator* progress);

private:
    CUSBDevices m_usbDevices;
    CNetworkDevices m_networkDevices;
    std::vector<IDevice*> m_devices;
};

} // namespace KvDeviceManager
