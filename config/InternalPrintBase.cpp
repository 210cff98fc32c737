// The machinery of a device-rendered page: the command, the printer's job, its state and wait.
#include "config/InternalPrintBase.h"

#include <new>

#include "config/ConfigLog.h"
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"
#include "documents/ResultCodeTable.h"
#include "documents/VedraResourceTable.h"
#include "documents/XmlDocumentSender.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CInternalPrintBase::CInternalPrintBase(const std::set<int32_t>& supportedPages) : m_SupportedPages(supportedPages) {}

CInternalPrintBase::~CInternalPrintBase()
{
    CallCloseSession();
    ReleaseReference(m_pDocumentFactory);
    ReleaseReference(m_pDocumentCache);
    m_Timeouts.Restore();
    ReleaseReference(m_pHTTPClient);
}

HRESULT CInternalPrintBase::Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                       IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::Initialize");
    m_pDevice = device;
    KeepReference(m_pDocumentFactory, factory);
    KeepReference(m_pDocumentCache, cache);
    if (client != m_pHTTPClient) {
        m_Timeouts.Restore();
        KeepReference(m_pHTTPClient, client);
    }
    RaiseJobTimeouts(m_Timeouts, m_pHTTPClient, kConnectionTimeoutFloorMs);
    try {
        m_pJobsHelper.reset();
        m_pJobsHelper.reset(new CFWJobsHelper(m_pDocumentCache, m_pHTTPClient, FWJobCategory_Print, true));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CInternalPrintBase::StartInternalPrint(int32_t pageId, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::StartInternalPrint",
                           L"page=%d", pageId);
    KvUtils::CProgressAggregator steps(progress, 1);
    if (m_pDocumentCache == nullptr || !m_pJobsHelper || m_pDocumentFactory == nullptr) {
        KV_LOG_ERROR(L"CInternalPrintBase::StartInternalPrint called without having been initialized.");
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    }
    HRESULT hr = S_OK;
    if (m_bSessionOpen) {
        KV_LOG_WARNING(L"Unable to call OpenSession - either m_pIXmlDocumentCache is NULL or m_openSessionCalled (%d) is true",
                       static_cast<int>(m_bSessionOpen));
    } else {
        hr = m_pDocumentCache->OpenSession(&steps, 0);
        if (SUCCEEDED(hr))
            m_bSessionOpen = true;
        else
            return KV_LOG_RETURN(hr);
    }
    if (!steps.Step(0))
        hr = Error_Cancelled;
    if (SUCCEEDED(hr)) {
        bool idle = false;
        hr = m_pJobsHelper->RefreshAndIsJobCategoryIdle(idle);
        if (SUCCEEDED(hr) && !idle)
            hr = VedraError_DeviceNotReady;
    }
    if (SUCCEEDED(hr))
        hr = PostCommand(pageId);
    if (SUCCEEDED(hr))
        hr = CheckStartedJob();
    if (FAILED(hr))
        CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CInternalPrintBase::PostCommand(int32_t pageId)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::PostCommand");
    KvUtils::TDisposablePtr<IXmlDocument> command;
    HRESULT hr;
    {
        CInternalPrintDynDataAdaptorHelper helper(m_pDocumentFactory);
        hr = helper.GetInternalPrintCmd(pageId, command.Receive());
    }
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    CXmlDocumentSender sender;
    sender.SetKeep(true);
    sender.SetTransientBusyWaitTime(m_ulTransientBusyWaitMs);
    hr = sender.Initialize(m_pHTTPClient);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    const std::wstring uri = PrinterResourceURI(m_pDocumentCache, VedraResources::InternalPrintDyn.ResourceType);
    std::wstring eTag, location;
    KvIOStack::HTTPHeaderMap headers;
    hr = sender.PostDocument(command.Get(), uri, eTag, location, headers, nullptr);
    if (hr == HttpStatusFailure(503))
        hr = VedraError_DeviceBusy;
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    m_wstrJobUrl = location;
    if (!m_wstrJobUrl.empty()) {
        hr = JobPathFromLocation(m_wstrJobUrl);
        if (FAILED(hr))
            KV_LOG_ERROR(L"The printer's job Location is not usable: 0x%08X", static_cast<unsigned>(hr));
        else
            KV_LOG_INFO(4, L"Started job %s", m_wstrJobUrl.c_str());
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CInternalPrintBase::CheckStartedJob()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::CheckStartedJob");
    int32_t state = FWJobState_None;
    HRESULT hr = GetJobState(&state);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    KV_LOG_INFO(4, L"Job state %d", state);
    if (state == FWJobState_None)
        return KV_LOG_RETURN(E_FAIL);
    if (state == FWJobState_ProcessingError)
        return KV_LOG_RETURN(VedraError_JobProcessingError);
    if (state == FWJobState_Canceled)
        return KV_LOG_RETURN(Error_JobCanceledAtDevice);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CInternalPrintBase::GetJobState(int32_t* state)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::GetJobState");
    if (state == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *state = FWJobState_None;
    if (!m_pJobsHelper) {
        KV_LOG_ERROR(L"CInternalPrintBase::GetJobState called without having been initialized.");
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    }
    FWJobInfo job;
    const HRESULT hr = m_pJobsHelper->GetJob(m_wstrJobUrl, job);
    if (SUCCEEDED(hr))
        *state = job.JobState;
    return KV_LOG_RETURN(hr);
}

HRESULT CInternalPrintBase::CancelInternalPrint(KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::CancelInternalPrint");
    HRESULT hr = S_OK;
    if (m_pJobsHelper)
        hr = m_pJobsHelper->CancelJob(m_wstrJobUrl, false, nullptr);
    CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CInternalPrintBase::WaitOnInternalPrint(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::WaitOnInternalPrint");
    if (!m_pJobsHelper)
        return KV_LOG_RETURN(E_FAIL);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pJobsHelper->WaitUntilJobState(m_wstrJobUrl, untilCompleted, maxTimeMs, &steps));
}

void CInternalPrintBase::Finish()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::Finish");
    CallCloseSession();
}

void CInternalPrintBase::CallCloseSession()
{
    CloseJobSession(m_pDocumentCache, m_bSessionOpen);
}

} // namespace KvDeviceModel
