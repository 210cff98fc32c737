// Discovery through the system WS-Discovery API.
#include "discovery/DiscoveryServerWSD.h"

#include <objbase.h>
// MinGW's wsdapi.h includes wsdtypes.h twice (it has no include guard); these two suffice.
#include <wsdbase.h>
#include <wsddisco.h>

#include <new>

#include "discovery/DiscoveryInternal.h"
#include "foundation/utils/StringUtils.h"

// Only the two IIDs below are answered by QueryInterface; any other interface request gets
// E_NOINTERFACE.
KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

const IID g_iidProviderNotify = {0x73ee3ced, 0xb6e6, 0x4329, {0xa5, 0x46, 0x3e, 0x8a, 0xd4, 0x65, 0x63, 0xd2}};
const IID g_iidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Appended after the host by BuildAddressUrl to form the address that a search by address probes.
const wchar_t* const g_wszStablePath = L"/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
// Namespace URI of the type name sent by a search by type; it pairs with the "orvd" prefix in
// MainDiscoveryThreadProc.
const wchar_t* const g_wszVendorDiscoveryNamespace = L"http://" KV_SCHEMA_DOMAIN_W L"/schemas/imaging/con/discovery/2006/09/19";

} // namespace

// The COM sink of one search: queues what the system notifies and sets the stop event when the
// search completes, fails or (by identifier or address) finds its first device.
class CDiscoveryServerWSD::CDiscoveryNotifyClient : public IWSDiscoveryProviderNotify {
public:
    explicit CDiscoveryNotifyClient(const DiscoveryProcParam& param) : m_param(param) {}
    virtual ~CDiscoveryNotifyClient() = default;

