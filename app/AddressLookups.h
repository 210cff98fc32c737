#pragma once
// The look-ups of the addresses of the device list file, run side by side so that addresses that
// do not answer wait out their search time together rather than one after the other. A device
// manager serves one thread at a time, so each look-up opens one of its own; a printer found stays
// owned by that manager until it is given back through it.
#include <windows.h>

#include <list>
#include <memory>
#include <string>

#include "devices/DeviceModel.h"

namespace KvTessaro
{

// What one look-up found: its result code, and on success the device with the manager that owns it.
struct AddressLookupResult
{
    HRESULT Result = E_PENDING;
    KvDeviceManager::IDevice* Device = nullptr;
    KvDeviceManager::IDeviceManager* Manager = nullptr;
};

class CAddressLookups
{
public:
    // At most `concurrency` look-ups run at once; they are started in the list's order.
    CAddressLookups(const std::list<std::wstring>& addresses, size_t concurrency);
    // Gives back every printer that was found and not taken, also those found later.
    ~CAddressLookups();
    CAddressLookups(const CAddressLookups&) = delete;
    CAddressLookups& operator=(const CAddressLookups&) = delete;

    // The result of the look-up at `index` once it has ended. A look-up that is still running after
    // `limitMs` is given up: it counts as not found (ERROR_TIMEOUT), and what it finds later goes
    // back at once. The caller owns the device and its manager from here on.
    AddressLookupResult Take(size_t index, DWORD limitMs);

    // Waits until every look-up thread has ended (false after `limitMs`); one that was given up
    // has given its printer back by then.
    bool WaitForThreads(DWORD limitMs);

    // Gives a found printer back through the manager that opened it, then the manager itself.
    static void GiveBack(AddressLookupResult& found);

    // One look-up on the calling thread.
    static AddressLookupResult LookUp(const std::wstring& address);

private:
    struct CShared;
    static void Work(std::shared_ptr<CShared> shared);
    static void WorkOn(CShared& shared);

    std::shared_ptr<CShared> m_shared;
    size_t m_started;
};

} // namespace KvTessaro
