// Searches of both server kinds: the threads, the event queues and the client callbacks.
#include "discovery/DiscoveryServer.h"

#include <process.h>

#include <new>

#include "discovery/DiscoveryInternal.h"
#include "foundation/utils/CriticalSectionLock.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

// ---- event queues ----

CDiscoveryServer::CEventQueue::CEventQueue()
{
    InitializeCriticalSection(&m_lock);
}

CDiscoveryServer::CEventQueue::~CEventQueue()
{
    // The event exists only if GetEventHandle created it.
    if (m_hEvent != nullptr) CloseHandle(m_hEvent);
    DeleteCriticalSection(&m_lock);
}

// Creates an auto-reset, unsignalled event on first call and returns it afterwards; a failed
// creation returns null, and the next call tries again. Not locked, so SearchForDevices calls it
// before any thread starts.
HANDLE CDiscoveryServer::CEventQueue::GetEventHandle()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::CEventQueue::GetEventHandle");
    if (m_hEvent == nullptr) {
        m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_hEvent == nullptr) KV_LOG_ERROR(L"CreateEvent failed, err=%d", static_cast<int>(GetLastError()));
    }
    return m_hEvent;
}

LONG CDiscoveryServer::CEventQueue::GetFiredCount()
{
    // Comparing with 0 and swapping in 0 reads the counter atomically without changing it.
    return InterlockedCompareExchange(&m_lFiredCount, 0, 0);
}

// Copies the device into the queue, so the caller's object may go away at once; the push is locked
// against FireEvents on the event thread.
DiscoveryResult CDiscoveryServer::CEventQueue::QueueEvent(IDiscoveredDevice* pDevice, void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::CEventQueue::QueueEvent");
    if (pDevice == nullptr) return KV_LOG_RETURN(Discovery_InvalidArg);
    try {
        KvUtils::CCriticalSectionLock lock(m_lock);
        m_qEvents.push(std::make_pair(CDiscoveredDevice(*pDevice), tag));
    } catch (const std::bad_alloc&) {
        KV_LOG_ERROR(L"m_qEvents.push failed due to std::bad_alloc");
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    // Signalled after the lock is released. The event auto-resets, so several pushes before one
    // wake give a single wake; FireEvents drains the whole queue, so no entry is lost.
    if (m_hEvent != nullptr) SetEvent(m_hEvent);
    return KV_LOG_RETURN(Discovery_Success);
}

// Pops one entry at a time under the lock and calls Fire outside it, so QueueEvent from a
// discovery thread is not held up by a client callback. Returns Success once the queue is empty,
// or a failure code on the first exception.
DiscoveryResult CDiscoveryServer::CEventQueue::FireEvents(CDiscoveryServer* pServer)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::CEventQueue::FireEvents");
    for (;;) {
        try {
            std::pair<CDiscoveredDevice, void*> entry;
            {
                KvUtils::CCriticalSectionLock lock(m_lock);
                if (m_qEvents.empty()) break;
                entry = m_qEvents.front();
                m_qEvents.pop();
            }
            Fire(pServer, &entry.first, entry.second);
            // Counted after Fire returns; the Fire_ methods catch client exceptions, so a delivery
            // counts even when the client threw.
            InterlockedIncrement(&m_lFiredCount);
        } catch (const std::bad_alloc&) {
            KV_LOG_ERROR(L"Unable to fire events due to std::bad_alloc");
            return KV_LOG_RETURN(Discovery_OutOfMemory);
        } catch (...) {
            KV_LOG_EXCEPTION(L"Unexpected exception");
            return KV_LOG_RETURN(Discovery_SystemCall);
        }
    }
    return KV_LOG_RETURN(Discovery_Success);
}

void CDiscoveryServer::CAddEventQueue::Fire(CDiscoveryServer* pServer, IDiscoveredDevice* pDevice, void* tag)
{
    pServer->Fire_Add(pDevice, tag);
}

void CDiscoveryServer::CRemoveEventQueue::Fire(CDiscoveryServer* pServer, IDiscoveredDevice* pDevice, void* tag)
{
    pServer->Fire_Remove(pDevice, tag);
}

// ---- clients ----

CDiscoveryServer::CDiscoveryServer()
{
    InitializeCriticalSection(&m_clientLock);
}

CDiscoveryServer::~CDiscoveryServer()
{
    DeleteCriticalSection(&m_clientLock);
}

DiscoveryResult CDiscoveryServer::RegisterClient(IDiscoveryClient* pClient)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::RegisterClient");
    if (pClient == nullptr) return KV_LOG_RETURN(Discovery_InvalidArg);
    try {
        KvUtils::CCriticalSectionLock lock(m_clientLock);
        // The set refuses duplicates, so one client is registered once and gets each callback
        // once.
        if (!m_clients.insert(pClient).second) return KV_LOG_RETURN(Discovery_AlreadyRegistered);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    return KV_LOG_RETURN(Discovery_Success);
}

