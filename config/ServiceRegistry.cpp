// The process-wide service registry.
#include "config/ServiceRegistry.h"

#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"

// Built on the first call (the language runs that once, even across threads) and destroyed at
// process exit, which runs the destructor below.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

CServiceRegistry& CServiceRegistry::Instance()
{
    static CServiceRegistry s_registry;
    return s_registry;
}

CServiceRegistry::~CServiceRegistry()
{
    // Each non-null factory gets one Dispose, matching the AddRef that RegisterServiceFactory took
    // when it stored that factory.
    for (auto& entry : m_Factories) {
        if (entry.second)
            entry.second->Dispose();
    }
    m_Factories.clear();
}

HRESULT CServiceRegistry::GetServiceFactory(int serviceId, IServiceFactory** factory)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceRegistry::GetServiceFactory");
    if (factory == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *factory = nullptr;
    // This uses find rather than operator[], so looking up an unknown identifier never inserts an
    // entry into the map.
    auto found = m_Factories.find(serviceId);
    if (found == m_Factories.end()) {
        KV_LOG_ERROR(L"No factory is registered for service %d", serviceId);
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NoServiceFactory);
    }
    if (found->second == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    found->second->AddRef();
    *factory = found->second;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CServiceRegistry::RegisterServiceFactory(int serviceId, IServiceFactory* factory)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceRegistry::RegisterServiceFactory");
    if (factory == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        // operator[] inserts a null slot on the first registration and may throw bad_alloc before
        // any reference is taken. AddRef comes before the old entry's Dispose so that registering
        // the same pointer twice never drops its last reference.
        IServiceFactory*& entry = m_Factories[serviceId];
        factory->AddRef();
        if (entry)
            entry->Dispose();
        entry = factory;
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
