// The Function Discovery notification interface of a network device. Reports arrive on Function
// Discovery's threads while the installing thread waits for the device's event; the collection
// (a COM object) is all they share.
#include "devices/DeviceManagerInternal.h"
#include "devices/NetworkDevice.h"
#include "foundation/utils/GuardedWork.h"
#include "foundation/winapi/KernelApi.h"

#include <memory>
#include <mutex>

namespace KvDeviceManager
{

// Receives Function Discovery's reports for one device's installation query. OnUpdate hands each
// added function instance to CollectInstance, which stores it in m_pFunctionInstanceCollection
// under m_collectionLock unless an instance with the same ID is already there, and then sets
// m_operationSucceeded so the waiting installation resumes. Removals and changes are only logged.
// AddRef and Release keep a count but never free the object. OnError and OnEvent only log.
KV_DEVMGR_LOG_SOURCE_FILE(L"NetworkDevice");

// Hands out only IUnknown and the notification interface, both as the same pointer; *object is
// nulled first so a refused request leaves null behind.
HRESULT CNetworkDevice::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, KvPlatform::IID_IFunctionDiscoveryNotification))
        return E_NOINTERFACE;
    *object = static_cast<KvPlatform::IFunctionDiscoveryNotification*>(this);
    // The returned pointer carries a reference, as COM requires of QueryInterface.
    AddRef();
    return S_OK;
}

ULONG CNetworkDevice::AddRef()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::AddRef");
    KV_LOG_INFO(0, L" CNetworkDevice::AddRef");
    // Only a counter: reaching zero frees nothing.
    return static_cast<ULONG>(InterlockedIncrement(&m_sinkReferences));
}

ULONG CNetworkDevice::Release()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::Release");
    KV_LOG_INFO(0, L" CNetworkDevice::Release");
    // The device is owned by its collection or device manager, never by Function Discovery.
    return static_cast<ULONG>(InterlockedDecrement(&m_sinkReferences));
}

HRESULT CNetworkDevice::OnUpdate(KvPlatform::QueryUpdateAction action, KvPlatform::FDQUERYCONTEXT,
                                 KvPlatform::IFunctionInstance* instance)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::OnUpdate");
    // The query context is ignored; only the action decides what happens.
    if (action == KvPlatform::QUA_REMOVE)
    {
        KV_LOG_INFO(0, L"QUA_REMOVE");
        return S_OK;
    }
    // Any action other than add or remove is treated as a change and ignored.
    if (action != KvPlatform::QUA_ADD)
    {
        KV_LOG_INFO(0, L"QUA_CHANGE");
        return S_OK;
    }
    KV_LOG_INFO(0, L"QUA_ADD");
    // Function Discovery calls on its own threads through COM: nothing may leave, and the waiting
    // installation is woken however the report went.
    KvUtils::RunGuardedWork(L"FDNotification::OnUpdate", [this, instance]() {
        CollectInstance(instance);
        return S_OK;
    });
    // With no event there is nobody to wake; GetPrinterFunctionInstancePointer fails before
    // waiting when it is null.
    if (m_operationSucceeded != nullptr)
        g_pKernelApi->SetEvent(m_operationSucceeded);
    return S_OK;
}

// Records one reported instance by its ID, so the same device reported twice is stored once.
void CNetworkDevice::CollectInstance(KvPlatform::IFunctionInstance* instance)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::CollectInstance");
    PWSTR rawId = nullptr;
    if (instance == nullptr || FAILED(instance->GetID(&rawId)) || rawId == nullptr)
    {
        // Frees whatever GetID returned; CoTaskMemFree of a null pointer does nothing.
        CoTaskMemFree(rawId);
        KV_LOG_ERROR(L"FDNotification::OnUpdate - m_pFunctionInstanceCollection Invalid");
        return;
    }
    // Frees the ID on each return below.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> id(rawId, &CoTaskMemFree);
    // The installation forgets its collection when it leaves its apartment; a late report finds none.
    std::lock_guard<std::mutex> guard(m_collectionLock);
    if (m_pFunctionInstanceCollection == nullptr)
    {
        KV_LOG_ERROR(L"FDNotification::OnUpdate - m_pFunctionInstanceCollection Invalid");
        return;
    }
    DWORD index = 0;
    KvPlatform::IFunctionInstance* known = nullptr;
    // S_FALSE is taken to mean no instance with this ID is stored yet; a found instance is
    // released at once, since only its presence matters.
    const HRESULT found = m_pFunctionInstanceCollection->Get(id.get(), &index, &known);
    if (known != nullptr)
        known->Release();
    if (found == S_FALSE)
    {
        const HRESULT added = m_pFunctionInstanceCollection->Add(instance);
        if (FAILED(added))
            KV_LOG_ERROR(L"FDNotification::OnUpdate - Add failed with: 0x%08x\n", static_cast<unsigned>(added));
        DWORD count = 0;
        m_pFunctionInstanceCollection->GetCount(&count);
        // More than one stored instance means a second device answered; that is only logged, and
        // the installation uses item 0.
        if (count != 1)
            KV_LOG_ERROR(L"Getting more than 1 device responding to the Function Discovery call");
    }
    else if (FAILED(found))
    {
        KV_LOG_ERROR(L"FDNotification::OnUpdate - Get failed with: 0x%08x\n", static_cast<unsigned>(found));
    }
}

// Errors from the query are only logged; S_OK is returned whatever the result.
HRESULT CNetworkDevice::OnError(HRESULT result, KvPlatform::FDQUERYCONTEXT, PCWSTR)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::OnError");
    // kvLogFunction, set up by the logging macro above, is captured so the log call inside the
    // lambda can use it.
    KvUtils::RunGuardedWork(L"FDNotification::OnError", [&kvLogFunction, result]() {
        KV_LOG_ERROR(L"****** FD ERROR: 0x%08x\n", static_cast<unsigned>(result));
        return S_OK;
    });
    return S_OK;
}

HRESULT CNetworkDevice::OnEvent(DWORD eventId, KvPlatform::FDQUERYCONTEXT, PCWSTR)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CNetworkDevice::OnEvent");
    KvUtils::RunGuardedWork(L"FDNotification::OnEvent", [&kvLogFunction, eventId]() {
        KV_LOG_INFO(0, L"IFunctionDiscovery Event: %d", static_cast<int>(eventId));
        // Search completion is only logged: it does not set m_operationSucceeded, so the
        // installation waits for an added instance or for its timeout.
        if (eventId == KvPlatform::FD_EVENTID_SEARCHCOMPLETE)
            KV_LOG_INFO(0, L"Got the FD_EVENTID_SEARCHCOMPLETE event.");
        return S_OK;
    });
    return S_OK;
}

} // namespace KvDeviceManager
