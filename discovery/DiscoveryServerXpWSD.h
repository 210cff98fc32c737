#pragma once
// The discovery server kind of systems without the WS-Discovery API: it speaks WS-Discovery itself
// through its sessions, with one thread per usable local unicast address (at most 15), or one
// directed probe over HTTP for a search by address. Instantiated only with CWSDSession.
#include "discovery/DiscoveryServer.h"

namespace KvDiscovery {

template <class TSession>
class CDiscoveryServerXpWSD : public CDiscoveryServer {
public:
    static const int MaxDiscoveryThreads = 15;
    // WS-Discovery's multicast groups.
    static const char* const IPv4Group;
    static const char* const IPv6Group;
    static const char* const DefaultType;

    CDiscoveryServerXpWSD() = default;
    ~CDiscoveryServerXpWSD() override = default;

    DWORD GetSearchTimeout(int kind) override { return kind == SearchKind_ByAddress ? 7 : 12; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override;
    virtual DiscoveryResult DiscoveryThreadProc(DiscoveryProcParam& param);

    // The per-address searches (public so that tests can run one on a chosen address).
    DiscoveryResult SearchById(DiscoveryProcParam& param);
    DiscoveryResult SearchByAddress(DiscoveryProcParam& param);
    DiscoveryResult SearchByType(DiscoveryProcParam& param);
    using CDiscoveryServer::SearchById;
    using CDiscoveryServer::SearchByAddress;
    using CDiscoveryServer::SearchByType;

    // The port of every multicast exchange (3702; loopback tests use another).
    static void SetDiscoveryPort(unsigned short port);

private:
    static unsigned __stdcall DiscoveryThread(void* pParam);
};

class CWSDSession;
extern template class CDiscoveryServerXpWSD<CWSDSession>;

} // namespace KvDiscovery