DiscoveryResult CDiscoveryServer::UnregisterClient(IDiscoveryClient* pClient)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::UnregisterClient");
    if (pClient == nullptr) return KV_LOG_RETURN(Discovery_InvalidArg);
    // Takes the same lock the callbacks hold, so unregistering from another thread waits until a
    // running callback returns.
    KvUtils::CCriticalSectionLock lock(m_clientLock);
    if (m_clients.erase(pClient) == 0) return KV_LOG_RETURN(Discovery_NotRegistered);
    return KV_LOG_RETURN(Discovery_Success);
}

// Every client in the set's order; a client that throws is logged and the next one is called.
#define KV_FIRE_TO_CLIENTS(call, what)                                          \
    KvUtils::CCriticalSectionLock lock(m_clientLock);                           \
    for (IDiscoveryClient* client : m_clients) {                                \
        try {                                                                   \
            client->call;                                                       \
        } catch (...) {                                                         \
            KV_LOG_WARNING(L"IDiscoveryClient->" what L" threw an exception"); \
        }                                                                       \
    }

void CDiscoveryServer::Fire_Add(IDiscoveredDevice* pDevice, void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::Fire_Add");
    // The client lock is held across all the callbacks, so registrations on other threads wait
    // until every client is called.
    KV_FIRE_TO_CLIENTS(Add(pDevice, tag), L"Add");
}

void CDiscoveryServer::Fire_Remove(IDiscoveredDevice* pDevice, void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::Fire_Remove");
    KV_FIRE_TO_CLIENTS(Remove(pDevice, tag), L"Remove");
}

void CDiscoveryServer::Fire_SearchComplete(void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::Fire_SearchComplete");
    KV_FIRE_TO_CLIENTS(SearchComplete(tag), L"SearchComplete");
}

void CDiscoveryServer::Fire_SearchFailed(DiscoveryResult result, void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::Fire_SearchFailed");
    KV_FIRE_TO_CLIENTS(SearchFailed(result, tag), L"SearchFailed");
}

// The first client that returns false stops the round: later clients are not asked and the search
// is told to stop. A throwing client counts as continuing.
bool CDiscoveryServer::Fire_SearchProgress(unsigned char percent, void* tag)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::Fire_SearchProgress");
    KvUtils::CCriticalSectionLock lock(m_clientLock);
    for (IDiscoveryClient* client : m_clients) {
        try {
            if (!client->SearchProgress(percent, tag)) return false;
        } catch (...) {
            KV_LOG_WARNING(L"IDiscoveryClient->SearchProgress threw an exception");
        }
    }
    return true;
}

// ---- searches ----

DiscoveryResult CDiscoveryServer::SearchById(const wchar_t* pwszId, void* pContext)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::SearchById");
    // An empty or null identifier is refused before any thread or event is created.
    if (pwszId == nullptr || *pwszId == L'\0') return KV_LOG_RETURN(Discovery_InvalidArg);
    try {
        return KV_LOG_RETURN(SearchForDevices({SearchKind_ById, pwszId, pContext, 0}));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
}

DiscoveryResult CDiscoveryServer::SearchByAddress(const wchar_t* pwszAddress, void* pContext)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::SearchByAddress");
    if (pwszAddress == nullptr || *pwszAddress == L'\0') return KV_LOG_RETURN(Discovery_InvalidArg);
    try {
        // Only the address search passes single as 1.
        return KV_LOG_RETURN(SearchForDevices({SearchKind_ByAddress, pwszAddress, pContext, 1}));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
}

DiscoveryResult CDiscoveryServer::SearchByType(const wchar_t* pwszType, void* pContext)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::SearchByType");
    try {
        // A null type becomes empty, which the searches read as the printers' own device type.
        return KV_LOG_RETURN(SearchForDevices({SearchKind_ByType, pwszType ? pwszType : L"", pContext, 0}));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Discovery_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception");
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
}

// Never returns WAIT_TIMEOUT: after limitMs it logs and waits without limit, so the caller sees a
// signalled index or WAIT_FAILED.
DWORD CDiscoveryServer::JoinThreads(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD limitMs)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::JoinThreads");
    DWORD wait = WaitForMultipleObjects(count, handles, waitAll, limitMs);
    if (wait == WAIT_TIMEOUT) {
        KV_LOG_ERROR(L"Discovery threads did not end within %lu ms", limitMs);
        wait = WaitForMultipleObjects(count, handles, waitAll, INFINITE);
    }
    return wait;
}