    // Answers only the two IIDs compared below, adding a reference on success; for any other IID
    // it clears *ppv and returns E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, g_iidUnknown) || IsEqualIID(riid, g_iidProviderNotify)) {
            *ppv = static_cast<IWSDiscoveryProviderNotify*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_lRefs)); }
    // Deletes the sink when the count reaches zero and returns the count after the decrement, so a
    // caller never touches the object after a 0 return.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = InterlockedDecrement(&m_lRefs);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    // Called by the system for each matching service; a search by identifier or address stops on
    // its first service that queues successfully, while a search by type keeps collecting until
    // completion or the time limit.
    HRESULT STDMETHODCALLTYPE Add(IWSDiscoveredService* pService) override
    {
        KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerWSD::CDiscoveryNotifyClient::Add");
        if (Queue(pService, false, *m_param.pAddQueue) == Discovery_Success &&
            (m_param.kind == SearchKind_ById || m_param.kind == SearchKind_ByAddress)) {
            SetEvent(m_param.hStopEvent);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Remove(IWSDiscoveredService* pService) override
    {
        KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerWSD::CDiscoveryNotifyClient::Remove");
        Queue(pService, true, *m_param.pRemoveQueue);
        return S_OK;
    }

    // The code is stored before the stop event is set, so the waiting thread reads it after its
    // wait returns.
    HRESULT STDMETHODCALLTYPE SearchFailed(HRESULT hr, LPCWSTR) override
    {
        m_failureCode = hr;
        m_bFailed = true;
        SetEvent(m_param.hStopEvent);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SearchComplete(LPCWSTR) override
    {
        m_bCompleted = true;
        SetEvent(m_param.hStopEvent);
        return S_OK;
    }

    bool IsCompleted() const { return m_bCompleted; }
    bool IsFailed() const { return m_bFailed; }
    HRESULT GetFailureCode() const { return m_failureCode; }

private:
    // Builds a device from the service's transport address, endpoint address and extended XML body
    // and queues it with the search's tag; a Remove needs the body (needBody) and is dropped
    // without it, while an Add accepts a null body, and a null endpoint reference yields a null
    // address.
    DiscoveryResult Queue(IWSDiscoveredService* pService, bool needBody, CEventQueue& queue)
    {
        if (pService == nullptr) return Discovery_InvalidArg;
        try {
            LPCWSTR remote = nullptr;
            if (FAILED(pService->GetRemoteTransportAddress(&remote))) return Discovery_InvalidArg;
            WSD_ENDPOINT_REFERENCE* reference = nullptr;
            if (FAILED(pService->GetEndpointReference(&reference))) return Discovery_InvalidArg;
            WSDXML_ELEMENT* header = nullptr;
            WSDXML_ELEMENT* body = nullptr;
            const HRESULT extended = pService->GetExtendedDiscoXML(&header, &body);
            if (needBody && (FAILED(extended) || body == nullptr)) return Discovery_InvalidArg;
            CDiscoveredDeviceWSD device(body, remote, reference ? reference->Address : nullptr);
            return queue.QueueEvent(&device, m_param.tag);
        } catch (const std::bad_alloc&) {
            return Discovery_OutOfMemory;
        } catch (...) {
            return Discovery_SystemCall;
        }
    }

    DiscoveryProcParam m_param;
    // Starts at 1 so the creator owns one reference without calling AddRef;
    // MainDiscoveryThreadProc drops it with its final Release.
    volatile LONG m_lRefs = 1;
    // Written on the system's notification thread and read by the search thread after its wait
    // returns.
    volatile bool m_bCompleted = false;
    volatile bool m_bFailed = false;
    HRESULT m_failureCode = S_OK;
};

// The module is freed only here, so m_pfnCreateProvider, which points into it, stays valid for the
// object's whole life.
CDiscoveryServerWSD::~CDiscoveryServerWSD()
{
    if (m_hWsdApi != nullptr) FreeLibrary(m_hWsdApi);
}

bool CDiscoveryServerWSD::LoadWSDLibrary()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerWSD::LoadWSDLibrary");
    // A handle kept from an earlier call is reused, so a call after GetProcAddress failed retries
    // only the lookup; the destructor frees the handle either way.
    if (m_hWsdApi == nullptr) m_hWsdApi = LoadLibraryW(L"wsdapi.dll");
    if (m_hWsdApi == nullptr) {
        KV_LOG_ERROR(L"Unable to LoadLibrary \"wsdapi.dll\", GetLastError=(%d)", static_cast<int>(GetLastError()));
        return false;
    }
    FARPROC function = GetProcAddress(m_hWsdApi, "WSDCreateDiscoveryProvider");
    if (function == nullptr) {
        KV_LOG_ERROR(L"Unable to GetProcAddress(\"WSDCreateDiscoveryProvider\"), GetLastError=(%d)",
                     static_cast<int>(GetLastError()));
        return false;
    }
    // The cast goes through void* to convert the FARPROC to the provider-creation signature.
    m_pfnCreateProvider = reinterpret_cast<CreateProviderFunction>(reinterpret_cast<void*>(function));
    return true;
}

std::wstring CDiscoveryServerWSD::BuildAddressUrl(const std::wstring& address)
{
    const bool bracket = KvUtils::CStringUtils::IsIPv6Address(address) && (address.empty() || address[0] != L'[');
    return std::wstring(L"http://") + (bracket ? L"[" + address + L"]" : address) + g_wszStablePath;
}

DiscoveryResult CDiscoveryServerWSD::MainDiscoveryThreadProc(DiscoveryProcParam& param)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveryServerWSD::MainDiscoveryThreadProc");
    // The sink is created before any failure can occur so the cleanup at the end runs on every
    // path.
    CDiscoveryNotifyClient* sink = new CDiscoveryNotifyClient(param);
    // Its result decides the CoUninitialize at the end: a failed call, such as a thread already in
    // another apartment mode, must not be balanced.
    const HRESULT comInit = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWSDiscoveryProvider* provider = nullptr;
    DiscoveryResult result = Discovery_Success;
    bool attached = false;

    // The library is loaded lazily on the first search and then kept, so later searches skip the
    // lookup.
    if (m_pfnCreateProvider == nullptr && !LoadWSDLibrary()) {
        result = Discovery_SystemCall;
    } else {
        const HRESULT created = m_pfnCreateProvider(nullptr, &provider);
        if (FAILED(created) || provider == nullptr) {
            KV_LOG_ERROR(L"WSDCreateDiscoveryProvider failed with (%d)", static_cast<int>(created));
            // Reset so the block below and the final Release skip a provider that was never
            // created.
            provider = nullptr;
            result = Discovery_SystemCall;
        }
    }
    if (provider != nullptr) {
        HRESULT hr = provider->SetAddressFamily(WSDAPI_ADDRESSFAMILY_IPV4);
        // A failure to limit the provider to IPv4 is only logged; the search still runs.
        if (FAILED(hr)) KV_LOG_WARNING(L"pIWSDiscoveryProvider->SetAddressFamily returned (%d)", static_cast<int>(hr));
        hr = provider->Attach(sink);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"Unable to Attach to DiscoveryProvider for Notifications (%d)", static_cast<int>(hr));
            result = Discovery_SystemCall;
        } else {
            attached = true;
            // The caller's context is an opaque pointer, so the system gets no tag of ours.
            switch (param.kind) {
            case SearchKind_ById:
                hr = provider->SearchById(param.text.c_str(), nullptr);
                break;
            case SearchKind_ByAddress:
                hr = provider->SearchByAddress(BuildAddressUrl(param.text).c_str(), nullptr);
                break;
            case SearchKind_ByType: {
                WSDXML_NAMESPACE space = {g_wszVendorDiscoveryNamespace, L"orvd", nullptr, 0, 0};
                std::wstring localName = param.text.empty() ? L"orvDevice" : param.text;
                // The name needs a writable character pointer, so it points into the local copy,
                // which lives until after SearchByType returns.
                WSDXML_NAME name = {&space, &localName[0]};
                WSD_NAME_LIST types = {nullptr, &name};
                hr = provider->SearchByType(&types, nullptr, nullptr, nullptr);
                break;
            }
            default:
                // An unknown kind starts no search and falls into the failure branch below, giving
                // Discovery_NetworkSetup.
                hr = E_FAIL;
                break;
            }
            if (FAILED(hr)) {
                KV_LOG_ERROR(L"pIWSDiscoveryProvider->Search* was either never called or returned (%d)", static_cast<int>(hr));
                result = Discovery_NetworkSetup;
            } else {
                // Bounded by the search's own time limit: the event thread sets the stop event then.
                const DWORD limit = RemainingMs(param.startTick, param.timeLimitMs);
                // Adding the grace period to INFINITE would wrap the DWORD, so an unbounded search
                // waits unbounded; otherwise a 5000 ms remainder waits 5000 + JoinGraceMs.
                const DWORD wait = WaitForSingleObject(param.hStopEvent, limit == INFINITE ? INFINITE : limit + JoinGraceMs);
                if (wait == WAIT_FAILED) {
                    KV_LOG_ERROR(L"WaitForSingleObject failed!");
                    result = Discovery_SystemCall;
                }
            }
        }
        // Detach runs only after a successful Attach, on every way out of the search, including a
        // failed Search call.
        if (attached) {
            hr = provider->Detach();
            if (FAILED(hr)) KV_LOG_WARNING(L"pIWSDiscoveryProvider->Detach() failed with (%d)", static_cast<int>(hr));
        }
    }
    // The sink decides the result only when no earlier step failed: failure code 1 gives
    // Discovery_Stopped and any other failure Discovery_NetworkSetup; a wait that ended without
    // SearchComplete (a first match, an outside stop or the time limit) also gives
    // Discovery_Stopped.
    if (result == Discovery_Success) {
        if (sink->IsFailed()) {
            result = sink->GetFailureCode() == 1 ? Discovery_Stopped : Discovery_NetworkSetup;
        } else if (!sink->IsCompleted()) {
            result = Discovery_Stopped;
        }
    }
    if (provider != nullptr) provider->Release();
    // Drops the creator's reference from construction; the sink is deleted once no other reference
    // remains.
    sink->Release();
    if (SUCCEEDED(comInit)) CoUninitialize();
    return KV_LOG_RETURN(result);
}

} // namespace KvDiscovery
