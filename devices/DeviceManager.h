/*
 * Tracks each handed-out object by its pointer in one of three sets, and accepts only pointers
 * found there back for closing or destroying. The public open and search methods share the private
 * helpers HandOut and OpenInstalledDevice.
 */
#pragma once
// One client's device manager: hands out device collections and single devices and owns them
// until the client gives them back. Used by one thread at a time; it takes no lock.
#include <set>

#include "devices/Device.h"

namespace KvDeviceManager
{

class CNetworkDevice;

class CDeviceManager : public IDeviceManager
{
public:
    CDeviceManager() = default;
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    int GetVersion() override { return 1; }
    HRESULT GetInstalledDevices(unsigned kindMask, IDevices** devices, KvUtils::CProgressAggregator* progress) override;
    HRESULT DestroyDevices(IDevices* devices) override;
    HRESULT DestroyDevices_Unfiltered(IDevices* devices) override;
    HRESULT OpenDevice(const wchar_t* friendlyName, DeviceFunctionKind kind, IDevice** device,
                       KvUtils::CProgressAggregator* progress) override;
    HRESULT OpenDevice(const wchar_t* name, DeviceConnectionType type, IDevice** device,
                       KvUtils::CProgressAggregator* progress, bool onlineOnly) override;
    HRESULT CloseDevice(IDevice* device) override;
    HRESULT FindNetworkDevice(const wchar_t* addressOrId, IDevice** device, IDeviceDiscoveryCallback* callback,
                              bool byIdentifier) override;
    HRESULT FindTnScanNetworkDevice(const wchar_t* instanceId, IDevice** device,
                                    IDeviceDiscoveryCallback* callback) override;
    HRESULT InitNetworkDeviceManually(const wchar_t* ipAddress, const wchar_t* modelName, const wchar_t* serialNumber,
                                      IDevice** device) override;
    HRESULT FindNetworkDevices(IDevices** filtered, IDevices** unfiltered, IDeviceDiscoveryCallback* callback) override;
    HRESULT FindNetworkDevices(IDevices** devices, IDeviceDiscoveryCallback* callback) override;
    HRESULT GetModelNameFromFriendlyName(const wchar_t* friendlyName, DeviceFunctionKind kind,
                                         std::wstring& modelName) override;
    void RefreshDevNodeCache(KvUtils::CProgressAggregator* progress) override;
    HRESULT GetFriendlyNameFromSerialNumber(const std::wstring& serialNumber, DeviceConnectionType type,
                                            DeviceFunctionKind kind, std::wstring& friendlyName) override;

    // What the manager holds for its client (the ownership tests read them).
    size_t GetOpenDeviceCount() const { return m_devices.size(); }
    size_t GetOpenCollectionCount() const { return m_collections.size() + m_unfilteredCollections.size(); }

private:
    // Registers a device in m_devices and writes it to out, deleting the device if registering
    // throws.
    HRESULT HandOut(CDevice* device, IDevice** out);
    // Takes the aggregator by reference because both callers have already made it and set its
    // message.
    HRESULT OpenInstalledDevice(unsigned kindMask, const wchar_t* friendlyName, DeviceFunctionKind kind,
                                IDevice** device, KvUtils::CProgressAggregator& progress);

    // Single devices handed out and not yet closed. The destructor only reports any that are left;
    // it does not delete them.
    std::set<IDevice*> m_devices;
    // Installed-device collections and filtered network search results, given back through
    // DestroyDevices.
    std::set<IDevices*> m_collections;
    // Unfiltered network search results, given back only through DestroyDevices_Unfiltered.
    std::set<IDevices*> m_unfilteredCollections;
};

} // namespace KvDeviceManager
