// The configuration data adaptor's network, cloud printing, consent, web firmware update, disk drive
// and first-use operations. Most of them first run their feature's manifest step, which registers
// where this printer keeps the feature's resources; without it the helper would not know the URIs.
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include "config/ConfigLog.h"
#include "confighelpers/DiskDriveCapDataAdaptorHelper.h"
#include "confighelpers/DiskDriveDataAdaptorHelper.h"
#include "confighelpers/IoMgmtDataAdaptorHelper.h"
#include "confighelpers/NetAppsCapDataAdaptorHelper.h"
#include "confighelpers/NetAppsDynDataAdaptorHelper.h"
#include "confighelpers/NetAppsSecureDynDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigCapDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"
#include "confighelpers/OOBEInfoDataAdaptorHelper.h"
#include "confighelpers/UsageDataCollectionSettingDataAdaptorHelper.h"
#include "confighelpers/WebFWUpdateVedraDataAdaptorHelper.h"
#include "confighelpers/WebFirmwareUpdateStateDataAdaptorHelper.h"
#include "documents/VedraResourceTable.h"
#include "foundation/utils/KvErrorCode.h"
#include "foundation/utils/Progress.h"
#include "io/httpclient/ScopedTimeouts.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using KvUtils::CProgressAggregator;

namespace {

using ManifestStepCall = HRESULT (CConfigDataAdaptor::*)(CProgressAggregator*);

// The manifest step and the helper share a child progress of two steps; a failed step or a
// cancellation during or after it ends the operation before the helper asks the printer anything.
template <class TCall>
HRESULT RunAfterManifest(CConfigDataAdaptor& adaptor, ManifestStepCall step, CProgressAggregator* progress,
                         TCall call)
{
    // The child has two steps: the manifest step reports into it while fetching, and the helper
    // call then receives the same child pointer.
    CProgressAggregator steps(progress, 2);
    // The step is a member pointer, so one template serves every manifest. A step already settled
    // returns at once without touching the printer.
    const HRESULT hr = (adaptor.*step)(&steps);
    // A fetch that the caller cancelled fails with the transport's abort: the caller asked for it.
    if (FAILED(hr))
        return steps.GoOn() ? hr : KvErrorCode::Error_Cancelled;
    // A false answer here is treated as cancellation, so the helper never sends a request once the
    // caller has given up.
    if (!steps.Step(0))
        return KvErrorCode::Error_Cancelled;
    return call(&steps);
}

// 10000 ms, set as the read limit for the whole Wi-Fi scan by GetWifiNetworks.
const DWORD kWifiScanReadTimeoutMs = 10000;

} // namespace

// One helper call after the named manifest step, inside the catch ladder; the call sees the child
// progress as `steps`.
#define KV_AFTER_MANIFEST(Name, Step, HelperDecl, call)                                                \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name);                 \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                                            \
        return RunAfterManifest(*this, &CConfigDataAdaptor::Step, progress, [&](CProgressAggregator* steps) { \
            HelperDecl;                                                                                \
            return helper.call;                                                                        \
        });                                                                                            \
    })
// One helper call with the caller's progress, no manifest.
#define KV_PLAIN(Name, HelperDecl, call)                                                \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name); \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                            \
        HelperDecl;                                                                    \
        return helper.call;                                                            \
    })

// Each shorthand declares the local named helper that the macros' call uses. The IoMgmt helper
// also receives m_IoMgmtManifest, which ParseIoMgmtManifest fills, and within the manifest macros
// it is built only after that step.
#define KV_IOMGMT CIoMgmtDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient, &m_IoMgmtManifest)
#define KV_NETAPPS_DYN CNetAppsDynDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)
#define KV_NETAPPS_SECURE CNetAppsSecureDynDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)
// The capability helpers get the cache alone, while the dynamic helpers are also given
// m_pHTTPClient.
#define KV_NIMBULO_CAP CNimbuloConfigCapDataAdaptorHelper helper(m_pDocumentCache)
#define KV_NIMBULO_DYN CNimbuloConfigDynDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)
#define KV_USAGE CUsageDataCollectionSettingDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)
#define KV_WEBFW CWebFirmwareUpdateStateDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)
#define KV_WEBFW_VEDRA CWebFWUpdateVedraDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient)

