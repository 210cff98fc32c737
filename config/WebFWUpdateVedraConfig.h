#pragma once
// The configuration service's facade over the printer's own web firmware update, newer resources.
// CheckFWUpdateVedraAvailability takes the wanted automatic check and update settings, the record
// the printer's settings are made to match.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class IWebFWUpdateVedraConfig : public virtual IDisposable {
public:
    virtual ~IWebFWUpdateVedraConfig() {}
    virtual HRESULT CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CheckFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCurrentWebFWUpdateConfig(FWUpdateConfigSettings& settings, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCurrentWebFWUpdateConfigInWstr(FWUpdateConfigSettingsText& settings, KvUtils::IProgress* progress) = 0;
    virtual HRESULT ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, KvUtils::IProgress* progress) = 0;
};

class CWebFWUpdateVedraConfig : public THttpAdaptorFacade<IWebFWUpdateVedraConfig> {
public:
    HRESULT CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress) override;
    HRESULT CheckFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted, KvUtils::IProgress* progress) override;
    HRESULT GetCurrentWebFWUpdateConfig(FWUpdateConfigSettings& settings, KvUtils::IProgress* progress) override;
    HRESULT GetCurrentWebFWUpdateConfigInWstr(FWUpdateConfigSettingsText& settings, KvUtils::IProgress* progress) override;
    HRESULT ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CWebFWUpdateVedraConfig"; }
};

} // namespace KvDeviceModel
