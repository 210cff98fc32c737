#pragma once
// The service model: how a caller gets a service bound to one device. A service is named by a
// small integer (the configuration service is 2); the process-wide registry maps identifiers to
// service factories, and CServiceModelFactory (ServiceModelFactory.h) creates and destroys services
// on devices. Every interface here derives virtually from IDisposable; every operation returns an
// HRESULT and lets no exception out.
#include "io/httpclient/HttpClient.h"  // Winsock 2 before windows.h

#include <string>

#include "devices/DeviceModel.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

// Service identifiers in use.
enum ServiceIdentifier : int {
    ServiceId_ConfigService = 2,
};

// What every service offers: its initialisation on a device, its device session, the parts of its
// stack that callers may borrow and its disk cache.
class IServiceModelBase : public virtual IDisposable {
public:
    virtual ~IServiceModelBase() {}
    // An empty list of function kinds keeps the service's own defaults.
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, KvUtils::IProgress* progress,
                               KvDeviceManager::DeviceFunctionKinds kinds) = 0;
    // Opens the device connection, retrying every 200 ms while the channel is busy until timeoutMs
    // has passed (0: one attempt).
    virtual HRESULT OpenSession(KvUtils::IProgress* progress, DWORD timeoutMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // No reference added: the caller keeps the device, the service owns the client.
    virtual HRESULT GetDevice(KvDeviceManager::IDevice** device) = 0;
    virtual HRESULT GetHTTPClient(KvIOStack::IHTTPClient** client) = 0;
    virtual HRESULT GetFriendlyName(std::wstring& name) = 0;
    virtual HRESULT GetFunctionTypes(KvDeviceManager::DeviceFunctionKinds& kinds) = 0;
    virtual HRESULT PurgeXmlFileCache() = 0;
};

class IServiceFactory : public virtual IDisposable {
public:
    virtual ~IServiceFactory() {}
    // A new, uninitialised service with one reference.
    virtual HRESULT CreateInstance(IServiceModelBase** service) = 0;
};

class IServiceModelFactory : public virtual IDisposable {
public:
    virtual ~IServiceModelFactory() {}
    // A service on a device the caller holds (and keeps alive while the service lives).
    virtual HRESULT CreateServiceAccess(int serviceId, KvDeviceManager::IDevice* device, KvUtils::IProgress* progress,
                                        IServiceModelBase** service, KvDeviceManager::DeviceFunctionKinds kinds) = 0;
    // A service on the installed device whose function of that kind has that friendly name.
    virtual HRESULT CreateServiceAccess(int serviceId, int functionKind, const std::wstring& friendlyName,
                                        KvUtils::IProgress* progress, IServiceModelBase** service, bool secure) = 0;
    // A service on a device made from a name or address and a connection type.
    virtual HRESULT CreateServiceAccess(int serviceId, const std::wstring& deviceName, int connectionType,
                                        KvUtils::IProgress* progress, IServiceModelBase** service, bool secure,
                                        int openFlag) = 0;
    // Releases the caller's reference; E_FAIL for null.
    virtual HRESULT DestroyServiceAccess(IServiceModelBase* service) = 0;
};

// The typed interface query of the library: E_INVALIDARG for a null out; E_NOINTERFACE (out null)
// when the object lacks the interface; otherwise out holds the interface with one added reference.
template <class I, class TObject>
HRESULT QueryInterface(TObject* object, I** out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = object ? dynamic_cast<I*>(object) : nullptr;
    if (*out == nullptr)
        return E_NOINTERFACE;
    (*out)->AddRef();
    return S_OK;
}

} // namespace KvDeviceModel
