#pragma once
// The only place where the device manager talks to the network discovery library. One search per
// call, from starting the library to stopping it; what the library finds either fills one network
// device the caller holds (by identifier or address) or is added to result collections (by type).
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "devices/DeviceModel.h"
#include "discovery/DiscoveryLib.h"

namespace KvDeviceManager
{

class CNetworkDevice;
class CNetworkDevices;

class CDiscoveryClient : public KvDiscovery::IDiscoveryClient
{
public:
    class CSearchFunction
    {
    public:
        virtual HRESULT operator()(KvDiscovery::IDiscoveryServer* server) = 0;

    protected:
        ~CSearchFunction() {}
    };

    HRESULT SearchForDevices(CSearchFunction& search);
    static HRESULT MapDiscoveryError(KvDiscovery::DiscoveryResult result);
};

class CDeviceDiscovery : public CDiscoveryClient
{
public:
    explicit CDeviceDiscovery(IDeviceDiscoveryCallback* callback);
    ~CDeviceDiscovery() override;
    CDeviceDiscovery(const CDeviceDiscovery&) = delete;
    CDeviceDiscovery& operator=(const CDeviceDiscovery&) = delete;

    void Add(KvDiscovery::IDiscoveredDevice* device, void* context) override;
    void Remove(KvDiscovery::IDiscoveredDevice* device, void* context) override;
    void SearchComplete(void* context) override;
    void SearchFailed(KvDiscovery::DiscoveryResult result, void* context) override;
    bool SearchProgress(unsigned char percent, void* context) override;

    // A bare identifier (no "urn:" or "uuid:" in front) is searched as "uuid:" + identifier.
    virtual HRESULT SearchById(const std::wstring& identifier, CNetworkDevice* device);
    virtual HRESULT SearchByAddress(const std::wstring& address, CNetworkDevice* device);
    virtual HRESULT SearchByType(int deviceType, CNetworkDevices* results, CNetworkDevices* unfilteredResults);

private:
    class CSearchById;
    class CSearchByAddress;
    class CSearchByType;

    void TellOutcome();
    HRESULT TakeServerResult(KvDiscovery::DiscoveryResult code, const wchar_t* operation);

    IDeviceDiscoveryCallback* m_callback;
    CNetworkDevice* m_target = nullptr;
    CNetworkDevices* m_results = nullptr;
    CNetworkDevices* m_unfilteredResults = nullptr;
    HRESULT m_status = S_OK;
};

} // namespace KvDeviceManager
