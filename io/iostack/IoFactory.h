#pragma once
// The only maker of device connections: chooses the class by the device's connection type and
// secure flag, initialises it from the device's functions or from an address, and hands it out
// with one reference. Every failure gives null; the caller logs its own message.

#include "io/iostack/DeviceConnection.h"

#include <string>

namespace KvIOStack {

class CIOFactory {
public:
    static IDeviceConnection* CreateDeviceConnection(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds);
    static IDeviceConnection* CreateDeviceConnection(KvDeviceManager::IDevice* device, const std::wstring& address);
    // A new, uninitialised network connection (HTTPS when secure) without a reference: the caller
    // initialises it, deletes it on failure and adds the reference it keeps.
    static IDeviceConnection* CreateNetworkConnection(bool secure);

private:
    static IDeviceConnection* CreateForType(KvDeviceManager::IDevice* device);
};

} // namespace KvIOStack
