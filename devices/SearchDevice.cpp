/*
 * Runs a device discovery on a thread of its own and hands the caller the IP address of the first
 * device that a subclass's IsMatch accepts. FindDevice creates a manual-reset event, takes a
 * reference for the thread, and waits on both the event and the thread handle with a bound.
 * OnAddDevice writes the result under m_lock and sets the event. Reference counting lets the
 * object outlive whichever side finishes first. DetachResult runs on every return path of
 * FindDevice, so a late match cannot write into the caller's string.
 */
#include "devices/SearchDevice.h"

#include <process.h>

#include <memory>
#include <new>

#include "devices/DeviceDiscovery.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/NetworkDevices.h"
#include "foundation/utils/GuardedWork.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/KernelApi.h"

namespace KvDeviceManager
{

KV_DEVMGR_LOG_SOURCE_FILE(L"DeviceManager");

// m_result points into the caller's storage and is used only until DetachResult clears it.
CSearchDevice::CSearchDevice(std::wstring& result) : m_result(&result)
{
}

// The destructor is reached through Release alone, once neither the caller nor the search thread
// holds a reference.
CSearchDevice::~CSearchDevice()
{
    if (m_event != nullptr)
        g_pKernelApi->CloseHandle(m_event);
}

void CSearchDevice::AddRef()
{
    InterlockedIncrement(&m_references);
}

void CSearchDevice::Release()
{
    if (InterlockedDecrement(&m_references) == 0)
        delete this;
}

void CSearchDevice::OnAddDevice(INetworkDevice* device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CSearchDevice::OnAddDevice");
    // The match test runs outside the lock; only the check-and-write of the result is serialized.
    if (device == nullptr || !IsMatch(device))
        return;
    {
        // Only the first match counts, and only while its caller still waits for it.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_matched || m_result == nullptr)
            return;
        *m_result = device->GetIPAddress();
        m_matched = true;
    }
    SetFound();
}

void CSearchDevice::OnRemoveDevice(INetworkDevice*)
{
}

void CSearchDevice::OnSearchComplete()
{
}

void CSearchDevice::OnSearchFailed(HRESULT)
{
}

bool CSearchDevice::OnSearchProgress(double, int, ...)
{
    return true;
}

void CSearchDevice::SetFound()
{
    // The event is null only when CreateEvent failed, and then no thread exists to signal.
    if (m_event != nullptr)
        g_pKernelApi->SetEvent(m_event);
}

void CSearchDevice::DetachResult()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_result = nullptr;
}

void CSearchDevice::FindDevice()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CSearchDevice::FindDevice");
    // The event is manual-reset and starts unsignalled. Once set it stays set, so a match or a
    // thread end that comes before the wait begins is not lost.
    m_event = g_pKernelApi->CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (m_event == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"CreateEvent failed, err=%d", error);
        // Without an event no thread is started, and the caller's address keeps its old value.
        DetachResult();
        return;
    }
    // This reference belongs to the thread. It is given back at once if the thread cannot be
    // started, and otherwise SearchThread drops it.
    AddRef();
    const HANDLE thread = reinterpret_cast<HANDLE>(g_pKernelApi->_beginthreadex(nullptr, 0, SearchThread, this, 0, nullptr));
    if (thread == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"_beginthreadex Failed, err=%d", error);
        Release();
        DetachResult();
        return;
    }
    // The thread's end releases the caller too: a search thread that dies before it sets the
    // event must not hold the caller forever.
    const HANDLE waited[2] = {m_event, thread};
    // With FALSE the wait ends at whichever of the two handles is signalled first, or after
    // kWaitLimitMs (120000 ms, two minutes).
    const DWORD outcome = g_pKernelApi->WaitForMultipleObjects(2, waited, FALSE, kWaitLimitMs);
    if (outcome == WAIT_FAILED)
        KV_LOG_ERROR(L"WaitForSingleObject failed!");
    else if (outcome == WAIT_TIMEOUT)
        KV_LOG_WARNING(L"The search by MAC address did not end in time");
    // The thread handle is closed without stopping the thread. The thread keeps its own reference,
    // and any match it reports later is discarded by the m_result check.
    DetachResult();
    g_pKernelApi->CloseHandle(thread);
}

unsigned __stdcall CSearchDevice::SearchThread(void* argument)
{
    if (argument == nullptr)
        return ERROR_INVALID_PARAMETER;
    CSearchDevice* search = static_cast<CSearchDevice*>(argument);
    search->RunSearch();
    // If the caller has already released its reference, this deletes the object.
    search->Release();
    return 0;
}

void CSearchDevice::RunSearch()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CSearchDevice::SearchThread");
    KV_LOG_DEBUG(L"Search thread has started");
    // Nothing may leave the thread (the process would end), whatever the discovery layers throw;
    // the caller is released all the same.
    KvUtils::RunGuardedWork(L"Search by MAC address", [this]() {
        std::unique_ptr<CNetworkDevices> found(new CNetworkDevices());
        CDeviceDiscovery discovery(this);
        // The object itself is handed to the discovery as its callback. The devices it collects
        // are cleared again here.
        discovery.SearchByType(0, found.get(), nullptr);
        found->Clear();
        return S_OK;
    });
    // This signals the end of the search even when nothing matched, so the caller's wait ends.
    // Setting an event that is already set does no harm.
    SetFound();
    KV_LOG_DEBUG(L"Search thread has stopped");
}

bool CSearchDeviceByMAC::IsMatch(INetworkDevice* device)
{
    // An empty stored MAC matches nothing. For example, "00:1A:2B:3C:4D:5E" becomes "001A2B3C4D5E"
    // and matches only that text, in that letter case.
    return !m_mac.empty() && KvUtils::CStringUtils::ReplaceAll(device->GetMAC(), L":", L"") == m_mac;
}

void FindIPAddressByMAC(const std::wstring& mac, std::wstring& address)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::FindIPAddressByMAC");
    // The new object starts with one reference, the caller's, which the Release below drops. The
    // object survives until the search thread ends.
    CSearchDeviceByMAC* search = new CSearchDeviceByMAC(mac, address);
    search->FindDevice();
    search->Release();
}

} // namespace KvDeviceManager
