// The SOAP-over-UDP session over gSOAP: messages out, messages in, and what WS-Discovery adds.
#include "discovery/WSDSession.h"

#include <rpc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "discovery/DiscoveryInternal.h"
#include "WsdH.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

// The ReplyTo address of every Probe and Resolve.
const char* const g_szAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
const char* const g_szDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char* const g_szProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
const char* const g_szResolveAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve";
// The path of the directed HTTP probe, added after the target address and m_directedPort.
const char* const g_szDirectedPath = "/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
// Size of the endpoint text buffer; SendMessage refuses an endpoint that would not fit.
const size_t g_maxEndpoint = 1024;

// Received identifiers are outside input: trace at most this much of them.
const int g_traceIdLength = 128;

// Bounds on what one received datagram may make the parser do.
const unsigned int g_maxXmlDepth = 64;
const size_t g_maxOccurs = 1000;
const unsigned long g_maxMessageBytes = 65536;

// Gives a delay from 50 to 250 ms, because Data1 % 201 is 0 to 200, using the new UUID as a random
// source.
DWORD RandomFirstRepeatDelay()
{
    UUID uuid;
    UuidCreate(&uuid);
    return 50 + (uuid.Data1 % 201);
}

} // namespace

// ---- message identifiers ----

bool CMessageIdCache::Contains(const char* id) const
{
    // A case-insensitive linear scan; a null id is never held.
    if (id == nullptr) return false;
    for (const std::string& known : m_ids) {
        if (_stricmp(known.c_str(), id) == 0) return true;
    }
    return false;
}

// Returns E_INVALIDARG for a null or empty id, 1 for an id already held and 0 when the id is
// stored. With a nonzero capacity the oldest id is dropped first, so the cache holds at most
// capacity − 1 ids.
HRESULT CMessageIdCache::Add(const char* id)
{
    if (id == nullptr || *id == '\0') return E_INVALIDARG;
    if (Contains(id)) return 1;
    if (m_capacity != 0 && m_ids.size() >= m_capacity - 1) m_ids.pop_front();
    m_ids.push_back(id);
    return 0;
}

// Builds "uuid:" followed by the UUID's text in lower case; it fails if either RPC call fails.
bool CMessageId::Create(std::string& id)
{
    UUID uuid;
    if (UuidCreate(&uuid) != RPC_S_OK) return false;
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || text == nullptr) return false;
    std::string lower(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    id = "uuid:" + lower;
    return true;
}

// ---- session ----

CWSDSession::CWSDSession() : m_messageIds(MessageIdCacheCapacity), m_header(new SOAP_ENV__Header())
{
    // UDP mode; the limits below bound how deep, how repeated and how long a received message may
    // be.
    m_soap = soap_new1(SOAP_IO_UDP);
    if (m_soap == nullptr) throw std::bad_alloc();
    // A negative time-out is in microseconds, so -1 lets a read wait one microsecond until a
    // directed exchange sets another value.
    m_soap->recv_timeout = -1;
    m_soap->maxlevel = g_maxXmlDepth;
    m_soap->maxoccurs = g_maxOccurs;
    m_soap->recv_maxlength = g_maxMessageBytes;
    // The static hooks find their session through user; they keep the saved gSOAP handlers and
    // call them after their own work.
    m_soap->user = this;
    m_pfnSend = m_soap->fsend;
    m_soap->fsend = &CWSDSession::CaptureSend;
    m_pfnRecv = m_soap->frecv;
    m_soap->frecv = &CWSDSession::BoundedRecv;
}