// --- Network ---

HRESULT CConfigDataAdaptor::IsWifiSupported(bool& supported, CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::IsWifiSupported");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // Written out in full rather than through KV_AFTER_MANIFEST because the helper's answer is
        // turned into a flag here.
        return RunAfterManifest(*this, &CConfigDataAdaptor::ParseIoMgmtManifest, progress,
                                [&](CProgressAggregator* steps) {
                                    KV_IOMGMT;
                                    // An adapter that answers is there, switched on or not.
                                    int32_t power = 0;
                                    // The power value itself is discarded; only whether the read
                                    // succeeds matters.
                                    const HRESULT hr = helper.GetWifiPower(power, steps);
                                    // supported is only ever set to true. On any failure,
                                    // including a missing IoMgmt manifest or a cancellation, it
                                    // keeps the caller's value.
                                    if (SUCCEEDED(hr))
                                        supported = true;
                                    return hr;
                                });
    });
}

HRESULT CConfigDataAdaptor::IsWifiAdminDisabled(bool& disabled, CProgressAggregator* progress)
{
    // Like every KV_AFTER_MANIFEST method, this runs the manifest step, then the cancellation
    // check, then one helper call with the child progress.
    KV_AFTER_MANIFEST(L"IsWifiAdminDisabled", ParseIoMgmtManifest, KV_IOMGMT, IsWifiAdminDisabled(disabled, steps));
}

HRESULT CConfigDataAdaptor::GetWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid,
                                            CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetWifiNetworks");
    // The scan's own read limit for its whole length; the connection's own value comes back on
    // every path, so a slow scan never leaves later reads with a shorter (or longer) limit.
    KvIOStack::CScopedTimeouts timeout(m_pHTTPClient);
    // Set, not AtLeast, so the scan gets exactly 10000 ms even when the connection had a longer
    // limit. The IoMgmt step inside can still raise its own fetch to 30000 ms, and its scope puts
    // the scan's 10000 back afterwards.
    timeout.Set(KvIOStack::CScopedTimeouts::Read, kWifiScanReadTimeoutMs);
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        return RunAfterManifest(*this, &CConfigDataAdaptor::ParseIoMgmtManifest, progress,
                                [&](CProgressAggregator* steps) {
                                    KV_IOMGMT;
                                    return helper.GetWifiNetworks(networks, ssid, steps);
                                });
    });
}

HRESULT CConfigDataAdaptor::GetActiveWifiProfile(WifiProfileInfo& profile, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetActiveWifiProfile", ParseIoMgmtManifest, KV_IOMGMT, GetActiveWifiProfile(profile, steps));
}

HRESULT CConfigDataAdaptor::GetActiveWifiDirectProfile(WifiProfileInfo& profile, CProgressAggregator* progress)
{
    // The Wi-Fi Direct profile is read by the same IoMgmt helper through its own method and fills
    // the same WifiProfileInfo type.
    KV_AFTER_MANIFEST(L"GetActiveWifiDirectProfile", ParseIoMgmtManifest, KV_IOMGMT,
                      GetActiveWifiDirectProfile(profile, steps));
}

HRESULT CConfigDataAdaptor::SetActiveWifiProfile(const WifiProfileInfo& profile, CProgressAggregator* progress)
{
    // Writes take the same IoMgmt route as reads, and the profile goes to the helper unchanged.
    KV_AFTER_MANIFEST(L"SetActiveWifiProfile", ParseIoMgmtManifest, KV_IOMGMT, SetActiveWifiProfile(profile, steps));
}

HRESULT CConfigDataAdaptor::GetVsaCodes(std::vector<VsaCodeInfo>& codes, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetVsaCodes", ParseIoMgmtManifest, KV_IOMGMT, GetVsaCodes(codes, steps));
}

