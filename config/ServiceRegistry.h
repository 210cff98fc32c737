#pragma once
// The process-wide map from service identifier to service factory. It is filled during static
// initialisation (the registrars of the service libraries), before any worker thread starts, and
// only read afterwards, so reads take no lock.
#include "config/ServiceModel.h"

#include <map>

namespace KvDeviceModel {

class CServiceRegistry {
public:
    // The one registry of the process, made on first use.
    static CServiceRegistry& Instance();

    // out is null first; ServiceError_NoServiceFactory for an unknown identifier, E_POINTER for a
    // null entry; otherwise the factory with one added reference.
    HRESULT GetServiceFactory(int serviceId, IServiceFactory** factory);
    // Replaces (and releases) a factory registered earlier under the identifier; E_INVALIDARG for null.
    HRESULT RegisterServiceFactory(int serviceId, IServiceFactory* factory);

    ~CServiceRegistry();

private:
    CServiceRegistry() = default;
    CServiceRegistry(const CServiceRegistry&) = delete;
    CServiceRegistry& operator=(const CServiceRegistry&) = delete;

    std::map<int, IServiceFactory*> m_Factories;
};

} // namespace KvDeviceModel
