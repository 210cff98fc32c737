/*
 * Implements every CNimbuloConfig operation as one KV_FACADE_FORWARD line that passes the class,
 * the method name twice and each argument but progress, in the order of the signature. No method
 * here checks, defaults or converts an argument, so no rule on the values, empty strings included,
 * is kept in this file. The setters take their values by const reference and so cannot alter them
 * here.
 */
#include "config/NimbuloConfig.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CNimbuloConfig::IsAdminOptInSupported(bool& supported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, IsAdminOptInSupported, IsAdminOptInSupported, supported);
}

HRESULT CNimbuloConfig::IsAdminOptInEnabled(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, IsAdminOptInEnabled, IsAdminOptInEnabled, enabled);
}

HRESULT CNimbuloConfig::IsAdminRefillaEnabled(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, IsAdminRefillaEnabled, IsAdminRefillaEnabled, enabled);
}

// GetwstrAdminRefilla and the Getwstr methods after it each fill one out string.
HRESULT CNimbuloConfig::GetwstrAdminRefilla(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrAdminRefilla, GetwstrAdminRefilla, text);
}

HRESULT CNimbuloConfig::GetwstrEmailService(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrEmailService, GetwstrEmailService, text);
}

HRESULT CNimbuloConfig::GetwstrSipService(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrSipService, GetwstrSipService, text);
}

// Both out flags are handed on together in one call.
HRESULT CNimbuloConfig::IsCloudRegistrationSupported(bool& supported, bool& optInSupported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, IsCloudRegistrationSupported, IsCloudRegistrationSupported, supported, optInSupported);
}

// includeOptIn is the only input among the four arguments; registered, optedIn and printerId are
// non-const references the forward may write.
HRESULT CNimbuloConfig::IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn, std::wstring& printerId, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, IsRegisteredForCloudServices, IsRegisteredForCloudServices, registered, includeOptIn, optedIn, printerId);
}

HRESULT CNimbuloConfig::GetwstrRegistrationState(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrRegistrationState, GetwstrRegistrationState, text);
}

HRESULT CNimbuloConfig::GetwstrRegistrationTriggeredBy(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrRegistrationTriggeredBy, GetwstrRegistrationTriggeredBy, text);
}

HRESULT CNimbuloConfig::GetwstrClaimPostcard(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrClaimPostcard, GetwstrClaimPostcard, text);
}

HRESULT CNimbuloConfig::GetwstrPlatformIdentifier(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrPlatformIdentifier, GetwstrPlatformIdentifier, text);
}

HRESULT CNimbuloConfig::GetwstrAdminOptedIn(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetwstrAdminOptedIn, GetwstrAdminOptedIn, text);
}

// printerId is taken by non-const reference and handed on, so the call can write it.
HRESULT CNimbuloConfig::RegisterForCloudServices(std::wstring& printerId, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, RegisterForCloudServices, RegisterForCloudServices, printerId);
}

// Although it has no Get prefix, this is a query: its only argument is an out string.
HRESULT CNimbuloConfig::UserConsentState(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, UserConsentState, UserConsentState, text);
}

// From here on, the setters pass their value by const reference; only SetUserLocation takes a
// plain int32_t.
HRESULT CNimbuloConfig::SetUserConsent(const std::wstring& value, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, SetUserConsent, SetUserConsent, value);
}

HRESULT CNimbuloConfig::GetDevicePurpose(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetDevicePurpose, GetDevicePurpose, text);
}

// Two 64-bit outputs are handed on as minimum then maximum; nothing here checks that minimum stays
// at or below maximum.
HRESULT CNimbuloConfig::GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetUserLocationNumberOfEmployee, GetUserLocationNumberOfEmployee, minimum, maximum);
}

HRESULT CNimbuloConfig::GetCollectedBy(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, GetCollectedBy, GetCollectedBy, text);
}

HRESULT CNimbuloConfig::SetUserConsentSource(const std::wstring& value, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, SetUserConsentSource, SetUserConsentSource, value);
}

HRESULT CNimbuloConfig::SetUserConsentCollectedBy(const std::wstring& value, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, SetUserConsentCollectedBy, SetUserConsentCollectedBy, value);
}

// The location is passed by value as a bare int32_t; no range is checked here.
HRESULT CNimbuloConfig::SetUserLocation(int32_t userLocation, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, SetUserLocation, SetUserLocation, userLocation);
}

// Like UserConsentState, this is a query without a Get prefix whose only argument is an out
// string.
HRESULT CNimbuloConfig::UserAdminSetting(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CNimbuloConfig, UserAdminSetting, UserAdminSetting, text);
}

} // namespace KvDeviceModel