HRESULT CConfigDataAdaptor::GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings,
                                          CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetIPSettings", ParseIoMgmtManifest, KV_IOMGMT, GetIPSettings(portTypes, settings, steps));
}

// Both overloads log as GetIPSettings. This one takes a single port type and fills one record; the
// other takes a set and fills a list.
HRESULT CConfigDataAdaptor::GetIPSettings(int32_t portType, IPSettings& settings, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetIPSettings", ParseIoMgmtManifest, KV_IOMGMT, GetIPSettings(portType, settings, steps));
}

HRESULT CConfigDataAdaptor::SetConfigMethod(const IPSettings& settings, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"SetConfigMethod", ParseIoMgmtManifest, KV_IOMGMT, SetConfigMethod(settings, steps));
}

HRESULT CConfigDataAdaptor::GetProxyInfo(ProxyInfo& info, CProgressAggregator* progress)
{
    // Proxy reads and writes need no manifest. The helper gets the caller's progress directly,
    // with no child and no cancellation check before it.
    KV_PLAIN(L"GetProxyInfo", KV_NETAPPS_DYN, GetProxyInfo(info, progress));
}

HRESULT CConfigDataAdaptor::SetProxyInfo(const ProxyInfo& info, CProgressAggregator* progress)
{
    KV_PLAIN(L"SetProxyInfo", KV_NETAPPS_DYN, SetProxyInfo(info, progress));
}

HRESULT CConfigDataAdaptor::IsProxySupported(bool& supported, CProgressAggregator* progress)
{
    // The capability helper is declared inline because no shorthand builds it.
    KV_PLAIN(L"IsProxySupported", CNetAppsCapDataAdaptorHelper helper(m_pDocumentCache),
             IsProxySupported(supported, progress));
}

HRESULT CConfigDataAdaptor::SetDirectPrint(const std::wstring& state, CProgressAggregator* progress)
{
    KV_PLAIN(L"SetDirectPrint", KV_NETAPPS_DYN, SetDirectPrint(state, progress));
}

HRESULT CConfigDataAdaptor::IsProxyConfigEnabled(bool& enabled, CProgressAggregator* progress)
{
    // Proxy and WPAD enablement come from the secure NetApps resources. Unlike the proxy calls
    // above, these two wait for that manifest first.
    KV_AFTER_MANIFEST(L"IsProxyConfigEnabled", ParseNetAppsSecureManifest, KV_NETAPPS_SECURE,
                      IsProxyConfigEnabled(enabled, steps));
}

HRESULT CConfigDataAdaptor::IsWPADConfigEnabled(bool& enabled, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"IsWPADConfigEnabled", ParseNetAppsSecureManifest, KV_NETAPPS_SECURE,
                      IsWPADConfigEnabled(enabled, steps));
}

// --- Cloud printing and usage-data consent ---

HRESULT CConfigDataAdaptor::IsAdminOptInSupported(bool& supported, CProgressAggregator* progress)
{
    // Support for admin opt-in is read through the capabilities helper, and its enablement below
    // through the dynamic one, both after the Nimbulo manifest.
    KV_AFTER_MANIFEST(L"IsAdminOptInSupported", ParseNimbuloManifest, KV_NIMBULO_CAP,
                      IsAdminOptInSupported(supported, steps));
}

HRESULT CConfigDataAdaptor::IsCloudRegistrationSupported(bool& supported, bool& optInSupported,
                                                         CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"IsCloudRegistrationSupported", ParseNimbuloManifest, KV_NIMBULO_CAP,
                      IsCloudRegistrationSupported(supported, optInSupported, steps));
}

HRESULT CConfigDataAdaptor::IsAdminOptInEnabled(bool& enabled, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"IsAdminOptInEnabled", ParseNimbuloManifest, KV_NIMBULO_DYN, IsAdminOptInEnabled(enabled, steps));
}

HRESULT CConfigDataAdaptor::IsAdminRefillaEnabled(bool& enabled, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"IsAdminRefillaEnabled", ParseNimbuloManifest, KV_NIMBULO_DYN,
                      IsAdminRefillaEnabled(enabled, steps));
}

