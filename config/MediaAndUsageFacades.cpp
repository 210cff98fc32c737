// The media handling and product usage facades of the configuration service.
#include "config/MediaAndUsageFacades.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using KvUtils::CProgressAggregator;

// The progress argument is ignored, and the adaptor is kept only after the null check, so a
// refused call leaves the facade as it was.
HRESULT CMediaHandlingConfig::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* /*progress*/)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CMediaHandlingConfig::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CMediaHandlingConfig::IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CMediaHandlingConfig, IsAdfandDuplexorSupported, IsAdfandDuplexorSupported, adf, duplexer);
}

HRESULT CMediaHandlingConfig::IsAdfandDuplexorIn(bool& adf, bool& duplexer, KvUtils::IProgress* progress)
{
    // The third macro argument names IsAdfandDuplexorSupported rather than this method, so both
    // methods pass the same name and the same two flags to KV_FACADE_FORWARD.
    KV_FACADE_FORWARD(CMediaHandlingConfig, IsAdfandDuplexorIn, IsAdfandDuplexorSupported, adf, duplexer);
}

// Unlike CMediaHandlingConfig::Initialize, a null adaptor is no error: it is skipped and S_OK
// returned, while the device pointer is stored as given, null included.
HRESULT CProductUsageInfo::Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductUsageInfo::Initialize");
    m_pDevice = device;
    if (adaptor)
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CProductUsageInfo::GetTrialImpressionsInfo(TrialImpressionsInfo& trial, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CProductUsageInfo, GetTrialImpressionsInfo, GetTrialImpressionsInfo, trial);
}

} // namespace KvDeviceModel
