// Pen alignment in its three modes over the shared calibration session.
#include "config/PenAlignment.h"

#include "config/ConfigLog.h"
#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/KernelApi.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// All the work is done by InitializeJob; the manifest is passed through by const reference.
HRESULT CPenAlignmentBase::Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                                      IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client,
                                      const CManifestInformation& manifest)
{
    return InitializeJob(device, factory, cache, client, manifest);
}

// Reads only the cached m_lMode, so it never reaches the printer and ignores progress; a null out
// pointer gives E_INVALIDARG.
HRESULT CPenAlignmentBase::GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress*)
{
    if (mode == nullptr)
        return E_INVALIDARG;
    *mode = m_lMode;
    return S_OK;
}

// Hands StartSession three calibration states in a fixed order: ScanRequested, ParmsRequested,
// Printing. CPenAlignmentSemiAutomatic falls back here when no session is open.
HRESULT CPenAlignmentBase::StartPenAlignment(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::StartPenAlignment");
    return KV_LOG_RETURN(StartSession(CalibrationState_ScanRequested, CalibrationState_ParmsRequested,
                                      CalibrationState_Printing, progress));
}

// Reads the job state without progress reporting; the progress argument is ignored.
HRESULT CPenAlignmentBase::GetJobState(int32_t* state, KvUtils::IProgress*)
{
    return ReadJobState(state);
}

// Wraps the caller's progress in a one-step aggregator for the single read.
HRESULT CPenAlignmentBase::GetCalibrationState(int32_t* state, KvUtils::IProgress* progress)
{
    KvUtils::CProgressAggregator steps(progress, 1);
    return ReadCalibrationState(state, &steps);
}

