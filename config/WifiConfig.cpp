/*
 * Each of the seven Wi-Fi methods is a single KV_FACADE_FORWARD call that names the class, the
 * method, a target and its data arguments. The progress pointer is never among them.
 */
#include "config/WifiConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CWifiConfig::IsWifiSupported(bool& supported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWifiConfig, IsWifiSupported, IsWifiSupported, supported);
}

HRESULT CWifiConfig::IsWifiAdminDisabled(bool& disabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWifiConfig, IsWifiAdminDisabled, IsWifiAdminDisabled, disabled);
}

HRESULT CWifiConfig::SearchForWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid, KvUtils::IProgress* progress)
{
    // This is the one method whose target name differs from its own (GetWifiNetworks). It is also
    // the only one that forwards two arguments: the result vector, then the ssid.
    KV_FACADE_FORWARD(CWifiConfig, SearchForWifiNetworks, GetWifiNetworks, networks, ssid);
}

HRESULT CWifiConfig::GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWifiConfig, GetActiveWifiProfile, GetActiveWifiProfile, profile);
}

HRESULT CWifiConfig::GetActiveWifiDirectProfile(WifiProfileInfo& profile, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWifiConfig, GetActiveWifiDirectProfile, GetActiveWifiDirectProfile, profile);
}

HRESULT CWifiConfig::SetActiveWifiProfile(const WifiProfileInfo& profile, KvUtils::IProgress* progress)
{
    // This is the only forward of a const argument: the profile goes in, and no parameter carries
    // anything back.
    KV_FACADE_FORWARD(CWifiConfig, SetActiveWifiProfile, SetActiveWifiProfile, profile);
}

HRESULT CWifiConfig::GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWifiConfig, GetVsaCodes, GetVsaCodes, codes);
}

} // namespace KvDeviceModel
