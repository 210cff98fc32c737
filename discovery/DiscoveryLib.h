#pragma once
// The network discovery library: WS-Discovery searches by identifier, by address or by type, over
// the system WS-Discovery API where it loads and over the library's own SOAP-over-UDP sessions
// otherwise. A client brackets every search with the whole sequence, on one thread:
//
//     KvDiscovery::InitDiscoveryLib();
//     KvDiscovery::IDiscoveryServer* server = nullptr;
//     KvDiscovery::CreateDiscoveryServer(0, &server);
//     server->RegisterClient(&client);
//     server->SearchByType(nullptr, nullptr);     // returns when the search is over
//     server->UnregisterClient(&client);
//     KvDiscovery::DestroyDiscoveryServer(server);
//     KvDiscovery::TermDiscoveryLib();
//
// Add, Remove and SearchProgress reach the client on the search's event thread, one at a time;
// SearchComplete or SearchFailed on the searching thread once every thread of the search ended.

namespace KvDiscovery {

// Result of every operation of the library (and the code passed to SearchFailed).
typedef int DiscoveryResult;
enum DiscoveryResultCode : int {
    Discovery_Success = 0,
    Discovery_EventWaitFailed = 1,   // the event thread's wait failed and no device was delivered
    Discovery_WinSockFailed = 2,     // Windows Sockets start-up or clean-up failed
    Discovery_Stopped = 3,           // a discovery thread saw the stop event
    Discovery_OutOfMemory = 4,
    Discovery_InvalidArg = 5,
    Discovery_AlreadyRegistered = 6,
    Discovery_NotRegistered = 7,
    Discovery_WrongKind = 8,
    Discovery_NotRun = 10,           // preset of a thread's result slot, never a final result
    Discovery_NothingFound = 11,
    Discovery_SystemCall = 12,       // a system call failed, the system API failed, or not started
    Discovery_NetworkSetup = 13      // no usable adapter address, bind, membership or send failed
};

enum SearchKind : int { SearchKind_ById = 0, SearchKind_ByAddress = 1, SearchKind_ByType = 2 };

// The services a discovered printer offers.
typedef unsigned int DeviceServices;
enum DeviceServiceBits : unsigned int {
    DeviceService_Print9100 = 0x01,
    DeviceService_RestScan = 0x02,
    DeviceService_CIFS = 0x04,
    DeviceService_EWS = 0x08,
    DeviceService_Vedra = 0x10,
    DeviceService_Fax = 0x20,
    DeviceService_eSCL = 0x40,
    DeviceService_ManageabilityContract = 0x80
};

enum AdapterType : int { AdapterType_None = 0, AdapterType_Ethernet = 1, AdapterType_Wireless = 2 };

// One device as a search reports it. Texts are owned by the device, never null, empty when
// nothing was learnt; the object is valid only during the callback that hands it out.
class IDiscoveredDevice {
public:
    virtual const wchar_t* GetUUID() const = 0;
    virtual const wchar_t* GetHardwareAddress() const = 0;
    virtual const wchar_t* GetHostName() const = 0;
    virtual const wchar_t* GetIPAddress() const = 0;
    virtual const wchar_t* GetManufacturer() const = 0;
    virtual const wchar_t* GetModelName() const = 0;
    virtual const wchar_t* GetSerialNumber() const = 0;
    virtual DeviceServices GetServices() const = 0;
    virtual int GetAdapterType() const = 0;
    virtual ~IDiscoveredDevice() {}
};

// Implemented by the library's user. The context is the one given to the search, unchanged.
class IDiscoveryClient {
public:
    virtual void Add(IDiscoveredDevice* pDevice, void* pContext) = 0;
    virtual void Remove(IDiscoveredDevice* pDevice, void* pContext) = 0;
    virtual void SearchComplete(void* pContext) = 0;
    virtual void SearchFailed(DiscoveryResult result, void* pContext) = 0;
    // percent 0..100; false asks the library to stop the search.
    virtual bool SearchProgress(unsigned char percent, void* pContext) = 0;
    virtual ~IDiscoveryClient() {}
};

class IDiscoveryServer {
public:
    virtual ~IDiscoveryServer() {}
    virtual DiscoveryResult RegisterClient(IDiscoveryClient* pClient) = 0;
    virtual DiscoveryResult UnregisterClient(IDiscoveryClient* pClient) = 0;
    // Each search runs to its end before it returns: 0 when at least one device was added.
    virtual DiscoveryResult SearchById(const wchar_t* pwszId, void* pContext) = 0;
    virtual DiscoveryResult SearchByAddress(const wchar_t* pwszAddress, void* pContext) = 0;
    // A null or empty type searches for the printers' own device type.
    virtual DiscoveryResult SearchByType(const wchar_t* pwszType, void* pContext) = 0;

    // The device manager names the device type by number; the library knows one device type (the
    // printers'), so every number searches for it.
    DiscoveryResult SearchByType(int deviceType, void* pContext)
    {
        (void)deviceType;
        return SearchByType(static_cast<const wchar_t*>(nullptr), pContext);
    }
};

// Entry points. Calls must come from one thread at a time.
DiscoveryResult InitDiscoveryLib();
DiscoveryResult TermDiscoveryLib();
// reserved: ignored (pass 0).
DiscoveryResult CreateDiscoveryServer(int reserved, IDiscoveryServer** ppServer);
DiscoveryResult DestroyDiscoveryServer(IDiscoveryServer* pServer);

} // namespace KvDiscovery
