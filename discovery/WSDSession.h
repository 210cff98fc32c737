#pragma once
// One SOAP-over-UDP endpoint of the library's own discovery: one socket with one gSOAP runtime
// context, used by one thread as resolver, prober, directed prober or Hello/Bye listener. It adds
// what WS-Discovery needs on top of the runtime: a fresh MessageID per message, duplicate
// rejection by MessageID, the RelatesTo check of replies, the multicast interface and membership,
// the repetitions of a multicast message, and a socket event that signals incoming data.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <list>
#include <memory>
#include <string>

struct soap;
struct SOAP_ENV__Header;
struct wsd__HelloOrvType;
struct wsd__ByeOrvType;
struct wsd__ProbeMatchesOrvType;
struct wsd__ResolveMatchesOrvType;

namespace KvDiscovery {

class CMessageIdCache {
public:
    explicit CMessageIdCache(unsigned int capacity) : m_capacity(capacity) {}
    virtual ~CMessageIdCache() = default;
    // Identifiers compare without regard to ASCII case.
    virtual bool Contains(const char* id) const;
    // 0 added, 1 already present, E_INVALIDARG for a null or empty identifier.
    virtual HRESULT Add(const char* id);
    virtual void Clear() { m_ids.clear(); }
    size_t GetCount() const { return m_ids.size(); }

private:
    unsigned int m_capacity;
    std::list<std::string> m_ids;
};

class CMessageId {
public:
    // "uuid:" followed by a new UUID in lower case.
    static bool Create(std::string& id);
};

class CWSDSession {
public:
    static const unsigned short DiscoveryPort = 3702;
    static const unsigned int MessageIdCacheCapacity = 1000;

    CWSDSession();
    virtual ~CWSDSession();
    CWSDSession(const CWSDSession&) = delete;
    CWSDSession& operator=(const CWSDSession&) = delete;

    // The search's time limit: bounds the directed probe's connect, send and reply.
    void SetTimeLimit(DWORD limitMs);
    // The port of the multicast endpoints and of Bind (3702; tests use others on loopback).
    void SetPort(unsigned short port) { m_port = port; }
    // The HTTP port of a directed Probe (80 unless a printer is known to listen elsewhere).
    void SetDirectedPort(unsigned short port) { m_directedPort = port; }

    WSAEVENT GetReadEvent();
    bool Bind(const char* address);
    bool AddMembership(const char* interfaceAddress, const char* group);
    bool SendProbe(const char* interfaceAddress, const char* target, const char* types, int flags);
    bool SendResolve(const char* interfaceAddress, const char* group, const char* endpointId);
    bool ReceiveBegin();
    bool ReceiveHello(wsd__HelloOrvType** ppHello);
    bool ReceiveBye(wsd__ByeOrvType** ppBye);
    bool ReceiveProbeMatches(wsd__ProbeMatchesOrvType** ppMatches);
    bool ReceiveResolveMatches(wsd__ResolveMatchesOrvType** ppMatches);
    void ReceiveEnd();

    // A multicast message goes out four times (at random 50-250 ms, then doubling up to 500 ms):
    // the milliseconds until the next repetition is due, INFINITE when none is left.
    DWORD GetRepeatDelay() const;
    void RepeatSend();

    const std::string& GetLastMessageId() const { return m_lastMessageId; }
    static unsigned long GetScopeId(const char* address);

private:
    bool SendMessage(bool probe, const char* interfaceAddress, const char* target, const char* text, int flags);
    bool SetMulticastInterface(const char* interfaceAddress);
    bool CheckRelatesTo();
    bool EndBody();
    static int CaptureSend(struct soap* pSoap, const char* data, size_t length);

    struct soap* m_soap;
    WSAEVENT m_hReadEvent = nullptr;
    std::string m_lastMessageId;
    CMessageIdCache m_messageIds;
    std::unique_ptr<SOAP_ENV__Header> m_header;
    DWORD m_dwTimeLimitMs = INFINITE;
    unsigned short m_port = DiscoveryPort;
    unsigned short m_directedPort = 80;

    // The last multicast datagram, its destination and its repetition schedule.
    int (*m_pfnSend)(struct soap*, const char*, size_t) = nullptr;
    // A directed exchange ends by its time limit as a whole, however slowly its answer drips in.
    static size_t BoundedRecv(struct soap* pSoap, char* data, size_t length);
    size_t (*m_pfnRecv)(struct soap*, char*, size_t) = nullptr;
    bool m_bExchangeBounded = false;
    DWORD m_dwExchangeStartTick = 0;
    std::string m_datagram;
    bool m_bCapture = false;
    sockaddr_storage m_peer = {};
    int m_peerLength = 0;
    int m_repeatsLeft = 0;
    DWORD m_dwRepeatDelayMs = 0;
    DWORD m_dwLastSendTick = 0;
};

} // namespace KvDiscovery
