/*
 * Implements the plain TCP connection to a network device. Initialisation stores host, port,
 * service address and address family, taken either from an address string or from the device's
 * function addresses. Open refreshes that address, rediscovering the device when the device asks
 * for it, then creates an overlapped socket. It connects with an event-select wait bounded by the
 * open time-out, then re-arms the event for FD_CLOSE so IsOpen can notice the peer closing. Open
 * and Close count sessions under m_OpenLock, so only the last Close shuts the socket, while
 * Cleanup zeroes the count and forces that close.
 */
#include "io/iostack/NetworkConnection.h"
#include "io/iostack/IoFactory.h"
#include "io/iostack/IoStackInternal.h"

#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/WinSockApi.h"

#include <new>

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"IONetwork");

namespace {
// The same value is passed to CIOCommon as the open, read and write time-out; 30000 ms is 30
// seconds.
const DWORD kNetworkTimeoutMs = 30000;
// Requested as the socket's SO_RCVBUF size in Open.
const int kReceiveBufferBytes = 17520;
} // namespace

CIONetwork::CIONetwork()
    : CIOCommon(kNetworkTimeoutMs, kNetworkTimeoutMs, kNetworkTimeoutMs), m_pDevice(nullptr), m_usAddressFamily(AF_INET),
      m_hEvent(nullptr), m_bWinSockStarted(false)
{
}

// Cleanup closes the event and the socket first. WSACleanup is paired with the single WSAStartup
// that Open records in m_bWinSockStarted.
CIONetwork::~CIONetwork()
{
    Cleanup();
    if (m_bWinSockStarted)
        g_pWinSockApi->WSACleanup();
}

const wchar_t* CIONetwork::GetAddress()
{
    // An empty string is reported as null, so a connection that was never initialised has no
    // address.
    return m_strHost.empty() ? nullptr : m_strHost.c_str();
}

const wchar_t* CIONetwork::GetPort()
{
    return m_strPort.empty() ? nullptr : m_strPort.c_str();
}

void CIONetwork::SetPort(const wchar_t* port)
{
    m_strPort = port ? port : L"";
}

const wchar_t* CIONetwork::GetServiceAddress()
{
    return m_strServiceAddress.empty() ? nullptr : m_strServiceAddress.c_str();
}

// The plain connection does not carry HTTP requests itself: this always fails, and CIOSecureT
// overrides it.
HRESULT CIONetwork::Navigate(IHTTPNavigateParams*, CHTTPClient*, KvUtils::CProgressAggregator*)
{
    return IOError_Fail;
}

std::wstring CIONetwork::BuildAddressText() const
{
    // IPv6 hosts are bracketed so the colon before the port stays unambiguous. An IPv6 host H with
    // port 80 gives [H]:80, and an IPv4 host gives host:80.
    std::wstring text = m_usAddressFamily == AF_INET6 ? L"[" + m_strHost + L"]" : m_strHost;
    return text + L":" + m_strPort;
}

HRESULT CIONetwork::SplitAndStore(const wchar_t* address, std::wstring& port)
{
    // On failure nothing is stored, so the earlier host and service address stay. On success the
    // service address keeps the whole string as given, port included.
    std::wstring host;
    if (!KvUtils::CStringUtils::SplitHostPort(address, host, port))
        return IOError_Fail;
    m_strHost = host;
    m_strServiceAddress = address;
    return S_OK;
}

HRESULT CIONetwork::Init(const wchar_t* address)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Init");
    // A null or empty address fails before any stored value changes.
    if (!address || !*address)
        return KV_LOG_RETURN(IOError_Fail);
    // A socket that is still held is closed before the address changes.
    if (m_hIO != INVALID_HANDLE_VALUE)
        Cleanup();
    std::wstring port;
    if (SplitAndStore(address, port) != S_OK) {
        KV_LOG_ERROR(L"Cannot split the address %s into host and port", address);
        return KV_LOG_RETURN(IOError_Fail);
    }
    // A missing port defaults to 80 here, while InitFromDevice chooses the default from the
    // device's secure flag.
    m_strPort = port.empty() ? L"80" : port;
    // The family decides the socket type Open creates and whether BuildAddressText brackets the
    // host.
    m_usAddressFamily = KvUtils::CStringUtils::IsIPv6Address(m_strHost) ? AF_INET6 : AF_INET;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIONetwork::Initialize(const wchar_t* address, void*)
{
    // Clearing m_pDevice makes the connection address-only. RefreshAddress then keeps the stored
    // address, and Clone copies by address text.
    m_pDevice = nullptr;
    return Init(address);
}

