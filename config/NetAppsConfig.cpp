/*
 * Implements the four CNetAppsConfig operations as single KV_FACADE_FORWARD lines, each given the
 * class, its own method name twice and its arguments except progress. Nothing here checks or
 * changes an argument, and SetProxyInfo and SetDirectPrint take theirs by const reference.
 */
#include "config/NetAppsConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CNetAppsConfig::GetProxyInfo(ProxyInfo& info, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsConfig, GetProxyInfo, GetProxyInfo, info);
}

HRESULT CNetAppsConfig::SetProxyInfo(const ProxyInfo& info, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsConfig, SetProxyInfo, SetProxyInfo, info);
}

HRESULT CNetAppsConfig::IsProxySupported(bool& supported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsConfig, IsProxySupported, IsProxySupported, supported);
}

HRESULT CNetAppsConfig::SetDirectPrint(const std::wstring& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsConfig, SetDirectPrint, SetDirectPrint, state);
}

} // namespace KvDeviceModel
