/*
 * Each of the five methods is a single KV_FACADE_FORWARD call that names the class, the method, a
 * target of the same name and the one data argument. The progress pointer is never among the
 * macro's arguments.
 */
#include "config/WebFWUpdateVedraConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CWebFWUpdateVedraConfig::CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWebFWUpdateVedraConfig, CheckWebFWUpdateVedraAvailability, CheckWebFWUpdateVedraAvailability, state);
}

HRESULT CWebFWUpdateVedraConfig::CheckFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted, KvUtils::IProgress* progress)
{
    // This is the only method here whose data argument is const; the other four pass a non-const
    // reference.
    KV_FACADE_FORWARD(CWebFWUpdateVedraConfig, CheckFWUpdateVedraAvailability, CheckFWUpdateVedraAvailability, wanted);
}

HRESULT CWebFWUpdateVedraConfig::GetCurrentWebFWUpdateConfig(FWUpdateConfigSettings& settings, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWebFWUpdateVedraConfig, GetCurrentWebFWUpdateConfig, GetCurrentWebFWUpdateConfig, settings);
}

HRESULT CWebFWUpdateVedraConfig::GetCurrentWebFWUpdateConfigInWstr(FWUpdateConfigSettingsText& settings, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWebFWUpdateVedraConfig, GetCurrentWebFWUpdateConfigInWstr, GetCurrentWebFWUpdateConfigInWstr, settings);
}

HRESULT CWebFWUpdateVedraConfig::ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWebFWUpdateVedraConfig, ResetWebFWUpdateVedraStatus, ResetWebFWUpdateVedraStatus, state);
}

} // namespace KvDeviceModel
