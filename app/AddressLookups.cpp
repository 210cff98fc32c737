/*
 * Looks up a list of network addresses on a pool of detached worker threads and hands each result
 * to Take by its index in the list; each look-up opens its own device manager. Workers take the
 * next index from the shared state under its mutex and run LookUp without the lock. Each then
 * either stores the result in that index's slot or, when Take or the destructor has already
 * abandoned the slot, gives it straight back. Take waits on the condition variable for its slot,
 * marks the slot abandoned whether or not it ended, and moves the result out. The destructor sets
 * Closing so no new look-ups start, and gives back finished results nobody took.
 */
#include "app/AddressLookups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/DeviceManagerLib.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

// State shared by the owner and every worker, guarded by Lock; Slots has one entry per address at
// the same index, Next counts the indexes handed out and Threads counts the workers not yet ended.
struct CAddressLookups::CShared
{
    struct Slot
    {
        // Holds the device and its manager until Take or the destructor moves them out and resets
        // this to an empty result.
        AddressLookupResult Found;
        // Set only by a worker under Lock, and only while the slot is not abandoned; Take's wait
        // predicate reads it.
        bool Done = false;
        // Nobody takes this result any more: what the look-up finds goes back at once.
        bool Abandoned = false;
    };

    std::mutex Lock;
    std::condition_variable Ended;
    std::vector<std::wstring> Addresses;
    std::vector<Slot> Slots;
    size_t Next = 0;
    size_t Threads = 0;
    // Set by the destructor; a worker checks it before taking each new index, so look-ups already
    // running still finish and give their result back.
    bool Closing = false;
};

CAddressLookups::CAddressLookups(const std::list<std::wstring>& addresses, size_t concurrency)
    : m_shared(std::make_shared<CShared>()), m_started(0)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CAddressLookups::CAddressLookups");
    m_shared->Addresses.assign(addresses.begin(), addresses.end());
    m_shared->Slots.resize(m_shared->Addresses.size());
    // No more workers than addresses: with 3 addresses and concurrency 8 only 3 threads start;
    // with concurrency 0 none start.
    const size_t wanted = std::min(concurrency, m_shared->Addresses.size());
    for (; m_started < wanted; ++m_started)
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->Lock);
            // Counted before the thread exists so WaitForThreads cannot see zero while a worker is
            // about to run; the catch below takes the count back when the thread could not be
            // created.
            ++m_shared->Threads;
        }
        try
        {
            // Detached: each worker keeps the shared state alive and gives back what nobody takes.
            std::thread(&CAddressLookups::Work, m_shared).detach();
        }
        catch (...)
        {
            {
                std::lock_guard<std::mutex> guard(m_shared->Lock);
                --m_shared->Threads;
            }
            // The workers that run do all the look-ups; with none, Take looks up on its own thread.
            KV_LOG_ERROR(L"Only %u address look-up threads could be started", static_cast<unsigned>(m_started));
            break;
        }
    }
}

CAddressLookups::~CAddressLookups()
{
    // Results are collected under the lock but given back after it is released, since GiveBack
    // calls into the device manager and its library.
    std::vector<AddressLookupResult> left;
    {
        std::lock_guard<std::mutex> guard(m_shared->Lock);
        m_shared->Closing = true;
        for (CShared::Slot& slot : m_shared->Slots)
        {
            // Only a finished slot that nobody took still owns a device; marking every slot
            // abandoned makes a worker that is still running give its own result back.
            if (slot.Done && !slot.Abandoned)
                left.push_back(slot.Found);
            slot.Abandoned = true;
            slot.Found = AddressLookupResult();
        }
    }
    for (AddressLookupResult& found : left)
        GiveBack(found);
}

AddressLookupResult CAddressLookups::Take(size_t index, DWORD limitMs)
{
    // An index past the list ends at once with E_INVALIDARG and marks no slot.
    if (index >= m_shared->Slots.size())
        return AddressLookupResult{E_INVALIDARG, nullptr, nullptr};
    // With no worker started, each index is looked up synchronously on the caller's thread and
    // limitMs is not applied.
    if (m_started == 0)
        return LookUp(m_shared->Addresses[index]);
    std::unique_lock<std::mutex> lock(m_shared->Lock);
    CShared::Slot& slot = m_shared->Slots[index];
    // The predicate absorbs spurious wake-ups and the notify_all calls sent for other slots; a
    // limit of 0 checks only once.
    const bool ended = m_shared->Ended.wait_for(lock, std::chrono::milliseconds(limitMs), [&slot]() { return slot.Done; });
    // Abandoned even on a timeout, so a result that arrives later is given back by its worker
    // instead of being stored.
    slot.Abandoned = true;
    if (!ended)
        return AddressLookupResult{HRESULT_FROM_WIN32(ERROR_TIMEOUT), nullptr, nullptr};
    AddressLookupResult found = slot.Found;
    slot.Found = AddressLookupResult();
    return found;
}

