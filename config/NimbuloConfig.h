/*
 * Declares INimbuloConfig and CNimbuloConfig. Unlike the TDataAdaptorFacade facades beside it in
 * these files, CNimbuloConfig builds on THttpAdaptorFacade, and each of its methods is a single
 * forward in NimbuloConfig.cpp. Results come back through reference parameters; the return value
 * carries only the HRESULT, and every operation ends with a progress argument.
 */
#pragma once
// The configuration service's facade over the printer's cloud printing service (opt-in,
// registration, the services it may use, the claim postcard, a secret never logged) and the
// usage-data consent kept beside it.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

// Virtual inheritance of IDisposable lets an implementation share one IDisposable base with other
// facade interfaces.
class INimbuloConfig : public virtual IDisposable {
public:
    virtual ~INimbuloConfig() {}
    // Support for and enablement of admin opt-in are separate calls, each filling one flag;
    // nothing in this interface ties their answers together.
    virtual HRESULT IsAdminOptInSupported(bool& supported, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsAdminOptInEnabled(bool& enabled, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsAdminRefillaEnabled(bool& enabled, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrAdminRefilla(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrEmailService(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrSipService(std::wstring& text, KvUtils::IProgress* progress) = 0;
    // Two out flags in one call: registration support and opt-in support.
    virtual HRESULT IsCloudRegistrationSupported(bool& supported, bool& optInSupported, KvUtils::IProgress* progress) = 0;
    // includeOptIn is the only input here; registered, optedIn and printerId are all outputs of
    // one call.
    virtual HRESULT IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn, std::wstring& printerId, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrRegistrationState(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrRegistrationTriggeredBy(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrClaimPostcard(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrPlatformIdentifier(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetwstrAdminOptedIn(std::wstring& text, KvUtils::IProgress* progress) = 0;
    // Returns printerId through a non-const reference, the same kind of out parameter that
    // IsRegisteredForCloudServices fills.
    virtual HRESULT RegisterForCloudServices(std::wstring& printerId, KvUtils::IProgress* progress) = 0;
    // UserConsentState and UserAdminSetting are queries even though they lack a Get prefix; each
    // fills one string.
    virtual HRESULT UserConsentState(std::wstring& text, KvUtils::IProgress* progress) = 0;
    // The consent setters SetUserConsent, SetUserConsentSource and SetUserConsentCollectedBy each
    // take a single string by const reference.
    virtual HRESULT SetUserConsent(const std::wstring& value, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetDevicePurpose(std::wstring& text, KvUtils::IProgress* progress) = 0;
    // The employee count comes as a range of two int64_t outputs, minimum and maximum.
    virtual HRESULT GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCollectedBy(std::wstring& text, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetUserConsentSource(const std::wstring& value, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetUserConsentCollectedBy(const std::wstring& value, KvUtils::IProgress* progress) = 0;
    // Takes the location as a plain int32_t; this interface does not state its range.
    virtual HRESULT SetUserLocation(int32_t userLocation, KvUtils::IProgress* progress) = 0;
    virtual HRESULT UserAdminSetting(std::wstring& text, KvUtils::IProgress* progress) = 0;
};

// Overrides every INimbuloConfig method; GetTypeName returns the qualified class name as a string
// literal.
class CNimbuloConfig : public THttpAdaptorFacade<INimbuloConfig> {
public:
    HRESULT IsAdminOptInSupported(bool& supported, KvUtils::IProgress* progress) override;
    HRESULT IsAdminOptInEnabled(bool& enabled, KvUtils::IProgress* progress) override;
    HRESULT IsAdminRefillaEnabled(bool& enabled, KvUtils::IProgress* progress) override;
    HRESULT GetwstrAdminRefilla(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrEmailService(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrSipService(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT IsCloudRegistrationSupported(bool& supported, bool& optInSupported, KvUtils::IProgress* progress) override;
    HRESULT IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn, std::wstring& printerId, KvUtils::IProgress* progress) override;
    HRESULT GetwstrRegistrationState(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrRegistrationTriggeredBy(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrClaimPostcard(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrPlatformIdentifier(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetwstrAdminOptedIn(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT RegisterForCloudServices(std::wstring& printerId, KvUtils::IProgress* progress) override;
    HRESULT UserConsentState(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT SetUserConsent(const std::wstring& value, KvUtils::IProgress* progress) override;
    HRESULT GetDevicePurpose(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum, KvUtils::IProgress* progress) override;
    HRESULT GetCollectedBy(std::wstring& text, KvUtils::IProgress* progress) override;
    HRESULT SetUserConsentSource(const std::wstring& value, KvUtils::IProgress* progress) override;
    HRESULT SetUserConsentCollectedBy(const std::wstring& value, KvUtils::IProgress* progress) override;
    HRESULT SetUserLocation(int32_t userLocation, KvUtils::IProgress* progress) override;
    HRESULT UserAdminSetting(std::wstring& text, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CNimbuloConfig"; }
};

} // namespace KvDeviceModel
