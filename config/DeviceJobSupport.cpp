// Time-outs, job paths and resource URIs of the maintenance jobs.
#include "config/DeviceJobSupport.h"

#include <new>

#include "config/ConfigLog.h"
#include "documents/DeviceUri.h"
#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"
#include "documents/ResultCodeTable.h"
#include "documents/VedraResourceDescriptor.h"
#include "documents/XmlDocumentSender.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

void RaiseJobTimeouts(KvIOStack::CScopedTimeouts& timeouts, KvIOStack::IHTTPClient* client, DWORD floorMs)
{
    // Attaches client to timeouts, then applies floorMs through AtLeast to the open, read and
    // write time-outs in one chain.
    timeouts.Attach(client);
    timeouts.AtLeast(KvIOStack::CScopedTimeouts::Open, floorMs)
        .AtLeast(KvIOStack::CScopedTimeouts::Read, floorMs)
        .AtLeast(KvIOStack::CScopedTimeouts::Write, floorMs);
}

HRESULT JobPathFromLocation(std::wstring& location)
{
    // The URI check runs first, so the first-character test below only sees a location that passed
    // it.
    if (FAILED(CheckDeviceURI(location)))
        return E_INVALIDARG;
    // A printer that answers with the path itself has started the job as well; refusing it would
    // invite a second page.
    if (location[0] == L'/')
        return S_OK;
    // A location not starting with '/' is handed to CFWJobsHelper::MakeJobPath, whose result is
    // returned.
    return CFWJobsHelper::MakeJobPath(location);
}

void CloseJobSession(IXmlDocumentCache* cache, bool& open)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CloseJobSession");
    if (!open)
        return;
    // Cleared before any call, so a null cache or a failed CloseSession still counts as closed and
    // is not retried.
    open = false;
    if (cache == nullptr) {
        KV_LOG_ERROR(L"Unable to call CloseSession since m_pIXmlDocumentCache is NULL");
        return;
    }
    const HRESULT hr = cache->CloseSession();
    if (FAILED(hr))
        KV_LOG_ERROR(L"CloseSession failed with error=%ld", static_cast<long>(hr));
}

std::wstring PrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type)
{
    std::wstring uri;
    // A null cache, a failed lookup or an empty answer all fall through to the registry's default
    // URI.
    if (cache == nullptr || FAILED(cache->GetResourceURI(type, uri)))
        uri.clear();
    if (uri.empty()) {
        const CVedraResourceDescriptor* descriptor = CVedraResourceRegistry::Instance().Find(type);
        if (descriptor && descriptor->GetDefaultURI())
            uri = descriptor->GetDefaultURI();
    }
    // Empty when neither the cache nor the registry knows the type.
    return uri;
}

HRESULT SendJobCommand(KvIOStack::IHTTPClient* client, bool post, IXmlDocument* command, const std::wstring& uri,
                       DWORD busyWaitMs, std::wstring& location)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::SendJobCommand", L"post=%d uri=%s",
                           static_cast<int>(post), uri.c_str());
    // Cleared first so every early return leaves no stale location.
    location.clear();
    // The URI comes from the printer's discovery tree, manifest or job document.
    if (FAILED(CheckDeviceURI(uri)))
        return KV_LOG_RETURN(E_INVALIDARG);
    CXmlDocumentSender sender;
    sender.SetKeep(true);
    sender.SetTransientBusyWaitTime(busyWaitMs);
    HRESULT hr = sender.Initialize(client);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    std::wstring eTag;
    KvIOStack::HTTPHeaderMap headers;
    hr = post ? sender.PostDocument(command, uri, eTag, location, headers, nullptr)
              : sender.PutDocument(command, uri, eTag, location, headers, nullptr);
    // HTTP 503 is reported as VedraError_DeviceBusy, so callers can tell a busy printer from other
    // HTTP failures.
    if (hr == KvErrorCode::HttpStatusFailure(503))
        hr = KvErrorCode::VedraError_DeviceBusy;
    // An empty Location is accepted as success with no job path to derive.
    if (SUCCEEDED(hr) && !location.empty()) {
        hr = JobPathFromLocation(location);
        if (FAILED(hr))
            KV_LOG_ERROR(L"The printer's job Location is not usable: 0x%08X", static_cast<unsigned>(hr));
    }
    // A job the printer did not name usably is no job of ours: nothing later reads or cancels it.
    if (FAILED(hr))
        location.clear();
    return KV_LOG_RETURN(hr);
}

CDeviceJobBase::~CDeviceJobBase()
{
    // The session is closed while m_pDocumentCache is still held, since CallCloseSession goes
    // through it.
    CallCloseSession();
    ReleaseReference(m_pDocumentFactory);
    ReleaseReference(m_pDocumentCache);
    // Timeouts are restored, and the jobs helper built over the cache and client is destroyed,
    // before the client reference is dropped.
    m_Timeouts.Restore();
    m_pJobsHelper.reset();
    ReleaseReference(m_pHTTPClient);
}

HRESULT CDeviceJobBase::AttachJob(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                  IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, DWORD timeoutFloorMs)
{
    m_pDevice = device;
    KeepReference(m_pDocumentFactory, factory);
    KeepReference(m_pDocumentCache, cache);
    // Only a different client has its predecessor's timeouts restored. Re-attaching the same
    // client keeps the current values and applies the floor again.
    if (client != m_pHTTPClient) {
        m_Timeouts.Restore();
        KeepReference(m_pHTTPClient, client);
    }
    RaiseJobTimeouts(m_Timeouts, m_pHTTPClient, timeoutFloorMs);
    try {
        // The old helper is destroyed before allocating, so on bad_alloc m_pJobsHelper is left
        // empty while the references and timeouts set above stay in place.
        m_pJobsHelper.reset();
        m_pJobsHelper.reset(new CFWJobsHelper(m_pDocumentCache, m_pHTTPClient, FWJobCategory_Print, true));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CDeviceJobBase::CallOpenSession(KvUtils::CProgressAggregator* progress, DWORD flags)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CDeviceJobBase::CallOpenSession");
    // A second open returns S_OK, so OpenSession reaches the cache at most once while a session is
    // open.
    if (m_bSessionOpen) {
        KV_LOG_WARNING(L"OpenSession was already called since m_openSessionCalled is true");
        return KV_LOG_RETURN(S_OK);
    }
    if (m_pDocumentCache == nullptr) {
        KV_LOG_ERROR(L"Unable to call OpenSession - m_pIXmlDocumentCache is NULL");
        return KV_LOG_RETURN(E_FAIL);
    }
    const HRESULT hr = m_pDocumentCache->OpenSession(progress, flags);
    // The flag is set only on success, so CallCloseSession closes only a session that actually
    // opened.
    if (SUCCEEDED(hr))
        m_bSessionOpen = true;
    return KV_LOG_RETURN(hr);
}

void CDeviceJobBase::CallCloseSession()
{
    CloseJobSession(m_pDocumentCache, m_bSessionOpen);
}

} // namespace KvDeviceModel