CWSDSession::~CWSDSession()
{
    // The connected socket is closed here only when it is not the bound master socket.
    if (m_hReadEvent != nullptr) WSACloseEvent(m_hReadEvent);
    if (soap_valid_socket(m_soap->socket) && m_soap->socket != m_soap->master) closesocket(m_soap->socket);
    m_soap->socket = SOAP_INVALID_SOCKET;
    // The header points at m_header, which the session allocated and gSOAP did not, so it is
    // detached before gSOAP frees its memory.
    m_soap->header = nullptr;
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

void CWSDSession::SetTimeLimit(DWORD limitMs)
{
    // Read only by the next SendMessage and by reads during its exchange; INFINITE leaves directed
    // exchanges with 1000-second time-outs and no per-read bound.
    m_dwTimeLimitMs = limitMs;
}

int CWSDSession::CaptureSend(struct soap* pSoap, const char* data, size_t length)
{
    CWSDSession* session = static_cast<CWSDSession*>(pSoap->user);
    // Keeps a copy of each UDP datagram sent while capture is on, so RepeatSend can send exactly
    // the same bytes again.
    if (session->m_bCapture && (pSoap->omode & SOAP_IO_UDP)) session->m_datagram.append(data, length);
    return session->m_pfnSend(pSoap, data, length);
}

size_t CWSDSession::BoundedRecv(struct soap* pSoap, char* data, size_t length)
{
    CWSDSession* session = static_cast<CWSDSession*>(pSoap->user);
    if (session->m_bExchangeBounded) {
        // Example: with a 7000 ms limit and 6500 ms gone, left is 500, so the read may wait 500000
        // µs.
        const DWORD left = RemainingMs(session->m_dwExchangeStartTick, session->m_dwTimeLimitMs);
        if (left == 0) {
            KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::BoundedRecv");
            KV_LOG_ERROR(L"The answer did not arrive within the search's %lu ms", session->m_dwTimeLimitMs);
            return 0;
        }
        // No read waits past the exchange's end (a negative time-out is in microseconds).
        const DWORD bounded = left > 2000000 ? 2000000 : left;
        pSoap->recv_timeout = -static_cast<int>(bounded * 1000);
    }
    return session->m_pfnRecv(pSoap, data, length);
}

unsigned long CWSDSession::GetScopeId(const char* address)
{
    // "fe80::1%12" gives 12; IPv4 text, or text with no '%', gives 0.
    if (!IsIPv6Text(address)) return 0;
    const char* percent = std::strrchr(address, '%');
    return percent == nullptr ? 0 : std::strtoul(percent + 1, nullptr, 10);
}

WSAEVENT CWSDSession::GetReadEvent()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::GetReadEvent");
    // Created once and kept until SendMessage replaces the socket. WSAEventSelect also puts the
    // socket into non-blocking mode.
    if (m_hReadEvent != nullptr) return m_hReadEvent;
    if (!soap_valid_socket(m_soap->socket)) return nullptr;
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
        KV_LOG_ERROR(L"WSACreateEvent failed, err=%d", WSAGetLastError());
        return nullptr;
    }
    if (WSAEventSelect(m_soap->socket, event, FD_READ) != 0) {
        KV_LOG_ERROR(L"WSAEventSelect failed, err=%d", WSAGetLastError());
        WSACloseEvent(event);
        return nullptr;
    }
    m_hReadEvent = event;
    return m_hReadEvent;
}

bool CWSDSession::Bind(const char* address)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::Bind");
    // A socket bound to a unicast address receives no multicast on Linux-like stacks (Wine), so
    // the listener binds the any-address of the family and takes the interface from its membership.
    const char* any = IsIPv6Text(address) ? "::" : "0.0.0.0";
    // SO_REUSEADDR lets several listeners bind the same discovery port.
    m_soap->bind_flags = SO_REUSEADDR;
    // An IPv6 listener takes IPv6 only, so that IPv4 announcements reach only the IPv4 listener.
    m_soap->bind_inet6 = IsIPv6Text(address) ? 1 : 0;
    m_soap->bind_v6only = m_soap->bind_inet6;
    if (!soap_valid_socket(soap_bind(m_soap, any, m_port, 100))) {
        KV_LOG_ERROR(L"soap_bind(%S, %ld) failed, err=%d", address ? address : "", static_cast<long>(m_port), m_soap->error);
        return false;
    }
    // Later reads and membership calls use the bound socket.
    m_soap->socket = m_soap->master;
    return true;
}

