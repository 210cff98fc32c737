#pragma once
// A search on the local networks that waits only for the first device a test accepts. The
// search runs on a thread of its own; the caller waits for the first match, the end of the
// thread or a bound, whichever comes first, and may return while the search goes on.
#include "foundation/winapi/WinApiPlatform.h"

#include <mutex>
#include <string>

#include "devices/DeviceModel.h"

namespace KvDeviceManager
{

class CSearchDevice : public IDeviceDiscoveryCallback
{
public:
    // result receives the IP address of the first device IsMatch accepts; it is written only
    // while the caller of FindDevice waits.
    explicit CSearchDevice(std::wstring& result);
    CSearchDevice(const CSearchDevice&) = delete;
    CSearchDevice& operator=(const CSearchDevice&) = delete;

    void OnAddDevice(INetworkDevice* device) override;
    void OnRemoveDevice(INetworkDevice* device) override;
    void OnSearchComplete() override;
    void OnSearchFailed(HRESULT result) override;
    bool OnSearchProgress(double percent, int messageId, ...) override;

protected:
    virtual ~CSearchDevice();

public:
    virtual bool IsMatch(INetworkDevice* device) = 0;

    // Runs the search and returns at the first match or when the search has ended.
    void FindDevice();

    // The caller and the search thread each hold a reference; the last one deletes the object
    // (with its event), so a search that outlives its caller still has what it uses.
    void AddRef();
    void Release();

    // Upper bound of the caller's wait; a search by type ends long before it.
    static const DWORD kWaitLimitMs = 120000;

private:
    static unsigned __stdcall SearchThread(void* argument);
    void RunSearch();
    void SetFound();
    // After this the search writes nothing into the caller's result text.
    void DetachResult();

    std::wstring* m_result;
    HANDLE m_event = nullptr;
    std::mutex m_lock;
    bool m_matched = false;
    volatile LONG m_references = 1;
};

class CSearchDeviceByMAC : public CSearchDevice
{
public:
    CSearchDeviceByMAC(const std::wstring& mac, std::wstring& result) : CSearchDevice(result), m_mac(mac) {}
    // The discovered MAC without its colons equals the stored text exactly (letter case too).
    bool IsMatch(INetworkDevice* device) override;

private:
    std::wstring m_mac;
};

// The IP address of the first device on the local networks with this MAC address (twelve
// hexadecimal digits as a devnode stores it); address is left unchanged when none matches.
void FindIPAddressByMAC(const std::wstring& mac, std::wstring& address);

} // namespace KvDeviceManager