HRESULT CIONetwork::Initialize(const wchar_t* address)
{
    m_pDevice = nullptr;
    return Init(address);
}

HRESULT CIONetwork::InitFromDevice(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Initialize");
    if (!device)
        return KV_LOG_RETURN(IOError_Fail);
    KvDeviceManager::INetworkDevice* networkDevice = nullptr;
    if (device->GetNetworkDevice(&networkDevice) != S_OK || !networkDevice)
        return KV_LOG_RETURN(IOError_Fail);
    // Only the requested kinds the device actually offers are kept, in request order.
    // RediscoverDevice later retries them in that same order.
    m_KeptKinds.clear();
    KvDeviceManager::IDeviceFunction* lastFunction = nullptr;
    for (DeviceFunctionKind kind : kinds) {
        KvDeviceManager::IDeviceFunction* function = nullptr;
        if (device->GetFunction(kind, &function) == S_OK && function) {
            m_KeptKinds.push_back(kind);
            // The address comes from the last offered function: with kinds A and B both present,
            // B's address is used.
            lastFunction = function;
        }
    }
    if (m_KeptKinds.empty())
        return KV_LOG_RETURN(IOError_Fail);
    m_pDevice = networkDevice;
    std::wstring port;
    if (SplitAndStore(lastFunction->GetAddress().c_str(), port) != S_OK)
        return KV_LOG_RETURN(IOError_Fail);
    // An explicit port is kept. Otherwise the port is 443 for a secure device and 80 for a plain
    // one.
    m_strPort = !port.empty() ? port : (device->IsSecure() ? L"443" : L"80");
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIONetwork::Initialize(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds)
{
    return InitFromDevice(device, kinds);
}

HRESULT CIONetwork::RediscoverDevice(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::RediscoverDevice");
    if (!m_pDevice)
        return KV_LOG_RETURN(IOError_Fail);
    // A refresh failure is translated into this library's error codes by MapDeviceManagerError.
    const HRESULT refreshed = m_pDevice->Refresh(progress);
    if (refreshed != S_OK) {
        KV_LOG_ERROR(L"Failed to rediscover device");
        return KV_LOG_RETURN(MapDeviceManagerError(refreshed));
    }
    // The first kind whose function still exists and whose address Init accepts wins. A kind the
    // refreshed device no longer offers is skipped.
    for (DeviceFunctionKind kind : m_KeptKinds) {
        KvDeviceManager::IDeviceFunction* function = nullptr;
        if (m_pDevice->GetFunction(kind, &function) != S_OK || !function)
            continue;
        // Init is virtual, so a secure connection applies its own port rules here.
        if (Init(function->GetAddress().c_str()) == S_OK)
            return KV_LOG_RETURN(S_OK);
        KV_LOG_ERROR(L"Failed to initialize connection with device service address (%s)", function->GetAddress().c_str());
    }
    // Also reached when no kind was kept, or when every kept address was refused.
    return KV_LOG_RETURN(IOError_Fail);
}

HRESULT CIONetwork::RefreshAddress(KvUtils::CProgressAggregator* progress)
{
    // An address-only connection keeps its stored address and succeeds.
    if (!m_pDevice)
        return S_OK;
    if (m_pDevice->IsRediscoveryRequired())
        return RediscoverDevice(progress);
    // A failure leaves the stored address in place.
    Init(m_pDevice->GetIPAddress().c_str());
    return S_OK;
}

HRESULT CIONetwork::Open(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Open");
    // The lock guards m_lSessionCount and m_hIO, which Close, ShutDown, JustClose and Cleanup also
    // change.
    KvUtils::CCriticalSectionLock lock(m_OpenLock);
    try {
        // Three progress steps: after the address refresh, after the socket and event are ready,
        // and after the connect attempt. A false Step ends Open with IOError_Aborted.
        KvUtils::CProgressAggregator LocalProgress(progress, 3);
        if (m_hIO != INVALID_HANDLE_VALUE) {
            KV_LOG_DEBUG(L"Open called and socket is already valid");
            // A socket that is still up just gains a session. One the peer has closed is torn down
            // and rebuilt, with the session count carried over because Cleanup zeroes it.
            if (IsOpen()) {
                ++m_lSessionCount;
                return KV_LOG_RETURN(S_OK);
            }
            KV_LOG_INFO(1, L"CIONetwork::Open: socket has been closed, ready for Cleanup()");
            const LONG sessions = m_lSessionCount;
            Cleanup();
            m_lSessionCount = sessions;
        }
        HRESULT hr = RefreshAddress(&LocalProgress);
        // Rediscovery can succeed yet leave no host, which would give an empty address text.
        if (hr == S_OK && m_strHost.empty()) {
            KV_LOG_ERROR(L"FAIL: rediscovery success but no address");
            hr = IOError_Fail;
        }
        if (hr == S_OK && !LocalProgress.Step(0)) {
            KV_LOG_ERROR(L"ABORT: rediscovery success but LocalProgress.Step is false");
            hr = IOError_Aborted;
        }
        // WinSock is started once per connection object and stays started until the destructor.
        if (hr == S_OK && !m_bWinSockStarted) {
            WSADATA data;
            if (g_pWinSockApi->WSAStartup(MAKEWORD(2, 2), &data) != 0) {
                KV_LOG_ERROR(L"WSAStartup failed");
                hr = IOError_Fail;
            } else {
                m_bWinSockStarted = true;
            }
        }
        SOCKET socketHandle = INVALID_SOCKET;
        if (hr == S_OK) {
            KV_LOG_DEBUG(L"Still don't have socket, calling WSASocket to create local socket");
            socketHandle = g_pWinSockApi->WSASocket(m_usAddressFamily, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                                    WSA_FLAG_OVERLAPPED);
            if (socketHandle == INVALID_SOCKET) {
                KV_LOG_ERROR(L"Failed to create socket");
                hr = IOError_Fail;
            } else {
                // From here on m_hIO holds the socket, so the Cleanup on every later failure
                // closes it.
                m_hIO = reinterpret_cast<HANDLE>(socketHandle);
            }
        }
        if (hr == S_OK) {
            const int size = kReceiveBufferBytes;
            if (g_pWinSockApi->setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                                          sizeof(size)) != 0) {
                KV_LOG_ERROR(L"setsockopt failed");
                hr = IOError_Fail;
            }
        }
        if (hr == S_OK) {
            // An event left from an earlier open is closed and replaced rather than reused.
            if (m_hEvent) {
                g_pWinSockApi->WSACloseEvent(m_hEvent);
                m_hEvent = nullptr;
            }
            m_hEvent = g_pWinSockApi->WSACreateEvent();
            if (m_hEvent == WSA_INVALID_EVENT) {
                m_hEvent = nullptr;
                KV_LOG_ERROR(L"WSACreateEvent call failed");
                hr = IOError_Fail;
            } else if (g_pWinSockApi->WSAEventSelect(socketHandle, m_hEvent, FD_CONNECT) != 0) {
                KV_LOG_ERROR(L"WSAEventSelect failed with error = %d", g_pWinSockApi->WSAGetLastError());
                hr = IOError_Fail;
            }
        }
        if (hr == S_OK && !LocalProgress.Step(0)) {
            KV_LOG_ERROR(L"ABORT: WSAEventSelect success but LocalProgress.Step is false");
            hr = IOError_Aborted;
        }
        // Any failure so far releases the socket and event and returns the first error met.
        if (hr != S_OK) {
            Cleanup();
            return KV_LOG_RETURN(hr);
        }

        int connectResult = 0;
        std::wstring addressText = BuildAddressText();
        // The buffer holds an IPv4 or IPv6 sockaddr. addressLength goes in as the room available
        // and comes back as the size written.
        BYTE addressBuffer[128] = {};
        INT addressLength = sizeof(addressBuffer);
        if (g_pWinSockApi->WSAStringToAddress(&addressText[0], m_usAddressFamily, nullptr,
                                              reinterpret_cast<LPSOCKADDR>(addressBuffer), &addressLength) != 0) {
            KV_LOG_ERROR(L"WSAStringToAddressW(%s) failed with err = %d", addressText.c_str(),
                         g_pWinSockApi->WSAGetLastError());
            connectResult = SOCKET_ERROR;
        } else if (g_pWinSockApi->WSAConnect(socketHandle, reinterpret_cast<const sockaddr*>(addressBuffer),
                                             addressLength, nullptr, nullptr, nullptr, nullptr) != 0) {
            connectResult = g_pWinSockApi->WSAGetLastError();
            KV_LOG_DEBUG(L"WSAConnect returned err = %d", connectResult);
            // WSAEWOULDBLOCK means the connect is still in progress on the non-blocking socket, so
            // its outcome is awaited on the event.
            if (connectResult == WSAEWOULDBLOCK) {
                const DWORD wait = g_pKernelApi->WaitForSingleObject(m_hEvent, m_ulOpenTimeout);
                KV_LOG_DEBUG(L"WaitForSingleObject returned %d", static_cast<int>(wait));
                // The wait result stands in for the connect error, so a WAIT_TIMEOUT result is
                // later read as a time-out.
                connectResult = static_cast<int>(wait);
                if (wait == WAIT_OBJECT_0) {
                    WSANETWORKEVENTS events = {};
                    if (g_pWinSockApi->WSAEnumNetworkEvents(socketHandle, m_hEvent, &events) != 0)
                        connectResult = g_pWinSockApi->WSAGetLastError();
                    else
                        connectResult = events.iErrorCode[FD_CONNECT_BIT];
                }
                g_pWinSockApi->WSAResetEvent(m_hEvent);
            }
        }
        // Abort is checked even after a successful connect, and it takes precedence over the
        // connect result.
        if (!LocalProgress.Step(0)) {
            KV_LOG_ERROR(L"ABORT2: LocalProgess.Step is false. eResult - %d", static_cast<int>(IOError_Aborted));
            Cleanup();
            return KV_LOG_RETURN(IOError_Aborted);
        }
        if (connectResult == 0) {
            KV_LOG_DEBUG(L"WSAConnect succeeded");
            ++m_lSessionCount;
            // The event is re-armed for FD_CLOSE only, so IsOpen finds it signalled once the peer
            // closes. A failure here is logged, but the open still succeeds.
            g_pWinSockApi->WSAResetEvent(m_hEvent);
            if (g_pWinSockApi->WSAEventSelect(socketHandle, m_hEvent, FD_CLOSE) != 0)
                KV_LOG_ERROR(L"WSAEventSelect failed with error = %d and eResult = %d", g_pWinSockApi->WSAGetLastError(),
                             static_cast<int>(IOError_Fail));
            return KV_LOG_RETURN(S_OK);
        }
        // WAIT_TIMEOUT and WSAETIMEDOUT are distinct values, so both are tested. A failed wait or
        // any other code becomes IOError_Fail.
        if (connectResult == static_cast<int>(WAIT_TIMEOUT) || connectResult == WSAETIMEDOUT) {
            KV_LOG_ERROR(L"TIMEOUT: WSA_WAIT_TIMEOUT or WSAETIMEDOUT during connect attempt");
            hr = IOError_Timeout;
        } else {
            KV_LOG_ERROR(L"FAIL: Other failure %d occurred during connect attempt", connectResult);
            hr = IOError_Fail;
        }
        Cleanup();
        return KV_LOG_RETURN(hr);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIONetwork::Open");
        Cleanup();
        return KV_LOG_RETURN(IOError_Fail);
    }
}

