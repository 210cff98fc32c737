// Windows Sockets functions (ws2_32).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IWinSockApi
{
public:
    // Must succeed before the socket operations below are used; a failure is reported in the
    // return value, not through WSAGetLastError.
    virtual int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) = 0;
    virtual INT WSAStringToAddress(LPWSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPSOCKADDR lpAddress, LPINT lpAddressLength) = 0;
    // Undoes one successful WSAStartup; calling it without an outstanding start-up fails.
    virtual int WSACleanup() = 0;
    // Returns INVALID_SOCKET on failure, with the reason from WSAGetLastError; a structure filled
    // by WSADuplicateSocket can be passed as lpProtocolInfo to open the shared socket in another
    // process.
    virtual SOCKET WSASocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOW lpProtocolInfo, GROUP g, DWORD dwFlags) = 0;
    virtual int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) = 0;
    virtual WSAEVENT WSACreateEvent() = 0;
    // Associating network events with an event object switches the socket to non-blocking mode,
    // and a later call replaces the earlier set of events rather than adding to it.
    virtual int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, long lNetworkEvents) = 0;
    virtual int WSAConnect(SOCKET s, const sockaddr* name, int namelen, LPWSABUF lpCallerData, LPWSABUF lpCalleeData, LPQOS lpSQOS, LPQOS lpGQOS) = 0;
    // Besides reporting which events occurred since the last call, this resets hEventObject and
    // clears the socket's record of those events.
    virtual int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) = 0;
    virtual BOOL WSAResetEvent(WSAEVENT hEvent) = 0;
    virtual int shutdown(SOCKET s, int how) = 0;
    virtual int closesocket(SOCKET s) = 0;
    virtual BOOL WSACloseEvent(WSAEVENT hEvent) = 0;
    // Fills lpProtocolInfo for the target process, which then opens its own handle to the same
    // socket through WSASocket.
    virtual int WSADuplicateSocket(SOCKET s, DWORD dwProcessId, LPWSAPROTOCOL_INFOW lpProtocolInfo) = 0;
    virtual int bind(SOCKET s, const sockaddr* name, int namelen) = 0;
    virtual int listen(SOCKET s, int backlog) = 0;
    virtual SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) = 0;
    virtual int recv(SOCKET s, char* buf, int len, int flags) = 0;
    virtual int send(SOCKET s, const char* buf, int len, int flags) = 0;
    // Narrow-character variant: node and service names are ANSI strings, unlike WSAStringToAddress
    // and WSAAddressToString, which take wide strings.
    virtual INT getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult) = 0;
    virtual void freeaddrinfo(PADDRINFOA pAddrInfo) = 0;
    // lpdwAddressStringLength counts characters including the terminator, and when the buffer is
    // too small it receives the length needed.
    virtual INT WSAAddressToString(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPWSTR lpszAddressString, LPDWORD lpdwAddressStringLength) = 0;
    virtual int WSAGetLastError() = 0;

    // The destructor is virtual, so an implementation can be deleted through an IWinSockApi
    // pointer.
    virtual ~IWinSockApi() {}
};

// Holds no data; copying is disabled, so the global instance is the one reached through
// g_pWinSockApi.
class CWinSockApi : public IWinSockApi
{
public:
    CWinSockApi();
    CWinSockApi(const CWinSockApi&) = delete;
    CWinSockApi& operator=(const CWinSockApi&) = delete;
    ~CWinSockApi() override;

    int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) override;
    INT WSAStringToAddress(LPWSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPSOCKADDR lpAddress, LPINT lpAddressLength) override;
    int WSACleanup() override;
    SOCKET WSASocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOW lpProtocolInfo, GROUP g, DWORD dwFlags) override;
    int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) override;
    WSAEVENT WSACreateEvent() override;
    int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, long lNetworkEvents) override;
    int WSAConnect(SOCKET s, const sockaddr* name, int namelen, LPWSABUF lpCallerData, LPWSABUF lpCalleeData, LPQOS lpSQOS, LPQOS lpGQOS) override;
    int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) override;
    BOOL WSAResetEvent(WSAEVENT hEvent) override;
    int shutdown(SOCKET s, int how) override;
    int closesocket(SOCKET s) override;
    BOOL WSACloseEvent(WSAEVENT hEvent) override;
    int WSADuplicateSocket(SOCKET s, DWORD dwProcessId, LPWSAPROTOCOL_INFOW lpProtocolInfo) override;
    int bind(SOCKET s, const sockaddr* name, int namelen) override;
    int listen(SOCKET s, int backlog) override;
    SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) override;
    int recv(SOCKET s, char* buf, int len, int flags) override;
    int send(SOCKET s, const char* buf, int len, int flags) override;
    INT getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult) override;
    void freeaddrinfo(PADDRINFOA pAddrInfo) override;
    INT WSAAddressToString(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPWSTR lpszAddressString, LPDWORD lpdwAddressStringLength) override;
    int WSAGetLastError() override;
};

} // namespace KvWinApi

// Callers make every Windows Sockets call through this pointer; it refers to the global
// CWinSockApi unless reassigned.
extern KvWinApi::IWinSockApi* g_pWinSockApi;
