/*
 * Passes the facade's colour access control support query on through KV_FACADE_FORWARD, with
 * supported as its output.
 */
#include "config/ColorAccessControlConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CColorAccessControlConfig::IsColorAccessControlSupported(bool& supported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CColorAccessControlConfig, IsColorAccessControlSupported, IsColorAccessControlSupported, supported);
}

} // namespace KvDeviceModel