// Works in two modes. Without untilCompleted, it only waits on the job's state through the jobs
// helper, in one progress step. With it, it polls WaitRound until the alignment ends, the caller
// cancels or maxTimeMs runs out.
HRESULT CPenAlignmentBase::WaitOnAlignment(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::WaitOnAlignment");
    if (!untilCompleted) {
        if (!m_pJobsHelper)
            return KV_LOG_RETURN(E_FAIL);
        KvUtils::CProgressAggregator steps(progress, 1);
        return KV_LOG_RETURN(m_pJobsHelper->WaitUntilJobState(m_wstrJobUrl, false, maxTimeMs, &steps));
    }
    if (!m_pStateHelper)
        return KV_LOG_RETURN(E_FAIL);
    // The wait starts from the last calibration state seen. The range test relies on the order of
    // the CalibrationState values, and ParmsRequested, which lies inside that range, is refused as
    // well.
    int32_t reference = m_lCalibrationState;
    if (reference < CalibrationState_CalibrationRequired || reference > CalibrationState_CalibrationValid ||
        reference == CalibrationState_ParmsRequested)
        return KV_LOG_RETURN(E_FAIL);
    // One progress step per poll plus one, by integer division: a 5000 ms limit with a 1000 ms
    // interval gives 6 steps, and a limit below the interval still gives 1.
    KvUtils::CProgressAggregator steps(progress, maxTimeMs / kPollIntervalMs + 1);
    KvUtils::CTickCountHelper timer(maxTimeMs);
    // Each pass reads first and checks the clock last, so even a maxTimeMs of 0 gets one reading
    // before VedraError_JobCompleteTimeout. An ended alignment wins over a cancel or timeout seen
    // in the same pass.
    for (;;) {
        bool done = false;
        // reference is passed by reference: WaitRound moves it to each newly seen state, so later
        // rounds judge transitions from there.
        const HRESULT hr = WaitRound(reference, done);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (done)
            return KV_LOG_RETURN(EndResult());
        if (!steps.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        if (timer.IsExpired())
            return KV_LOG_RETURN(VedraError_JobCompleteTimeout);
        g_pKernelApi->Sleep(kPollIntervalMs);
    }
}

// One reading of the calibration job: a failure ends the wait, done says the alignment reached an
// end the caller goes on from.
HRESULT CPenAlignmentBase::WaitRound(int32_t& reference, bool& done)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::WaitRound");
    std::wstring ignored;
    // Saved before ReadJobInfo overwrites m_lCalibrationState, so it can be put back when no state
    // was read.
    const int32_t known = m_lCalibrationState;
    // Updates m_lJobState and m_lCalibrationState in place; the fourth output is not used.
    const HRESULT read = ReadJobInfo(m_wstrJobUrl, m_lJobState, m_lCalibrationState, ignored);
    if (FAILED(read) && read != CalibrationError_ElementNotAccessible)
        return KV_LOG_RETURN(read);
    // A job without any calibration state keeps the last one seen while it runs. The same code
    // also comes with a state read from a job without its session link: that state counts (a read
    // state is never 0).
    bool stateRead =
        read != CalibrationError_ElementNotAccessible || m_lCalibrationState != CalibrationState_Unknown;
    if (!stateRead)
        m_lCalibrationState = known;
    HRESULT bad = S_OK;
    // Three job states end the wait with an error. A cancel at the device first drops the session
    // and waits for the calibration to go inactive, then reports Error_JobCanceledAtDevice.
    if (m_lJobState == FWJobState_None)
        bad = E_FAIL;
    else if (m_lJobState == FWJobState_ProcessingError)
        bad = VedraError_JobProcessingError;
    else if (m_lJobState == FWJobState_Canceled) {
        m_wstrSessionUri.clear();
        m_bInSession = false;
        WaitForInactiveCalibrationState();
        bad = Error_JobCanceledAtDevice;
    }
    if (FAILED(bad)) {
        KV_LOG_ERROR(L"Bad Job state: m_eJobState %d", static_cast<int>(m_lJobState));
        return KV_LOG_RETURN(bad);
    }
    // A completed job ends the wait even if the calibration state did not change, but the
    // transition check below still runs and can turn the result into CalibrationError_BadState.
    if (m_lJobState == FWJobState_Completed) {
        done = true;
        // A manual alignment goes on in the same session with the chosen patterns.
        if (m_lMode != kModeManual) {
            m_wstrSessionUri.clear();
            m_bInSession = false;
        }
        // A printer may drop the calibration element from a job it completed: the state last seen
        // in the job is no end, the printer's own calibration state is.
        if (!stateRead) {
            const HRESULT own = ReadOwnState();
            if (FAILED(own))
                return KV_LOG_RETURN(own);
            stateRead = true;
        }
    }
    const int32_t state = m_lCalibrationState;
    // Only a change from Printing or from Scanning is checked. From Printing, ScanRequested ends
    // the wait and Scanning is an error. From any other reference, a change only moves reference
    // on.
    if (stateRead && state != reference) {
        if (reference == CalibrationState_Printing) {
            if (state == CalibrationState_CalibrationRequired || state == CalibrationState_ScanRequested ||
                state == CalibrationState_ParmsRequested || state == CalibrationState_CalibrationValid) {
                done = true;
            } else {
                KV_LOG_ERROR(L"Bad Calibration state after SCS_Printing: m_eCalState %d", static_cast<int>(state));
                return KV_LOG_RETURN(CalibrationError_BadState);
            }
        } else if (reference == CalibrationState_Scanning) {
            if (state == CalibrationState_CalibrationRequired || state == CalibrationState_CalibrationValid ||
                state == CalibrationState_ScanError) {
                done = true;
            } else {
                KV_LOG_ERROR(L"Bad Calibration state after SCS_Scanning: m_eCalState %d", static_cast<int>(state));
                return KV_LOG_RETURN(CalibrationError_BadState);
            }
        }
        reference = state;
    }
    return KV_LOG_RETURN(S_OK);
}

// The printer's calibration-state resource in place of a completed job's missing state; a state
// it cannot tell is an error, never the success of an alignment nobody saw end.
HRESULT CPenAlignmentBase::ReadOwnState()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::ReadOwnState");
    // Read without progress; m_lCalibrationState is written only on success, so a failure keeps
    // the last state seen.
    int32_t state = CalibrationState_Unknown;
    HRESULT hr = ReadCalibrationState(&state, nullptr);
    if (SUCCEEDED(hr) && state == CalibrationState_Unknown)
        hr = CalibrationError_ElementNotAccessible;
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"The calibration state of a completed job could not be read: 0x%08x", static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    }
    m_lCalibrationState = state;
    return KV_LOG_RETURN(S_OK);
}

