// The calibration session and its transacted job, shared by pen alignment and scan calibration.
#include "config/CalibrationJobBase.h"

#include <new>

#include "config/ConfigLog.h"
#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

// HandleSession hands this resource type to PrinterResourceURI when it starts a new session,
// giving the URI the first command goes to.
const wchar_t kSessionType[] = L"cal:CalibrationType/CalibrationSession";

} // namespace

// scan picks the Scan variant in each state-helper call below, fixed for the object's life.
CCalibrationJobBase::CCalibrationJobBase(bool scan) : m_bScan(scan) {}

HRESULT CCalibrationJobBase::InitializeJob(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                           IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                                           const CManifestInformation& manifest)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::Initialize");
    HRESULT hr = S_OK;
    // Copied first because the state helper built below takes this member.
    try {
        m_CalibrationManifest = manifest;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Every step runs even after one fails; hr keeps the last failure, so a later attach or
    // allocation failure replaces an earlier copy failure.
    const HRESULT attached = AttachJob(device, factory, cache, client, kConnectionTimeoutFloorMs);
    if (FAILED(attached))
        hr = attached;
    try {
        // The helper is built only once; a later InitializeJob keeps the existing one and its
        // manifest.
        if (!m_pStateHelper)
            m_pStateHelper.reset(new CConfigDataAdaptorCalibrationStateHelper(m_pDocumentCache, m_pHTTPClient,
                                                                              m_CalibrationManifest));
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::EndSession()
{
    // Clears only what this object remembers and sends nothing to the printer; StartSession calls
    // it first so a new start never updates an old session URI.
    m_bInSession = false;
    m_lJobState = 0;
    m_lCalibrationState = 0;
    m_wstrJobUrl.clear();
    m_wstrSessionUri.clear();
    return S_OK;
}

HRESULT CCalibrationJobBase::GetDeviceState(bool& idle, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::GetDeviceState");
    // With no jobs helper this answers E_INVALIDARG; idle is written only when the refresh
    // succeeds.
    if (!m_pJobsHelper)
        return KV_LOG_RETURN(E_INVALIDARG);
    const HRESULT hr = m_pJobsHelper->RefreshData(progress);
    if (SUCCEEDED(hr))
        idle = m_pJobsHelper->IsJobCategoryIdle();
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::ReadJobState(int32_t* state)
{
    if (state == nullptr)
        return E_POINTER;
    *state = 0;
    // With no jobs helper the state is 0 and the result is S_OK, not an error.
    if (!m_pJobsHelper)
        return S_OK;
    FWJobInfo job;
    const HRESULT hr = m_pJobsHelper->GetJob(m_wstrJobUrl, job);
    if (SUCCEEDED(hr))
        *state = job.JobState;
    return hr;
}

HRESULT CCalibrationJobBase::ReadCalibrationState(int32_t* state, KvUtils::CProgressAggregator* progress)
{
    if (state == nullptr)
        return E_POINTER;
    // A missing state helper is also E_POINTER, even when the out pointer is valid.
    if (!m_pStateHelper)
        return E_POINTER;
    return m_bScan ? m_pStateHelper->GetScanCalibrationState(*state, progress)
                   : m_pStateHelper->GetCalibrationState(*state, progress);
}

HRESULT CCalibrationJobBase::ReadJobInfo(const std::wstring& jobUrl, int32_t& jobState, int32_t& calibrationState,
                                         std::wstring& sessionUri)
{
    if (!m_pStateHelper)
        return E_POINTER;
    if (FAILED(CheckDeviceURI(jobUrl)))
        return E_INVALIDARG;
    return m_bScan ? m_pStateHelper->GetScanCalibrationInfo(jobUrl, jobState, calibrationState, sessionUri)
                   : m_pStateHelper->GetCalibrationInfo(jobUrl, jobState, calibrationState, sessionUri);
}

HRESULT CCalibrationJobBase::HandleSession(int32_t calibrationState, KvUtils::CProgressAggregator*)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::HandleSession", L"state=%d",
                           calibrationState);
    if (!m_pStateHelper)
        return KV_LOG_RETURN(E_POINTER);
    KvUtils::TDisposablePtr<IXmlDocument> command;
    const uint32_t position = static_cast<uint32_t>(calibrationState);
    HRESULT hr = m_bScan ? m_pStateHelper->GetScanCalibrationStateCmd(position, command.Receive())
                         : m_pStateHelper->GetCalibrationStateCmd(position, command.Receive());
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // The first command of a session starts a job at the session-type URI and records its Location
    // in m_wstrJobUrl; later commands go as updates to the session URI read back below.
    if (m_bInSession)
        hr = UpdateTransactedJob(command.Get(), m_wstrSessionUri);
    else
        hr = StartTransactedJob(command.Get(), PrinterResourceURI(m_pDocumentCache, kSessionType), m_wstrJobUrl);
    // A job that reached the device but failed processing is still read back, so its state and
    // session URI are known.
    if (SUCCEEDED(hr) || hr == VedraError_JobProcessingError) {
        const HRESULT read = ReadJobInfo(m_wstrJobUrl, m_lJobState, m_lCalibrationState, m_wstrSessionUri);
        const bool ended = m_lJobState == FWJobState_Completed || m_lJobState == FWJobState_Canceled;
        // The info of a completed or cancelled job may read as
        // CalibrationError_ElementNotAccessible or S_FALSE, and that counts as success; otherwise
        // the read result replaces hr, so a JobProcessingError followed by a good read becomes
        // S_OK.
        hr = ended && (read == CalibrationError_ElementNotAccessible || read == S_FALSE) ? S_OK : read;
        KV_LOG_INFO(4, L"Job %s state %d, calibration state %d, session %s", m_wstrJobUrl.c_str(), m_lJobState,
                    m_lCalibrationState, m_wstrSessionUri.c_str());
    }
    // The session stays open through a processing error, so the next command updates it instead of
    // starting a new job.
    m_bInSession = SUCCEEDED(hr) || hr == VedraError_JobProcessingError;
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::StartTransactedJob(IXmlDocument* command, const std::wstring& uri, std::wstring& location)
{
    return HandleTransactedJob(true, command, uri, location);
}

HRESULT CCalibrationJobBase::UpdateTransactedJob(IXmlDocument* command, const std::wstring& uri)
{
    std::wstring location;
    return HandleTransactedJob(false, command, uri, location);
}

HRESULT CCalibrationJobBase::HandleTransactedJob(bool start, IXmlDocument* command, const std::wstring& uri,
                                                 std::wstring& location)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::HandleTransactedJob",
                           L"start=%d uri=%s", static_cast<int>(start), uri.c_str());
    // An answer without a Location keeps the job followed so far.
    std::wstring answered;
    HRESULT hr = SendJobCommand(m_pHTTPClient, start, command, uri, kTransientBusyWaitMs, answered);
    if (!answered.empty())
        location = answered;
    if (start && SUCCEEDED(hr)) {
        int32_t state = 0;
        // ReadJobState looks up m_wstrJobUrl, which HandleSession passes as location, so the job
        // just started is the one checked; state None counts as failure, and processing error and
        // a cancel at the device get their own codes.
        hr = ReadJobState(&state);
        if (SUCCEEDED(hr) && state == FWJobState_None)
            hr = E_FAIL;
        else if (state == FWJobState_ProcessingError)
            hr = VedraError_JobProcessingError;
        else if (state == FWJobState_Canceled)
            hr = Error_JobCanceledAtDevice;
    }
    return KV_LOG_RETURN(hr);
}

