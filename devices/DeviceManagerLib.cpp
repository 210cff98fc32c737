// The library's entry points: its initialisation count, the devnode cache's life and the set of
// open device managers, all behind one process-wide lock (clients call from several threads).
#include "devices/DeviceManagerLib.h"

#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

#include "devices/DevNodeCache.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceManagerInternal.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"DeviceManagerLib");

namespace
{

// Everything the entry points share; each entry point holds the lock for its whole call.
struct LibraryState
{
    std::mutex lock;
    // Each successful InitDeviceManagerLib adds one and each successful TermDeviceManagerLib takes
    // one away. Opening and closing managers work only while the count is above zero.
    unsigned initCount = 0;
    // Managers opened and not yet closed; the last TermDeviceManagerLib deletes any that are left.
    std::set<IDeviceManager*> managers;
};

LibraryState& State()
{
    static LibraryState* state = new LibraryState();  // outlives every static destructor
    return *state;
}

} // namespace

HRESULT InitDeviceManagerLib()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::InitDeviceManagerLib");
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    try
    {
        // The cache is created only by the first init, and only when none exists yet.
        if (state.initCount == 0 && CDevNodeCache::Instance() == nullptr)
            CDevNodeCache::CreateInstance();
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (const std::invalid_argument&)
    {
        // An invalid_argument from creating the cache is also reported as DevMgrError_OutOfMemory.
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    // The count grows only after the cache step succeeds, so a failed init needs no matching term.
    ++state.initCount;
    return KV_LOG_RETURN(S_OK);
}

HRESULT TermDeviceManagerLib()
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::TermDeviceManagerLib");
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.initCount == 0)
        return KV_LOG_RETURN(DevMgrError_Fail);
    // The last term deletes every manager still open, each of which deletes its collections, and
    // then destroys the cache. Earlier terms only lower the count.
    if (--state.initCount == 0)
    {
        for (IDeviceManager* manager : state.managers)
            delete manager;
        state.managers.clear();
        CDevNodeCache::DestroyInstance();
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT OpenDeviceManager(IDeviceManager** manager)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::OpenDeviceManager");
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.initCount == 0)
        return KV_LOG_RETURN(DevMgrError_Fail);
    if (manager == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    // Starting at null lets the catch blocks delete it whether or not new succeeded.
    CDeviceManager* opened = nullptr;
    try
    {
        opened = new CDeviceManager();
        state.managers.insert(opened);
    }
    catch (const std::bad_alloc&)
    {
        delete opened;
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        delete opened;
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    *manager = opened;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CloseDeviceManager(IDeviceManager* manager)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CloseDeviceManager");
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.initCount == 0)
        return KV_LOG_RETURN(DevMgrError_Fail);
    // Only managers from OpenDeviceManager that are still open are accepted. After the last term,
    // every call here returns DevMgrError_Fail.
    if (state.managers.erase(manager) == 0)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    delete manager;
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
