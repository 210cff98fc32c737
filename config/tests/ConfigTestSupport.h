#pragma once
// What the configuration service's tests share: the update application's service request, and the
// simulated printer's record of the requests it answered.
#include "config/tests/TestDevice.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "config/ConfigService.h"
#include "config/ServiceModelFactory.h"

namespace KvConfigTest {

const KvDeviceManager::DeviceFunctionKinds kUpdateKinds = {
    KvDeviceManager::DeviceFunction_Management, KvDeviceManager::DeviceFunction_Fax,
    KvDeviceManager::DeviceFunction_Scan, KvDeviceManager::DeviceFunction_Print};

// The update application's service request.
inline HRESULT OpenConfigService(KvDeviceManager::IDevice* device,
                                 KvUtils::TDisposablePtr<KvDeviceModel::IConfigService>& service)
{
    KvDeviceModel::CServiceModelFactory factory;
    KvUtils::TDisposablePtr<KvDeviceModel::IServiceModelBase> base;
    HRESULT hr = factory.CreateServiceAccess(KvDeviceModel::ServiceId_ConfigService, device, nullptr, base.Receive(),
                                             kUpdateKinds);
    if (FAILED(hr))
        return hr;
    return KvDeviceModel::QueryInterface(base.Get(), service.Receive());
}

// How many requests for the target the simulated printer at host:port has answered so far (its
// control channel's record); -1 when the printer cannot be asked.
int CountPrinterRequests(const std::string& host, int port, const std::string& method, const std::string& target);

// The raw answer (status line, headers, body) of the printer's control channel to method and path;
// empty when the printer cannot be reached.
std::string AskPrinterControl(const std::string& host, int port, const std::string& method, const std::string& path);

// The bodies of the method's requests to the target that the printer recorded, oldest first.
std::vector<std::string> PrinterBodies(const std::string& host, int port, const std::string& method,
                                       const std::string& target);

} // namespace KvConfigTest
