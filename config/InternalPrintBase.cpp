// The machinery of a device-rendered page: the command, the printer's job, its state and wait.
#include "config/InternalPrintBase.h"

#include "config/ConfigLog.h"
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CInternalPrintBase::CInternalPrintBase(const std::set<int32_t>& supportedPages) : m_SupportedPages(supportedPages) {}

HRESULT CInternalPrintBase::Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                       IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::Initialize");
    // Holds the printer's objects and raises the connection's time-outs to at least 20000 ms for
    // this object's life.
    return KV_LOG_RETURN(AttachJob(device, factory, cache, client, kConnectionTimeoutFloorMs));
}

HRESULT CInternalPrintBase::StartInternalPrint(int32_t pageId, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::StartInternalPrint",
                           L"page=%d", pageId);
    // A single step: after the session opens, Step(0) gives the caller its one chance to cancel
    // before the job list is checked.
    KvUtils::CProgressAggregator steps(progress, 1);
    if (m_pDocumentCache == nullptr || !m_pJobsHelper || m_pDocumentFactory == nullptr) {
        KV_LOG_ERROR(L"CInternalPrintBase::StartInternalPrint called without having been initialized.");
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    }
    // An already open session is kept, so a second start reuses it; an open failure returns
    // without touching the session.
    HRESULT hr = CallOpenSession(&steps, 0);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!steps.Step(0))
        hr = Error_Cancelled;
    if (SUCCEEDED(hr)) {
        bool idle = false;
        // A busy Print job category refuses the start with VedraError_DeviceNotReady before any
        // command is sent.
        hr = m_pJobsHelper->RefreshAndIsJobCategoryIdle(idle);
        if (SUCCEEDED(hr) && !idle)
            hr = VedraError_DeviceNotReady;
    }
    if (SUCCEEDED(hr))
        hr = PostCommand(pageId);
    if (SUCCEEDED(hr))
        hr = CheckStartedJob();
    // Every failure after the session opened, cancel included, closes it; on success it stays open
    // for the wait and is closed by CancelInternalPrint or Finish.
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
        // The helper lives only inside this block, so it is gone before the command is sent.
        hr = helper.GetInternalPrintCmd(pageId, command.Receive());
    }
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    const std::wstring uri = PrinterResourceURI(m_pDocumentCache, VedraResources::InternalPrintDyn.ResourceType);
    // A 503 lasting past m_ulTransientBusyWaitMs (20000 ms unless SetTransientBusyWaitTime changed
    // it) is VedraError_DeviceBusy; m_wstrJobUrl receives the job path or stays empty.
    hr = SendJobCommand(m_pHTTPClient, true, command.Get(), uri, m_ulTransientBusyWaitMs, m_wstrJobUrl);
    if (SUCCEEDED(hr) && !m_wstrJobUrl.empty())
        KV_LOG_INFO(4, L"Started job %s", m_wstrJobUrl.c_str());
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
    // FWJobState_None after a successful lookup is E_FAIL; processing error and cancel map to
    // their own codes, and any other state counts as a started job.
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
    // Null is E_POINTER; otherwise the state is preset to None, so a failed lookup or a missing
    // job list reports FWJobState_None.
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
    // Without a job list nothing is cancelled and S_OK returns, but the session is still closed.
    if (m_pJobsHelper)
        hr = m_pJobsHelper->CancelJob(m_wstrJobUrl, false, nullptr);
    CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CInternalPrintBase::WaitOnInternalPrint(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::WaitOnInternalPrint");
    // Not being initialized is plain E_FAIL here, not ServiceError_NotInitialized as in the other
    // calls.
    if (!m_pJobsHelper)
        return KV_LOG_RETURN(E_FAIL);
    // One step for the wait; untilCompleted and maxTimeMs go to the job list unchanged.
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pJobsHelper->WaitUntilJobState(m_wstrJobUrl, untilCompleted, maxTimeMs, &steps));
}

void CInternalPrintBase::Finish()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CInternalPrintBase::Finish");
    // Ends a successful run by closing the session that StartInternalPrint left open.
    CallCloseSession();
}

} // namespace KvDeviceModel
