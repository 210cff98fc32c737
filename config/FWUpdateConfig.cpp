/*
 * Implements the web firmware update facade: each call forwards its arguments to the data adaptor
 * operation of the same name. The start and the download wait share m_strSessionUri, which is the
 * start's output and the wait's input, so a wait follows a download only after a start on the same
 * object.
 */
#include "config/FWUpdateConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CFWUpdateConfig::CheckWebFWUpdateAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CFWUpdateConfig, CheckWebFWUpdateAvailability, CheckWebFWUpdateAvailability, state);
}

HRESULT CFWUpdateConfig::StartWebFWDownload(KvUtils::IProgress* progress)
{
    // The member itself is handed over, so the session the adaptor writes there is still there for
    // WaitForWebFWDownload.
    KV_FACADE_FORWARD(CFWUpdateConfig, StartWebFWDownload, StartWebFWDownload, m_strSessionUri);
}

HRESULT CFWUpdateConfig::WaitForWebFWDownload(WebFWUpdateState& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CFWUpdateConfig, WaitForWebFWDownload, WaitForWebFWDownload, m_strSessionUri, state);
}

HRESULT CFWUpdateConfig::ResetWebFWUpdateStatus(WebFWUpdateState& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CFWUpdateConfig, ResetWebFWUpdateStatus, ResetWebFWUpdateStatus, state);
}

HRESULT CFWUpdateConfig::SetAutoWebFWUpdates(bool enable, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CFWUpdateConfig, SetAutoWebFWUpdates, SetAutoWebFWUpdates, enable);
}

HRESULT CFWUpdateConfig::WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                                     KvUtils::IProgress* progress)
{
    // Both times pass to the adaptor unchanged; the facade keeps no timing of its own.
    KV_FACADE_FORWARD(CFWUpdateConfig, WaitForFWUpdateInstallState, WaitForFWUpdateInstallState, state, timeoutMs,
                      intervalMs);
}

} // namespace KvDeviceModel