// Runs one search on the calling thread. It starts an event thread that delivers queued devices
// and reports progress, and a discovery thread from the server kind. It joins both, then fires
// SearchComplete or SearchFailed here. Every record the threads use lives on this stack, so the
// function cannot return before both threads end.
DiscoveryResult CDiscoveryServer::SearchForDevices(const SearchRequest& request)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::SearchForDevices");
    DiscoveryThreadParam discovery;
    EventThreadParam events;
    CAddEventQueue addQueue;
    CRemoveEventQueue removeQueue;

    // Manual reset: once set, it stays set, so every wait of both threads sees it, however many
    // waits there are.
    HANDLE hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hStop == nullptr) {
        KV_LOG_ERROR(L"CreateEvent failed, err=%d", static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    // Created before the threads start, so a QueueEvent from the discovery thread finds the handle
    // and signals it.
    if (addQueue.GetEventHandle() == nullptr || removeQueue.GetEventHandle() == nullptr) {
        CloseHandle(hStop);
        return KV_LOG_RETURN(Discovery_SystemCall);
    }
    // The server kind gives seconds: 10 becomes 10000 ms, shared by both threads.
    const DWORD timeoutMs = GetSearchTimeout(request.kind) * 1000;
    // The discovery thread's time limit counts from this tick; the event thread takes its own
    // start tick when it runs.
    const DWORD startTick = GetTickCount();

    events.pServer = this;
    events.param.timeoutMs = timeoutMs;
    events.param.hStopEvent = hStop;
    events.param.tag = request.tag;
    events.param.pAddQueue = &addQueue;
    events.param.pRemoveQueue = &removeQueue;

    DiscoveryProcParam& proc = discovery.param;
    discovery.pServer = this;
    proc.hStopEvent = hStop;
    proc.kind = request.kind;
    proc.text = request.text;
    proc.tag = request.tag;
    proc.single = request.single;
    proc.pAddQueue = &addQueue;
    proc.pRemoveQueue = &removeQueue;
    proc.startTick = startTick;
    proc.timeLimitMs = timeoutMs;

    DiscoveryResult code = Discovery_Success;
    bool codeSet = false;
    HANDLE threads[2] = {nullptr, nullptr};
    threads[0] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &EventThread, &events, 0, nullptr));
    // Without an event thread, no discovery thread is started, and the result is SystemCall.
    if (threads[0] == nullptr) {
        KV_LOG_ERROR(L"_beginthreadex Failed, err=%d", errno);
        code = Discovery_SystemCall;
        codeSet = true;
    } else {
        threads[1] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &MainDiscoveryThread, &discovery, 0, nullptr));
        if (threads[1] == nullptr) {
            KV_LOG_ERROR(L"_beginthreadex Failed, err=%d", errno);
            code = Discovery_SystemCall;
            codeSet = true;
            // The stop event ends the event thread's loop; it still drains the queues and reports
            // 100 before it exits.
            SetEvent(hStop);
            JoinThreads(1, &threads[0], TRUE, JoinGraceMs);
        } else {
            // Waits until either thread ends, with a limit of the time-out plus the grace, for
            // example 10000 + 15000 = 25000 ms before logging.
            if (JoinThreads(2, threads, FALSE, timeoutMs + JoinGraceMs) == WAIT_FAILED) {
                KV_LOG_ERROR(L"WaitForMultipleObjects failed with (%d)", static_cast<int>(GetLastError()));
                code = Discovery_SystemCall;
                codeSet = true;
            }
            // Whichever thread ended first, the other is stopped and both are joined.
            SetEvent(hStop);
            const DWORD joined = JoinThreads(2, threads, TRUE, JoinGraceMs);
            if (!codeSet) {
                if (joined == WAIT_FAILED) {
                    KV_LOG_ERROR(L"WaitForMultipleObjects failed with (%d)", static_cast<int>(GetLastError()));
                    code = Discovery_SystemCall;
                } else {
                    // The discovery thread's result is used only when every wait succeeded.
                    code = discovery.result;
                }
            }
        }
    }

    // Any delivered add (the event thread's Success) wins over every discovery result. Otherwise a
    // discovery Success or Stopped gives way to the event thread's code, and any other discovery
    // failure is kept. For example, Stopped with NothingFound gives NothingFound, and NetworkSetup
    // with NothingFound gives NetworkSetup.
    DiscoveryResult finalCode = code;
    if (events.result == Discovery_Success) {
        finalCode = Discovery_Success;
    } else if (code == Discovery_Success || code == Discovery_Stopped) {
        finalCode = events.result;
    }
    // Fired on this thread only after both threads ended, so no Add or Remove can follow it.
    if (finalCode == Discovery_Success) {
        Fire_SearchComplete(request.tag);
    } else {
        Fire_SearchFailed(finalCode, request.tag);
    }
    // Closed only after the joins, since both threads wait on the stop event.
    CloseHandle(hStop);
    for (HANDLE thread : threads) {
        if (thread != nullptr) CloseHandle(thread);
    }
    return KV_LOG_RETURN(finalCode);
}

