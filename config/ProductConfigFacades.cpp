// The product configuration facades of the configuration service.
#include "config/ProductConfigFacades.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
using KvUtils::CProgressAggregator;

// The facades whose Initialize only refuses a null adaptor.
#define KV_KEEP_ADAPTOR_INITIALIZE(Class)                                                      \
    HRESULT Class::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* /*progress*/)   \
    {                                                                                          \
        KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::" #Class L"::Initialize");   \
        if (adaptor == nullptr)                                                                \
            return KV_LOG_RETURN(E_INVALIDARG);                                                \
        KeepAdaptor(adaptor);                                                                  \
        return KV_LOG_RETURN(S_OK);                                                            \
    }
// Each use expands to a full Initialize that ignores progress, refuses a null adaptor with
// E_INVALIDARG and otherwise keeps it. The narrow literal made by #Class joins the two wide
// literals around it into one wide log name. The macro is undefined right after its two uses, so
// the name does not reach code later in this file.
KV_KEEP_ADAPTOR_INITIALIZE(CWOOBEState)
KV_KEEP_ADAPTOR_INITIALIZE(CLangCountryAndRegionInfo)
#undef KV_KEEP_ADAPTOR_INITIALIZE

HRESULT CWOOBEState::GetOobePhase(int32_t& phase, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CWOOBEState, GetOobePhase, GetOobePhase, phase);
}

// Written out in full, since it has no progress parameter. With no kept adaptor it returns
// ServiceError_NotInitialized; otherwise it returns whatever the adaptor's SetWOOBEState returns.
HRESULT CWOOBEState::SetWOOBEState()
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CWOOBEState::SetWOOBEState");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    return KV_LOG_RETURN(m_pDataAdaptor->SetWOOBEState());
}

HRESULT CLangCountryAndRegionInfo::GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names,
                                                                     KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, GetSupportedCountryAndRegionNames, GetSupportedCountryAndRegionNames, names);
}

HRESULT CLangCountryAndRegionInfo::GetSupportedLanguages(std::vector<std::wstring>& languages,
                                                         KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, GetSupportedLanguages, GetSupportedLanguages, languages);
}

HRESULT CLangCountryAndRegionInfo::GetCountryAndRegionName(int32_t& peid, std::wstring& name,
                                                           KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, GetCountryAndRegionName, GetCountryAndRegionName, peid, name);
}

HRESULT CLangCountryAndRegionInfo::GetDeviceLanguage(std::wstring& language, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, GetDeviceLanguage, GetDeviceLanguage, language);
}

HRESULT CLangCountryAndRegionInfo::SetCountryAndRegionName(const std::wstring& name, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, SetCountryAndRegionName, SetCountryAndRegionName, name);
}

HRESULT CLangCountryAndRegionInfo::SetCountryAndRegionNameNoReboot(const std::wstring& name,
                                                                   KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, SetCountryAndRegionNameNoReboot, SetCountryAndRegionNameNoReboot, name);
}

HRESULT CLangCountryAndRegionInfo::SetDeviceLanguage(const std::wstring& language, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CLangCountryAndRegionInfo, SetDeviceLanguage, SetDeviceLanguage, language);
}

// Reads the capabilities before keeping anything, so a facade on a printer without quiet mode is
// refused and holds no adaptor. A failed read returns its own code unchanged, and a successful
// read whose QuietModeSupported is false returns Error_NotSupported.
HRESULT CQuietModeInfo::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CQuietModeInfo::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    // Zero-initialized, so a read that succeeds without setting the flag counts as no quiet mode.
    QuietModeCapabilities capabilities = {};
    // Wraps the caller's progress for the single adaptor call made here.
    CProgressAggregator steps(progress, 1);
    const HRESULT hr = adaptor->GetQuietModeCapabilities(capabilities, &steps);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!capabilities.QuietModeSupported)
        return KV_LOG_RETURN(Error_NotSupported);
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CQuietModeInfo::GetQuietModeCapabilities(QuietModeCapabilities& capabilities, KvUtils::IProgress* progress)
{
    // Cleared before forwarding, so if the forward fails before the adaptor writes anything, the
    // caller reads false for both flags instead of stale values.
    capabilities.QuietModeSupported = false;
    capabilities.QuietScheduleSupported = false;
    KV_FACADE_FORWARD(CQuietModeInfo, GetQuietModeCapabilities, GetQuietModeCapabilities, capabilities);
}

HRESULT CQuietModeInfo::GetQuietModeInfo(QuietModeInfo& info, KvUtils::IProgress* progress)
{
    info.QuietModeEnabled = false;
    info.ScheduleEnabled = false;
    // Both times are reset to a default-constructed wrapper for the same reason as the flags.
    info.StartTime = KvUtils::SystemTimeWrapper();
    info.StopTime = KvUtils::SystemTimeWrapper();
    KV_FACADE_FORWARD(CQuietModeInfo, GetQuietModeInfo, GetQuietModeInfo, info);
}

HRESULT CQuietModeInfo::SetQuietModeInfo(const QuietModeInfo& info, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CQuietModeInfo, SetQuietModeInfo, SetQuietModeInfo, info);
}

} // namespace KvDeviceModel