// Takes the shared_ptr by value, so the shared state outlives the CAddressLookups object while
// this detached thread runs.
void CAddressLookups::Work(std::shared_ptr<CShared> shared)
{
    try
    {
        WorkOn(*shared);
    }
    catch (...)
    {
        // Never the process: a look-up left without its result is given up by Take's time limit.
    }
    // The count drops even when WorkOn threw, so WaitForThreads can still reach zero; the notify
    // below wakes it and any Take.
    try
    {
        std::lock_guard<std::mutex> guard(shared->Lock);
        --shared->Threads;
    }
    catch (...)
    {
    }
    shared->Ended.notify_all();
}

// Returns the predicate's final value: true as soon as Threads is 0, false if it is still above 0
// when the limit passes.
bool CAddressLookups::WaitForThreads(DWORD limitMs)
{
    std::unique_lock<std::mutex> lock(m_shared->Lock);
    return m_shared->Ended.wait_for(lock, std::chrono::milliseconds(limitMs),
                                    [this]() { return m_shared->Threads == 0; });
}

void CAddressLookups::WorkOn(CShared& shared)
{
    for (;;)
    {
        size_t index = 0;
        {
            std::lock_guard<std::mutex> guard(shared.Lock);
            if (shared.Closing || shared.Next >= shared.Addresses.size())
                return;
            // The post-increment under the lock gives each index to exactly one worker.
            index = shared.Next++;
        }
        // Runs without the lock so the searches of different workers overlap.
        AddressLookupResult found = LookUp(shared.Addresses[index]);
        bool taken = false;
        {
            std::lock_guard<std::mutex> guard(shared.Lock);
            CShared::Slot& slot = shared.Slots[index];
            // Abandoned means Take timed out or the destructor ran; the result then belongs to
            // nobody and is given back below.
            taken = !slot.Abandoned;
            if (taken)
            {
                slot.Found = found;
                slot.Done = true;
            }
        }
        if (!taken)
            GiveBack(found);
        // Notified after every look-up, whether it was stored or not, because each Take waits on
        // its own slot's predicate over this one condition variable.
        shared.Ended.notify_all();
    }
}

// Every early return leaves Device and Manager null, so the caller has nothing to give back; on
// success the result owns the device, the manager and one library initialisation count.
AddressLookupResult CAddressLookups::LookUp(const std::wstring& address)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CAddressLookups::LookUp");
    AddressLookupResult found;
    try
    {
        HRESULT hr = KvDeviceManager::InitDeviceManagerLib();
        if (FAILED(hr))
        {
            found.Result = hr;
            return found;
        }
        KvDeviceManager::IDeviceManager* manager = nullptr;
        hr = KvDeviceManager::OpenDeviceManager(&manager);
        if (FAILED(hr) || manager == nullptr)
        {
            // The library was initialised but no manager will hold that count, so it is returned
            // here.
            KvDeviceManager::TermDeviceManagerLib();
            // A success code with a null manager is reported as E_POINTER.
            found.Result = FAILED(hr) ? hr : E_POINTER;
            return found;
        }
        // From here on the manager holds one count of the library: GiveBack returns both.
        found.Manager = manager;
        found.Result = manager->FindNetworkDevice(address.c_str(), &found.Device, nullptr, false);
        if (FAILED(found.Result) || found.Device == nullptr)
        {
            // With Device cleared, GiveBack closes only the manager and its library count; a
            // search that answered success with a null device keeps that success code.
            const HRESULT result = found.Result;
            found.Device = nullptr;
            GiveBack(found);
            found.Result = result;
        }
    }
    catch (...)
    {
        // A look-up that throws ends not found; the start-up goes on with the others.
        KV_LOG_EXCEPTION(L"Unexpected exception while looking up %s", address.c_str());
        try
        {
            // Gives back whatever was opened before the throw; if that throws as well, the result
            // is simply cleared.
            GiveBack(found);
        }
        catch (...)
        {
            found = AddressLookupResult();
        }
        found.Device = nullptr;
        found.Manager = nullptr;
        found.Result = E_UNEXPECTED;
    }
    return found;
}

// A result without a manager owns nothing and is left as it is; otherwise the device is closed
// first, then the manager, then the library count taken in LookUp. A failed CloseDevice is only
// logged, and both pointers are cleared so a second call does nothing.
void CAddressLookups::GiveBack(AddressLookupResult& found)
{
    if (found.Manager == nullptr)
        return;
    if (found.Device != nullptr && FAILED(found.Manager->CloseDevice(found.Device)))
    {
        KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CAddressLookups::GiveBack");
        KV_LOG_ERROR(L"Error in CloseDevice()!");
    }
    KvDeviceManager::CloseDeviceManager(found.Manager);
    KvDeviceManager::TermDeviceManagerLib();
    found.Device = nullptr;
    found.Manager = nullptr;
}

} // namespace KvTessaro