bool CWSDSession::AddMembership(const char* interfaceAddress, const char* group)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::AddMembership");
    if (interfaceAddress == nullptr || group == nullptr) return false;
    if (IsIPv6Text(interfaceAddress)) {
        addrinfo hints = {};
        hints.ai_family = AF_INET6;
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* result = nullptr;
        bool ok = false;
        if (getaddrinfo(group, nullptr, &hints, &result) == 0 && result != nullptr &&
            result->ai_addrlen == sizeof(sockaddr_in6)) {
            ipv6_mreq request = {};
            request.ipv6mr_multiaddr = reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr;
            // The interface is chosen by the scope id of the address; 0 lets the stack pick one.
            request.ipv6mr_interface = GetScopeId(interfaceAddress);
            ok = setsockopt(m_soap->socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                            sizeof(request)) == 0;
        }
        if (result != nullptr) freeaddrinfo(result);
        if (!ok) KV_LOG_ERROR(L"setsockopt(IPV6_ADD_MEMBERSHIP, %S) failed, err=%d", group, WSAGetLastError());
        return ok;
    }
    ip_mreq request = {};
    // IPv4 chooses the interface by its address, which must be numeric text, as must the group.
    if (inet_pton(AF_INET, group, &request.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, interfaceAddress, &request.imr_interface) != 1 ||
        setsockopt(m_soap->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                   sizeof(request)) != 0) {
        KV_LOG_ERROR(L"setsockopt(IP_ADD_MEMBERSHIP, %S) failed, err=%d", group, WSAGetLastError());
        return false;
    }
    return true;
}

bool CWSDSession::SetMulticastInterface(const char* interfaceAddress)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::SetMulticastInterface");
    if (IsIPv6Text(interfaceAddress)) {
        // IPv6 selects the outgoing interface by index, and IPv4 does so by address.
        DWORD index = GetScopeId(interfaceAddress);
        if (setsockopt(m_soap->socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index),
                       sizeof(index)) != 0) {
            KV_LOG_ERROR(L"setsockopt(IPV6_MULTICAST_IF) failed, err=%d", WSAGetLastError());
            return false;
        }
        return true;
    }
    in_addr address = {};
    if (inet_pton(AF_INET, interfaceAddress, &address) != 1 ||
        setsockopt(m_soap->socket, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                   sizeof(address)) != 0) {
        KV_LOG_ERROR(L"setsockopt(IP_MULTICAST_IF) failed, err=%d", WSAGetLastError());
        return false;
    }
    return true;
}

bool CWSDSession::SendProbe(const char* interfaceAddress, const char* target, const char* types, int flags)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::SendProbe");
    // flags with SO_BROADCAST send over multicast UDP; without it, the probe goes to target as a
    // directed HTTP POST.
    return SendMessage(true, interfaceAddress, target, types, flags);
}

bool CWSDSession::SendResolve(const char* interfaceAddress, const char* group, const char* endpointId)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::SendResolve");
    // A Resolve always goes over multicast.
    return SendMessage(false, interfaceAddress, group, endpointId, SO_BROADCAST);
}

