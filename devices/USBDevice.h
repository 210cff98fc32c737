#pragma once
// A printer or multifunction device attached by USB, built from the Windows device tree: its own
// devnode gives its identity (the serial number is the instance part of its identifier), and the
// devnodes below it give its functions with the interface paths the USB connection opens.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "devices/DevNode.h"
#include "devices/Device.h"
#include "devices/DevicesT.h"

namespace KvDeviceManager
{

class CUSBDevice : public CDeviceT<IUSBDevice>
{
public:
    CUSBDevice() = default;
    ~CUSBDevice() override = default;

    // IDevice operations of the USB class.
    bool IsInstalled() override;
    bool IsOnline() override;
    DeviceConnectionType GetConnectionType() override { return DeviceConnection_USB; }
    HRESULT GetNetworkDevice(INetworkDevice** device) override;
    HRESULT GetUSBDevice(IUSBDevice** device) override;
    HRESULT Refresh(KvUtils::CProgressAggregator* progress) override;
    HRESULT Install(KvUtils::CProgressAggregator* progress) override;
    HRESULT Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors) override;

    // IUSBDevice
    const std::wstring& GetDevNodeInstanceID() override { return m_instanceId; }
    const StringList& GetBadDevNodeInstanceIDList() override { return m_badDevNodeIds; }

    // The name is a serial number or a USB printer port name ("USB001").
    HRESULT Init(const wchar_t* name, KvUtils::CProgressAggregator* progress, bool onlineOnly) override;
    // The recognition rules: a USB device devnode that is not an interface, not a hub and passes
    // the configured USB-identifier filter.
    virtual HRESULT Init(const CDevNode& devnode, KvUtils::CProgressAggregator* progress);

private:
    HRESULT FindDevNode(const wchar_t* name, bool onlineOnly, KvUtils::CProgressAggregator& progress, CDevNode& found);
    void ScanDevNode(const CDevNode& devnode);
    void ScanPrinter(const CDevNode& devnode);
    void ScanImage(const CDevNode& devnode);
    void ScanUsbInterface(const CDevNode& devnode);
    void ScanUsbDeviceClass(const CDevNode& devnode);
    void ScanDiskDrive(const CDevNode& devnode);
    bool AddInterfaceFunction(const CDevNode& devnode, DeviceFunctionKind kind, const wchar_t* parameter);
    void AddFunction(DeviceFunctionKind kind, const std::wstring& friendlyName, const std::wstring& driverName,
                     const std::wstring& address);
    void MarkBad(const CDevNode& devnode, bool driverMissing);
    void ChooseModelName();

    CDevNode m_devNode;
    std::wstring m_instanceId;
    StringList m_badDevNodeIds;
    std::wstring m_modelNameOverride;
};

// Every USB printer of the device tree.
class CUSBDevices : public CDevicesT<CUSBDevice>
{
public:
    HRESULT GetInstalledDevices(KvUtils::CProgressAggregator* progress) override;
};

// The configured USB identifier ("config.ini" [DeviceInfo] USBID): read on first use, read again
// while it is empty, kept for the process once it is not.
std::wstring GetUsbIdFilter();

} // namespace KvDeviceManager
