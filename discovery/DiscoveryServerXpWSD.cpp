// SOAP-over-UDP discovery: adapters, per-address threads and the three per-address searches.
#include "discovery/DiscoveryServerXpWSD.h"

#include <objbase.h>
#include <process.h>

#include <memory>
#include <new>
#include <vector>

#include "discovery/AdapterAddresses.h"
#include "discovery/DiscoveryInternal.h"
#include "discovery/WSDSession.h"
#include "foundation/utils/StringUtils.h"
#include "WsdH.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

// Shared by every instantiation and set by SetDiscoveryPort; searches by identifier and by type
// use it, while a search by address leaves its session's port unset.
unsigned short g_discoveryPort = CWSDSession::DiscoveryPort;

std::string ToUtf8(const std::wstring& text)
{
    // An empty string skips the conversion; otherwise the explicit length converts the whole text,
    // including any embedded nulls.
    return text.empty() ? std::string() : KvUtils::CStringUtils::WideToUtf8(text.c_str(), static_cast<int>(text.size()));
}

// The next wait: until the session's next repetition or the end of the search, whichever is first.
DWORD NextWaitMs(const CWSDSession& session, const CDiscoveryServer::DiscoveryProcParam& param)
{
    // With a repeat delay of 500 ms and 300 ms left in the search, the wait is 300 ms, so the
    // timeout test in the caller sees no time left.
    const DWORD repeat = session.GetRepeatDelay();
    const DWORD left = RemainingMs(param.startTick, param.timeLimitMs);
    return repeat < left ? repeat : left;
}

bool IsUsableAdapter(const IP_ADAPTER_ADDRESSES& adapter)
{
    // Only adapters that are up, Ethernet or 802.11, and have at least one unicast address get
    // discovery threads.
    return adapter.OperStatus == IfOperStatusUp &&
           (adapter.IfType == IF_TYPE_ETHERNET_CSMACD || adapter.IfType == IF_TYPE_IEEE80211) &&
           adapter.FirstUnicastAddress != nullptr;
}

// True for the one thread of a first-match search that may deliver (always true otherwise).
bool ClaimMatch(CDiscoveryServer::DiscoveryProcParam& param)
{
    // InterlockedExchange returns the previous value, so only the first thread to swap in 1 sees
    // 0; the others get false and report Discovery_Stopped without queuing.
    return param.pMatchClaimed == nullptr || InterlockedExchange(param.pMatchClaimed, 1) == 0;
}

// Works for probe matches, resolve matches, Hello and Bye alike, since each carries a vendor
// extension, an endpoint address and transport addresses.
template <class TMatch>
DiscoveryResult QueueMatch(const TMatch& match, bool ipv6, CDiscoveryServer::DiscoveryProcParam& param,
                           CDiscoveryServer::CEventQueue& queue)
{
    CDiscoveredDeviceXpWSD device(match.orvd__VendorExtension, match.wsa__EndpointReference.wsa__Address,
                                  match.wsd__XAddrs, ipv6, param.startTick, param.timeLimitMs);
    return queue.QueueEvent(&device, param.tag);
}

} // namespace

// The standard WS-Discovery multicast groups for IPv4 and link-local IPv6; the adapter address's
// family chooses between them.
template <class TSession>
const char* const CDiscoveryServerXpWSD<TSession>::IPv4Group = "239.255.255.250";
template <class TSession>
const char* const CDiscoveryServerXpWSD<TSession>::IPv6Group = "FF02::C";
// Used when a search by type has no text of its own.
template <class TSession>
const char* const CDiscoveryServerXpWSD<TSession>::DefaultType = "orvd:orvDevice";

template <class TSession>
void CDiscoveryServerXpWSD<TSession>::SetDiscoveryPort(unsigned short port)
{
    // Changes the port for every instance and for each search started afterwards.
    g_discoveryPort = port;
}

// Thread entry point: the search result goes into the record and the thread's exit code is 0 in
// every case.
template <class TSession>
unsigned __stdcall CDiscoveryServerXpWSD<TSession>::DiscoveryThread(void* pParam)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerXpWSD::DiscoveryThread");
    DiscoveryThreadParam* thread = static_cast<DiscoveryThreadParam*>(pParam);
    KV_LOG_DEBUG(L"Discovery thread for adapter (%S) has started", thread->param.adapterAddress.c_str());
    // The devices this thread builds may query their metadata through MSXML, which needs COM.
    const HRESULT comInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        // Exceptions are caught here so none escapes the thread routine; bad_alloc gives
        // Discovery_OutOfMemory and anything else Discovery_SystemCall.
        thread->result = static_cast<CDiscoveryServerXpWSD*>(thread->pServer)->DiscoveryThreadProc(thread->param);
    } catch (const std::bad_alloc&) {
        thread->result = Discovery_OutOfMemory;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception: the search failed");
        thread->result = Discovery_SystemCall;
    }
    if (SUCCEEDED(comInit)) CoUninitialize();
    KV_LOG_DEBUG(L"Event thread or adapter (%S) has stopped", thread->param.adapterAddress.c_str());
    return 0;
}

