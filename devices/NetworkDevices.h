#pragma once
// The network printers the device manager hands out: every per-device record of the
// "NetworkDevices" folder and every printer Windows installed over WSD for the configured
// product, or the devices a discovery search by type adds.
#include <string>
#include <vector>

#include "devices/DevicesT.h"
#include "devices/NetworkDevice.h"

namespace KvDeviceManager
{

class CNetworkDevices : public CDevicesT<CNetworkDevice>
{
public:
    HRESULT GetInstalledDevices(KvUtils::CProgressAggregator* progress) override;
    // Adds the network device of a discovered device, or refreshes the one with its identifier.
    // In an unfiltered collection a device of a model the configuration does not support stays.
    virtual HRESULT AddDevice(KvDiscovery::IDiscoveredDevice* discovered, CNetworkDevice** device,
                              KvUtils::CProgressAggregator* progress, bool filtered);
    // By WS-Discovery identifier, ignoring case.
    virtual HRESULT FindDevice(const std::wstring& identifier, CNetworkDevice** device);

    HRESULT GetAllWSDInstalledDevices();

private:
    HRESULT LoadRecords(KvUtils::CProgressAggregator& progress);
    static bool EnumerateWsdCandidates(std::vector<BYTE>& buffer, DWORD& count);
};

} // namespace KvDeviceManager
