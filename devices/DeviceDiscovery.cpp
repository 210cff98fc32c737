/*
 * Runs network-device searches through the discovery library and turns the library's callbacks
 * into results. Each CDeviceDiscovery search records its target (one CNetworkDevice, or result
 * collections) and resets m_status to DevMgrError_DeviceNotFound. It then hands a small functor to
 * CDiscoveryClient::SearchForDevices, which starts the library, creates a server, registers this
 * client, runs the functor and undoes the setup in reverse. While the server runs, Add, Remove and
 * the completion callbacks read the recorded state, update m_status and forward events to the
 * IDeviceDiscoveryCallback. Within one search, an S_OK status set by an accepted device is
 * replaced only by a failing server result.
 */
#include "devices/DeviceDiscovery.h"

#include <exception>
#include <mutex>
#include <new>

#include "devices/DeviceManagerInternal.h"
#include "devices/DiscoveryLibrary.h"
#include "devices/NetworkDevice.h"
#include "devices/NetworkDevices.h"
#include "foundation/utils/StringUtils.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"DiscoveryClient");

namespace
{

// The message identifier passed with each progress report of a network search.
const int kMessageNetworkSearch = 7;

// Serialises library start-up, server creation and their teardown across all discovery clients in
// the process.
std::mutex g_discoveryEntryLock;

} // namespace

// Result codes without a case here become DevMgrError_Fail; two different codes both map to
// DevMgrError_NoAdapter.
HRESULT CDiscoveryClient::MapDiscoveryError(KvDiscovery::DiscoveryResult result)
{
    switch (result)
    {
    case 0: return S_OK;
    case 1: return DevMgrError_SystemCallFailed;
    case 2: return DevMgrError_NoAdapter;
    case 3: return Error_Cancelled;
    case 4: return DevMgrError_OutOfMemory;
    case 5: return DevMgrError_InvalidArg;
    case 8: return DevMgrError_WrongDeviceKind;
    case 11: return DevMgrError_DiscoveryTimeout;
    case 13: return DevMgrError_NoAdapter;
    default: return DevMgrError_Fail;
    }
}

HRESULT CDiscoveryClient::SearchForDevices(CSearchFunction& search)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDiscoveryClient::SearchForDevices");
    IDiscoveryLibrary& library = *g_pDiscoveryLibrary;
    // The library's start count and server set take no lock, and device managers of several
    // threads search at once: their starts and ends go one at a time, the searches side by side.
    std::unique_lock<std::mutex> entry(g_discoveryEntryLock);
    // Each search starts the library itself and terminates it at the end, so starts and
    // terminations stay paired.
    KvDiscovery::DiscoveryResult code = library.InitDiscoveryLib();
    if (code != 0)
    {
        KV_LOG_ERROR(L"InitDiscoveryLib failed, err=%d", code);
        return KV_LOG_RETURN(MapDiscoveryError(code));
    }
    HRESULT result = S_OK;
    std::exception_ptr failure;
    KvDiscovery::IDiscoveryServer* server = nullptr;
    // Server creation stays under the lock. The lock is dropped right after, so registration and
    // the search itself are not serialised.
    code = library.CreateDiscoveryServer(0, &server);
    entry.unlock();
    // A zero code that comes with no server is still a failure, reported as DevMgrError_Fail.
    if (code != 0 || server == nullptr)
    {
        KV_LOG_ERROR(L"CreateDiscoveryServer failed, err=%d", code);
        result = code != 0 ? MapDiscoveryError(code) : DevMgrError_Fail;
    }
    else
    {
        // Registration makes this object the receiver of the server's callbacks for the search.
        code = server->RegisterClient(this);
        if (code != 0)
        {
            KV_LOG_ERROR(L"IDiscoveryServer::RegisterClient failed, err=%d", code);
            result = MapDiscoveryError(code);
        }
        else
        {
            // An exception from a layer below still gives the library back what it gave (the
            // client's registration, the server, its start); it goes on after that.
            try
            {
                result = search(server);
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            // Unregistering happens whether the search returned or threw, and a failure to
            // unregister is only logged.
            code = server->UnregisterClient(this);
            if (code != 0)
                KV_LOG_ERROR(L"IDiscoveryServer::UnregisterClient failed, err=%d", code);
        }
        // The lock is taken again to destroy the server, matching how the server was created.
        entry.lock();
        code = library.DestroyDiscoveryServer(server);
        if (code != 0)
            KV_LOG_ERROR(L"DestroyDiscoveryServer failed, err=%d", code);
    }
    // When server creation failed, the lock was released and not taken again, so it is taken here
    // before termination.
    if (!entry.owns_lock())
        entry.lock();
    code = library.TermDiscoveryLib();
    if (code != 0)
        KV_LOG_ERROR(L"TermDiscoveryLib failed, err=%d", code);
    // An exception caught from the search is rethrown only after the library is terminated, so the
    // caller still receives it.
    if (failure)
        std::rethrow_exception(failure);
    return KV_LOG_RETURN(result);
}