// Builds the header in m_header with a new message id, which CheckRelatesTo later checks answers
// against. The method serializes the body, connects, then writes the envelope. On multicast it
// also sets up three repeats of the captured datagram.
bool CWSDSession::SendMessage(bool probe, const char* interfaceAddress, const char* target, const char* text, int flags)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::SendMessage");
    if (target == nullptr) return false;
    if (!CMessageId::Create(m_lastMessageId)) {
        KV_LOG_ERROR(L"CMessageId::Create() failed");
        return false;
    }
    const char* action = probe ? g_szProbeAction : g_szResolveAction;
    // Frees everything gSOAP allocated since the last soap_begin, so data from an earlier receive
    // is invalid after this call.
    soap_begin(m_soap);
    SOAP_ENV__Header& header = *m_header;
    soap_default_SOAP_ENV__Header(m_soap, &header);
    wsa__EndpointReferenceType replyTo;
    soap_default_wsa__EndpointReferenceType(m_soap, &replyTo);
    replyTo.wsa__Address = const_cast<char*>(g_szAnonymous);
    header.wsa__MessageID = const_cast<char*>(m_lastMessageId.c_str());
    header.wsa__ReplyTo = &replyTo;
    header.wsa__To = const_cast<char*>(g_szDiscoveryTo);
    header.wsa__Action = const_cast<char*>(action);
    m_soap->header = &header;
    m_soap->connect_flags = flags;
    m_soap->encodingStyle = nullptr;

    wsd__ProbeType probeBody;
    wsd__ResolveType resolveBody;
    soap_default_wsd__ProbeType(m_soap, &probeBody);
    soap_default_wsd__ResolveType(m_soap, &resolveBody);
    probeBody.wsd__Types = const_cast<char*>(text);
    resolveBody.wsa__EndpointReference.wsa__Address = const_cast<char*>(text);
    // The serialize pass runs before output because gSOAP needs it to mark shared data.
    soap_serializeheader(m_soap);
    if (probe) {
        soap_serialize_wsd__ProbeType(m_soap, &probeBody);
    } else {
        soap_serialize_wsd__ResolveType(m_soap, &resolveBody);
    }

    const bool multicast = (flags & SO_BROADCAST) != 0;
    char endpoint[g_maxEndpoint];
    int length;
    if (multicast) {
        length = std::snprintf(endpoint, sizeof(endpoint), IsIPv6Text(target) ? "soap.udp://[%s]:%ld" : "soap.udp://%s:%ld",
                               target, static_cast<long>(m_port));
        m_soap->omode = (m_soap->omode & ~SOAP_IO) | SOAP_IO_BUFFER;
    } else {
        length = std::snprintf(endpoint, sizeof(endpoint), IsIPv6Text(target) ? "http://[%s]:%u%s" : "http://%s:%u%s",
                               target, static_cast<unsigned>(m_directedPort), g_szDirectedPath);
        // The whole message is stored first so that the POST carries its Content-Length; every
        // network wait of the exchange is bounded by the search's time limit.
        m_soap->omode = (m_soap->omode & ~SOAP_IO) | SOAP_IO_STORE;
        // Rounds milliseconds up to whole seconds: 7000 gives 7 and 7001 gives 8.
        const int seconds = m_dwTimeLimitMs == INFINITE ? 1000 : static_cast<int>((m_dwTimeLimitMs + 999) / 1000);
        m_soap->connect_timeout = seconds;
        m_soap->send_timeout = seconds;
    }
    // A negative or truncated snprintf result means the endpoint did not fit, and no connection is
    // tried.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(endpoint)) {
        KV_LOG_ERROR(L"soap_connect(%S) failed, err=%d", target, SOAP_EOM);
        return false;
    }
    // Cleared before connecting, so a failed send leaves no datagram or repeats from the earlier
    // message.
    m_datagram.clear();
    m_repeatsLeft = 0;
    m_bExchangeBounded = false;
    m_dwExchangeStartTick = GetTickCount();
    // Connecting makes a new socket: a read event of the old one would never be signalled.
    if (m_hReadEvent != nullptr) {
        WSACloseEvent(m_hReadEvent);
        m_hReadEvent = nullptr;
    }
    if (soap_connect(m_soap, endpoint, action) != SOAP_OK) {
        KV_LOG_ERROR(L"soap_connect(%S) failed, err=%d", endpoint, m_soap->error);
        return false;
    }
    // Set after soap_connect, because connecting makes the socket that this option applies to.
    if (multicast && interfaceAddress != nullptr && *interfaceAddress != '\0' && !SetMulticastInterface(interfaceAddress)) {
        return false;
    }
    if (!multicast) {
        // A positive time-out is in seconds; when the exchange is bounded, BoundedRecv replaces it
        // before each read.
        m_soap->recv_timeout = m_dwTimeLimitMs == INFINITE ? 1000 : static_cast<int>((m_dwTimeLimitMs + 999) / 1000);
    }
    m_bExchangeBounded = !multicast && m_dwTimeLimitMs != INFINITE;
    m_bCapture = multicast;
    const bool sent = soap_envelope_begin_out(m_soap) == SOAP_OK && soap_putheader(m_soap) == SOAP_OK &&
                      soap_body_begin_out(m_soap) == SOAP_OK &&
                      (probe ? soap_out_wsd__ProbeType(m_soap, "wsd:Probe", -1, &probeBody, nullptr)
                             : soap_out_wsd__ResolveType(m_soap, "wsd:Resolve", -1, &resolveBody, nullptr)) == SOAP_OK &&
                      soap_body_end_out(m_soap) == SOAP_OK && soap_envelope_end_out(m_soap) == SOAP_OK &&
                      soap_end_send(m_soap) == SOAP_OK;
    m_bCapture = false;
    m_soap->header = nullptr;
    if (!sent) {
        KV_LOG_ERROR(L"Sending to %S failed, err=%d", endpoint, m_soap->error);
        soap_closesock(m_soap);
        return false;
    }
    // The peer address of the multicast send is saved for RepeatSend; a size that does not fit
    // m_peer means no repeats.
    if (multicast && m_soap->peerlen > 0 && m_soap->peerlen <= sizeof(m_peer)) {
        std::memcpy(&m_peer, &m_soap->peer, m_soap->peerlen);
        m_peerLength = static_cast<int>(m_soap->peerlen);
        // Three repeats follow the first send.
        m_repeatsLeft = 3;
        m_dwRepeatDelayMs = RandomFirstRepeatDelay();
        m_dwLastSendTick = GetTickCount();
    }
    return true;
}

