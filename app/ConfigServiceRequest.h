#pragma once
// The service request that the queries, the readiness check and the validation make: the
// configuration service (service 2) of one printer through a service-model factory on the caller's
// stack.
#include "config/ConfigService.h"  // Winsock 2 before windows.h
#include "config/ServiceModelFactory.h"
#include "foundation/utils/Disposable.h"

namespace KvTessaro
{

// S_OK with a null service when the configuration service is not registered (no request made);
// the factory's failure; E_NOINTERFACE when the service offers no IConfigService.
HRESULT RequestConfigService(KvDeviceModel::CServiceModelFactory& factory, KvDeviceManager::IDevice* device,
                             const KvDeviceManager::DeviceFunctionKinds& kinds,
                             KvUtils::TDisposablePtr<KvDeviceModel::IConfigService>& service);

// Answers that are worth another attempt: the printer is busy, or its channel could not be opened yet.
bool IsTransientServiceError(HRESULT hr);

} // namespace KvTessaro
