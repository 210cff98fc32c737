// GoogleMock implementation of the winsock family, for tests that substitute it
// through g_pWinSockApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/WinSockApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Integer results default to 0, which for most of these calls means success. SOCKET results also
// default to 0, not INVALID_SOCKET. Error codes come only from the WSAGetLastError mock, so a test
// that returns SOCKET_ERROR from another method also expects WSAGetLastError and returns the
// matching code.
class CMockWinSockApi : public IWinSockApi
{
public:
    // The default success return leaves lpWSAData, argument 1, unwritten.
    MOCK_METHOD(int, WSAStartup, (WORD wVersionRequested, LPWSADATA lpWSAData), (override));
    MOCK_METHOD(INT, WSAStringToAddress, (LPWSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPSOCKADDR lpAddress, LPINT lpAddressLength), (override));
    MOCK_METHOD(int, WSACleanup, (), (override));
    // The default SOCKET 0 is not INVALID_SOCKET, so a caller proceeds as if the socket were
    // created.
    MOCK_METHOD(SOCKET, WSASocket, (int af, int type, int protocol, LPWSAPROTOCOL_INFOW lpProtocolInfo, GROUP g, DWORD dwFlags), (override));
    MOCK_METHOD(int, setsockopt, (SOCKET s, int level, int optname, const char* optval, int optlen), (override));
    MOCK_METHOD(WSAEVENT, WSACreateEvent, (), (override));
    MOCK_METHOD(int, WSAEventSelect, (SOCKET s, WSAEVENT hEventObject, long lNetworkEvents), (override));
    MOCK_METHOD(int, WSAConnect, (SOCKET s, const sockaddr* name, int namelen, LPWSABUF lpCallerData, LPWSABUF lpCalleeData, LPQOS lpSQOS, LPQOS lpGQOS), (override));
    MOCK_METHOD(int, WSAEnumNetworkEvents, (SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents), (override));
    MOCK_METHOD(BOOL, WSAResetEvent, (WSAEVENT hEvent), (override));
    MOCK_METHOD(int, shutdown, (SOCKET s, int how), (override));
    MOCK_METHOD(int, closesocket, (SOCKET s), (override));
    MOCK_METHOD(BOOL, WSACloseEvent, (WSAEVENT hEvent), (override));
    MOCK_METHOD(int, WSADuplicateSocket, (SOCKET s, DWORD dwProcessId, LPWSAPROTOCOL_INFOW lpProtocolInfo), (override));
    MOCK_METHOD(int, bind, (SOCKET s, const sockaddr* name, int namelen), (override));
    MOCK_METHOD(int, listen, (SOCKET s, int backlog), (override));
    // The default 0 is not INVALID_SOCKET, so callers see an accepted connection unless the test
    // returns INVALID_SOCKET.
    MOCK_METHOD(SOCKET, accept, (SOCKET s, sockaddr* addr, int* addrlen), (override));
    // The default 0 is what recv returns when the peer has closed gracefully, so a receive loop
    // ends on its first call. Bytes are delivered with SetArrayArgument<1> plus Return(count).
    MOCK_METHOD(int, recv, (SOCKET s, char* buf, int len, int flags), (override));
    MOCK_METHOD(int, send, (SOCKET s, const char* buf, int len, int flags), (override));
    // The default 0 means success, but ppResult, argument 3, is left unwritten. A freeaddrinfo
    // expectation can match the pointer the test sets there.
    MOCK_METHOD(INT, getaddrinfo, (PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult), (override));
    MOCK_METHOD(void, freeaddrinfo, (PADDRINFOA pAddrInfo), (override));
    MOCK_METHOD(INT, WSAAddressToString, (LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOW lpProtocolInfo, LPWSTR lpszAddressString, LPDWORD lpdwAddressStringLength), (override));
    MOCK_METHOD(int, WSAGetLastError, (), (override));
};

} // namespace KvWinApi