unsigned __stdcall CDiscoveryServer::MainDiscoveryThread(void* pParam)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::MainDiscoveryThread");
    DiscoveryThreadParam* thread = static_cast<DiscoveryThreadParam*>(pParam);
    KV_LOG_DEBUG(L"Main Discovery thread has started");
    try {
        // The thread's exit code is unused; its result travels through the record, which
        // SearchForDevices reads after the join.
        thread->result = thread->pServer->MainDiscoveryThreadProc(thread->param);
    } catch (const std::bad_alloc&) {
        thread->result = Discovery_OutOfMemory;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception: the search failed");
        thread->result = Discovery_SystemCall;
    }
    KV_LOG_DEBUG(L"Main Discovery thread has stopped");
    return 0;
}

unsigned __stdcall CDiscoveryServer::EventThread(void* pParam)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::EventThread");
    EventThreadParam* thread = static_cast<EventThreadParam*>(pParam);
    KV_LOG_DEBUG(L"Event thread has started");
    try {
        // Exceptions become result codes here, so one thread ending early never takes the process
        // down.
        thread->result = thread->pServer->EventThreadProc(thread->param);
    } catch (const std::bad_alloc&) {
        thread->result = Discovery_OutOfMemory;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Unexpected exception: the search failed");
        thread->result = Discovery_SystemCall;
    }
    KV_LOG_DEBUG(L"Event thread has stopped");
    return 0;
}

void CDiscoveryServer::ReportProgress(EventProcParam& param, DWORD startTick)
{
    const DWORD elapsed = GetTickCount() - startTick;
    // Computed in 64 bits so the multiplication cannot overflow: 2500 ms of 10000 gives 25. A zero
    // time-out reports 100, and late ticks are clamped to 100.
    DWORD percent = param.timeoutMs == 0 ? 100 : static_cast<DWORD>((static_cast<unsigned long long>(elapsed) * 100) / param.timeoutMs);
    if (percent > 100) percent = 100;
    // A client that declines stops both threads through the shared stop event.
    if (!Fire_SearchProgress(static_cast<unsigned char>(percent), param.tag)) SetEvent(param.hStopEvent);
}

DiscoveryResult CDiscoveryServer::EventThreadProc(EventProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServer::EventThreadProc");
    // The stop event comes first: the wait returns the lowest signalled index, so a stop wins over
    // pending queue signals, and the queues are drained after the loop.
    const HANDLE handles[3] = {param.hStopEvent, param.pAddQueue->GetEventHandle(), param.pRemoveQueue->GetEventHandle()};
    // One hundredth of the time-out, so an idle search reports about once per percent: 10000 ms
    // gives 100 ms. A time-out under 100 ms gives 0, and each wait returns at once.
    const DWORD step = param.timeoutMs / 100;
    const DWORD startTick = GetTickCount();
    DiscoveryResult failure = Discovery_Success;
    bool deliverRest = true;
    // The unsigned difference stays right across a wrap of the tick counter.
    while (GetTickCount() - startTick < param.timeoutMs) {
        const DWORD wait = WaitForMultipleObjects(3, handles, FALSE, step);
        if (wait == WAIT_TIMEOUT) {
            ReportProgress(param, startTick);
        } else if (wait == WAIT_OBJECT_0) {
            break;
        } else if (wait == WAIT_OBJECT_0 + 1 || wait == WAIT_OBJECT_0 + 2) {
            CEventQueue* queue = wait == WAIT_OBJECT_0 + 1 ? static_cast<CEventQueue*>(param.pAddQueue)
                                                           : static_cast<CEventQueue*>(param.pRemoveQueue);
            failure = queue->FireEvents(this);
            if (failure != Discovery_Success) {
                deliverRest = false;
                break;
            }
            ReportProgress(param, startTick);
        } else {
            KV_LOG_ERROR(L"WaitForMultipleObjects failed!!");
            failure = Discovery_EventWaitFailed;
            deliverRest = false;
            break;
        }
    }
    // After a stop or the time-out, remaining adds are delivered first and then removes, unless a
    // delivery or the wait failed.
    if (deliverRest) {
        failure = param.pAddQueue->FireEvents(this);
        if (failure == Discovery_Success) failure = param.pRemoveQueue->FireEvents(this);
    }
    // Always reported once at the end; its answer is ignored because the search is already over.
    Fire_SearchProgress(100, param.tag);
    // A single delivered add makes the search a success, even when a later delivery failed.
    if (param.pAddQueue->GetFiredCount() > 0) return KV_LOG_RETURN(Discovery_Success);
    if (failure != Discovery_Success) return KV_LOG_RETURN(failure);
    return KV_LOG_RETURN(Discovery_NothingFound);
}

} // namespace KvDiscovery