bool CIONetwork::IsOpen()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::IsOpen");
    // Without a socket or an event the connection counts as closed.
    if (m_hIO == INVALID_HANDLE_VALUE || !m_hEvent)
        return false;
    const DWORD wait = g_pKernelApi->WaitForSingleObject(m_hEvent, 0);
    KV_LOG_DEBUG(L"WaitForSingleObject returned %d", static_cast<int>(wait));
    // Still unsignalled means no FD_CLOSE has arrived since Open re-armed the event.
    if (wait == WAIT_TIMEOUT)
        return true;
    if (wait == WAIT_OBJECT_0) {
        WSANETWORKEVENTS events = {};
        // The signalled event is consumed and reset, but the socket is not closed here. The next
        // Open sees false and rebuilds it.
        g_pWinSockApi->WSAEnumNetworkEvents(reinterpret_cast<SOCKET>(m_hIO), m_hEvent, &events);
        g_pWinSockApi->WSAResetEvent(m_hEvent);
        KV_LOG_DEBUG(L"WSAEnumNetworkEvents indicates FD_CLOSE occurred (%d)", events.iErrorCode[FD_CLOSE_BIT]);
    }
    return false;
}

bool CIONetwork::CountSessionDown()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::CountSessionDown");
    if (m_hIO == INVALID_HANDLE_VALUE)
        return false;
    // A live socket with no counted session is treated as holding one, so this call still closes
    // it instead of driving the count negative.
    if (m_lSessionCount <= 0) {
        KV_LOG_ERROR(L"CIONetowrk::Close entered with valid m_hIO handle, but m_lSessionCount = %d",
                     static_cast<int>(m_lSessionCount));
        m_lSessionCount = 1;
    }
    if (--m_lSessionCount != 0)
        return false;
    KV_LOG_DEBUG(L"CIONetwork::Close: shutting down socket");
    return true;
}

