// The printer's own web firmware update, newer schema: check, reset and configuration.
#include "confighelpers/WebFWUpdateVedraDataAdaptorHelper.h"

#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/NetHelpersInternal.h"
#include "foundation/utils/TickCountHelper.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Read address in ReadConfig, and the PUT target in CheckAndUpdateWebFWUpdateVedraAvailability
// when no URI is registered for kConfigType.
const wchar_t CWebFWUpdateVedraDataAdaptorHelper::kConfigUri[] = L"/FirmwareUpdate/WebFWUpdate/Config";

namespace {
// The action payload is also built on this state type, but it is PUT under kActionType.
const wchar_t kStateType[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState";
const wchar_t kActionType[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction";
const wchar_t kConfigType[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig";

// Positions in s_FWUpdateVedraStatusValues, compared against the index that IndexOf returns for
// the printer's Status text.
enum : int32_t {
    Status_Available = 1,
    Status_CheckFailed = 3,
    Status_DownloadFailed = 5,
    Status_Idle = 8,
    Status_InstallFailed = 9,
    Status_NotAvailable = 14,
};
// Positions in s_FWUpdateVedraActionValues, passed to ConstructWebFWUpdateVedraActionPayload.
const uint32_t kActionCheck = 2;
const uint32_t kActionReset = 4;

// Statuses after which RunFirmwareCheck treats the check as finished: Available, NotAvailable and
// CheckFailed.
bool IsFinalCheckStatus(int32_t status)
{
    return status == Status_Available || status == Status_NotAvailable || status == Status_CheckFailed;
}

// Only position 1 maps to the enabled text; 0 or any other position maps to disabled, and
// PowerText works the same way for the lock.
const wchar_t* FeatureText(int32_t position)
{
    return position == 1 ? L"Feature_Enabled" : L"Feature_Disabled";
}

const wchar_t* PowerText(int32_t position)
{
    return position == 1 ? L"Power_On" : L"Power_Off";
}
} // namespace

// One AddRef per non-null pointer, released by the Dispose calls in the destructor.
CWebFWUpdateVedraDataAdaptorHelper::CWebFWUpdateVedraDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                       KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CWebFWUpdateVedraDataAdaptorHelper::~CWebFWUpdateVedraDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Reads one state document of the given type. With no FirmwareUpdateState or Status element it
// returns ServiceError_ResourceNotAccessible and leaves state as it was.
HRESULT CWebFWUpdateVedraDataAdaptorHelper::GetCurrentWebFWUpdateVedraStateSettings(const std::wstring& type,
                                                                                    WebFWUpdateState& state,
                                                                                    KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::GetCurrentWebFWUpdateVedraStateSettings");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(type, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve FirmwaseUpdateState resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        HRESULT result = KvErrorCode::ServiceError_ResourceNotAccessible;
        if (!root.FirmwareUpdateState.exists())
            return result;
        const KvConfigXml::fwudyn::CFirmwareUpdateState element = root.FirmwareUpdateState.first();
        if (!element.Status.exists())
            return result;
        // Status is zeroed before the lookup, so unknown status text leaves 0 in state and returns
        // the lookup's failure.
        state.Status = 0;
        int32_t status = 0;
        result = s_FWUpdateVedraStatusValues.IndexOf(element.Status.first().Value.get(), status);
        if (FAILED(result)) {
            KV_LOG_ERROR(L"Unable to retrieve FirmeareUpdateStatus resource");
            return result;
        }
        state.Status = status;
        // UpdateType is read only for Available. Its lookup result replaces result, so a failed
        // Type lookup fails the call even though Status was set.
        if (status == Status_Available && element.Type.exists())
            result = s_FWUpdateVedraTypeValues.IndexOf(element.Type.first().Value.get(), state.UpdateType);
        // For the three failure statuses the Error text is looked up, but only the HRESULT is
        // kept; the index stays in a local.
        if ((status == Status_DownloadFailed || status == Status_InstallFailed || status == Status_CheckFailed) &&
            element.Error.exists()) {
            int32_t error = 0;
            result = s_FWUpdateVedraErrorValues.IndexOf(element.Error.first().Value.get(), error);
        }
        // ProgressPercentage is copied for any status and does not affect the returned HRESULT.
        if (element.ProgressPercentage.exists())
            state.ProgressPercentage = element.ProgressPercentage.first().Value.get();
        return result;
    }));
}