// A server's answer to one search: a failure code becomes the search's status, even when a
// device had been accepted before.
HRESULT CDeviceDiscovery::TakeServerResult(KvDiscovery::DiscoveryResult code, const wchar_t* operation)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::TakeServerResult");
    // A zero code leaves m_status as the callbacks set it: S_OK if any device was accepted,
    // otherwise the last failure or the initial DevMgrError_DeviceNotFound.
    if (code != 0)
    {
        KV_LOG_ERROR(L"IDiscoveryServer::%s failed, err=%d", operation, code);
        m_status = MapDiscoveryError(code);
    }
    return KV_LOG_RETURN(m_status);
}

// Holds a reference to the identifier, so the string must outlive the search; SearchById keeps it
// on its stack for the whole call.
class CDeviceDiscovery::CSearchById : public CSearchFunction
{
public:
    CSearchById(CDeviceDiscovery& owner, const std::wstring& identifier) : m_owner(owner), m_identifier(identifier) {}
    HRESULT operator()(KvDiscovery::IDiscoveryServer* server) override
    {
        return m_owner.TakeServerResult(server->SearchById(m_identifier.c_str(), nullptr), L"SearchById");
    }

private:
    CDeviceDiscovery& m_owner;
    const std::wstring& m_identifier;
};

// The address reference points at the caller's string, which stays alive for the whole
// SearchByAddress call.
class CDeviceDiscovery::CSearchByAddress : public CSearchFunction
{
public:
    CSearchByAddress(CDeviceDiscovery& owner, const std::wstring& address) : m_owner(owner), m_address(address) {}
    HRESULT operator()(KvDiscovery::IDiscoveryServer* server) override
    {
        return m_owner.TakeServerResult(server->SearchByAddress(m_address.c_str(), nullptr), L"SearchByAddress");
    }

private:
    CDeviceDiscovery& m_owner;
    const std::wstring& m_address;
};

class CDeviceDiscovery::CSearchByType : public CSearchFunction
{
public:
    CSearchByType(CDeviceDiscovery& owner, int deviceType) : m_owner(owner), m_deviceType(deviceType) {}
    HRESULT operator()(KvDiscovery::IDiscoveryServer* server) override
    {
        return m_owner.TakeServerResult(server->SearchByType(m_deviceType, nullptr), L"SearchByType");
    }

private:
    CDeviceDiscovery& m_owner;
    int m_deviceType;
};

// The callback is not owned and may be null; every use of it checks for null first.
CDeviceDiscovery::CDeviceDiscovery(IDeviceDiscoveryCallback* callback) : m_callback(callback)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::CDeviceDiscovery");
}

CDeviceDiscovery::~CDeviceDiscovery()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::~CDeviceDiscovery");
}

