// configquery's network and cloud blocks:
//
//       WifiSupported: no
//       WifiAdminDisabled: 0x83E8E8EA ServiceError_ResourceNotAccessible
//       VsaCode: 1204 severity 2
//       WifiNetwork: SimNet channel 11 signal 4      (--wifi-scan only)
//       ProxySupported: yes
//       ProxyURI: proxy.example
//       ProxyPassword: present
//       WPADConfigEnabled: yes
//
//       RegistrationState: registered
//       PrinterID: ...0001
//       ClaimPostcard: present
//       WebFWUpdateConfig: Feature_Enabled Feature_Disabled Power_On
//
// A value the printer could not give shows the code's name. Secrets (pass phrases, WEP keys, the
// proxy password, the claim postcard) show only whether there is one; the printer's ID only its
// last four characters.
#include "tools/configquery/NetworkReport.h"  // Winsock 2 before windows.h

#include "config/FWUpdateConfig.h"
#include "config/NetAppsConfig.h"
#include "config/NetAppsSecureConfig.h"
#include "config/NimbuloConfig.h"
#include "config/WebFWUpdateVedraConfig.h"
#include "config/WifiConfig.h"

namespace KvConfigQuery {

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

namespace {

template <class I>
bool Facade(IConfigService* service, TDisposablePtr<I>& object, const wchar_t* name, CReport& report)
{
    const HRESULT hr = service->GetInterface(object.Receive(), nullptr);
    if (SUCCEEDED(hr))
        return true;
    report.Fail(name, hr);
    return false;
}

std::wstring LastFour(const std::wstring& id)
{
    // "PRN-0001" gives "...0001". An ID of four characters or fewer becomes that many asterisks,
    // so a short ID is never shown whole, and an empty one gives an empty value.
    return id.size() <= 4 ? std::wstring(id.size(), L'*') : L"..." + id.substr(id.size() - 4);
}

} // namespace

// All three facades are fetched before the first value line. The answer is false when a facade
// failed, or when any value failed with a code that IsAbsence does not count as a missing feature.
bool ReportNetwork(IConfigService* service, bool scanWifi, CReport& report)
{
    TDisposablePtr<IWifiConfig> wifi;
    TDisposablePtr<INetAppsConfig> netApps;
    TDisposablePtr<INetAppsSecureConfig> secure;
    // The || chain stops at the first facade that fails, so only that facade's error line appears
    // and the later facades are never asked for.
    if (!Facade(service, wifi, L"wifi", report) || !Facade(service, netApps, L"netapps", report) ||
        !Facade(service, secure, L"netapps-secure", report))
        return false;
    CLines lines(report);
    bool flag = false;
    HRESULT hr = wifi->IsWifiSupported(flag, nullptr);
    lines.Flag(L"WifiSupported", hr, flag);
    // With scanWifi, a failed IsWifiSupported call or a "no" answer still rules the scan out.
    const bool scan = scanWifi && SUCCEEDED(hr) && flag;
    flag = false;
    hr = wifi->IsWifiAdminDisabled(flag, nullptr);
    lines.Flag(L"WifiAdminDisabled", hr, flag);
    WifiProfileInfo profile;
    hr = wifi->GetActiveWifiProfile(profile, nullptr);
    lines.Value(L"WifiSSID", hr, profile.SSID);
    // The key shares the SSID's result code and shows only "none" or "present", never the key.
    lines.Secret(L"WifiKey", hr, profile.Key);
    std::vector<VsaCodeInfo> codes;
    hr = wifi->GetVsaCodes(codes, nullptr);
    // A failed call gives one VsaCode line holding the code's name. On success each code gets its
    // own line, and an empty list gives none. These lines go straight to report and do not change
    // lines.Passed().
    if (FAILED(hr))
        lines.Value(L"VsaCode", hr, L"");
    for (const VsaCodeInfo& code : codes)
        report.Line(L"VsaCode", std::to_wstring(code.RuleNumber) + L" severity " + std::to_wstring(code.Severity));
    // A scan switches the printer's Wi-Fi radio on, also one its owner switched off: only on request,
    // and only of a printer with a Wi-Fi adapter.
    std::vector<WifiNetworkInfo> networks;
    // Without a scan, hr is S_OK and the list stays empty, so no WifiNetwork line is written at
    // all.
    hr = scan ? wifi->SearchForWifiNetworks(networks, L"", nullptr) : S_OK;
    if (FAILED(hr))
        lines.Value(L"WifiNetwork", hr, L"");
    for (const WifiNetworkInfo& network : networks)
        report.Line(L"WifiNetwork", network.SSID + L" channel " + std::to_wstring(network.Channel) + L" signal " +
                                        std::to_wstring(network.SignalStrength));
    flag = false;
    hr = netApps->IsProxySupported(flag, nullptr);
    lines.Flag(L"ProxySupported", hr, flag);
    ProxyInfo proxy;
    hr = netApps->GetProxyInfo(proxy, nullptr);
    lines.Value(L"ProxyURI", hr, proxy.ProxyURI);
    lines.Value(L"ProxyPort", hr, proxy.Port);
    lines.Secret(L"ProxyPassword", hr, proxy.Password);
    flag = false;
    hr = secure->IsWPADConfigEnabled(flag, nullptr);
    lines.Flag(L"WPADConfigEnabled", hr, flag);
    flag = false;
    hr = secure->IsProxyConfigEnabled(flag, nullptr);
    lines.Flag(L"ProxyConfigEnabled", hr, flag);
    // Lines written directly through report, such as VsaCode and WifiNetwork, never turn this
    // false.
    return lines.Passed();
}

bool ReportCloud(IConfigService* service, CReport& report)
{
    TDisposablePtr<INimbuloConfig> cloud;
    TDisposablePtr<IWebFWUpdateVedraConfig> firmware;
    // As in ReportNetwork, a failed cloud facade means the firmware facade is never fetched.
    if (!Facade(service, cloud, L"cloud", report) || !Facade(service, firmware, L"web-firmware", report))
        return false;
    CLines lines(report);
    bool flag = false;
    HRESULT hr = cloud->IsAdminOptInSupported(flag, nullptr);
    lines.Flag(L"AdminOptInSupported", hr, flag);
    std::wstring text;
    hr = cloud->GetwstrRegistrationState(text, nullptr);
    lines.Value(L"RegistrationState", hr, text);
    bool registered = false, optedIn = false;
    std::wstring printerId;
    hr = cloud->IsRegisteredForCloudServices(registered, false, optedIn, printerId, nullptr);
    lines.Flag(L"Registered", hr, registered);
    // On failure the line shows the code's name instead, so the ID's characters appear only when
    // the call succeeded.
    lines.Value(L"PrinterID", hr, LastFour(printerId));
    // Clearing text before each getter keeps a call that succeeds without writing from repeating
    // the previous answer.
    text.clear();
    hr = cloud->GetwstrEmailService(text, nullptr);
    lines.Value(L"EmailService", hr, text);
    text.clear();
    hr = cloud->UserConsentState(text, nullptr);
    lines.Value(L"UserConsent", hr, text);
    text.clear();
    hr = cloud->GetwstrClaimPostcard(text, nullptr);
    lines.Secret(L"ClaimPostcard", hr, text);
    FWUpdateConfigSettingsText config;
    hr = firmware->GetCurrentWebFWUpdateConfigInWstr(config, nullptr);
    // The three firmware settings share one line, separated by blanks. On failure only the code's
    // name is shown.
    lines.Value(L"WebFWUpdateConfig", hr, config.AutomaticCheck + L" " + config.AutomaticUpdate + L" " + config.UpdateLock);
    return lines.Passed();
}

bool RegisterCloud(IConfigService* service, CReport& report)
{
    TDisposablePtr<INimbuloConfig> cloud;
    if (!Facade(service, cloud, L"cloud", report))
        return false;
    std::wstring printerId;
    const HRESULT hr = cloud->RegisterForCloudServices(printerId, nullptr);
    // The RegisterCloud line is always written. The PrinterID line follows only on success.
    report.Line(L"RegisterCloud", CodeText(hr));
    if (SUCCEEDED(hr))
        report.Line(L"PrinterID", LastFour(printerId));
    return SUCCEEDED(hr);
}

bool CheckWebFirmware(IConfigService* service, CReport& report)
{
    TDisposablePtr<IFWUpdateConfig> firmware;
    if (!Facade(service, firmware, L"web-firmware", report))
        return false;
    WebFWUpdateState state;
    const HRESULT hr = firmware->CheckWebFWUpdateAvailability(state, nullptr);
    report.Line(L"CheckWebFirmware", CodeText(hr));
    // The status line is written after a failed check too, so it then shows whatever the state
    // already held.
    report.Line(L"WebFWUpdateStatus", std::to_wstring(state.Status));
    // The answer rests on hr alone, not on the status reported.
    return SUCCEEDED(hr);
}

} // namespace KvConfigQuery