// The alignment ends as the printer's calibration state at the end says, whatever state the wait
// started from: the two states that name a failure are that failure.
HRESULT CPenAlignmentBase::EndResult() const
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::EndResult");
    // Any other final state, Printing or Scanning included, yields S_OK.
    if (m_lCalibrationState == CalibrationState_CalibrationRequired)
        return KV_LOG_RETURN(CalibrationError_StateOne);
    if (m_lCalibrationState == CalibrationState_ScanError) {
        KV_LOG_ERROR(L"Calibration scan failed.");
        return KV_LOG_RETURN(CalibrationError_ScanFailed);
    }
    return KV_LOG_RETURN(S_OK);
}

// The base refuses manual pattern work and scanning with E_NOTIMPL; CPenAlignmentManual supplies
// the pattern calls and CPenAlignmentSemiAutomatic supplies the scan.
HRESULT CPenAlignmentBase::GetAlignmentOptions(std::vector<ManualSupportedPattern>&, KvUtils::IProgress*)
{
    return E_NOTIMPL;
}

HRESULT CPenAlignmentBase::SetAligmentParameters(const std::vector<ManualSupportedPattern>&, KvUtils::IProgress*)
{
    return E_NOTIMPL;
}

// Only empties the caller's vector and always succeeds; it reads nothing from the printer or the
// session.
HRESULT CPenAlignmentBase::ClearAlignmentOptions(std::vector<ManualSupportedPattern>& patterns)
{
    patterns.clear();
    return S_OK;
}

HRESULT CPenAlignmentBase::StartAlignmentScan(KvUtils::IProgress*)
{
    return E_NOTIMPL;
}

// The base cancel is CancelJob alone; CPenAlignmentManual first checks for a completed print.
HRESULT CPenAlignmentBase::CancelPenAlignment(KvUtils::IProgress*)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentBase::CancelPenAlignment");
    return KV_LOG_RETURN(CancelJob());
}

HRESULT CPenAlignmentBase::FindActiveSession(KvUtils::IProgress* progress)
{
    return FindActiveJob(progress);
}

// Finishing consists only of closing the session; nothing is read or waited on.
void CPenAlignmentBase::FinishAlignment()
{
    CallCloseSession();
}

HRESULT CPenAlignmentManual::GetAlignmentOptions(std::vector<ManualSupportedPattern>& patterns,
                                                 KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentManual::GetAlignmentOptions");
    // A missing state helper gives E_POINTER here, where WaitOnAlignment gives E_FAIL.
    if (!m_pStateHelper)
        return KV_LOG_RETURN(E_POINTER);
    // With no session yet, a default session path is stored in m_wstrSessionUri and stays there,
    // so a later SetAligmentParameters uses it.
    if (m_wstrSessionUri.empty())
        m_wstrSessionUri = L"/Calibration/Session/1";
    if (FAILED(CheckDeviceURI(m_wstrSessionUri)))
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pStateHelper->GetManualSupportedPatterns(m_wstrSessionUri, patterns, &steps));
}

HRESULT CPenAlignmentManual::SetAligmentParameters(const std::vector<ManualSupportedPattern>& patterns,
                                                   KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentManual::SetAligmentParameters");
    if (!m_pStateHelper)
        return KV_LOG_RETURN(E_POINTER);
    // Unlike GetAlignmentOptions, this sets no default: an empty session URI skips the check and
    // is passed on empty.
    if (!m_wstrSessionUri.empty() && FAILED(CheckDeviceURI(m_wstrSessionUri)))
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pStateHelper->SetManualSelectedPatterns(m_wstrSessionUri, patterns, &steps));
}