// Generates one method per text field. #Name supplies the logged name, and each method calls the
// helper method of the same name with the child progress.
#define KV_NIMBULO_TEXT(Name)                                                                    \
    HRESULT CConfigDataAdaptor::Name(std::wstring& text, CProgressAggregator* progress)         \
    {                                                                                            \
        KV_AFTER_MANIFEST(#Name, ParseNimbuloManifest, KV_NIMBULO_DYN, Name(text, steps)); \
    }
KV_NIMBULO_TEXT(GetwstrAdminRefilla)
KV_NIMBULO_TEXT(GetwstrAdminOptedIn)
KV_NIMBULO_TEXT(GetwstrEmailService)
KV_NIMBULO_TEXT(GetwstrSipService)
KV_NIMBULO_TEXT(GetwstrPlatformIdentifier)
KV_NIMBULO_TEXT(GetwstrRegistrationState)
KV_NIMBULO_TEXT(GetwstrRegistrationTriggeredBy)
#undef KV_NIMBULO_TEXT

HRESULT CConfigDataAdaptor::GetwstrClaimPostcard(std::wstring& text, CProgressAggregator* progress)
{
    // This one waits on the Gen2 cloud-service manifest instead of Nimbulo, but reads through the
    // same dynamic Nimbulo helper.
    KV_AFTER_MANIFEST(L"GetwstrClaimPostcard", ParsGen2CloudServiceManifest, KV_NIMBULO_DYN,
                      GetwstrClaimPostcard(text, steps));
}

HRESULT CConfigDataAdaptor::IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn,
                                                         std::wstring& printerId, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"IsRegisteredForCloudServices", ParseNimbuloManifest, KV_NIMBULO_DYN,
                      IsRegisteredForCloudServices(registered, includeOptIn, optedIn, printerId, steps));
}

HRESULT CConfigDataAdaptor::RegisterForCloudServices(std::wstring& printerId, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"RegisterForCloudServices", ParseNimbuloManifest, KV_NIMBULO_DYN,
                      RegisterForCloudServices(printerId, steps));
}

HRESULT CConfigDataAdaptor::UserConsentState(std::wstring& text, CProgressAggregator* progress)
{
    // Usage-data consent calls are gated by the Nimbulo manifest as well. Some names differ from
    // the helper's: SetUserConsent calls SetUserConsentState, and UserAdminSetting calls
    // AdminSetting.
    KV_AFTER_MANIFEST(L"UserConsentState", ParseNimbuloManifest, KV_USAGE, UserConsentState(text, steps));
}

HRESULT CConfigDataAdaptor::SetUserConsent(const std::wstring& value, CProgressAggregator* progress)
{
    // Setters hand m_pHTTPClient to the helper method as well as to its constructor.
    KV_AFTER_MANIFEST(L"SetUserConsent", ParseNimbuloManifest, KV_USAGE,
                      SetUserConsentState(m_pHTTPClient, value, steps));
}

HRESULT CConfigDataAdaptor::UserAdminSetting(std::wstring& text, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"UserAdminSetting", ParseNimbuloManifest, KV_USAGE, AdminSetting(text, steps));
}

HRESULT CConfigDataAdaptor::GetCollectedBy(std::wstring& text, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetCollectedBy", ParseNimbuloManifest, KV_USAGE, GetCollectedBy(text, steps));
}

HRESULT CConfigDataAdaptor::SetUserConsentCollectedBy(const std::wstring& value, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"SetUserConsentCollectedBy", ParseNimbuloManifest, KV_USAGE,
                      SetUserConsentCollectedBy(m_pHTTPClient, value, steps));
}

HRESULT CConfigDataAdaptor::SetUserConsentSource(const std::wstring& value, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"SetUserConsentSource", ParseNimbuloManifest, KV_USAGE,
                      SetUserConsentSource(m_pHTTPClient, value, steps));
}

HRESULT CConfigDataAdaptor::GetDevicePurpose(std::wstring& text, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetDevicePurpose", ParseNimbuloManifest, KV_USAGE, GetDevicePurpose(text, steps));
}

