// The static registration of the configuration service under identifier 2.
#include "config/ConfigService.h"
#include "config/ServiceFactory.h"
#include "config/ServiceRegistry.h"

extern "C" const char g_kvConfigServiceRegistrarLink = 0;

namespace KvDeviceModel {

namespace {
// Built during static initialization. Its constructor does the registration, and
// IsConfigServiceRegistered only reads the outcome it recorded.
CServiceFactoryRegistrar s_configServiceRegistrar;
}

CServiceFactoryRegistrar::CServiceFactoryRegistrar() : m_bRegistered(false)
{
    try {
        auto* factory = new CServiceFactory<CConfigService>();
        factory->AddRef();
        IServiceFactory* registered = nullptr;
        // The registry is handed the IServiceFactory interface. If QueryInterface fails or yields
        // null, nothing is registered and m_bRegistered stays false.
        if (SUCCEEDED(QueryInterface<IServiceFactory>(factory, &registered)) && registered) {
            m_bRegistered = SUCCEEDED(CServiceRegistry::Instance().RegisterServiceFactory(ServiceId_ConfigService, registered));
            registered->Dispose();
        }
        factory->Dispose();  // the registry's reference keeps it
    } catch (const std::bad_alloc&) {
        // Reached when new throws. The registrar then reports the service as unregistered instead
        // of letting the exception escape static initialization.
        m_bRegistered = false;
    }
}

bool CServiceFactoryRegistrar::IsConfigServiceRegistered()
{
    return s_configServiceRegistrar.IsRegistered();
}

} // namespace KvDeviceModel
