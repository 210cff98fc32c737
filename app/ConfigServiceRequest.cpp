/*
 * Requests one printer's configuration service, narrows it to IConfigService, and tells which
 * failure codes merit another attempt. The output is reset first, so every return leaves it null
 * unless the final query succeeded. An unregistered service is not an error and yields S_OK
 * without any request.
 */
#include "app/ConfigServiceRequest.h"

#include "config/ServiceFactory.h"
#include "documents/ResultCodeTable.h"

namespace KvTessaro
{

HRESULT RequestConfigService(KvDeviceModel::CServiceModelFactory& factory, KvDeviceManager::IDevice* device,
                             const KvDeviceManager::DeviceFunctionKinds& kinds,
                             KvUtils::TDisposablePtr<KvDeviceModel::IConfigService>& service)
{
    service.Reset();
    if (!KvDeviceModel::CServiceFactoryRegistrar::IsConfigServiceRegistered())
        return S_OK;
    KvUtils::TDisposablePtr<KvDeviceModel::IServiceModelBase> base;
    const HRESULT hr = factory.CreateServiceAccess(KvDeviceModel::ServiceId_ConfigService, device, nullptr,
                                                   base.Receive(), kinds);
    // A success that produced no base object returns that success code with the service still
    // null.
    if (FAILED(hr) || !base)
        return hr;
    if (FAILED(KvDeviceModel::QueryInterface(base.Get(), service.Receive())) || !service)
        return E_NOINTERFACE;
    return S_OK;
}

bool IsTransientServiceError(HRESULT hr)
{
    return hr == KvErrorCode::ServiceError_DeviceNotInstalled || hr == KvErrorCode::ServiceError_OpenFailed ||
           hr == KvErrorCode::Error_DeviceBusy;
}

} // namespace KvTessaro
