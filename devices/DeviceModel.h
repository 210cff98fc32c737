#pragma once
// The device model shared by the device-manager library and its callers: devices, their typed views,
// device functions, collections, the device manager and the search callback. Device-model objects are
// plain objects (not reference counted); whoever holds one by the ownership rules deletes it.
//
// The virtual operations are declared in their binary slot order; do not reorder them.
#include <windows.h>
#include <list>
#include <string>

#include "devices/DeviceErrors.h"

namespace KvUtils
{
class CProgressAggregator;
}

namespace KvDeviceManager
{

// Answer of IDevice::GetConnectionType.
enum DeviceConnectionType : int
{
    DeviceConnection_USB = 1,
    DeviceConnection_Network = 2,
    // No device class answers it; the connection factory maps it to its file-backed test connection.
    DeviceConnection_TestDouble = 4,
};

// Index of a device's function slots; the valid kinds are 1 to 11.
enum DeviceFunctionKind : int
{
    DeviceFunction_None = 0,
    DeviceFunction_Management = 1,      // VEDRA management channel (HTTP)
    DeviceFunction_Fax = 2,
    DeviceFunction_Scan = 3,
    DeviceFunction_Print = 4,           // also the firmware channel (raw port 9100 on the network)
    DeviceFunction_MassStorage = 5,     // address: a drive letter followed by a colon
    DeviceFunction_Unused6 = 6,         // never created; only has a place in the USB model-name order
    DeviceFunction_VendorWinUSB = 7,
    DeviceFunction_ManagementWinUSB = 8,
    DeviceFunction_FirmwareWinUSB = 9,
    DeviceFunction_VendorWinUSBInterface = 10,
    DeviceFunction_LaserFax = 11,
};

constexpr int kFirstFunctionKind = 1;
constexpr int kLastFunctionKind = 11;
constexpr int kFunctionSlotCount = 12; // slot 0 is never used

// Bits of the kind mask of IDeviceManager::GetInstalledDevices.
enum DeviceKindMask : unsigned
{
    DeviceKind_USB = 1,
    DeviceKind_Network = 2,
    DeviceKind_Bluetooth = 4,
};

// NetworkType of a network device.
enum NetworkType : int
{
    NetworkType_Unknown = 0,
    NetworkType_Ethernet = 1,
    NetworkType_Wireless = 2,
};

using DeviceFunctionKinds = std::list<DeviceFunctionKind>;
using StringList = std::list<std::wstring>;

class IUSBDevice;
class INetworkDevice;
class IBluetoothDevice;

// One thing a device can do for the PC (print, fax, scan, management channel ...).
class IDeviceFunction
{
public:
    virtual DeviceFunctionKind GetFunctionType() = 0;
    virtual const std::wstring& GetFriendlyName() = 0;
    virtual const std::wstring& GetDriverName() = 0;
    virtual const std::wstring& GetAddress() = 0;
    virtual ~IDeviceFunction() {}
    // A null pointer stores an empty string; replaces all three strings.
    virtual void Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address) = 0;
    // Empties the three strings and keeps the kind.
    virtual void Clear() = 0;
};