template <class TSession>
DiscoveryResult CDiscoveryServerXpWSD<TSession>::DiscoveryThreadProc(DiscoveryProcParam& param)
{
    switch (param.kind) {
    case SearchKind_ById: return SearchById(param);
    case SearchKind_ByAddress: return SearchByAddress(param);
    case SearchKind_ByType: return SearchByType(param);
    default: return Discovery_InvalidArg;
    }
}

template <class TSession>
DiscoveryResult CDiscoveryServerXpWSD<TSession>::MainDiscoveryThreadProc(DiscoveryProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerXpWSD::MainDiscoveryThreadProc");
    // One record per possible thread, each holding its own copy of the parameters and the thread's
    // result.
    std::unique_ptr<DiscoveryThreadParam[]> records(new DiscoveryThreadParam[MaxDiscoveryThreads]);
    // Shared by all threads of a first-match search through pMatchClaimed; ClaimMatch lets only
    // one of them queue a device.
    volatile LONG matchClaimed = 0;
    HANDLE handles[MaxDiscoveryThreads] = {};
    int started = 0;
    DiscoveryResult pending = Discovery_Success;
    CAdapterAddresses adapters;

    // Fills the next free record and starts a thread on it; started grows only on success, so a
    // failed start leaves its slot to the next address.
    auto start = [&](const std::string& address) -> bool {
        DiscoveryThreadParam& record = records[started];
        record.pServer = this;
        record.param = param;
        record.param.adapterAddress = address;
        // A search by type queues every answer, so only identifier and address searches get the
        // shared claim flag.
        if (param.kind != SearchKind_ByType) record.param.pMatchClaimed = &matchClaimed;
        record.result = Discovery_NotRun;
        handles[started] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DiscoveryThread, &record, 0, nullptr));
        if (handles[started] == nullptr) return false;
        ++started;
        return true;
    };

    // A single search runs one thread with an empty adapter address instead of one thread per
    // local address.
    if (param.single) {
        if (!start(std::string())) {
            KV_LOG_ERROR(L"_beginthreadex failed, err=%d", errno);
            return KV_LOG_RETURN(Discovery_SystemCall);
        }
    } else {
        // A failed enumeration is remembered but not returned, so any adapters listed are still
        // tried.
        if (!adapters.Enum()) {
            KV_LOG_ERROR(L"CAdapterAddresses.Enum failed, err=%d", static_cast<int>(GetLastError()));
            pending = Discovery_NetworkSetup;
        }
        bool full = false;
        for (IP_ADAPTER_ADDRESSES* adapter = adapters.GetFirst(); adapter != nullptr && !full; adapter = adapter->Next) {
            if (!IsUsableAdapter(*adapter)) continue;
            for (IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr && !full;
                 unicast = unicast->Next) {
                // Addresses still in duplicate detection, deprecated or otherwise not preferred
                // are skipped.
                if (unicast->DadState != IpDadStatePreferred) continue;
                char host[NI_MAXHOST] = {};
                // NI_NUMERICHOST gives the numeric address text with no name lookup.
                if (getnameinfo(unicast->Address.lpSockaddr, unicast->Address.iSockaddrLength, host, sizeof(host), nullptr,
                                0, NI_NUMERICHOST) != 0) {
                    KV_LOG_ERROR(L"getnameinfo failed, err=%d", WSAGetLastError());
                    continue;
                }
                std::string address = host;
                // A global IPv6 address names no zone; its multicast belongs on its own adapter.
                if (unicast->Address.lpSockaddr->sa_family == AF_INET6 && address.find('%') == std::string::npos) {
                    address += "%" + std::to_string(adapter->Ipv6IfIndex);
                }
                if (!start(address)) {
                    KV_LOG_ERROR(L"_beginthreadex(%d) failed, err=%d", started, errno);
                    pending = Discovery_SystemCall;
                    continue;
                }
                if (started == MaxDiscoveryThreads) {
                    KV_LOG_WARNING(L"Reached maximum discovery threads allowed (%d)", MaxDiscoveryThreads);
                    full = true;
                }
            }
        }
    }
    // No thread started: an earlier failure is returned if there was one, otherwise
    // Discovery_NetworkSetup.
    if (started == 0) return KV_LOG_RETURN(pending != Discovery_Success ? pending : Discovery_NetworkSetup);

    // Every join wait is bounded by the search's remaining time plus the grace period.
    const DWORD joinLimit = RemainingMs(param.startTick, param.timeLimitMs) + JoinGraceMs;
    DiscoveryResult result = Discovery_Success;
    bool anyRunning = false;
    if (param.kind == SearchKind_ByType) {
        if (JoinThreads(started, handles, TRUE, joinLimit) == WAIT_FAILED) {
            KV_LOG_ERROR(L"WaitForMultipleObjects failed, err=%d", static_cast<int>(GetLastError()));
            result = Discovery_SystemCall;
        } else {
            // Any successful thread makes the search succeed; otherwise the last thread's result
            // is returned, so results Stopped, Stopped, NetworkSetup give NetworkSetup.
            result = records[started - 1].result;
            for (int i = 0; i < started; ++i) {
                if (records[i].result == Discovery_Success) result = Discovery_Success;
            }
        }
    } else {
        // Indices of threads not yet joined, in the same order as the handle set built from them
        // on each pass.
        std::vector<int> waiting;
        for (int i = 0; i < started; ++i) waiting.push_back(i);
        DiscoveryResult last = Discovery_NothingFound;
        result = Discovery_NotRun;
        while (!waiting.empty()) {
            std::vector<HANDLE> set;
            for (int index : waiting) set.push_back(handles[index]);
            const DWORD wait = JoinThreads(static_cast<DWORD>(set.size()), set.data(), FALSE, joinLimit);
            // Any return not naming a handle in the set ends the join as a system failure.
            if (wait == WAIT_FAILED || wait >= WAIT_OBJECT_0 + set.size()) {
                KV_LOG_ERROR(L"WaitForMultipleObjects failed, err=%d", static_cast<int>(GetLastError()));
                result = Discovery_SystemCall;
                break;
            }
            // The wait index points into the set, which mirrors waiting: with waiting {0, 2, 3}
            // and index 1, thread 2 has ended.
            const int ended = waiting[wait - WAIT_OBJECT_0];
            // The first thread to succeed ends the join; the others are stopped below.
            if (records[ended].result == Discovery_Success) {
                result = Discovery_Success;
                waiting.erase(waiting.begin() + (wait - WAIT_OBJECT_0));
                break;
            }
            last = records[ended].result;
            waiting.erase(waiting.begin() + (wait - WAIT_OBJECT_0));
        }
        // With no success and no failed wait, the result is that of the last thread to end.
        if (result == Discovery_NotRun) result = last;
        anyRunning = !waiting.empty();
        // Threads still running are signalled through the shared stop event, which ends their
        // waits with Discovery_Stopped, and are given only the grace period to exit.
        if (anyRunning) {
            SetEvent(param.hStopEvent);
            std::vector<HANDLE> set;
            for (int index : waiting) set.push_back(handles[index]);
            if (JoinThreads(static_cast<DWORD>(set.size()), set.data(), TRUE, JoinGraceMs) == WAIT_FAILED) {
                KV_LOG_ERROR(L"WaitForMultipleObjects failed, err=%d", static_cast<int>(GetLastError()));
                result = Discovery_SystemCall;
            }
        }
    }
    // All started handles are closed, including those of threads not joined.
    for (int i = 0; i < started; ++i) CloseHandle(handles[i]);
    return KV_LOG_RETURN(result);
}

