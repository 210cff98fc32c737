#pragma once
// The connection to a network printer over one TCP socket: plain HTTP (port 80 by default) and the
// raw firmware stream to port 9100. Connects with an overlapped socket and an event-select wait
// bounded by the open time-out; keeps the socket's close notification to answer IsOpen.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "io/iostack/IoCommon.h"

namespace KvIOStack {

class CIONetwork : public IDisposableImpl, public CIOCommon {
public:
    CIONetwork();
    ~CIONetwork() override;

    IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* address, void* reserved) override;
    HRESULT Initialize(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds) override;
    HRESULT Initialize(const wchar_t* address) override;
    bool IsSecure() override { return false; }
    HRESULT Navigate(IHTTPNavigateParams* params, CHTTPClient* client, KvUtils::CProgressAggregator* progress) override;
    HRESULT Open(KvUtils::CProgressAggregator* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT ShutDown() override;
    HRESULT JustClose() override;
    DeviceConnectionType GetConnectionType() override { return KvDeviceManager::DeviceConnection_Network; }
    const wchar_t* GetAddress() override;
    const wchar_t* GetPort() override;
    void SetPort(const wchar_t* port) override;
    const wchar_t* GetServiceAddress() override;

    virtual HRESULT Init(const wchar_t* address);
    virtual void Cleanup();
    virtual HRESULT RediscoverDevice(KvUtils::CProgressAggregator* progress);

    // host, or [host] for IPv6, then ":" and the port.
    std::wstring BuildAddressText() const;

protected:
    // A TCP socket completes a read with no byte only once the peer has closed its side.
    bool EmptyReadEndsStream() const override { return true; }
    // Splits host and port; the caller decides the default port.
    HRESULT SplitAndStore(const wchar_t* address, std::wstring& port);
    HRESULT InitFromDevice(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds);
    // The address refresh before a connect: rediscovery, or the device's current IP address.
    HRESULT RefreshAddress(KvUtils::CProgressAggregator* progress);
    // Counts one session down (under the open lock); true when the socket is to be shut down.
    bool CountSessionDown();

    KvDeviceManager::INetworkDevice* m_pDevice;
    DeviceFunctionKinds m_KeptKinds;
    USHORT m_usAddressFamily;
    std::wstring m_strHost;
    std::wstring m_strPort;
    std::wstring m_strServiceAddress;
    WSAEVENT m_hEvent;
    bool m_bWinSockStarted;
};

} // namespace KvIOStack