HRESULT CConfigDataAdaptor::GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum,
                                                            CProgressAggregator* progress)
{
    // Both outputs are filled by a single helper call.
    KV_AFTER_MANIFEST(L"GetUserLocationNumberOfEmployee", ParseNimbuloManifest, KV_USAGE,
                      GetUserLocationNumberOfEmployee(minimum, maximum, steps));
}

HRESULT CConfigDataAdaptor::SetUserLocation(int32_t userLocation, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"SetUserLocation", ParseNimbuloManifest, KV_USAGE,
                      SetUserLocation(m_pHTTPClient, userLocation, steps));
}

HRESULT CConfigDataAdaptor::IsColorAccessControlSupported(bool& supported, CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::IsColorAccessControlSupported");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // The answer comes from the manifest alone: no helper runs, and supported becomes true
        // only when the step succeeds and the caller has not cancelled. Since this step keeps
        // nothing, even an empty manifest counts, while an absent one returns
        // ServiceError_ResourceNotSupported with supported untouched.
        return RunAfterManifest(*this, &CConfigDataAdaptor::ParseColorAccessControlManifest, progress,
                                [&](CProgressAggregator*) {
                                    supported = true;
                                    return static_cast<HRESULT>(S_OK);
                                });
    });
}

// --- The printer's own web firmware update ---

HRESULT CConfigDataAdaptor::CheckWebFWUpdateAvailability(WebFWUpdateState& state, CProgressAggregator* progress)
{
    // The web firmware calls come in two families. These wait on the WebFWUpdate manifest and use
    // its helper; the Vedra ones below wait on their own manifest and use their own helper.
    KV_AFTER_MANIFEST(L"CheckWebFWUpdateAvailability", ParseWebFWUpdateManifest, KV_WEBFW,
                      CheckWebFWUpdateAvailability(state, steps));
}

HRESULT CConfigDataAdaptor::StartWebFWDownload(std::wstring& sessionUri, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"StartWebFWDownload", ParseWebFWUpdateManifest, KV_WEBFW, StartWebFWDownload(sessionUri, steps));
}

HRESULT CConfigDataAdaptor::WaitForWebFWDownload(std::wstring sessionUri, WebFWUpdateState& state,
                                                 CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"WaitForWebFWDownload", ParseWebFWUpdateManifest, KV_WEBFW,
                      WaitForWebFWDownload(sessionUri, state, steps));
}

HRESULT CConfigDataAdaptor::WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                                        CProgressAggregator* progress)
{
    // timeoutMs and intervalMs reach only the helper, so time spent on the manifest step comes on
    // top of the wait.
    KV_AFTER_MANIFEST(L"WaitForFWUpdateInstallState", ParseWebFWUpdateManifest, KV_WEBFW,
                      WaitForFWUpdateInstallState(state, timeoutMs, intervalMs, steps));
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateStatus(WebFWUpdateState& state, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"ResetWebFWUpdateStatus", ParseWebFWUpdateManifest, KV_WEBFW,
                      ResetWebFWUpdateStatus(state, steps));
}

HRESULT CConfigDataAdaptor::SetAutoWebFWUpdates(bool enable, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"SetAutoWebFWUpdates", ParseWebFWUpdateManifest, KV_WEBFW, SetAutoWebFWUpdates(enable, steps));
}

HRESULT CConfigDataAdaptor::CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"CheckWebFWUpdateVedraAvailability", ParseWebFWUpdateVedraManifest, KV_WEBFW_VEDRA,
                      CheckWebFWUpdateVedraAvailability(state, steps));
}

HRESULT CConfigDataAdaptor::CheckFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted,
                                                           CProgressAggregator* progress)
{
    // This calls CheckAndUpdateWebFWUpdateVedraAvailability, not a plain check, passing the wanted
    // settings through.
    KV_AFTER_MANIFEST(L"CheckFWUpdateVedraAvailability", ParseWebFWUpdateVedraManifest, KV_WEBFW_VEDRA,
                      CheckAndUpdateWebFWUpdateVedraAvailability(wanted, steps));
}