template <class TSession>
DiscoveryResult CDiscoveryServerXpWSD<TSession>::SearchById(DiscoveryProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerXpWSD::SearchById");
    // Each thread uses its own session, with the time limit set from what remains of the whole
    // search.
    TSession session;
    session.SetPort(g_discoveryPort);
    session.SetTimeLimit(RemainingMs(param.startTick, param.timeLimitMs));
    const bool ipv6 = IsIPv6Text(param.adapterAddress.c_str());
    // The adapter address's text decides the family, so an IPv6 adapter resolves through the IPv6
    // group.
    const char* group = ipv6 ? IPv6Group : IPv4Group;
    const std::string id = ToUtf8(param.text);
    if (!session.SendResolve(param.adapterAddress.c_str(), group, id.c_str())) {
        KV_LOG_ERROR(L"ResolveSession.SendResolve(%S, %S, %S, SO_BROADCAST) failed.\n", param.adapterAddress.c_str(), group,
                     id.c_str());
        return KV_LOG_RETURN(Discovery_NetworkSetup);
    }
    WSAEVENT read = session.GetReadEvent();
    if (read == nullptr) {
        KV_LOG_ERROR(L"ResolveSession.GetReadEvent() failed.\n");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    const WSAEVENT events[2] = {param.hStopEvent, read};
    for (;;) {
        const DWORD limit = NextWaitMs(session, param);
        // The stop event is first in the array, so when both events are signalled the stop wins.
        const DWORD wait = WSAWaitForMultipleEvents(2, events, FALSE, limit, FALSE);
        if (wait == WSA_WAIT_FAILED) {
            KV_LOG_ERROR(L"WSAWaitForMultipleEvents failed, err=%d", WSAGetLastError());
            return KV_LOG_RETURN(Discovery_SystemCall);
        }
        // A timeout either ends the search, when no time is left, or re-sends the Resolve at the
        // session's next repetition and waits again.
        if (wait == WSA_WAIT_TIMEOUT) {
            if (RemainingMs(param.startTick, param.timeLimitMs) == 0) return KV_LOG_RETURN(Discovery_Stopped);
            session.RepeatSend();
            continue;
        }
        if (wait == WSA_WAIT_EVENT_0) return KV_LOG_RETURN(Discovery_Stopped);
        WSAResetEvent(read);
        wsd__ResolveMatchesOrvType* matches = nullptr;
        // Only a valid ResolveMatches ends the search; any other packet is discarded and the loop
        // keeps waiting.
        if (session.ReceiveBegin() && session.ReceiveResolveMatches(&matches)) {
            // Another thread already delivered this search's device, so this one stops without
            // queuing a duplicate.
            if (!ClaimMatch(param)) {
                session.ReceiveEnd();
                return KV_LOG_RETURN(Discovery_Stopped);
            }
            // Only the first resolve match of the message is queued.
            const DiscoveryResult queued = QueueMatch(*matches->wsd__ResolveMatch, ipv6, param, *param.pAddQueue);
            session.ReceiveEnd();
            return KV_LOG_RETURN(queued);
        }
        session.ReceiveEnd();
    }
}

template <class TSession>
DiscoveryResult CDiscoveryServerXpWSD<TSession>::SearchByAddress(DiscoveryProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerXpWSD::SearchByAddress");
    // No port is set, so this session keeps its own default rather than the shared discovery port.
    TSession session;
    session.SetTimeLimit(RemainingMs(param.startTick, param.timeLimitMs));
    const std::string address = ToUtf8(param.text);
    const bool ipv6 = IsIPv6Text(address.c_str());
    // The Probe goes from an unspecified local address to the device's own address, with no type
    // and no socket option.
    if (!session.SendProbe("", address.c_str(), nullptr, 0)) {
        KV_LOG_ERROR(L"WSDSession.SendProbe(%S, %S) failed", "", address.c_str());
        return KV_LOG_RETURN(Discovery_NetworkSetup);
    }
    WSAEVENT read = session.GetReadEvent();
    if (read == nullptr) {
        KV_LOG_ERROR(L"WSDSession.GetReadEvent() failed");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    const WSAEVENT events[2] = {param.hStopEvent, read};
    // There is one wait and no repetition: the first reply or the end of the search decides the
    // result.
    const DWORD wait = WSAWaitForMultipleEvents(2, events, FALSE, RemainingMs(param.startTick, param.timeLimitMs), FALSE);
    if (wait == WSA_WAIT_FAILED) {
        KV_LOG_ERROR(L"WSAWaitForMultipleEvents failed, err=%d", WSAGetLastError());
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    if (wait == WSA_WAIT_TIMEOUT || wait == WSA_WAIT_EVENT_0) return KV_LOG_RETURN(Discovery_Stopped);
    WSAResetEvent(read);
    // A reply that is not a ProbeMatches leaves this at Discovery_SystemCall.
    DiscoveryResult result = Discovery_SystemCall;
    if (session.ReceiveBegin()) {
        wsd__ProbeMatchesOrvType* matches = nullptr;
        if (session.ReceiveProbeMatches(&matches)) {
            // Only the first probe match is queued, and only by the thread that claims the search.
            result = ClaimMatch(param) ? QueueMatch(matches->wsd__ProbeMatch[0], ipv6, param, *param.pAddQueue)
                                       : static_cast<DiscoveryResult>(Discovery_Stopped);
        }
    }
    session.ReceiveEnd();
    return KV_LOG_RETURN(result);
}

template <class TSession>
DiscoveryResult CDiscoveryServerXpWSD<TSession>::SearchByType(DiscoveryProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerXpWSD::SearchByType");
    // The listener receives Hello and Bye announcements on the multicast group while the prober
    // sends the Probe and receives its matches.
    TSession listener;
    TSession prober;
    listener.SetPort(g_discoveryPort);
    prober.SetPort(g_discoveryPort);
    const char* address = param.adapterAddress.c_str();
    const bool ipv6 = IsIPv6Text(param.adapterAddress.c_str());
    const char* group = ipv6 ? IPv6Group : IPv4Group;
    const std::string type = param.text.empty() ? std::string(DefaultType) : ToUtf8(param.text);

    // The listener is bound and joined before the Probe goes out; any failure here ends this
    // adapter's search with no Probe sent.
    if (!listener.Bind(address)) {
        KV_LOG_ERROR(L"HelloByeSession.Bind(%S, SO_REUSEADDR) failed", address);
        return KV_LOG_RETURN(Discovery_NetworkSetup);
    }
    if (!listener.AddMembership(address, group)) {
        KV_LOG_ERROR(L"HelloByeSession.AddMembership(%S, %S) failed", address, group);
        return KV_LOG_RETURN(Discovery_NetworkSetup);
    }
    WSAEVENT listenerRead = listener.GetReadEvent();
    if (listenerRead == nullptr) {
        KV_LOG_ERROR(L"HelloByeSession.GetReadEvent() failed");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    if (!prober.SendProbe(address, group, type.c_str(), SO_BROADCAST)) {
        KV_LOG_ERROR(L"ProbeSession.SendProbe(%S, %S, %S, SO_BROADCAST) failed.\n", address, group, type.c_str());
        return KV_LOG_RETURN(Discovery_NetworkSetup);
    }
    WSAEVENT proberRead = prober.GetReadEvent();
    if (proberRead == nullptr) {
        KV_LOG_ERROR(L"ProbeSession.GetReadEvent() failed.\n");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }

    // The array order sets the priority when several events are signalled: stop first, then probe
    // replies, then announcements.
    const WSAEVENT events[3] = {param.hStopEvent, proberRead, listenerRead};
    int counted = 0;
    DiscoveryResult code = Discovery_Success;
    // The loop runs until a stop, the end of the time limit, a wait failure or a queue failure
    // changes the code.
    while (code == Discovery_Success) {
        const DWORD wait = WSAWaitForMultipleEvents(3, events, FALSE, NextWaitMs(prober, param), FALSE);
        if (wait == WSA_WAIT_FAILED) {
            KV_LOG_ERROR(L"WSAWaitForMultipleEvents failed, err=%d", WSAGetLastError());
            code = Discovery_SystemCall;
        } else if (wait == WSA_WAIT_TIMEOUT) {
            if (RemainingMs(param.startTick, param.timeLimitMs) == 0) {
                code = Discovery_Stopped;
            } else {
                prober.RepeatSend();
            }
        } else if (wait == WSA_WAIT_EVENT_0) {
            code = Discovery_Stopped;
        } else if (wait == WSA_WAIT_EVENT_0 + 1) {
            WSAResetEvent(proberRead);
            wsd__ProbeMatchesOrvType* matches = nullptr;
            if (prober.ReceiveBegin() && prober.ReceiveProbeMatches(&matches)) {
                code = QueueMatch(matches->wsd__ProbeMatch[0], ipv6, param, *param.pAddQueue);
                if (code == Discovery_Success) ++counted;
            }
            prober.ReceiveEnd();
        } else {
            // A Hello is queued as an added device and counted; a Bye goes to the remove queue and
            // is not counted.
            WSAResetEvent(listenerRead);
            if (listener.ReceiveBegin()) {
                wsd__HelloOrvType* hello = nullptr;
                wsd__ByeOrvType* bye = nullptr;
                if (listener.ReceiveHello(&hello)) {
                    code = QueueMatch(*hello, ipv6, param, *param.pAddQueue);
                    if (code == Discovery_Success) ++counted;
                } else if (listener.ReceiveBye(&bye)) {
                    code = QueueMatch(*bye, ipv6, param, *param.pRemoveQueue);
                }
            }
            listener.ReceiveEnd();
        }
    }
    // Any queued device makes the search succeed however the loop ended, so two Hellos followed by
    // the end of the time limit give Discovery_Success.
    return KV_LOG_RETURN(counted > 0 ? Discovery_Success : code);
}

// The template members are defined only in this file, so the CWSDSession instantiation is produced
// here for other files to link against.
template class CDiscoveryServerXpWSD<CWSDSession>;

} // namespace KvDiscovery