DWORD CWSDSession::GetRepeatDelay() const
{
    // INFINITE when no repeat is pending; otherwise the time left until the next one, which the
    // caller can use as its wait.
    if (m_repeatsLeft <= 0 || m_datagram.empty()) return INFINITE;
    return RemainingMs(m_dwLastSendTick, m_dwRepeatDelayMs);
}

void CWSDSession::RepeatSend()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::RepeatSend");
    if (m_repeatsLeft <= 0 || m_datagram.empty()) return;
    if (sendto(m_soap->socket, m_datagram.data(), static_cast<int>(m_datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&m_peer), m_peerLength) == SOCKET_ERROR) {
        KV_LOG_WARNING(L"Repeating the message failed, err=%d", WSAGetLastError());
    }
    // Counted even when sendto fails, so a broken socket cannot cause endless repeats.
    --m_repeatsLeft;
    m_dwLastSendTick = GetTickCount();
    // Example: a first delay of 120 gives waits of 120, 240 and 480 ms between the sends; larger
    // values stop at 500.
    m_dwRepeatDelayMs = m_dwRepeatDelayMs * 2 > 500 ? 500 : m_dwRepeatDelayMs * 2;
}

bool CWSDSession::ReceiveBegin()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::ReceiveBegin");
    m_soap->header = nullptr;
    // Frees the data of the previous message, so pointers from an earlier Receive call become
    // invalid.
    soap_begin(m_soap);
    if (soap_begin_recv(m_soap) != SOAP_OK) {
        KV_LOG_ERROR(L"soap_begin_recv() failed, err=%d", m_soap->error);
        return false;
    }
    if (soap_envelope_begin_in(m_soap) != SOAP_OK) {
        KV_LOG_ERROR(L"soap_envelope_begin_in() failed, err=%d", m_soap->error);
        return false;
    }
    if (soap_recv_header(m_soap) != SOAP_OK) {
        KV_LOG_ERROR(L"soap_recv_header() failed, err=%d", m_soap->error);
        return false;
    }
    if (soap_body_begin_in(m_soap) != SOAP_OK) {
        KV_LOG_ERROR(L"soap_body_begin_in() failed, err=%d", m_soap->error);
        return false;
    }
    if (m_soap->header == nullptr) {
        KV_LOG_ERROR(L"Message without a SOAP header dropped");
        return false;
    }
    const char* id = m_soap->header->wsa__MessageID;
    // Any nonzero result rejects the message, which covers a missing or empty id as well as a
    // duplicate.
    if (m_messageIds.Add(id) != 0) {
        KV_LOG_ERROR(L"Message ID (%.*S) is a duplicate", g_traceIdLength, id ? id : "");
        return false;
    }
    return true;
}

bool CWSDSession::EndBody()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::EndBody");
    if (soap_getindependent(m_soap) != SOAP_OK || soap_body_end_in(m_soap) != SOAP_OK ||
        soap_envelope_end_in(m_soap) != SOAP_OK || soap_end_recv(m_soap) != SOAP_OK) {
        KV_LOG_ERROR(L"Reading the end of the message failed, err=%d", m_soap->error);
        return false;
    }
    return true;
}

bool CWSDSession::CheckRelatesTo()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::CheckRelatesTo");
    const wsa__Relationship* relatesTo = m_soap->header ? m_soap->header->wsa__RelatesTo : nullptr;
    if (relatesTo == nullptr || relatesTo->__item == nullptr || *relatesTo->__item == '\0') {
        KV_LOG_DEBUG(L"Missing RelatesTo value in SOAP header");
        return false;
    }
    // Only answers to this session's latest Probe or Resolve pass; ids are compared without regard
    // to case.
    if (m_lastMessageId.empty() || _stricmp(relatesTo->__item, m_lastMessageId.c_str()) != 0) {
        KV_LOG_DEBUG(L"Wrong RelatesTo value in SOAP header");
        return false;
    }
    return true;
}