HRESULT CWebFWUpdateVedraDataAdaptorHelper::CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state,
                                                                              KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::CheckWebFWUpdateVedraAvailability");
    // state is cleared even when the call then fails on a missing HTTP client.
    state.Clear();
    // Every nested read, reset and PUT reports through this aggregator built over the caller's
    // progress.
    KvUtils::CProgressAggregator steps(progress, 68);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    // RunFirmwareCheck gets the idle status, a state reader, the reset routine, a sender for the
    // check action and the final-status test, all sharing state and steps.
    const HRESULT hr = NetHelpers::RunFirmwareCheck(
        steps, state, Status_Idle, [&] { return GetCurrentWebFWUpdateVedraStateSettings(kStateType, state, &steps); },
        [&] { return ResetWebFWUpdateVedraStatus(state, &steps); },
        [&] {
            KvUtils::TDisposablePtr<IXmlDocument> payload;
            const HRESULT built = ConstructWebFWUpdateVedraActionPayload(kActionCheck, payload.Receive());
            if (FAILED(built))
                return built;
            return NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kActionType, payload.Get(), &steps);
        },
        IsFinalCheckStatus);
    // A timeout is only logged; it is returned like any other result.
    if (hr == KvErrorCode::Error_OperationTimeout)
        KV_LOG_ERROR(L"CWebFWUpdateVedraDataAdaptorHelper::GetFWUpdateVedraStatus tickCountTimer.IsPeriodElapsed HR %% 0x%08X ",
                     hr);
    return KV_LOG_RETURN(hr);
}

// Sends the reset action, reads the state again and succeeds only if the printer now reports Idle;
// any other status gives E_FAIL, with the read state left in state.
HRESULT CWebFWUpdateVedraDataAdaptorHelper::ResetWebFWUpdateVedraStatus(WebFWUpdateState& state,
                                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::ResetWebFWUpdateVedraStatus");
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    HRESULT hr = ConstructWebFWUpdateVedraActionPayload(kActionReset, payload.Receive());
    if (FAILED(hr) || !payload)
        return KV_LOG_RETURN(hr);
    // Uses m_pHTTPClient without checking it here; CheckWebFWUpdateVedraAvailability checks it
    // before calling.
    hr = NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kActionType, payload.Get(), progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    hr = GetCurrentWebFWUpdateVedraStateSettings(kStateType, state, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(state.Status == Status_Idle ? S_OK : E_FAIL);
}

HRESULT CWebFWUpdateVedraDataAdaptorHelper::ConstructWebFWUpdateVedraActionPayload(uint32_t action,
                                                                                  IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::ConstructWebFWUpdateVedraActionPayload");
    // *document is nulled right away, so a caller sees null whenever the text lookup fails.
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    std::wstring text;
    // ValueAt turns the action index into its text; an index outside the table fails before any
    // document is built.
    HRESULT hr = s_FWUpdateVedraActionValues.ValueAt(action, text);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(NetHelpers::BuildPayload(m_pDocumentCache, kStateType, document, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        // A payload template without FirmwareUpdateState gives E_ACCESSDENIED.
        if (!root.FirmwareUpdateState.exists())
            return E_ACCESSDENIED;
        root.FirmwareUpdateState.first().UpdateAction.append().Value.set(text);
        return S_OK;
    }));
}

HRESULT CWebFWUpdateVedraDataAdaptorHelper::ConstructFWUpdateConfigVedraPayload(FWUpdateConfigSettings wanted,
                                                                               IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::ConstructFWUpdateConfigVedraPayload");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    // Only AutomaticCheck and AutomaticUpdate are written, as "enabled" or "disabled";
    // wanted.UpdateLock is never sent.
    return KV_LOG_RETURN(NetHelpers::BuildPayload(m_pDocumentCache, kConfigType, document, [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        if (!root.FirmwareUpdateConfig.exists())
            return E_ACCESSDENIED;
        const KvConfigXml::fwudyn::CFirmwareUpdateConfig config = root.FirmwareUpdateConfig.first();
        config.AutomaticCheck.append().Value.set(wanted.AutomaticCheck ? L"enabled" : L"disabled");
        config.AutomaticUpdate.append().Value.set(wanted.AutomaticUpdate ? L"enabled" : L"disabled");
        return S_OK;
    }));
}

// Reads the configuration at kConfigUri and calls set with field 0, 1 or 2 for each present
// element whose text is found. The result is the last lookup tried, or
// ServiceError_ResourceNotAccessible when none is present. For example, AutomaticCheck "enabled"
// with unknown UpdateLockState text calls set(0, …) and then returns the lock lookup's failure.
template <class TSet>
HRESULT CWebFWUpdateVedraDataAdaptorHelper::ReadConfig(const std::wstring& type, KvUtils::CProgressAggregator* progress,
                                                       TSet set)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::ReadConfig");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(type, kConfigUri, document.Receive(), progress);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve FirmwareUpdateConfig resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const KvConfigXml::CKvConfigXml& root) -> HRESULT {
        HRESULT result = KvErrorCode::ServiceError_ResourceNotAccessible;
        if (!root.FirmwareUpdateConfig.exists())
            return result;
        const KvConfigXml::fwudyn::CFirmwareUpdateConfig config = root.FirmwareUpdateConfig.first();
        // Reusing position is harmless because set is called only after a successful lookup has
        // just written it.
        int32_t position = 0;
        if (config.AutomaticCheck.exists()) {
            result = s_EnableDisableValues.IndexOf(config.AutomaticCheck.first().Value.get(), position);
            if (SUCCEEDED(result))
                set(0, position);
        }
        if (config.AutomaticUpdate.exists()) {
            result = s_EnableDisableValues.IndexOf(config.AutomaticUpdate.first().Value.get(), position);
            if (SUCCEEDED(result))
                set(1, position);
        }
        if (config.UpdateLockState.exists()) {
            result = s_OnOffValues.IndexOf(config.UpdateLockState.first().Value.get(), position);
            if (SUCCEEDED(result))
                set(2, position);
        }
        return result;
    }));
}

HRESULT CWebFWUpdateVedraDataAdaptorHelper::GetCurrentWebFWUpdateConfigSettings(const std::wstring& type,
                                                                                FWUpdateConfigSettings& settings,
                                                                                KvUtils::CProgressAggregator* progress)
{
    // Field 0 is AutomaticCheck, 1 AutomaticUpdate and 2 UpdateLock; a value is true only for
    // position 1, and absent elements keep the caller's values.
    return ReadConfig(type, progress, [&](int field, int32_t position) {
        bool* const fields[] = {&settings.AutomaticCheck, &settings.AutomaticUpdate, &settings.UpdateLock};
        *fields[field] = position == 1;
    });
}

HRESULT CWebFWUpdateVedraDataAdaptorHelper::GetCurrentWebFWUpdateConfigSettingsInWstr(
    const std::wstring& type, FWUpdateConfigSettingsText& settings, KvUtils::CProgressAggregator* progress)
{
    // Field 2, the lock, takes the power texts and the other two take the feature texts.
    return ReadConfig(type, progress, [&](int field, int32_t position) {
        std::wstring* const fields[] = {&settings.AutomaticCheck, &settings.AutomaticUpdate, &settings.UpdateLock};
        *fields[field] = field == 2 ? PowerText(position) : FeatureText(position);
    });
}

// Reads the current configuration and, only when the check or update flag differs, PUTs the wanted
// one; unchanged settings return S_OK without a write.
HRESULT CWebFWUpdateVedraDataAdaptorHelper::CheckAndUpdateWebFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted,
                                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CWebFWUpdateVedraDataAdaptorHelper::CheckAndUpdateWebFWUpdateVedraAvailability");
    KvUtils::CProgressAggregator steps(progress, 68);
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    FWUpdateConfigSettings current;
    HRESULT hr = GetCurrentWebFWUpdateConfigSettings(kConfigType, current, &steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // StepOn returning false means the progress chain was cancelled; this is tested after the read
    // and again after the PUT.
    if (!NetHelpers::StepOn(&steps))
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    // The update lock is the printer's to decide: it is neither compared nor sent.
    if (current.AutomaticCheck == wanted.AutomaticCheck && current.AutomaticUpdate == wanted.AutomaticUpdate)
        return KV_LOG_RETURN(S_OK);
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    hr = ConstructFWUpdateConfigVedraPayload(wanted, payload.Receive());
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // The URI the printer registered for kConfigType is preferred, and kConfigUri is used when
    // none is registered.
    std::wstring uri = NetHelpers::RegisteredUri(m_pDocumentCache, kConfigType);
    if (uri.empty())
        uri = kConfigUri;
    hr = NetHelpers::PutDocument(m_pHTTPClient, uri, payload.Get(), 0, 0, &steps);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Failed to set FW Update elements in CheckAndUpdateWebFWUpdateVedraAvailability");
        return KV_LOG_RETURN(hr);
    }
    if (!NetHelpers::StepOn(&steps))
        return KV_LOG_RETURN(KvErrorCode::Error_Cancelled);
    // Here hr is the successful PUT result.
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
