/*
 * Implements the CNetworkConfig operations as single KV_FACADE_FORWARD lines; the two
 * GetIPSettings overloads pass the same names, and the caller's argument types decide which one
 * runs: a set of port types or a single one.
 */
#include "config/NetworkConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CNetworkConfig::GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetworkConfig, GetIPSettings, GetIPSettings, portTypes, settings);
}

HRESULT CNetworkConfig::GetIPSettings(int32_t portType, IPSettings& settings, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetworkConfig, GetIPSettings, GetIPSettings, portType, settings);
}

HRESULT CNetworkConfig::SetConfigMethod(const IPSettings& settings, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNetworkConfig, SetConfigMethod, SetConfigMethod, settings);
}

} // namespace KvDeviceModel