bool CWSDSession::ReceiveHello(wsd__HelloOrvType** ppHello)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::ReceiveHello");
    if (ppHello == nullptr) return false;
    wsd__HelloOrvType* hello = soap_in_wsd__HelloOrvType(m_soap, "wsd:Hello", nullptr, nullptr);
    if (hello == nullptr) {
        // A tag mismatch only means the body is another kind of message, so it is not logged.
        if (m_soap->error != SOAP_TAG_MISMATCH) KV_LOG_ERROR(L"soap_in_wsd__HelloOrvType() failed, err=%d", m_soap->error);
        return false;
    }
    if (!EndBody()) return false;
    // The returned data belongs to m_soap and stays valid until ReceiveEnd or the next soap_begin.
    if (hello->orvd__VendorExtension.dd__UUID == nullptr) {
        KV_LOG_DEBUG(L"Hello without the vendor extension's UUID dropped");
        return false;
    }
    *ppHello = hello;
    return true;
}

bool CWSDSession::ReceiveBye(wsd__ByeOrvType** ppBye)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::ReceiveBye");
    if (ppBye == nullptr) return false;
    wsd__ByeOrvType* bye = soap_in_wsd__ByeOrvType(m_soap, "wsd:Bye", nullptr, nullptr);
    if (bye == nullptr) {
        if (m_soap->error != SOAP_TAG_MISMATCH) KV_LOG_ERROR(L"soap_in_wsd__ByeOrvType() failed, err=%d", m_soap->error);
        return false;
    }
    if (!EndBody()) return false;
    if (bye->orvd__VendorExtension.dd__UUID == nullptr) {
        KV_LOG_DEBUG(L"Bye without the vendor extension's UUID dropped");
        return false;
    }
    *ppBye = bye;
    return true;
}

bool CWSDSession::ReceiveProbeMatches(wsd__ProbeMatchesOrvType** ppMatches)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::ReceiveProbeMatches");
    // RelatesTo is checked before the body is parsed, so a stray answer is dropped without reading
    // it.
    if (ppMatches == nullptr || !CheckRelatesTo()) return false;
    wsd__ProbeMatchesOrvType* matches = soap_in_wsd__ProbeMatchesOrvType(m_soap, "wsd:ProbeMatches", nullptr, nullptr);
    if (matches == nullptr) {
        if (m_soap->error != SOAP_TAG_MISMATCH) {
            KV_LOG_ERROR(L"soap_in_wsd__ProbeMatchesOrvType() failed, err=%d", m_soap->error);
        }
        return false;
    }
    if (!EndBody()) return false;
    // Only the first ProbeMatch must carry the vendor UUID.
    if (matches->__sizeProbeMatch < 1 || matches->wsd__ProbeMatch == nullptr ||
        matches->wsd__ProbeMatch[0].orvd__VendorExtension.dd__UUID == nullptr) {
        KV_LOG_DEBUG(L"ProbeMatches without a vendor extension's UUID dropped");
        return false;
    }
    *ppMatches = matches;
    return true;
}

bool CWSDSession::ReceiveResolveMatches(wsd__ResolveMatchesOrvType** ppMatches)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CWSDSession::ReceiveResolveMatches");
    if (ppMatches == nullptr || !CheckRelatesTo()) return false;
    wsd__ResolveMatchesOrvType* matches =
        soap_in_wsd__ResolveMatchesOrvType(m_soap, "wsd:ResolveMatches", nullptr, nullptr);
    if (matches == nullptr) {
        if (m_soap->error != SOAP_TAG_MISMATCH) {
            KV_LOG_ERROR(L"soap_in_wsd__ResolveMatchesOrvType() failed, err=%d", m_soap->error);
        }
        return false;
    }
    if (!EndBody()) return false;
    if (matches->wsd__ResolveMatch == nullptr) {
        KV_LOG_DEBUG(L"ResolveMatches without a ResolveMatch dropped");
        return false;
    }
    *ppMatches = matches;
    return true;
}

void CWSDSession::ReceiveEnd()
{
    // Ends a receive and frees everything parsed from the message, including the objects the
    // Receive methods returned.
    m_soap->header = nullptr;
    soap_end(m_soap);
}

} // namespace KvDiscovery
