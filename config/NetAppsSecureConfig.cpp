/*
 * Implements both switch queries of CNetAppsSecureConfig as single KV_FACADE_FORWARD lines passing
 * the class, the method name twice and the one out flag.
 */
#include "config/NetAppsSecureConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CNetAppsSecureConfig::IsWPADConfigEnabled(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsSecureConfig, IsWPADConfigEnabled, IsWPADConfigEnabled, enabled);
}

HRESULT CNetAppsSecureConfig::IsProxyConfigEnabled(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetAppsSecureConfig, IsProxyConfigEnabled, IsProxyConfigEnabled, enabled);
}

} // namespace KvDeviceModel
