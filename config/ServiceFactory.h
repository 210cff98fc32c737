#pragma once
// The factory of one service class, and the registrar that enters the configuration service's
// factory into the process-wide registry while the program starts.
#include "config/ServiceModel.h"

#include <new>

#include "documents/KvResultCodes.h"

namespace KvDeviceModel {

template <class TService>
class CServiceFactory : public IDisposableImpl, public IServiceFactory {
public:
    // A new, uninitialised service; ServiceError_ResourceNotSupported when the class does not
    // offer IServiceModelBase, E_OUTOFMEMORY.
    HRESULT CreateInstance(IServiceModelBase** service) override
    {
        if (service == nullptr)
            return E_INVALIDARG;
        *service = nullptr;
        TService* created = new (std::nothrow) TService();
        if (created == nullptr)
            return E_OUTOFMEMORY;
        created->AddRef();
        const HRESULT hr = QueryInterface<IServiceModelBase>(created, service);
        created->Dispose();  // the caller's reference, if any, keeps it
        if (FAILED(hr) || *service == nullptr) {
            *service = nullptr;
            return KvErrorCode::ServiceError_ResourceNotSupported;
        }
        return S_OK;
    }
    const char* GetTypeName() override { return "KvDeviceModel::CServiceFactory"; }
};

// Registers the configuration service (identifier 2) during static initialisation. Running out of
// memory there is swallowed: the program then starts without the service and every request for it
// fails with ServiceError_NoServiceFactory.
class CServiceFactoryRegistrar {
public:
    CServiceFactoryRegistrar();
    ~CServiceFactoryRegistrar() {}
    CServiceFactoryRegistrar(const CServiceFactoryRegistrar&) = delete;
    CServiceFactoryRegistrar& operator=(const CServiceFactoryRegistrar&) = delete;

    bool IsRegistered() const { return m_bRegistered; }
    // Whether the configuration service's registration at start-up succeeded: the update
    // application asks for service 2 only when it did.
    static bool IsConfigServiceRegistered();

private:
    bool m_bRegistered;
};

} // namespace KvDeviceModel

// Every program that includes this header keeps the registrar's object file, and so the
// registration of service 2, even when it names nothing else of it (a static library member that
// nothing references would be dropped by the linker).
extern "C" const char g_kvConfigServiceRegistrarLink;
namespace {
__attribute__((used)) const char* const s_kvConfigServiceRegistrarLink = &g_kvConfigServiceRegistrarLink;
}
