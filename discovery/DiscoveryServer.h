#pragma once
// The common base of both discovery server kinds: registered clients, one search at a time per
// calling thread with its event thread and main discovery thread, the add and remove queues between
// them, and the client callbacks. A server kind supplies the time-out and the discovery procedure.
#include <winsock2.h>
#include <windows.h>

#include <queue>
#include <set>
#include <string>
#include <utility>

#include "discovery/DiscoveredDevice.h"
#include "discovery/DiscoveryLib.h"

namespace KvDiscovery {

class CDiscoveryServer : public IDiscoveryServer {
public:
    class CEventQueue {
    public:
        CEventQueue();
        virtual ~CEventQueue();
        CEventQueue(const CEventQueue&) = delete;
        CEventQueue& operator=(const CEventQueue&) = delete;

        virtual HANDLE GetEventHandle();
        virtual LONG GetFiredCount();
        virtual DiscoveryResult QueueEvent(IDiscoveredDevice* pDevice, void* tag);
        virtual DiscoveryResult FireEvents(CDiscoveryServer* pServer);
        virtual void Fire(CDiscoveryServer* pServer, IDiscoveredDevice* pDevice, void* tag) = 0;

    private:
        HANDLE m_hEvent = nullptr;
        CRITICAL_SECTION m_lock;
        std::queue<std::pair<CDiscoveredDevice, void*>> m_qEvents;
        volatile LONG m_lFiredCount = 0;
    };

    class CAddEventQueue : public CEventQueue {
    public:
        void Fire(CDiscoveryServer* pServer, IDiscoveredDevice* pDevice, void* tag) override;
    };

    class CRemoveEventQueue : public CEventQueue {
    public:
        void Fire(CDiscoveryServer* pServer, IDiscoveredDevice* pDevice, void* tag) override;
    };

    // What a discovery thread works on. The search's start tick and time limit bound every wait
    // and every network exchange of the threads.
    class DiscoveryProcParam {
    public:
        virtual ~DiscoveryProcParam() = default;
        std::string adapterAddress;
        HANDLE hStopEvent = nullptr;
        int kind = SearchKind_ById;
        std::wstring text;
        void* tag = nullptr;
        int single = 0;
        CAddEventQueue* pAddQueue = nullptr;
        CRemoveEventQueue* pRemoveQueue = nullptr;
        DWORD startTick = 0;
        DWORD timeLimitMs = INFINITE;
        // Shared by the per-address threads of a search that ends at its first match: the thread
        // that sets it delivers, the others stop (several addresses may answer at the same moment).
        volatile LONG* pMatchClaimed = nullptr;
    };

    class DiscoveryThreadParam {
    public:
        virtual ~DiscoveryThreadParam() = default;
        CDiscoveryServer* pServer = nullptr;
        DiscoveryProcParam param;
        LONG result = Discovery_NotRun;
    };

    class EventProcParam {
    public:
        virtual ~EventProcParam() = default;
        DWORD timeoutMs = 0;
        HANDLE hStopEvent = nullptr;
        void* tag = nullptr;
        CAddEventQueue* pAddQueue = nullptr;
        CRemoveEventQueue* pRemoveQueue = nullptr;
    };

    class EventThreadParam {
    public:
        virtual ~EventThreadParam() = default;
        CDiscoveryServer* pServer = nullptr;
        EventProcParam param;
        LONG result = Discovery_NotRun;
    };

    CDiscoveryServer();
    ~CDiscoveryServer() override;
    CDiscoveryServer(const CDiscoveryServer&) = delete;
    CDiscoveryServer& operator=(const CDiscoveryServer&) = delete;

    using IDiscoveryServer::SearchByType;
    DiscoveryResult RegisterClient(IDiscoveryClient* pClient) override;
    DiscoveryResult UnregisterClient(IDiscoveryClient* pClient) override;
    DiscoveryResult SearchById(const wchar_t* pwszId, void* pContext) override;
    DiscoveryResult SearchByAddress(const wchar_t* pwszAddress, void* pContext) override;
    DiscoveryResult SearchByType(const wchar_t* pwszType, void* pContext) override;

    virtual DWORD GetSearchTimeout(int kind) = 0;
    virtual DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) = 0;
    virtual DiscoveryResult EventThreadProc(EventProcParam& param);
    virtual void Fire_Add(IDiscoveredDevice* pDevice, void* tag);
    virtual void Fire_Remove(IDiscoveredDevice* pDevice, void* tag);
    virtual bool Fire_SearchProgress(unsigned char percent, void* tag);
    virtual void Fire_SearchComplete(void* tag);
    virtual void Fire_SearchFailed(DiscoveryResult result, void* tag);

    // How long a join may take beyond the search's time-out before it is reported: every wait of
    // the threads is bounded by the time-out, so only a client callback can hold them longer.
    static const DWORD JoinGraceMs = 15000;

protected:
    struct SearchRequest {
        int kind;
        std::wstring text;
        void* tag;
        int single;
    };
    DiscoveryResult SearchForDevices(const SearchRequest& request);
    // Waits for thread handles (all, or any), first for limitMs; a longer wait is logged and then
    // continued, since the threads use records that live on this stack.
    static DWORD JoinThreads(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD limitMs);

private:
    static unsigned __stdcall MainDiscoveryThread(void* pParam);
    static unsigned __stdcall EventThread(void* pParam);
    void ReportProgress(EventProcParam& param, DWORD startTick);

    std::set<IDiscoveryClient*> m_clients;
    CRITICAL_SECTION m_clientLock;
};

} // namespace KvDiscovery