HRESULT CConfigDataAdaptor::GetCurrentWebFWUpdateConfig(FWUpdateConfigSettings& settings, CProgressAggregator* progress)
{
    // The resource type read is fixed to the firmware-update config element. The InWstr variant
    // below reads the same element into its text settings type.
    KV_AFTER_MANIFEST(
        L"GetCurrentWebFWUpdateConfig", ParseWebFWUpdateVedraManifest, KV_WEBFW_VEDRA,
        GetCurrentWebFWUpdateConfigSettings(VedraResources::FirmwareUpdateElementType_FirmwareUpdateConfig.ResourceType,
                                            settings, steps));
}

HRESULT CConfigDataAdaptor::GetCurrentWebFWUpdateConfigInWstr(FWUpdateConfigSettingsText& settings,
                                                              CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"GetCurrentWebFWUpdateConfigInWstr", ParseWebFWUpdateVedraManifest, KV_WEBFW_VEDRA,
                      GetCurrentWebFWUpdateConfigSettingsInWstr(
                          VedraResources::FirmwareUpdateElementType_FirmwareUpdateConfig.ResourceType, settings, steps));
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, CProgressAggregator* progress)
{
    KV_AFTER_MANIFEST(L"ResetWebFWUpdateVedraStatus", ParseWebFWUpdateVedraManifest, KV_WEBFW_VEDRA,
                      ResetWebFWUpdateVedraStatus(state, steps));
}

// --- Disk drive ---

HRESULT CConfigDataAdaptor::GetDiskDriveConfig(DiskDriveConfig& config, CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetDiskDriveConfig");
    // DiskDrivePresent mirrors m_bDiskDriveManifestKnown. When that is false, the operation ends
    // with S_OK, touches no other field and asks the printer nothing.
    config.DiskDrivePresent = m_bDiskDriveManifestKnown;
    if (!m_bDiskDriveManifestKnown)
        return KV_LOG_RETURN(S_OK);
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CDiskDriveCapDataAdaptorHelper helper(m_pDocumentCache);
        // The capabilities have a default place: the helper answers even when the manifest did not.
        CProgressAggregator steps(progress, 2);
        // The manifest step's result is ignored: a failure or an absent manifest still leads to
        // the helper call. Step(0) is reported only when the step succeeded.
        if (SUCCEEDED(ParseDiskDriveManifest(&steps)))
            steps.Step(0);
        // The helper gets the caller's progress rather than steps.
        return helper.GetDiskDriveConfig(config, progress);
    });
}

HRESULT CConfigDataAdaptor::GetDiskDriveData(DiskDriveData& data, CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetDiskDriveData");
    // Unlike the config call, this one is not gated by m_bDiskDriveManifestKnown. The step is
    // tried, its result ignored, and the helper always called.
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CDiskDriveDataAdaptorHelper helper(m_pDocumentCache);
        CProgressAggregator steps(progress, 2);
        if (SUCCEEDED(ParseDiskDriveManifest(&steps)))
            steps.Step(0);
        return helper.GetDiskDriveData(data, progress);
    });
}

// --- First-use state ---

HRESULT CConfigDataAdaptor::GetOOBEStatusXMLData(std::wstring& text, CProgressAggregator* progress)
{
    // The first-use helper is declared inline and is built over the cache only.
    KV_AFTER_MANIFEST(L"GetOOBEStatusXMLData", ParseOOBEManifest, COOBEInfoDataAdaptorHelper helper(m_pDocumentCache),
                      GetOOBEStatusXMLData(text, steps));
}

#undef KV_WEBFW_VEDRA
#undef KV_WEBFW
#undef KV_USAGE
#undef KV_NIMBULO_DYN
#undef KV_NIMBULO_CAP
#undef KV_NETAPPS_SECURE
#undef KV_NETAPPS_DYN
#undef KV_IOMGMT
#undef KV_PLAIN
#undef KV_AFTER_MANIFEST

} // namespace KvDeviceModel
