// The printer's own web firmware update: check, reset, automatic updates, download and install.
#include "confighelpers/WebFirmwareUpdateStateDataAdaptorHelper.h"

#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/NetHelpersInternal.h"
#include "documents/DeviceUri.h"
#include "documents/FWJobs.h"
#include "foundation/utils/TickCountHelper.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
// Three resource types drive the update: the state resource is read for status and written for the
// automatic-update switch, the action resource receives the check and reset commands, and the
// session type is both the registration a download session is POSTed to and the type read back
// from a session URI.
const wchar_t kStateType[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState";
const wchar_t kActionType[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction";
const wchar_t kSessionType[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession";

// Positions returned by s_WebFWUpdateStatusValues.IndexOf; only the statuses this file tests are
// named, so values between them are statuses it does not tell apart.
enum : int32_t {
    Status_Available = 1,
    Status_Cancelling = 2,
    Status_CheckFailed = 3,
    Status_DownloadFailed = 5,
    Status_Downloading = 6,
    Status_Idle = 7,
    Status_InstallFailed = 8,
    Status_InstallSuccess = 11,
    Status_NotAvailable = 12,
};
// Positions in s_WebFWUpdateActionValues, turned into the action text by ValueAt.
const uint32_t kActionCheck = 2;
const uint32_t kActionReset = 3;
// Download progress is stepped once the percentage has moved at least this far from the last
// stepped value, e.g. 0, then 5 or more, then 10 or more.
const uint32_t kPercentPerStep = 5;

// The predicate RunFirmwareCheck uses to stop waiting: the check has ended once the printer
// reports available, not available or failed.
bool IsFinalCheckStatus(int32_t status)
{
    return status == Status_Available || status == Status_NotAvailable || status == Status_CheckFailed;
}
} // namespace

// A reference is taken on each interface that is not null; either may be null, and the methods
// test for that before use.
CWebFirmwareUpdateStateDataAdaptorHelper::CWebFirmwareUpdateStateDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                                   KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

// Dispose gives back the references taken by AddRef in the constructor.
CWebFirmwareUpdateStateDataAdaptorHelper::~CWebFirmwareUpdateStateDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
    m_wstrSessionURI.clear();
}

// Reads one state document into state without clearing it first, so fields missing from the reply
// keep their earlier values. While m_wstrSessionURI is set (only inside WaitForWebFWDownload), the
// document comes from that session URI instead of the URI registered for type.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::GetCurrentWebFWUpdateStateSettings(const std::wstring& type,
                                                                                     WebFWUpdateState& state,
                                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::GetCurrentWebFWUpdateStateSettings");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // An empty session URI means the cache resolves the location from the type's registration.
    HRESULT hr = m_wstrSessionURI.empty()
                     ? m_pDocumentCache->GetDocument(type, document.Receive(), progress, true)
                     : m_pDocumentCache->GetDocument(type, m_wstrSessionURI, document.Receive(), progress);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve WebFirmwaseUpdateState resource");
        return KV_LOG_RETURN(hr);
    }
    // A successful call that still yields no document is reported as access denied.
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    hr = NetHelpers::WalkDocument(
        document.Get(),
        [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
            // Result when the element has neither Status nor AutomaticUpdate: the read counts as
            // failed.
            HRESULT result = KvErrorCode::ServiceError_ResourceNotAccessible;
            if (!root.WebFirmwareUpdateState.exists())
                return result;
            const KvConfigXml::fwu::CWebFirmwareUpdateState element = root.WebFirmwareUpdateState.first();
            if (element.Status.exists()) {
                // Status is zeroed before the lookup so an unknown status text does not leave an
                // earlier status in place.
                state.Status = 0;
                int32_t status = 0;
                result = s_WebFWUpdateStatusValues.IndexOf(element.Status.first().Value.get(), status);
                if (FAILED(result)) {
                    KV_LOG_ERROR(L"Unable to retrieve WebFWUpdateStatus resource");
                } else {
                    state.Status = status;
                    // The update type is read only for an available update; its lookup result
                    // becomes the read's result, so an unknown type text fails the read unless
                    // AutomaticUpdate is present.
                    if (status == Status_Available && element.Type.exists())
                        result = s_WebFWUpdateTypeValues.IndexOf(element.Type.first().Value.get(), state.UpdateType);
                    // For the three failure statuses an Error text that is not in the table makes
                    // the read fail, again unless AutomaticUpdate rescues it.
                    if ((status == Status_DownloadFailed || status == Status_InstallFailed ||
                         status == Status_CheckFailed) &&
                        element.Error.exists()) {
                        int32_t error = 0;
                        result = s_WebFWUpdateErrorValues.IndexOf(element.Error.first().Value.get(), error);
                    }
                    // The percentage is copied whenever present, whatever the status.
                    if (element.ProgressPercentage.exists())
                        state.ProgressPercentage = element.ProgressPercentage.first().Value.get();
                }
            }
            // The automatic-update flag alone makes a usable state, whatever the lookups said.
            if (element.AutomaticUpdate.exists()) {
                // Position 1 means enabled, the same position ConstructAutoWebFWUpdatePayload uses
                // for enable; an unknown text leaves AutomaticUpdate as it was.
                int32_t position = 0;
                if (SUCCEEDED(s_EnableDisableValues.IndexOf(element.AutomaticUpdate.first().Value.get(), position)))
                    state.AutomaticUpdate = position == 1;
                result = S_OK;
            }
            return result;
        },
        KvErrorCode::ServiceError_ResourceNotAccessible, E_UNEXPECTED);
    return KV_LOG_RETURN(hr);
}

HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::CheckWebFWUpdateAvailability(WebFWUpdateState& state,
                                                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::CheckWebFWUpdateAvailability");
    // state is cleared before the client test, so even a not-initialized result leaves an empty
    // state.
    state.Clear();
    // steps is a child of the caller's progress, shared by the read, reset and put callbacks
    // below.
    KvUtils::CProgressAggregator steps(progress, 68);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    // RunFirmwareCheck gets three callbacks (read the state, reset the feature, send the check
    // action), the idle status and the stop predicate; all of them write into the same state.
    const HRESULT hr = NetHelpers::RunFirmwareCheck(
        steps, state, Status_Idle, [&] { return GetCurrentWebFWUpdateStateSettings(kStateType, state, &steps); },
        [&] { return ResetWebFWUpdateStatus(state, &steps); },
        [&] {
            KvUtils::TDisposablePtr<IXmlDocument> payload;
            // The check command is position kActionCheck in the action table, PUT to the action
            // resource's registered URI.
            const HRESULT built = ConstructWebFWUpdateActionPayload(kActionCheck, payload.Receive());
            if (FAILED(built))
                return built;
            return NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kActionType, payload.Get(), &steps);
        },
        IsFinalCheckStatus);
    // A timeout is only logged here; it is still returned to the caller.
    if (hr == KvErrorCode::Error_OperationTimeout)
        KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::GetFWUpdateStatus tickCountTimer.IsPeriodElapsed HR %% 0x%08X ",
                     hr);
    return KV_LOG_RETURN(hr);
}

// Resets the feature and confirms it: PUT the reset action, read the state back, and succeed only
// if the printer now reports idle; any other status gives E_FAIL with state holding what was read.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::ResetWebFWUpdateStatus(WebFWUpdateState& state,
                                                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::ResetWebFWUpdateStatus");
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    HRESULT hr = ConstructWebFWUpdateActionPayload(kActionReset, payload.Receive());
    if (FAILED(hr) || !payload)
        return KV_LOG_RETURN(hr);
    hr = NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kActionType, payload.Get(), progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // The state read after the PUT is what decides success, not the PUT's own result.
    hr = GetCurrentWebFWUpdateStateSettings(kStateType, state, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(state.Status == Status_Idle ? S_OK : E_FAIL);
}

// Builds a fresh state-type document through BuildPayload and appends one child to its state
// element: UpdateAction when action is true, AutomaticUpdate otherwise. Action payloads are
// therefore state-type documents even though they are PUT to the action resource.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::ConstructPayload(const std::wstring& text, bool action,
                                                                   IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::ConstructPayload");
    return KV_LOG_RETURN(NetHelpers::BuildPayload(m_pDocumentCache, kStateType, document, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        // A built document without the state element fails the build with E_ACCESSDENIED.
        if (!root.WebFirmwareUpdateState.exists())
            return E_ACCESSDENIED;
        const KvConfigXml::fwu::CWebFirmwareUpdateState element = root.WebFirmwareUpdateState.first();
        if (action)
            element.UpdateAction.append().Value.set(text);
        else
            element.AutomaticUpdate.append().Value.set(text);
        return S_OK;
    }));
}

// Maps an action position to its text and builds the payload; e.g. kActionCheck (2) gives the
// check text.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::ConstructWebFWUpdateActionPayload(uint32_t action,
                                                                                    IXmlDocument** document)
{
    std::wstring text;
    const HRESULT hr = s_WebFWUpdateActionValues.ValueAt(action, text);
    // The output is nulled before any failure return so the caller never holds a stale pointer; a
    // failed lookup is reported before a null output pointer.
    if (document)
        *document = nullptr;
    if (FAILED(hr))
        return hr;
    return document ? ConstructPayload(text, true, document) : E_POINTER;
}

HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::ConstructAutoWebFWUpdatePayload(bool enable, IXmlDocument** document)
{
    std::wstring text;
    // Enable is position 1 and disable position 2, the mapping GetCurrentWebFWUpdateStateSettings
    // reads back.
    const HRESULT hr = s_EnableDisableValues.ValueAt(enable ? 1 : 2, text);
    if (document)
        *document = nullptr;
    if (FAILED(hr))
        return hr;
    return document ? ConstructPayload(text, false, document) : E_POINTER;
}

// The automatic-update switch is PUT to the state resource, not to the action resource.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::SetAutoWebFWUpdates(bool enable, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::SetAutoWebFWUpdates",
                           L"enable=%d", enable ? 1 : 0);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    const HRESULT hr = ConstructAutoWebFWUpdatePayload(enable, payload.Receive());
    if (FAILED(hr) || !payload)
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(
        NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kStateType, payload.Get(), progress));
}

// Opens a download session by POSTing to the session type's registered URI; location receives the
// session path the printer returns.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::StartWebFWDownload(std::wstring& location,
                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::StartWebFWDownload");
    const HRESULT hr =
        CreateWebFWDownloadSession(NetHelpers::RegisteredUri(m_pDocumentCache, kSessionType), location, progress);
    if (FAILED(hr))
        KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::StartWebFWDownload CreateWebFWDownloadSession failed: HR %% 0x%08X ",
                     hr);
    return KV_LOG_RETURN(hr);
}

HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::CreateWebFWDownloadSession(const std::wstring& uri,
                                                                             std::wstring& location,
                                                                             KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::CreateWebFWDownloadSession");
    // Both the client and its device connection must exist before anything is sent.
    if (m_pHTTPClient == nullptr || m_pHTTPClient->GetDeviceConnection() == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    // The target URI is checked before any request, so a malformed registration never reaches the
    // network.
    if (FAILED(CheckDeviceURI(uri)))
        return KV_LOG_RETURN(E_INVALIDARG);
    NetHelpers::CStackSender sender;
    sender->SetTransientBusyWaitTime(20000);
    HRESULT hr = sender->Initialize(m_pHTTPClient);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    std::wstring eTag;
    KvIOStack::HTTPHeaderMap headers;
    // The printer's Location answer arrives in location; a success without one is returned as
    // success with location empty.
    hr = sender->PostDocument(uri, eTag, location, headers, progress);
    if (SUCCEEDED(hr) && !location.empty()) {
        // Only an absolute URL loses its scheme and host: a path the printer already gave
        // ("/Jobs/..." or any other) is kept whole.
        if (location[0] != L'/')
            CFWJobsHelper::MakeJobPath(location);
        // The location is the target of every later read of the download: a printer-given URI.
        if (FAILED(CheckDeviceURI(location))) {
            // A rejected location is cleared so it is never handed back to the caller.
            location.clear();
            hr = E_INVALIDARG;
        }
    }
    return KV_LOG_RETURN(hr);
}

// Watches a download session to its end. m_wstrSessionURI is set for the whole wait so every state
// read goes to the session, and it is cleared on every path after the URI check.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload(const std::wstring& location,
                                                                       WebFWUpdateState& state,
                                                                       KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload");
    if (FAILED(CheckDeviceURI(location)))
        return KV_LOG_RETURN(E_INVALIDARG);
    m_wstrSessionURI = location;
    // All progress for the wait goes through this child of the caller's aggregator.
    KvUtils::CProgressAggregator steps(progress, 20);
    HRESULT hr = KvErrorCode::ServiceError_NotInitialized;
    if (m_pHTTPClient != nullptr) {
        // The first read comes from the session; if it fails, the error is returned without
        // falling back to the state resource.
        hr = GetCurrentWebFWUpdateStateSettings(kSessionType, state, &steps);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload failed to get FWUpdateState info from State URL, so dont monitor session: HR %% 0x%08X ",
                         hr);
        } else if (!NetHelpers::StepOn(&steps) || state.Status == Status_Cancelling || state.Status == Status_Idle) {
            hr = KvErrorCode::Error_Cancelled;
        } else {
            // A session that is not downloading at the first read skips the loop, and PollDownload
            // returns S_OK with that state.
            hr = PollDownload(state, steps);
            // Timeouts and cancels are final; any other polling error is retried once against the
            // state resource.
            if (FAILED(hr) && hr != KvErrorCode::Error_OperationTimeout && hr != KvErrorCode::Error_Cancelled)
                hr = FallBackToState(hr, state, steps);
        }
    }
    m_wstrSessionURI.clear();
    return KV_LOG_RETURN(hr);
}