void CCalibrationJobBase::WaitForInactiveCalibrationState()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::WaitForInactiveCalibrationState");
    const wchar_t* owner = m_bScan ? L"CScanCalibration" : L"CPenAlignmentBase";
    int32_t state = 0;
    // Valid ends the wait for both kinds of job; pen alignment also accepts CalibrationRequired.
    auto inactive = [this](int32_t s) {
        return s == CalibrationState_CalibrationValid || (!m_bScan && s == CalibrationState_CalibrationRequired);
    };
    if (m_pStateHelper && SUCCEEDED(ReadCalibrationState(&state, nullptr))) {
        // Polls every kPollIntervalMs until the state is inactive, the kInactiveWaitMs timer
        // expires, or a read fails; 10000 / 500 allows about twenty polls.
        KvUtils::CTickCountHelper timer(kInactiveWaitMs);
        DWORD waited = 0;
        while (!inactive(state) && !timer.IsExpired()) {
            KV_LOG_INFO(4, L"WaitForInactiveCalibrationState: have now waited %d milliseconds", static_cast<int>(waited));
            g_pKernelApi->Sleep(kPollIntervalMs);
            waited += kPollIntervalMs;
            if (FAILED(ReadCalibrationState(&state, nullptr)))
                break;
        }
    }
    // Only logs; callers get no result.
    if (!inactive(state))
        KV_LOG_WARNING(L"%s::WaitForInactiveCalibrationState: Calibration state still %d after wait for idle.", owner,
                       static_cast<int>(state));
}

