#pragma once
// The configuration service's facades over the printer's product configuration: first-use phase,
// language and country, quiet printing mode. Each operation is one data adaptor operation; only
// the quiet-mode facade adds logic: it refuses a printer without quiet mode.
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/CapabilityHelpers.h"
#include "documents/ProductSettings.h"

namespace KvDeviceModel {

class IWOOBEState : public virtual IDisposable {
public:
    virtual ~IWOOBEState() {}
    // dd:OobePhase position.
    virtual HRESULT GetOobePhase(int32_t& phase, KvUtils::IProgress* progress) = 0;
    // Tells the printer that its first-use setup runs ("OperationInProgress").
    virtual HRESULT SetWOOBEState() = 0;
};

class ILangCountryAndRegionInfo : public virtual IDisposable {
public:
    virtual ~ILangCountryAndRegionInfo() {}
    virtual HRESULT GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetSupportedLanguages(std::vector<std::wstring>& languages, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCountryAndRegionName(int32_t& peid, std::wstring& name, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetDeviceLanguage(std::wstring& language, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetCountryAndRegionName(const std::wstring& name, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetCountryAndRegionNameNoReboot(const std::wstring& name, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetDeviceLanguage(const std::wstring& language, KvUtils::IProgress* progress) = 0;
};

class IQuietModeInfo : public virtual IDisposable {
public:
    virtual ~IQuietModeInfo() {}
    // Both flags are cleared first.
    virtual HRESULT GetQuietModeCapabilities(QuietModeCapabilities& capabilities, KvUtils::IProgress* progress) = 0;
    // The flags and times are cleared first; ScheduleSupported stays as the caller set it.
    virtual HRESULT GetQuietModeInfo(QuietModeInfo& info, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetQuietModeInfo(const QuietModeInfo& info, KvUtils::IProgress* progress) = 0;
};

class CWOOBEState : public TAdaptorFacade<IWOOBEState> {
public:
    HRESULT GetOobePhase(int32_t& phase, KvUtils::IProgress* progress) override;
    HRESULT SetWOOBEState() override;
    // Null: E_INVALIDARG.
    HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CWOOBEState"; }
};

class CLangCountryAndRegionInfo : public TAdaptorFacade<ILangCountryAndRegionInfo> {
public:
    HRESULT GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names, KvUtils::IProgress* progress) override;
    HRESULT GetSupportedLanguages(std::vector<std::wstring>& languages, KvUtils::IProgress* progress) override;
    HRESULT GetCountryAndRegionName(int32_t& peid, std::wstring& name, KvUtils::IProgress* progress) override;
    HRESULT GetDeviceLanguage(std::wstring& language, KvUtils::IProgress* progress) override;
    HRESULT SetCountryAndRegionName(const std::wstring& name, KvUtils::IProgress* progress) override;
    HRESULT SetCountryAndRegionNameNoReboot(const std::wstring& name, KvUtils::IProgress* progress) override;
    HRESULT SetDeviceLanguage(const std::wstring& language, KvUtils::IProgress* progress) override;
    // Null: E_INVALIDARG.
    HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CLangCountryAndRegionInfo"; }
};

class CQuietModeInfo : public TAdaptorFacade<IQuietModeInfo> {
public:
    HRESULT GetQuietModeCapabilities(QuietModeCapabilities& capabilities, KvUtils::IProgress* progress) override;
    HRESULT GetQuietModeInfo(QuietModeInfo& info, KvUtils::IProgress* progress) override;
    HRESULT SetQuietModeInfo(const QuietModeInfo& info, KvUtils::IProgress* progress) override;
    // Null: E_INVALIDARG; a failed capability read keeps its code; a printer without quiet mode:
    // Error_NotSupported. Nothing is kept unless the printer has quiet mode.
    virtual HRESULT Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress);
    const char* GetTypeName() override { return "KvDeviceModel::CQuietModeInfo"; }
};

} // namespace KvDeviceModel
