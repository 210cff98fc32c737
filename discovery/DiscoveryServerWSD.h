#pragma once
// The discovery server kind over the system WS-Discovery API (wsdapi.dll, loaded at run time): the
// system sends the Probe and Resolve messages and notifies matching services to a COM sink that
// queues them as discovered devices.
#include <winsock2.h>
#include <windows.h>

#include "discovery/DiscoveryServer.h"

struct IWSDiscoveryProvider;
struct IWSDiscoveryProviderNotify;
struct IWSDXMLContext;

namespace KvDiscovery {

class CDiscoveryServerWSD : public CDiscoveryServer {
public:
    typedef HRESULT(WINAPI* CreateProviderFunction)(IWSDXMLContext*, IWSDiscoveryProvider**);

    CDiscoveryServerWSD() = default;
    ~CDiscoveryServerWSD() override;

    bool LoadWSDLibrary();
    DWORD GetSearchTimeout(int kind) override { return kind == SearchKind_ByAddress ? 22 : 12; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override;

    // The URL of a search by address: "http://" + address ([...] for IPv6) + the stable path.
    static std::wstring BuildAddressUrl(const std::wstring& address);

    class CDiscoveryNotifyClient;

private:
    HMODULE m_hWsdApi = nullptr;
    CreateProviderFunction m_pfnCreateProvider = nullptr;
};

} // namespace KvDiscovery
