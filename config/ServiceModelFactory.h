#pragma once
// How callers create and destroy services on devices. The update application builds one on its
// worker thread's stack per device query and asks it for service 2 (the configuration service):
//
//     KvDeviceModel::CServiceModelFactory factory;
//     KvDeviceModel::IServiceModelBase* service = nullptr;
//     HRESULT hr = factory.CreateServiceAccess(2, device, nullptr, &service, kinds);
//
// Services live on independently of the factory (they are counted), but must not use a device that
// the factory opened after the factory is gone.
#include "config/ServiceFactory.h"
#include "config/ServiceModel.h"

namespace KvDeviceModel {

class CServiceModelFactory : public IDisposableImpl, public IServiceModelFactory {
public:
    CServiceModelFactory() = default;
    ~CServiceModelFactory() override;
    CServiceModelFactory(const CServiceModelFactory&) = delete;
    CServiceModelFactory& operator=(const CServiceModelFactory&) = delete;

    HRESULT CreateServiceAccess(int serviceId, KvDeviceManager::IDevice* device, KvUtils::IProgress* progress,
                                IServiceModelBase** service, KvDeviceManager::DeviceFunctionKinds kinds) override;
    HRESULT CreateServiceAccess(int serviceId, int functionKind, const std::wstring& friendlyName,
                                KvUtils::IProgress* progress, IServiceModelBase** service, bool secure) override;
    HRESULT CreateServiceAccess(int serviceId, const std::wstring& deviceName, int connectionType,
                                KvUtils::IProgress* progress, IServiceModelBase** service, bool secure,
                                int openFlag) override;
    HRESULT DestroyServiceAccess(IServiceModelBase* service) override;
    const char* GetTypeName() override { return "KvDeviceModel::CServiceModelFactory"; }

    // Opens the device-manager library and one manager for this factory, once; no reference added.
    HRESULT AccessDeviceManager(KvDeviceManager::IDeviceManager** manager);
    // Closes what AccessDeviceManager opened; S_OK.
    HRESULT ReleaseDeviceManager();

    bool IsDeviceManagerLibraryOpen() const { return m_bLibraryOpened; }

private:
    // The shared sequence of the by-name operations; open is the device manager's OpenDevice.
    template <class TOpen>
    HRESULT CreateServiceAccessByName(int serviceId, KvUtils::IProgress* progress, IServiceModelBase** service,
                                      bool secure, TOpen open);

    bool m_bLibraryOpened = false;
    KvDeviceManager::IDeviceManager* m_pDeviceManager = nullptr;
};

} // namespace KvDeviceModel