HRESULT CDeviceDiscovery::SearchById(const std::wstring& identifier, CNetworkDevice* device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::SearchById");
    if (identifier.empty() || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // An identifier without a urn: or uuid: prefix, in any case, gets uuid: put in front. For
        // example, abc becomes uuid:abc, while URN:x is left alone.
        std::wstring searched = identifier;
        if (!BeginsWithNoCase(searched, L"urn:") && !BeginsWithNoCase(searched, L"uuid:"))
            searched.insert(0, L"uuid:");
        // Single-device mode: m_target is set and both collections are cleared, and Add and Remove
        // use this to choose their path.
        m_target = device;
        m_results = nullptr;
        m_unfilteredResults = nullptr;
        // The status starts as not found, so a search that accepts no device, with no server
        // error, ends with DevMgrError_DeviceNotFound.
        m_status = DevMgrError_DeviceNotFound;
        CSearchById search(*this, searched);
        // Only std::bad_alloc is caught here; any other exception, including one rethrown by
        // SearchForDevices, goes on to the caller.
        return KV_LOG_RETURN(SearchForDevices(search));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CDeviceDiscovery::SearchByAddress(const std::wstring& address, CNetworkDevice* device)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::SearchByAddress");
    if (address.empty() || device == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    m_target = device;
    m_results = nullptr;
    m_unfilteredResults = nullptr;
    m_status = DevMgrError_DeviceNotFound;
    CSearchByAddress search(*this, address);
    return KV_LOG_RETURN(SearchForDevices(search));
}

HRESULT CDeviceDiscovery::SearchByType(int deviceType, CNetworkDevices* results, CNetworkDevices* unfilteredResults)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::SearchByType");
    if (results == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    // Collection mode: with m_target null, Add files devices into results and, when it is given,
    // into unfilteredResults.
    m_target = nullptr;
    m_results = results;
    m_unfilteredResults = unfilteredResults;
    m_status = DevMgrError_DeviceNotFound;
    CSearchByType search(*this, deviceType);
    return KV_LOG_RETURN(SearchForDevices(search));
}

void CDeviceDiscovery::Add(KvDiscovery::IDiscoveredDevice* device, void*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::Add");
    if (device == nullptr)
        return;
    try
    {
        const wchar_t* uuid = device->GetUUID();
        HRESULT outcome = DevMgrError_Fail;
        CNetworkDevice* accepted = nullptr;
        // A target with a known GUID accepts only a device with the same UUID, in any letter case.
        // A target with no GUID accepts every device reported and is initialised again by each
        // one.
        if (m_target != nullptr)
        {
            const std::wstring& known = m_target->GetGUID();
            // A null UUID is compared as an empty string.
            if (!known.empty() && _wcsicmp(known.c_str(), uuid != nullptr ? uuid : L"") != 0)
            {
                outcome = DevMgrError_Fail;
            }
            else
            {
                outcome = m_target->Init(device, nullptr);
                accepted = m_target;
            }
        }
        else if (m_results != nullptr)
        {
            CNetworkDevice* existing = nullptr;
            // A device whose non-empty UUID is already in results is dropped as a duplicate; a
            // device with no UUID is never checked against the results.
            if (uuid != nullptr && *uuid != L'\0' && m_results->FindDevice(uuid, &existing) == S_OK)
            {
                KV_LOG_INFO(0, L"Ignoring a duplicate network device\n");
                outcome = DevMgrError_Fail;
            }
            else
            {
                // The unfiltered collection receives every non-duplicate device, and its result is
                // ignored; the filtered add alone decides whether the device is accepted.
                if (m_unfilteredResults != nullptr)
                    m_unfilteredResults->AddDevice(device, nullptr, nullptr, false);
                outcome = m_results->AddDevice(device, &accepted, nullptr, true);
            }
        }
        // For example, starting from DevMgrError_DeviceNotFound, a duplicate sets
        // DevMgrError_Fail, the next accepted device sets S_OK, and a later failed add leaves S_OK
        // in place.
        if (outcome == S_OK)
        {
            m_status = S_OK;
            // The callback hears only of a device that was actually accepted into a
            // CNetworkDevice.
            if (m_callback != nullptr && accepted != nullptr)
                m_callback->OnAddDevice(accepted);
        }
        else if (m_status != S_OK)
        {
            m_status = outcome;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory is recorded only when no device has been accepted yet; the bad_alloc never
        // reaches the library.
        if (m_status != S_OK)
            m_status = DevMgrError_OutOfMemory;
    }
}

void CDeviceDiscovery::Remove(KvDiscovery::IDiscoveredDevice* device, void*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::Remove");
    if (device == nullptr)
        return;
    const wchar_t* uuid = device->GetUUID();
    const std::wstring identifier = uuid != nullptr ? uuid : L"";
    CNetworkDevice* concerned = nullptr;
    // A target with a known GUID ignores removals of other UUIDs; a target with no GUID takes any
    // removal as its own.
    if (m_target != nullptr)
    {
        const std::wstring& known = m_target->GetGUID();
        if (!known.empty() && _wcsicmp(known.c_str(), identifier.c_str()) != 0)
            return;
        concerned = m_target;
    }
    else
    {
        // In collection mode only a device already in results is handled; an empty identifier is
        // still looked up.
        if (m_results == nullptr || m_results->GetCount() == 0 || m_results->FindDevice(identifier, &concerned) != S_OK)
            return;
    }
    // The device object stays in its collection; it is only marked offline before the callback
    // hears of it.
    concerned->SetOnline(false);
    if (m_callback != nullptr)
        m_callback->OnRemoveDevice(concerned);
}

void CDeviceDiscovery::TellOutcome()
{
    // One of OnSearchComplete or OnSearchFailed is called, chosen only by m_status.
    if (m_callback == nullptr)
        return;
    if (m_status == S_OK)
        m_callback->OnSearchComplete();
    else
        m_callback->OnSearchFailed(m_status);
}

void CDeviceDiscovery::SearchComplete(void*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::SearchComplete");
    // Even a search the library completes is reported as failed when no device was accepted, for
    // example with DevMgrError_DeviceNotFound.
    TellOutcome();
}

void CDeviceDiscovery::SearchFailed(KvDiscovery::DiscoveryResult result, void*)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDeviceDiscovery::SearchFailed");
    // The library's failure code replaces the status only when no device was accepted; once S_OK
    // is set, the callback still gets OnSearchComplete.
    if (m_status != S_OK && result != 0)
        m_status = MapDiscoveryError(result);
    TellOutcome();
}

bool CDeviceDiscovery::SearchProgress(unsigned char percent, void*)
{
    // Without a callback the search is always told to go on; otherwise the callback's answer is
    // handed back to the library unchanged.
    if (m_callback == nullptr)
        return true;
    return m_callback->OnSearchProgress(static_cast<double>(percent), kMessageNetworkSearch);
}

} // namespace KvDeviceManager
