/*
 * Builds device connections. CreateForType picks the concrete class from the device's connection
 * type, and for a network device also from its secure flag. Each CreateDeviceConnection overload
 * then initialises that object, either from the device and the requested function kinds or from an
 * explicit address. Finish hands the object out with one reference, or deletes it when
 * initialising did not return S_OK. Every failure path, a thrown exception included, deletes what
 * was allocated and returns null.
 */
#include "io/iostack/IoFactory.h"
#include "io/iostack/IoStackInternal.h"
#include "io/iostack/NetworkConnection.h"
#include "io/iostack/SecureConnection.h"
#include "io/iostack/StubConnection.h"

// The USB connection plugs in here once its files are in this folder (CMakeLists.txt then defines
// KV_IOSTACK_HAS_USB_CONNECTION): io/iostack/UsbConnection.h declares KvIOStack::CIOUSB,
// default-constructible, and UsbConnection.cpp defines it together with its log module IOUSB.
#ifdef KV_IOSTACK_HAS_USB_CONNECTION
#include "io/iostack/UsbConnection.h"
#endif

#include <new>

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"IOFactory");

// Allocation failure gives null through nothrow new. The object comes back with no reference
// added.
IDeviceConnection* CIOFactory::CreateNetworkConnection(bool secure)
{
    KV_LOG_FUNCTION(&KvLogModule_IOAbstraction(), L"KvIOStack::CIOFactory::CreateNetworkConnection");
    if (secure)
        return new (std::nothrow) CIOSecureT<CIONetwork>();
    return new (std::nothrow) CIONetwork();
}

IDeviceConnection* CIOFactory::CreateForType(KvDeviceManager::IDevice* device)
{
    // An unknown connection type gives null, and so does USB in a build without the USB
    // connection. Both callers pass that null on as failure.
    switch (device->GetConnectionType()) {
    case KvDeviceManager::DeviceConnection_USB:
#ifdef KV_IOSTACK_HAS_USB_CONNECTION
        return new (std::nothrow) CIOUSB();
#else
        return nullptr;
#endif
    case KvDeviceManager::DeviceConnection_Network:
        return CreateNetworkConnection(device->IsSecure());
    case KvDeviceManager::DeviceConnection_TestDouble:
        return new (std::nothrow) KvTest::CIOStub();
    default:
        return nullptr;
    }
}

namespace {
// Hands out a connection with its first reference, or destroys it when initialising failed.
IDeviceConnection* Finish(IDeviceConnection* connection, HRESULT initialised)
{
    // Only S_OK counts as success. Any other HRESULT, a success code such as S_FALSE included,
    // destroys the connection.
    if (initialised != S_OK) {
        delete connection;
        return nullptr;
    }
    // The reference is added only after initialising succeeds, so a failed connection is deleted
    // directly rather than released.
    connection->AddRef();
    return connection;
}
} // namespace

IDeviceConnection* CIOFactory::CreateDeviceConnection(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds)
{
    KV_LOG_FUNCTION(&KvLogModule_IOAbstraction(), L"KvIOStack::CIOFactory::CreateDeviceConnection");
    if (!device)
        return nullptr;
    IDeviceConnection* connection = nullptr;
    try {
        connection = CreateForType(device);
        if (!connection)
            return nullptr;
        KvDeviceManager::INetworkDevice* networkDevice = nullptr;
        HRESULT hr;
        // A network device that is not yet installed is reached by its current IP address rather
        // than through its function addresses. If its network interface cannot be fetched, the
        // device-and-kinds initialiser is used instead.
        if (device->GetConnectionType() == KvDeviceManager::DeviceConnection_Network && !device->IsInstalled() &&
            device->GetNetworkDevice(&networkDevice) == S_OK && networkDevice)
            hr = connection->Initialize(networkDevice->GetIPAddress().c_str());
        else
            hr = connection->Initialize(device, kinds);
        return Finish(connection, hr);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while creating a device connection");
        // Deletes a connection created before the exception. The pointer is still null when
        // CreateForType itself threw, and delete of null does nothing.
        delete connection;
        return nullptr;
    }
}

IDeviceConnection* CIOFactory::CreateDeviceConnection(KvDeviceManager::IDevice* device, const std::wstring& address)
{
    KV_LOG_FUNCTION(&KvLogModule_IOAbstraction(), L"KvIOStack::CIOFactory::CreateDeviceConnection");
    if (!device)
        return nullptr;
    IDeviceConnection* connection = nullptr;
    try {
        connection = CreateForType(device);
        if (!connection)
            return nullptr;
        // The device only chooses the class here; the connection is initialised from the address
        // alone.
        return Finish(connection, connection->Initialize(address.c_str()));
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while creating a device connection");
        delete connection;
        return nullptr;
    }
}

} // namespace KvIOStack