HRESULT CIONetwork::Close()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Close");
    KvUtils::CCriticalSectionLock lock(m_OpenLock);
    // Only the last session closes the socket: two Opens need two Closes before shutdown and
    // closesocket run.
    if (CountSessionDown()) {
        const SOCKET socketHandle = reinterpret_cast<SOCKET>(m_hIO);
        if (g_pWinSockApi->shutdown(socketHandle, SD_BOTH) != 0)
            KV_LOG_ERROR(L"shutdown socket failed with error = %d", g_pWinSockApi->WSAGetLastError());
        if (g_pWinSockApi->closesocket(socketHandle) != 0)
            KV_LOG_ERROR(L"closesocket failed with error = %d", g_pWinSockApi->WSAGetLastError());
        m_hIO = INVALID_HANDLE_VALUE;
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIONetwork::ShutDown()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::ShutDown");
    KvUtils::CCriticalSectionLock lock(m_OpenLock);
    // The last session only half-closes the sending side, and the handle stays in m_hIO for a
    // later Cleanup.
    if (CountSessionDown()) {
        if (g_pWinSockApi->shutdown(reinterpret_cast<SOCKET>(m_hIO), SD_SEND) != 0)
            KV_LOG_ERROR(L"shutdown socket failed with error = %d", g_pWinSockApi->WSAGetLastError());
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIONetwork::JustClose()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::JustClose");
    KvUtils::CCriticalSectionLock lock(m_OpenLock);
    // Closes only when no session is counted, and without sending a shutdown first.
    if (m_hIO != INVALID_HANDLE_VALUE && m_lSessionCount == 0) {
        if (g_pWinSockApi->closesocket(reinterpret_cast<SOCKET>(m_hIO)) != 0)
            KV_LOG_ERROR(L"closesocket failed with error = %d", g_pWinSockApi->WSAGetLastError());
        m_hIO = INVALID_HANDLE_VALUE;
    }
    return KV_LOG_RETURN(S_OK);
}

void CIONetwork::Cleanup()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Cleanup");
    // The event is closed before the socket is.
    if (m_hEvent) {
        g_pWinSockApi->WSACloseEvent(m_hEvent);
        m_hEvent = nullptr;
    }
    if (m_hIO != INVALID_HANDLE_VALUE) {
        {
            KvUtils::CCriticalSectionLock lock(m_OpenLock);
            // Zeroing the count sends Close through CountSessionDown's repair path, which sets it
            // to 1 and then counts it down to 0. The socket is therefore shut and closed however
            // many sessions were open.
            m_lSessionCount = 0;
        }
        Close();
    }
}

IDeviceConnection* CIONetwork::Clone(bool secure)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIONetwork::Clone");
    try {
        // The copy may be secure or plain regardless of this object's class. A device-bound
        // connection is initialised from the same device and kept kinds, an address-only one from
        // its host:port text.
        IDeviceConnection* copy = CIOFactory::CreateNetworkConnection(secure);
        if (!copy)
            return nullptr;
        const HRESULT hr = m_pDevice ? copy->Initialize(m_pDevice, m_KeptKinds)
                                     : copy->Initialize(BuildAddressText().c_str());
        if (hr != S_OK) {
            delete copy;
            return nullptr;
        }
        // As with the factory, the copy gets its one reference only after initialising succeeds.
        copy->AddRef();
        return copy;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIONetwork::Clone");
        return nullptr;
    }
}

} // namespace KvIOStack
