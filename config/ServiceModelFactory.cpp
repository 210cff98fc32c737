// The service-model factory: services on devices the caller holds, or on devices opened by name.
#include "config/ServiceModelFactory.h"

#include "config/ConfigLog.h"
#include "config/ServiceRegistry.h"
#include "devices/DeviceManagerLib.h"
#include "documents/KvResultCodes.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CServiceModelFactory::~CServiceModelFactory()
{
    // Closes the device manager and ends the device library, if either was opened.
    ReleaseDeviceManager();
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, KvDeviceManager::IDevice* device,
                                                  KvUtils::IProgress* progress, IServiceModelBase** service,
                                                  KvDeviceManager::DeviceFunctionKinds kinds)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::CreateServiceAccess");
    // Both pointers are required; *service is nulled at once, so every later failure leaves null
    // there.
    if (device == nullptr || service == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *service = nullptr;
    try {
        KvUtils::TDisposablePtr<IServiceFactory> factory;
        // A registry failure is returned as is.
        HRESULT hr = CServiceRegistry::Instance().GetServiceFactory(serviceId, factory.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        hr = factory->CreateInstance(service);
        // The factory reference is dropped once the instance exists.
        factory.Reset();
        if (SUCCEEDED(hr) && *service != nullptr) {
            // The service is initialised only if creation succeeded with a non-null result; a
            // failed Initialize disposes it, so the caller gets null and Initialize's HRESULT.
            hr = (*service)->Initialize(device, progress, kinds);
            if (FAILED(hr)) {
                KV_LOG_ERROR(L"Service %d failed to initialize, hr = 0x%08X", serviceId, static_cast<unsigned>(hr));
                DestroyServiceAccess(*service);
                *service = nullptr;
            }
        }
        // A failed CreateInstance returns its own HRESULT with *service still null.
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        // Out of memory: any instance already made is disposed before E_OUTOFMEMORY is returned.
        if (*service) {
            DestroyServiceAccess(*service);
            *service = nullptr;
        }
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

template <class TOpen>
HRESULT CServiceModelFactory::CreateServiceAccessByName(int serviceId, KvUtils::IProgress* progress,
                                                        IServiceModelBase** service, bool secure, TOpen open)
{
    KvDeviceManager::IDeviceManager* manager = nullptr;
    // The device manager is opened lazily and cached by AccessDeviceManager.
    HRESULT hr = AccessDeviceManager(&manager);
    if (FAILED(hr))
        return hr;
    // Two steps: one after the device opens, one after the service is created; a false from Step
    // turns into Error_Cancelled.
    KvUtils::CProgressAggregator steps(progress, 2);
    KvDeviceManager::IDevice* device = nullptr;
    // Any result other than S_OK, or a null device, becomes ServiceError_OpenFailed; no device
    // exists to close.
    if (open(manager, &steps, &device) != S_OK || device == nullptr)
        return ServiceError_OpenFailed;
    if (!steps.Step(0)) {
        hr = Error_Cancelled;
    } else {
        // Set before the service builds its stack on the device.
        device->SetSecure(secure);
        hr = CreateServiceAccess(serviceId, device, &steps, service, KvDeviceManager::DeviceFunctionKinds());
        // A cancel after success disposes the new service and fails with Error_Cancelled.
        if (SUCCEEDED(hr) && !steps.Step(0)) {
            if (service && *service) {
                DestroyServiceAccess(*service);
                *service = nullptr;
            }
            hr = Error_Cancelled;
        }
    }
    // On every failure after the open, the device is closed again; on success it stays open for
    // the service.
    if (FAILED(hr))
        manager->CloseDevice(device);
    return hr;
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, int functionKind, const std::wstring& friendlyName,
                                                  KvUtils::IProgress* progress, IServiceModelBase** service,
                                                  bool secure)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::CreateServiceAccess");
    try {
        return KV_LOG_RETURN(CreateServiceAccessByName(
            serviceId, progress, service, secure,
            [&](KvDeviceManager::IDeviceManager* manager, KvUtils::CProgressAggregator* steps,
                KvDeviceManager::IDevice** device) {
                // The kind integer is cast to DeviceFunctionKind without a range check.
                return manager->OpenDevice(friendlyName.c_str(), static_cast<KvDeviceManager::DeviceFunctionKind>(functionKind),
                                           device, steps);
            }));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, const std::wstring& deviceName, int connectionType,
                                                  KvUtils::IProgress* progress, IServiceModelBase** service,
                                                  bool secure, int openFlag)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::CreateServiceAccess");
    try {
        return KV_LOG_RETURN(CreateServiceAccessByName(
            serviceId, progress, service, secure,
            [&](KvDeviceManager::IDeviceManager* manager, KvUtils::CProgressAggregator* steps,
                KvDeviceManager::IDevice** device) {
                // Any non-zero openFlag is passed as true.
                return manager->OpenDevice(deviceName.c_str(),
                                           static_cast<KvDeviceManager::DeviceConnectionType>(connectionType), device,
                                           steps, openFlag != 0);
            }));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CServiceModelFactory::DestroyServiceAccess(IServiceModelBase* service)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::DestroyServiceAccess");
    if (service == nullptr)
        return KV_LOG_RETURN(E_FAIL);
    // Drops the caller's reference.
    service->Dispose();
    return KV_LOG_RETURN(S_OK);
}

HRESULT CServiceModelFactory::AccessDeviceManager(KvDeviceManager::IDeviceManager** manager)
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::AccessDeviceManager");
    HRESULT hr = S_OK;
    if (!m_bLibraryOpened) {
        hr = KvDeviceManager::InitDeviceManagerLib();
        // The flag turns true only on S_OK.
        m_bLibraryOpened = (hr == S_OK);
    }
    // Opened once, then reused by every later call.
    if (m_bLibraryOpened && m_pDeviceManager == nullptr)
        hr = KvDeviceManager::OpenDeviceManager(&m_pDeviceManager);
    // Written even on failure, when it may be null.
    if (manager)
        *manager = m_pDeviceManager;
    // A library that would not start is tried again on the next call.
    return KV_LOG_RETURN((hr != S_OK || m_pDeviceManager == nullptr) ? E_FAIL : S_OK);
}

HRESULT CServiceModelFactory::ReleaseDeviceManager()
{
    KV_LOG_FUNCTION(g_pLogServiceModelLib, L"KvDeviceModel::CServiceModelFactory::ReleaseDeviceManager");
    if (m_pDeviceManager) {
        // The manager is closed before the library it came from is terminated, and both members
        // are reset, so AccessDeviceManager can start both again.
        KvDeviceManager::CloseDeviceManager(m_pDeviceManager);
        m_pDeviceManager = nullptr;
    }
    if (m_bLibraryOpened) {
        KvDeviceManager::TermDeviceManagerLib();
        m_bLibraryOpened = false;
    }
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceModel
