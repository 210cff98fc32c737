// Reading the cloud-printing configuration resource.
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"

#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;

// Both the cache and the client are held with their own references until the destructor disposes
// of them.
CNimbuloConfigDynDataAdaptorHelper::CNimbuloConfigDynDataAdaptorHelper(IXmlDocumentCache* cache,
                                                                       KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CNimbuloConfigDynDataAdaptorHelper::~CNimbuloConfigDynDataAdaptorHelper()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Fetches the cloud configuration document from the cache. failureLine is logged only when the
// cache call fails, and that failure is returned as is. A cache success that yields no document
// becomes E_ACCESSDENIED, so S_OK always comes with a document.
HRESULT CNimbuloConfigDynDataAdaptorHelper::FetchConfigDyn(const wchar_t* failureLine,
                                                           KvUtils::CProgressAggregator* progress,
                                                           KvUtils::TDisposablePtr<IXmlDocument>& document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::FetchConfigDyn");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::NimbuloResourceType_NimbuloConfigDyn.ResourceType,
                                                     document.Receive(), progress, true);
    if (FAILED(hr)) {
        // failureLine goes in as the argument of "%s" rather than as the format, so its text is
        // never read as format directives.
        KV_LOG_ERROR(L"%s", failureLine);
        return KV_LOG_RETURN(hr);
    }
    return KV_LOG_RETURN(document ? S_OK : E_ACCESSDENIED);
}

// Fetch, then bind: read gets the NimbuloConfigDyn element and its HRESULT is the result. Only
// CXmlNotAccessibleException is turned into a code here; anything else thrown while reading leaves
// this method.
template <class TRead>
HRESULT CNimbuloConfigDynDataAdaptorHelper::ReadConfigDyn(const wchar_t* failureLine,
                                                          KvUtils::CProgressAggregator* progress, TRead read)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::ReadConfigDyn");
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = FetchConfigDyn(failureLine, progress, document);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        const cx::CKvConfigXml root = GetConfigDocument(document.Get());
        if (!root.NimbuloConfigDyn.exists())
            return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
        return KV_LOG_RETURN(read(root.NimbuloConfigDyn.first()));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

// info.ConnectionState takes the raw text of XMPPConnectionState; info is left unchanged on every
// failure.
HRESULT CNimbuloConfigDynDataAdaptorHelper::GetCloudConnectioState(InkSubscriptionInfo& info,
                                                                   KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetCloudConnectioState");
    return KV_LOG_RETURN(ReadConfigDyn(L"Unable to retrieve NimbuloConfigDyn resource", progress,
                                       [&](const cx::nimb::CNimbuloConfigDyn& config) {
                                           if (!config.XMPPConnectionState.exists())
                                               return ServiceError_ResourceNotAccessible;
                                           info.ConnectionState = config.XMPPConnectionState.first().Value.get();
                                           return S_OK;
                                       }));
}

// The administrator's settings, the registration and its waits.

namespace {

const wchar_t kReadFailure[] = L"Unable to retrieve NimbuloConfigDyn resource";
const wchar_t kClaimPostcard[] = L"gc:Gen2CloudServiceResourceType/claimPostcard";
const wchar_t kNimbuloConfigDyn[] = L"nimb:NimbuloResourceType/NimbuloConfigDyn";
// 1-based positions in s_RegistrationStateValues, compared with what IndexOf reports. kRegistering
// is also the position ConstructCloudRegistrationPayload turns into text for the registration
// request.
const int32_t kUnregistered = 1;
const int32_t kRegistering = 2;
const int32_t kRegistered = 3;
// Written into RegistrationTriggeredBy by the registration payload and compared against on read in
// GetwstrRegistrationTriggeredBy.
const int kTriggeredBySoftware = 3;  // facet index of "software"

// These values 0 to 3 are what AdminSettingText takes as its service argument.
enum AllowedService { Service_OptIn, Service_ConsumableSubscription, Service_Email, Service_Sip };

// The element of an allowed service; an empty wrapper when it is not there.
cx::CAdditionalPhoneLineType ServiceElement(const cx::nimb::CAllowedServices& services, int32_t service)
{
    // default takes Service_Sip and any other number too; a service of 7 would read SipService.
    switch (service) {
    case Service_OptIn:
        return services.OptIn.first();
    case Service_ConsumableSubscription:
        return services.ConsumableSubscription.first();
    case Service_Email:
        return services.EmailService.first();
    default:
        return services.SipService.first();
    }
}

// Only the last four characters of a printer id reach the log.
std::wstring LoggedPrinterId(const std::wstring& id)
{
    // For example, "ABCDEF12" logs as "...EF12", while an id of four characters or fewer logs as
    // empty, so a short id never appears in full.
    return id.size() > 4 ? L"..." + id.substr(id.size() - 4) : std::wstring();
}

} // namespace

// optIn picks the OptIn element, otherwise ConsumableSubscription. enabled becomes true only when
// the element's value is at position 1 of s_EnableDisableValues.
HRESULT CNimbuloConfigDynDataAdaptorHelper::AdminSetting(bool optIn, bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::AdminSetting");
    // Unknown until the printer says so: a failed read never reads as enabled.
    enabled = false;
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        if (!config.AllowedServices.exists())
            return ServiceError_ResourceNotAccessible;
        const cx::CAdditionalPhoneLineType element =
            ServiceElement(config.AllowedServices.first(), optIn ? Service_OptIn : Service_ConsumableSubscription);
        // first() on an absent element gives a wrapper without a node; the null node check catches
        // that case.
        if (!element.GetNode())
            return ServiceError_ResourceNotAccessible;
        int32_t position = 0;
        // A value not in the list makes IndexOf fail; that code is returned and enabled stays
        // false.
        const HRESULT hr = s_EnableDisableValues.IndexOf(element.Value.get(), position);
        if (SUCCEEDED(hr))
            enabled = position == 1;
        return hr;
    }));
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::IsAdminOptInEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    return AdminSetting(true, enabled, progress);
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::IsAdminRefillaEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    return AdminSetting(false, enabled, progress);
}

// Uses the same lookup as AdminSetting but for any of the four services, and reports the answer as
// "Feature_Enabled" or "Feature_Disabled". text is left unchanged when the element is missing or
// its value is not in the list.
HRESULT CNimbuloConfigDynDataAdaptorHelper::AdminSettingText(int32_t service, std::wstring& text,
                                                             KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::AdminSettingText");
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        if (!config.AllowedServices.exists())
            return ServiceError_ResourceNotAccessible;
        const cx::CAdditionalPhoneLineType element = ServiceElement(config.AllowedServices.first(), service);
        if (!element.GetNode())
            return ServiceError_ResourceNotAccessible;
        int32_t position = 0;
        const HRESULT hr = s_EnableDisableValues.IndexOf(element.Value.get(), position);
        if (SUCCEEDED(hr))
            text = position == 1 ? L"Feature_Enabled" : L"Feature_Disabled";
        return hr;
    }));
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrAdminOptedIn(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return AdminSettingText(Service_OptIn, text, progress);
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrAdminRefilla(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return AdminSettingText(Service_ConsumableSubscription, text, progress);
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrEmailService(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return AdminSettingText(Service_Email, text, progress);
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrSipService(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    return AdminSettingText(Service_Sip, text, progress);
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrRegistrationState(std::wstring& text,
                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetwstrRegistrationState");
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        if (!config.RegistrationState.exists())
            return ServiceError_ResourceNotAccessible;
        // The state is passed on as its raw text, not as a position in s_RegistrationStateValues.
        text = config.RegistrationState.first().Value.get();
        return S_OK;
    }));
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrPlatformIdentifier(std::wstring& text,
                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetwstrPlatformIdentifier");
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        // Both RegistrationDetails and its PlatformIdentifier child must be present; either one
        // missing gives ServiceError_ResourceNotAccessible.
        if (!config.RegistrationDetails.exists() || !config.RegistrationDetails.first().PlatformIdentifier.exists())
            return ServiceError_ResourceNotAccessible;
        text = config.RegistrationDetails.first().PlatformIdentifier.first().Value.get();
        return S_OK;
    }));
}

HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrRegistrationTriggeredBy(std::wstring& text,
                                                                           KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetwstrRegistrationTriggeredBy");
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        if (!config.RegistrationDetails.exists() || !config.RegistrationDetails.first().RegistrationTriggeredBy.exists())
            return ServiceError_ResourceNotAccessible;
        // getEnumeration yields the facet index of the value. Only kTriggeredBySoftware maps to
        // "software"; every other index gives "Invalid" and still returns S_OK.
        const int index = config.RegistrationDetails.first().RegistrationTriggeredBy.first().Value.getEnumeration();
        text = index == kTriggeredBySoftware ? L"software" : L"Invalid";
        return S_OK;
    }));
}

// Reads the claim postcard, a separate resource from the configuration document, straight from the
// cache. Going through WalkDocument, anything thrown becomes a code instead of leaving the method.
HRESULT CNimbuloConfigDynDataAdaptorHelper::GetwstrClaimPostcard(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::GetwstrClaimPostcard");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = m_pDocumentCache->GetDocument(kClaimPostcard, document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve claim postcard resource");
        return KV_LOG_RETURN(hr);
    }
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    return KV_LOG_RETURN(NetHelpers::WalkDocument(document.Get(), [&](const cx::CKvConfigXml& root) -> HRESULT {
        if (!root.Postcard.exists())
            return ServiceError_ResourceNotAccessible;
        text = root.Postcard.first().Value.get();
        return S_OK;
    }));
}

// registered is cleared first. printerId is set only when the state is registered, the beacon is
// enabled and PrinterID is present. optedIn is written only when includeOptIn is set and OptIn is
// present. The read also stores the state position in m_lRegistrationState, which the polling in
// RegisterForCloudServices depends on.
HRESULT CNimbuloConfigDynDataAdaptorHelper::IsRegisteredForCloudServices(bool& registered, bool includeOptIn,
                                                                         bool& optedIn, std::wstring& printerId,
                                                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::IsRegisteredForCloudServices");
    registered = false;
    return KV_LOG_RETURN(ReadConfigDyn(kReadFailure, progress, [&](const cx::nimb::CNimbuloConfigDyn& config) -> HRESULT {
        HRESULT hr = ServiceError_ResourceNotAccessible;
        if (config.RegistrationState.exists()) {
            int32_t state = 0;
            if (SUCCEEDED(s_RegistrationStateValues.IndexOf(config.RegistrationState.first().Value.get(), state)))
                registered = state == kRegistered;
            // A value not in the list leaves state at 0 and stores 0, so the registration loops
            // see neither unregistered nor registering and end their wait.
            m_lRegistrationState = state;
            if (state == kRegistered) {
                KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices  - Printer is registered");
                if (config.BeaconState.exists()) {
                    int32_t beacon = 0;
                    if (FAILED(s_EnableDisableValues.IndexOf(config.BeaconState.first().Value.get(), beacon))) {
                        KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices  - Failed to evaluate BeaconState");
                    } else {
                        KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices  - Got Beacon State");
                        // Beacon position 1 is enabled; any other position logs and leaves
                        // printerId as the caller gave it.
                        if (beacon != 1) {
                            KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices  - BeaconState is disabled");
                        } else if (config.PrinterID.exists()) {
                            printerId = config.PrinterID.first().Value.get();
                            KV_LOG(KvLogging::LogFlagInfo, L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices PrinterID: %s",
                                   LoggedPrinterId(printerId).c_str());
                        } else {
                            KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices  - PrinterID not available");
                        }
                    }
                }
            }
            // A present RegistrationState is a success even when its value was unknown.
            hr = S_OK;
        }
        if (includeOptIn && config.AllowedServices.exists() && config.AllowedServices.first().OptIn.exists()) {
            int32_t position = 0;
            // The opt-in lookup replaces hr. A readable OptIn turns a missing RegistrationState
            // into success, and an unknown OptIn value fails the call even after the state was
            // read.
            hr = s_EnableDisableValues.IndexOf(config.AllowedServices.first().OptIn.first().Value.get(), position);
            if (SUCCEEDED(hr))
                optedIn = position == 1;
        }
        return hr;
    }));
}

// Turns a registration-state position into a new cloud configuration document for sending.
// Positions below 1 are refused before the unsigned cast, so -1 can never reach ValueAt as
// 4294967295. A missing cache is reported by BuildPayload as ServiceError_NotInitialized.
HRESULT CNimbuloConfigDynDataAdaptorHelper::ConstructCloudRegistrationPayload(int32_t position, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::ConstructCloudRegistrationPayload");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    std::wstring text;
    HRESULT hr = position < 1 ? E_INVALIDARG : s_RegistrationStateValues.ValueAt(static_cast<uint32_t>(position), text);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(NetHelpers::BuildPayload(m_pDocumentCache, kNimbuloConfigDyn, document, [&](const cx::CKvConfigXml& root) -> HRESULT {
        if (!root.NimbuloConfigDyn.exists())
            return E_ACCESSDENIED;
        const cx::nimb::CNimbuloConfigDyn config = root.NimbuloConfigDyn.first();
        // The empty document gets one RegistrationState holding the state's text, plus
        // RegistrationDetails whose RegistrationTriggeredBy is the software facet.
        config.RegistrationState.append().Value.set(text);
        config.RegistrationDetails.append().RegistrationTriggeredBy.append().Value.setEnumeration(kTriggeredBySoftware);
        return S_OK;
    }));
}

// Sends a request with the state registering to the printer's registered NimbuloConfigDyn URI,
// then polls the configuration. The first wait lasts while the printer still reports unregistered;
// the second lasts while it reports registering. Both share one deadline of
// kRegistrationTimeoutMs, with kRegistrationPollMs between reads.
HRESULT CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices(std::wstring& printerId,
                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices");
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> request;
    HRESULT hr = ConstructCloudRegistrationPayload(kRegistering, request.Receive());
    if (FAILED(hr) || !request)
        return KV_LOG_RETURN(hr);
    // The target URI comes from the cache's registration of the type; an unregistered type fails
    // here with nothing sent.
    hr = NetHelpers::PutRegistered(m_pHTTPClient, m_pDocumentCache, kNimbuloConfigDyn, request.Get(), progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);

    // steps wraps the caller's progress; each StepOn below and each cache read made by check
    // report through it, and a false step ends the method with Error_Cancelled.
    KvUtils::CProgressAggregator steps(progress, 62);
    KvUtils::CTickCountHelper timer(kRegistrationTimeoutMs);
    bool registered = false;
    bool optedIn = false;
    // Each check rereads the document and refreshes registered, optedIn, printerId and
    // m_lRegistrationState together.
    auto check = [&] { return IsRegisteredForCloudServices(registered, true, optedIn, printerId, &steps); };
    auto timedOut = [&] {
        const HRESULT timeout = Error_OperationTimeout;
        KV_LOG_ERROR(L"CNimbuloConfigDynDataAdaptorHelper::RegisterForCloudServices tickCountTimer.IsPeriodElapsed HR %% 0x%08X ",
                     timeout);
        return timeout;
    };
    // One read comes before any pause, so a printer that has already left the unregistered state
    // skips the first loop.
    hr = check();
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // Runs while the printer has not yet taken up the request; a failed read or a cancelled step
    // ends it at once.
    while (m_lRegistrationState == kUnregistered) {
        if (timer.IsExpired())
            return KV_LOG_RETURN(timedOut());
        NetHelpers::Pause(kRegistrationPollMs);
        hr = check();
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (!NetHelpers::StepOn(&steps))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    // registered becomes true only together with state kRegistered, which ends the loop through
    // the return below. 846 is reached only when the very first check already found the printer
    // registered.
    while (!registered) {
        if (!NetHelpers::StepOn(&steps))
            return KV_LOG_RETURN(Error_Cancelled);
        hr = check();
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // "error" and "retrying" end the wait at once: the printer gave up on this request.
        if (m_lRegistrationState != kRegistering)
            return KV_LOG_RETURN(m_lRegistrationState == kRegistered ? hr : Error_OperationTimeout);
        // The timer was started before the first loop, so time spent waiting for unregistered to
        // end counts against this phase too.
        if (timer.IsExpired())
            return KV_LOG_RETURN(timedOut());
        NetHelpers::Pause(kRegistrationPollMs);
        if (!NetHelpers::StepOn(&steps))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