// Polls the session while it reports downloading. Each turn reports progress or asks for cancel,
// checks the stall and overall limits, then reads the session again and pauses. S_OK means the
// status left downloading; the caller inspects state for which status it became.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::PollDownload(WebFWUpdateState& state, KvUtils::CProgressAggregator& steps)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::PollDownload");
    HRESULT hr = S_OK;
    KvUtils::CTickCountHelper whole(kDownloadLimitMs);
    KvUtils::CTickCountHelper stall(kDownloadStallMs);
    int32_t lastStepped = 0;
    int32_t lastSeen = 0;
    while (state.Status == Status_Downloading) {
        // Unsigned, so a percentage that went down also counts as a step. A turn without a step
        // still asks the caller, so that a cancel is seen within one poll interval.
        const bool stepDue = static_cast<uint32_t>(state.ProgressPercentage - lastStepped) >= kPercentPerStep;
        if (stepDue)
            lastStepped = state.ProgressPercentage;
        // Both StepOn and SetMessage report cancel by returning false.
        if (!(stepDue ? NetHelpers::StepOn(&steps) : steps.SetMessage(0)))
            hr = KvErrorCode::Error_Cancelled;
        // Any change of percentage, in either direction, restarts the stall timer; only a value
        // unchanged for kDownloadStallMs times out.
        if (state.ProgressPercentage != lastSeen) {
            lastSeen = state.ProgressPercentage;
            stall.Reset(kDownloadStallMs);
        } else if (SUCCEEDED(hr) && stall.IsExpired()) {
            KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload: Time out - no progress in dowlowding");
            hr = KvErrorCode::Error_OperationTimeout;
        }
        if (SUCCEEDED(hr) && whole.IsExpired()) {
            KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload: the download did not end within %u ms",
                         static_cast<unsigned>(kDownloadLimitMs));
            hr = KvErrorCode::Error_OperationTimeout;
        }
        if (FAILED(hr))
            break;
        // Polling reads pass no progress, so only the step logic above moves the caller's
        // progress.
        hr = GetCurrentWebFWUpdateStateSettings(kSessionType, state, nullptr);
        if (FAILED(hr))
            break;
        // The pause is skipped once the status has changed, so the loop ends without waiting.
        if (state.Status == Status_Downloading)
            NetHelpers::Pause(kPollIntervalMs);
    }
    return KV_LOG_RETURN(hr);
}

// Retries a failed session wait against the state resource. State and session URI are cleared
// first so the read goes to the state resource's registered URI. A failed read becomes
// Error_NoDevicesFound; a successful one returns its own result, and the session error appears
// only in the log.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::FallBackToState(HRESULT sessionResult, WebFWUpdateState& state,
                                                                  KvUtils::CProgressAggregator& steps)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::FallBackToState");
    KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload Failed to get FWUpdateState from Session URL: HR %% 0x%08X ",
                 sessionResult);
    state.Clear();
    m_wstrSessionURI.clear();
    const HRESULT hr = GetCurrentWebFWUpdateStateSettings(kStateType, state, &steps);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"CWebFirmwareUpdateStateDataAdaptorHelper::WaitForWebFWDownload Failed to get FWUpdateState from State URL after getting it from session failed: HR %% 0x%08X ",
                     hr);
        return KV_LOG_RETURN(KvErrorCode::Error_NoDevicesFound);
    }
    // The same cancel tests as the first session read in WaitForWebFWDownload.
    if (!NetHelpers::StepOn(&steps) || state.Status == Status_Cancelling || state.Status == Status_Idle)
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    return KV_LOG_RETURN(hr);
}

// Polls the state resource until the printer reports install success or install failure, both
// returned as the read's success code, so the caller must look at state.Status. Read errors and
// other statuses are retried after intervalMs until timeoutMs runs out.
HRESULT CWebFirmwareUpdateStateDataAdaptorHelper::WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs,
                                                                              DWORD intervalMs,
                                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFirmwareUpdateStateDataAdaptorHelper::WaitForFWUpdateInstallState",
                           L"timeout=%u interval=%u", timeoutMs, intervalMs);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::CTickCountHelper timer(timeoutMs);
    // A timer already expired at the start gives a timeout without any read.
    if (timer.IsExpired())
        return KV_LOG_RETURN(KvErrorCode::Error_OperationTimeout);
    for (;;) {
        // state is cleared each turn so a failed read cannot leave an earlier install status
        // behind.
        state.Clear();
        const HRESULT hr = GetCurrentWebFWUpdateStateSettings(kStateType, state, progress);
        if (SUCCEEDED(hr) && (state.Status == Status_InstallSuccess || state.Status == Status_InstallFailed))
            return KV_LOG_RETURN(hr);
        // The pause comes before the expiry test, so the last turn still waits a full interval
        // before the timeout is returned.
        NetHelpers::Pause(intervalMs);
        if (timer.IsExpired())
            return KV_LOG_RETURN(KvErrorCode::Error_OperationTimeout);
    }
}

} // namespace KvDeviceModel
