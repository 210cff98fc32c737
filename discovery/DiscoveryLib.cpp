// The library's entry points: the Windows Sockets start count and the set of servers handed out.
#include "discovery/DiscoveryLib.h"

#include <set>

#include "discovery/DiscoveryInternal.h"
#include "discovery/DiscoveryServerWSD.h"
#include "discovery/DiscoveryServerXpWSD.h"
#include "discovery/WSDSession.h"

KV_DEFINE_LOG_MODULE(DiscoveryLib);
KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

// Not locked: the entry points are called from one thread at a time.
unsigned int g_startCount = 0;

// A function-local static, built on first use, holds every server handed out and not yet
// destroyed.
std::set<IDiscoveryServer*>& ServerSet()
{
    static std::set<IDiscoveryServer*> s_servers;
    return s_servers;
}

// Deletes every server the client still holds, so those pointers are invalid once the last
// TermDiscoveryLib runs.
void DeleteAllServers()
{
    std::set<IDiscoveryServer*>& servers = ServerSet();
    for (IDiscoveryServer* server : servers) delete server;
    servers.clear();
}

} // namespace

// Counts nested starts: only the first call starts Windows Sockets 2.2, and later calls just add
// to the count.
DiscoveryResult InitDiscoveryLib()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::InitDiscoveryLib");
    if (g_startCount > 0) {
        ++g_startCount;
        return KV_LOG_RETURN(Discovery_Success);
    }
    WSADATA data;
    const int error = WSAStartup(0x0202, &data);
    if (error != 0) {
        KV_LOG_ERROR(L"WSAStartup failed, err=%d", error);
        return KV_LOG_RETURN(Discovery_WinSockFailed);
    }
    // Set only after a successful start, so a failed start leaves the count at 0 and the next call
    // retries.
    g_startCount = 1;
    return KV_LOG_RETURN(Discovery_Success);
}

DiscoveryResult TermDiscoveryLib()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::TermDiscoveryLib");
    // More terminations than starts are rejected without touching Windows Sockets.
    if (g_startCount == 0) return KV_LOG_RETURN(Discovery_SystemCall);
    if (g_startCount > 1) {
        --g_startCount;
        return KV_LOG_RETURN(Discovery_Success);
    }
    // Servers go before the clean-up. If WSACleanup fails, the count stays 1, so another call
    // retries the clean-up.
    DeleteAllServers();
    if (WSACleanup() != 0) {
        KV_LOG_ERROR(L"WSACleanup failed, err=%d", WSAGetLastError());
        return KV_LOG_RETURN(Discovery_WinSockFailed);
    }
    g_startCount = 0;
    return KV_LOG_RETURN(Discovery_Success);
}

// Prefers the server on the system WS-Discovery API and falls back to the library's own sessions
// when that library does not load.
DiscoveryResult CreateDiscoveryServer(int reserved, IDiscoveryServer** ppServer)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CreateDiscoveryServer");
    (void)reserved;
    if (g_startCount == 0) return KV_LOG_RETURN(Discovery_SystemCall);
    if (ppServer == nullptr) return KV_LOG_RETURN(Discovery_InvalidArg);
    IDiscoveryServer* server = nullptr;
    try {
        CDiscoveryServerWSD* systemServer = new CDiscoveryServerWSD();
        if (systemServer->LoadWSDLibrary()) {
            server = systemServer;
        } else {
            delete systemServer;
            server = new CDiscoveryServerXpWSD<CWSDSession>();
        }
        ServerSet().insert(server);
    } catch (const std::bad_alloc&) {
        // Reached when an allocation or the set insert throws; a server missing from the set is
        // deleted here so nothing leaks.
        if (server != nullptr && ServerSet().count(server) == 0) delete server;
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    }
    *ppServer = server;
    return KV_LOG_RETURN(Discovery_Success);
}

DiscoveryResult DestroyDiscoveryServer(IDiscoveryServer* pServer)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::DestroyDiscoveryServer");
    if (g_startCount == 0) return KV_LOG_RETURN(Discovery_SystemCall);
    // A pointer that was never handed out, was already destroyed, or is null is refused without
    // being deleted.
    if (ServerSet().erase(pServer) == 0) return KV_LOG_RETURN(Discovery_InvalidArg);
    delete pServer;
    return KV_LOG_RETURN(Discovery_Success);
}

} // namespace KvDiscovery