// A printer or multifunction device. It declares no destructor: an owner deletes a device through
// CDevice (DeleteDevice below).
class IDevice
{
public:
    virtual bool IsInstalled() = 0;
    virtual bool IsOnline() = 0;
    virtual bool HasFunction(DeviceFunctionKind kind) = 0;
    virtual bool HasAnyFunctionOf(const DeviceFunctionKinds& kinds) = 0;
    virtual bool HasBadDevNodes() = 0;
    virtual bool IsDriverMissing() = 0;
    virtual const std::wstring& GetModelName() = 0;
    virtual const std::wstring& GetSerialNumber() = 0;
    virtual const std::wstring& GetContainerID() = 0;
    virtual DeviceConnectionType GetConnectionType() = 0;
    virtual HRESULT GetBluetoothDevice(IBluetoothDevice** device) = 0;
    virtual HRESULT GetNetworkDevice(INetworkDevice** device) = 0;
    virtual HRESULT GetUSBDevice(IUSBDevice** device) = 0;
    virtual HRESULT GetFunction(DeviceFunctionKind kind, IDeviceFunction** function) = 0;
    virtual HRESULT Refresh(KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT Install(KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT Uninstall(KvUtils::CProgressAggregator* progress, bool ignoreErrors) = 0;
    virtual bool IsSecure() = 0;
    virtual void SetSecure(bool secure) = 0;
    virtual bool ReservedQuery() = 0;

protected:
    ~IDevice() {}
};

class IUSBDevice : public IDevice
{
public:
    virtual const std::wstring& GetDevNodeInstanceID() = 0;
    virtual const StringList& GetBadDevNodeInstanceIDList() = 0;

protected:
    ~IUSBDevice() {}
};

// Declared for IDevice::GetBluetoothDevice only; no device class implements it.
class IBluetoothDevice : public IDevice
{
protected:
    ~IBluetoothDevice() {}
};

class INetworkDevice : public IDevice
{
public:
    virtual const std::wstring& GetIPAddress() = 0;
    virtual const std::wstring& GetHostName() = 0;
    virtual const std::wstring& GetGUID() = 0;
    virtual const std::wstring& GetMAC() = 0;
    virtual NetworkType GetNetworkType() = 0;
    virtual HRESULT SetIPAddress(const wchar_t* address) = 0;
    virtual HRESULT SetHostName(const wchar_t* hostName) = 0;
    virtual void SetMulticastEnabled(bool enabled) = 0;
    virtual HRESULT UpdateDeviceInfo(std::wstring uuid) = 0;
    virtual bool GetMulticastEnabled() = 0;
    virtual void SetDefaultToSearchByIP(bool byIP) = 0;
    virtual bool GetDefaultToSearchByIP() = 0;
    virtual void SetRediscoveryRequired(bool required) = 0;
    virtual bool IsRediscoveryRequired() = 0;
    virtual bool IsWsdInstall() = 0;
    virtual bool IsWSDPrinterOnline() = 0;
    virtual int GetWSDOnlineState() = 0;

protected:
    ~INetworkDevice() {}
};

// A collection that owns its devices.
class IDevices
{
public:
    virtual unsigned GetCount() = 0;
    // Null when the index is not below the count; the collection keeps ownership.
    virtual IDevice* GetDevice(unsigned index) = 0;
    virtual ~IDevices() {}
    virtual HRESULT GetInstalledDevices(KvUtils::CProgressAggregator* progress) = 0;
    virtual void Clear() = 0;
    // Hands the device to the caller through out (who then owns it), or deletes it when out is null.
    virtual HRESULT RemoveDevice(unsigned index, IDevice** device) = 0;
};

// Reports of a device search. The device pointers stay owned by the search's collection.
class IDeviceDiscoveryCallback
{
public:
    virtual void OnAddDevice(INetworkDevice* device) = 0;
    virtual void OnRemoveDevice(INetworkDevice* device) = 0;
    virtual void OnSearchComplete() = 0;
    virtual void OnSearchFailed(HRESULT result) = 0;
    // The answer goes back to the search: true lets it go on.
    virtual bool OnSearchProgress(double percent, int messageId, ...) = 0;

protected:
    ~IDeviceDiscoveryCallback() {}
};

// One client's access to the device-manager library; everything it hands out stays its own until
// given back with CloseDevice or DestroyDevices.
class IDeviceManager
{
public:
    virtual int GetVersion() = 0;
    virtual HRESULT GetInstalledDevices(unsigned kindMask, IDevices** devices,
                                        KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT DestroyDevices(IDevices* devices) = 0;
    virtual HRESULT DestroyDevices_Unfiltered(IDevices* devices) = 0;
    virtual HRESULT OpenDevice(const wchar_t* friendlyName, DeviceFunctionKind kind, IDevice** device,
                               KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT OpenDevice(const wchar_t* name, DeviceConnectionType type, IDevice** device,
                               KvUtils::CProgressAggregator* progress, bool onlineOnly) = 0;
    virtual HRESULT CloseDevice(IDevice* device) = 0;
    virtual HRESULT FindNetworkDevice(const wchar_t* addressOrId, IDevice** device,
                                      IDeviceDiscoveryCallback* callback, bool byIdentifier) = 0;
    virtual HRESULT FindTnScanNetworkDevice(const wchar_t* instanceId, IDevice** device,
                                            IDeviceDiscoveryCallback* callback) = 0;
    virtual HRESULT InitNetworkDeviceManually(const wchar_t* ipAddress, const wchar_t* modelName,
                                              const wchar_t* serialNumber, IDevice** device) = 0;
    virtual HRESULT FindNetworkDevices(IDevices** filtered, IDevices** unfiltered,
                                       IDeviceDiscoveryCallback* callback) = 0;
    virtual HRESULT FindNetworkDevices(IDevices** devices, IDeviceDiscoveryCallback* callback) = 0;
    virtual HRESULT GetModelNameFromFriendlyName(const wchar_t* friendlyName, DeviceFunctionKind kind,
                                                 std::wstring& modelName) = 0;
    virtual void RefreshDevNodeCache(KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT GetFriendlyNameFromSerialNumber(const std::wstring& serialNumber,
                                                    DeviceConnectionType type, DeviceFunctionKind kind,
                                                    std::wstring& friendlyName) = 0;
    virtual ~IDeviceManager() {}
};

// Deletes a device handed out by a collection or a device manager through its root class (IDevice
// has no destructor). Null and foreign pointers are ignored.
void DeleteDevice(IDevice* device);

} // namespace KvDeviceManager
