#pragma once
// A discovery library for the device manager's tests, put in place of the linked one through
// g_pDiscoveryLibrary. It keeps the library's contract (start count, result codes, registered
// clients, a synchronous search whose Add/Remove/SearchProgress come one at a time from an event
// thread, SearchComplete or SearchFailed on the searching thread) without multicast: a search is
// answered by a responder the test chooses, either a script of events or a small loopback
// "network" of simulated printers identified over real HTTP.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devices/DiscoveryLibrary.h"

namespace KvFakeDiscovery
{

// A discovered device with its own texts.
struct DeviceInfo
{
    std::wstring uuid;
    std::wstring mac;
    std::wstring hostName;
    std::wstring ipAddress;
    std::wstring manufacturer;
    std::wstring model;
    std::wstring serial;
    unsigned services = 0;
    int adapterType = 0;
};

class CDevice : public KvDiscovery::IDiscoveredDevice
{
public:
    explicit CDevice(DeviceInfo info) : m_info(std::move(info)) {}
    const wchar_t* GetUUID() const override { return m_info.uuid.c_str(); }
    const wchar_t* GetHardwareAddress() const override { return m_info.mac.c_str(); }
    const wchar_t* GetHostName() const override { return m_info.hostName.c_str(); }
    const wchar_t* GetIPAddress() const override { return m_info.ipAddress.c_str(); }
    const wchar_t* GetManufacturer() const override { return m_info.manufacturer.c_str(); }
    const wchar_t* GetModelName() const override { return m_info.model.c_str(); }
    const wchar_t* GetSerialNumber() const override { return m_info.serial.c_str(); }
    KvDiscovery::DeviceServices GetServices() const override { return m_info.services; }
    int GetAdapterType() const override { return m_info.adapterType; }

private:
    DeviceInfo m_info;
};

// What a search reports, in order.
struct Event
{
    enum Kind { Add, Remove, Progress } kind;
    DeviceInfo device;
    unsigned char percent = 0;
    std::function<void()> before;  // runs on the event thread before the event is delivered
};

struct SearchRequest
{
    int kind;  // KvDiscovery::SearchKind_ById, _ByAddress, _ByType
    std::wstring text;
};

// The events of one search and the discovery thread's own result (0, or a failure code that
// ends the search even after devices were delivered).
struct SearchAnswer
{
    std::vector<Event> events;
    int threadResult = 0;
};

using Responder = std::function<SearchAnswer(const SearchRequest&)>;

class CFakeDiscoveryLibrary : public KvDeviceManager::IDiscoveryLibrary
{
public:
    explicit CFakeDiscoveryLibrary(Responder responder);
    ~CFakeDiscoveryLibrary() override;

    KvDiscovery::DiscoveryResult InitDiscoveryLib() override;
    KvDiscovery::DiscoveryResult TermDiscoveryLib() override;
    KvDiscovery::DiscoveryResult CreateDiscoveryServer(int reserved, KvDiscovery::IDiscoveryServer** server) override;
    KvDiscovery::DiscoveryResult DestroyDiscoveryServer(KvDiscovery::IDiscoveryServer* server) override;

    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    int InitCount() const { return m_initCount; }
    size_t OpenServers() const { return m_servers.size(); }
    std::vector<SearchRequest> searches;  // every search, in order
    // Entry-point calls that began while another was still running (the library takes no lock).
    std::atomic<int> overlappingEntries{0};
    int failInitWith = 0;                 // InitDiscoveryLib answers this when non-zero
    int failCreateWith = 0;
    std::function<void()> onLastTerm;     // runs when the last TermDiscoveryLib has stopped the library

private:
    class CServer;
    class CEntry;
    Responder m_responder;
    std::atomic<int> m_entered{0};
    int m_initCount = 0;
    std::set<KvDiscovery::IDiscoveryServer*> m_servers;
    // Searches of several threads (the search by MAC address beside its caller) meet here.
    std::recursive_mutex m_stateLock;
};

// Puts the fake in place of the linked library for the object's lifetime.
class CScopedDiscoveryLibrary
{
public:
    explicit CScopedDiscoveryLibrary(KvDeviceManager::IDiscoveryLibrary* library)
        : m_previous(KvDeviceManager::g_pDiscoveryLibrary)
    {
        KvDeviceManager::g_pDiscoveryLibrary = library;
    }
    ~CScopedDiscoveryLibrary() { KvDeviceManager::g_pDiscoveryLibrary = m_previous; }

private:
    KvDeviceManager::IDiscoveryLibrary* m_previous;
};

// A network of simulated printers on loopback: each candidate address is asked over HTTP for its
// product document, which gives the identity a discovery would report. Host names resolve
// through the network's own table (the test's hosts file); nothing leaves loopback.
class CLoopbackNetwork
{
public:
    CLoopbackNetwork(std::vector<std::wstring> addresses, unsigned short httpPort)
        : m_addresses(std::move(addresses)), m_httpPort(httpPort)
    {
    }
    std::map<std::wstring, std::wstring> hosts;  // host name -> address

    SearchAnswer operator()(const SearchRequest& request) const;
    // The identity of the printer at the address; false when nothing answers there.
    bool Identify(const std::wstring& address, DeviceInfo& info) const;

private:
    std::vector<std::wstring> m_addresses;
    unsigned short m_httpPort;
};

} // namespace KvFakeDiscovery