HRESULT CPenAlignmentManual::CancelPenAlignment(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentManual::CancelPenAlignment");
    // A completed print leaves the session waiting for the chosen patterns: it is ended by
    // setting the calibration back, not by cancelling a job that is done.
    if (m_lJobState == FWJobState_Completed) {
        KvUtils::CProgressAggregator steps(progress, 1);
        return KV_LOG_RETURN(HandleSession(CalibrationState_CalibrationRequired, &steps));
    }
    // Any job state other than Completed cancels the job as the base does.
    return KV_LOG_RETURN(CPenAlignmentBase::CancelPenAlignment(progress));
}

HRESULT CPenAlignmentSemiAutomatic::StartPenAlignment(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentSemiAutomatic::StartPenAlignment");
    // Unless a session is open and has a URI, the base StartSession path runs instead.
    if (!(InSession() && !SessionUri().empty()))
        return KV_LOG_RETURN(CPenAlignmentBase::StartPenAlignment(progress));
    KvUtils::CProgressAggregator steps(progress, 2);
    int32_t state = 0;
    HRESULT hr = ReadCalibrationState(&state, &steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    // If the printer is already printing, the read's result is returned without updating the
    // session, so a repeated call makes no second update.
    if (state != CalibrationState_Printing)
        hr = UpdateSession(CalibrationState_Printing, &steps);
    return KV_LOG_RETURN(hr);
}

HRESULT CPenAlignmentSemiAutomatic::StartAlignmentScan(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentSemiAutomatic::StartAlignmentScan");
    // Three progress steps: open the session, read the calibration state, then begin or join the
    // scan.
    KvUtils::CProgressAggregator steps(progress, 3);
    HRESULT hr = CallOpenSession(&steps, 0);
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    int32_t state = 0;
    if (SUCCEEDED(hr))
        hr = ReadCalibrationState(&state, &steps);
    if (SUCCEEDED(hr) && !steps.Step(0))
        hr = Error_Cancelled;
    if (SUCCEEDED(hr)) {
        // A scan already running is joined by finding its job. On success the method returns at
        // once, skipping the third progress step and leaving the session open.
        if (state == CalibrationState_Scanning) {
            hr = FindActiveJob(nullptr);
            if (SUCCEEDED(hr)) {
                m_bInSession = true;
                return KV_LOG_RETURN(hr);
            }
        } else {
            hr = ScanStep(state);
            if (SUCCEEDED(hr) && !steps.Step(0))
                hr = Error_Cancelled;
        }
    }
    // Every failure, a cancel included, closes the session opened above.
    if (FAILED(hr))
        CallCloseSession();
    return KV_LOG_RETURN(hr);
}

HRESULT CPenAlignmentSemiAutomatic::ScanStep(int32_t state)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentSemiAutomatic::ScanStep");
    // A print still in progress cannot be turned into a scan; the E_FAIL returned here changes no
    // session.
    if (state == CalibrationState_Printing)
        return KV_LOG_RETURN(E_FAIL);
    HRESULT hr;
    if (state == CalibrationState_ScanRequested) {
        hr = FindActiveJob(nullptr);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // Marked as in session before HandleSession runs, so the flag is already set if that call
        // fails.
        m_bInSession = true;
        hr = HandleSession(CalibrationState_Scanning, nullptr);
        if (FAILED(hr))
            KV_LOG_ERROR(L"CPenAlignmentSemiAutomatic::StartAlignmentScan: HandleSession SCS_Scanning failed 0x%08x",
                         static_cast<unsigned>(hr));
    } else {
        // Any other state starts a fresh session straight into Scanning.
        hr = BeginSession(CalibrationState_Scanning, nullptr);
        if (FAILED(hr))
            KV_LOG_ERROR(L"CPenAlignmentSemiAutomatic::StartAlignmentScan: BeginSession SCS_Scanning failed 0x%08x",
                         static_cast<unsigned>(hr));
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CPenAlignmentAutomatic::WaitOnAlignment(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CPenAlignmentAutomatic::WaitOnAlignment");
    // The automatic mode replaces the base polling loop entirely with WaitOnJobThenValid.
    return KV_LOG_RETURN(WaitOnJobThenValid(untilCompleted, maxTimeMs, progress));
}

} // namespace KvDeviceModel