HRESULT CCalibrationJobBase::FindActiveJob(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::FindActiveSession");
    if (!m_pJobsHelper)
        return KV_LOG_RETURN(E_FAIL);
    KvUtils::CProgressAggregator steps(progress, 1);
    HRESULT hr = m_pJobsHelper->RefreshData(&steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    m_pJobsHelper->LockActiveJobs();
    hr = E_FAIL;
    FWJobInfo job;
    // Active jobs are numbered from 1, and the first whose calibration info reads is adopted into
    // the session members; each tried URL is left in m_wstrJobUrl, and with no active job the
    // result stays E_FAIL.
    for (uint32_t n = 1; m_pJobsHelper->GetActiveJob(n, job); ++n) {
        m_wstrJobUrl = job.JobUrl;
        hr = ReadJobInfo(m_wstrJobUrl, m_lJobState, m_lCalibrationState, m_wstrSessionUri);
        if (SUCCEEDED(hr)) {
            KV_LOG_INFO(4, L"Adopted job %s, calibration state %d", m_wstrJobUrl.c_str(), m_lCalibrationState);
            break;
        }
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::CancelJob()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::CancelJob");
    HRESULT hr = S_OK;
    // With no jobs helper the device cancel is skipped and counts as success.
    if (m_pJobsHelper)
        hr = m_pJobsHelper->CancelJob(m_wstrJobUrl, false, nullptr);
    if (SUCCEEDED(hr))
        WaitForInactiveCalibrationState();
    // Local state and the document-cache session are dropped whatever the cancel returned.
    EndSession();
    CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::StartSession(int32_t staleState1, int32_t staleState2, int32_t targetState,
                                          KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::StartSession");
    EndSession();
    // Four progress steps: open, calibration-state read, idle check, session command.
    KvUtils::CProgressAggregator steps(progress, 4);
    HRESULT hr = CallOpenSession(&steps, 0);
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    int32_t state = 0;
    if (SUCCEEDED(hr)) {
        hr = ReadCalibrationState(&state, &steps);
        m_lCalibrationState = state;
    }
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    // A printer in a stale state has a job waiting, which is adopted and cancelled with progress
    // ignored; a failure there is dropped because the reopen's result replaces hr.
    if (SUCCEEDED(hr) && (state == staleState1 || state == staleState2)) {
        KvUtils::CNullProgress ignore;
        if (SUCCEEDED(FindActiveJob(&ignore)))
            CancelJob();
        // The cancel closed the document-cache session; the start goes on in a new one.
        hr = CallOpenSession(nullptr, 0);
    }
    bool idle = false;
    if (SUCCEEDED(hr))
        hr = GetDeviceState(idle, &steps);
    // A device busy with another job gives VedraError_DeviceNotReady before any command is sent.
    if (SUCCEEDED(hr) && !idle)
        hr = VedraError_DeviceNotReady;
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    if (SUCCEEDED(hr))
        hr = HandleSession(targetState, &steps);
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    // A step below that saw the sink's answer stops with E_ABORT: the start was cancelled all the same.
    if (hr == E_ABORT)
        hr = Error_Cancelled;
    // A processing error keeps the document-cache session open, matching the m_bInSession that
    // HandleSession kept; every other failure closes it.
    if (FAILED(hr) && hr != VedraError_JobProcessingError)
        CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CCalibrationJobBase::WaitOnJobThenValid(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CCalibrationJobBase::WaitOnJobThenValid");
    if (!m_pJobsHelper)
        return KV_LOG_RETURN(E_FAIL);
    KvUtils::CProgressAggregator steps(progress, 2);
    HRESULT hr = m_pJobsHelper->WaitUntilJobState(m_wstrJobUrl, untilCompleted, maxTimeMs, &steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    int32_t state = 0;
    // Only a successful read of a state other than valid gives E_FAIL; a failed read leaves the
    // wait's result.
    if (SUCCEEDED(ReadCalibrationState(&state, &steps)) && state != CalibrationState_CalibrationValid)
        hr = E_FAIL;
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
