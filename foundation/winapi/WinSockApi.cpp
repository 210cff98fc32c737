/*
 * Forwards each IWinSockApi operation unchanged to the ws2_32 function it is named after.
 * Arguments pass straight through and the raw result comes back, so failure values and
 * WSAGetLastError keep their usual Windows Sockets meaning. Operations that take strings or
 * protocol information call the wide variants by name. The class holds no state. One instance,
 * placed in start-up order by KV_WINAPI_INSTANCE, is published through g_pWinSockApi, and because
 * that pointer is not const it can be pointed at another implementation.
 */
#include "foundation/winapi/WinSockApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CWinSockApi::CWinSockApi() = default;

CWinSockApi::~CWinSockApi() = default;

// WSAStartup reports failure in its return value rather than through WSAGetLastError, and it must
// succeed before the socket operations are used; each success needs one matching WSACleanup.
int CWinSockApi::WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData)
{
    return ::WSAStartup(wVersionRequested, lpWSAData);
}

// The W variant is named explicitly so the LPWSTR and LPWSAPROTOCOL_INFOW parameters match whether
// or not UNICODE is defined.
INT CWinSockApi::WSAStringToAddress(LPWSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPSOCKADDR lpAddress, LPINT lpAddressLength)
{
    return ::WSAStringToAddressW(AddressString, AddressFamily, lpProtocolInfo, lpAddress, lpAddressLength);
}

int CWinSockApi::WSACleanup()
{
    return ::WSACleanup();
}

SOCKET CWinSockApi::WSASocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOW lpProtocolInfo, GROUP g, DWORD dwFlags)
{
    return ::WSASocketW(af, type, protocol, lpProtocolInfo, g, dwFlags);
}

int CWinSockApi::setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
{
    return ::setsockopt(s, level, optname, optval, optlen);
}

WSAEVENT CWinSockApi::WSACreateEvent()
{
    return ::WSACreateEvent();
}

int CWinSockApi::WSAEventSelect(SOCKET s, WSAEVENT hEventObject, long lNetworkEvents)
{
    return ::WSAEventSelect(s, hEventObject, lNetworkEvents);
}

int CWinSockApi::WSAConnect(SOCKET s, const sockaddr* name, int namelen, LPWSABUF lpCallerData, LPWSABUF lpCalleeData, LPQOS lpSQOS, LPQOS lpGQOS)
{
    return ::WSAConnect(s, name, namelen, lpCallerData, lpCalleeData, lpSQOS, lpGQOS);
}

int CWinSockApi::WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents)
{
    return ::WSAEnumNetworkEvents(s, hEventObject, lpNetworkEvents);
}

BOOL CWinSockApi::WSAResetEvent(WSAEVENT hEvent)
{
    return ::WSAResetEvent(hEvent);
}

int CWinSockApi::shutdown(SOCKET s, int how)
{
    return ::shutdown(s, how);
}

int CWinSockApi::closesocket(SOCKET s)
{
    return ::closesocket(s);
}

BOOL CWinSockApi::WSACloseEvent(WSAEVENT hEvent)
{
    return ::WSACloseEvent(hEvent);
}

int CWinSockApi::WSADuplicateSocket(SOCKET s, DWORD dwProcessId, LPWSAPROTOCOL_INFOW lpProtocolInfo)
{
    return ::WSADuplicateSocketW(s, dwProcessId, lpProtocolInfo);
}

int CWinSockApi::bind(SOCKET s, const sockaddr* name, int namelen)
{
    return ::bind(s, name, namelen);
}

int CWinSockApi::listen(SOCKET s, int backlog)
{
    return ::listen(s, backlog);
}

SOCKET CWinSockApi::accept(SOCKET s, sockaddr* addr, int* addrlen)
{
    return ::accept(s, addr, addrlen);
}

int CWinSockApi::recv(SOCKET s, char* buf, int len, int flags)
{
    return ::recv(s, buf, len, flags);
}

int CWinSockApi::send(SOCKET s, const char* buf, int len, int flags)
{
    return ::send(s, buf, len, flags);
}

// A non-zero result is the error code itself; on success *ppResult heads a list that must be given
// back through freeaddrinfo.
INT CWinSockApi::getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult)
{
    return ::getaddrinfo(pNodeName, pServiceName, pHints, ppResult);
}

void CWinSockApi::freeaddrinfo(PADDRINFOA pAddrInfo)
{
    ::freeaddrinfo(pAddrInfo);
}

INT CWinSockApi::WSAAddressToString(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPWSTR lpszAddressString, LPDWORD lpdwAddressStringLength)
{
    return ::WSAAddressToStringW(lpsaAddress, dwAddressLength, lpProtocolInfo, lpszAddressString, lpdwAddressStringLength);
}

// The code is per thread and the next Windows Sockets call on that thread may replace it, so read
// it straight after the call that failed.
int CWinSockApi::WSAGetLastError()
{
    return ::WSAGetLastError();
}

} // namespace KvWinApi

namespace {
KvWinApi::CWinSockApi s_winSockApi KV_WINAPI_INSTANCE;
}

KvWinApi::IWinSockApi* g_pWinSockApi = &s_winSockApi;
