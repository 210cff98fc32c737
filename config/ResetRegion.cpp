// The region-reset feature object.
#include "config/FeatureObjects.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Ignores progress; it only refuses a null adaptor and otherwise keeps it for the forwarding calls
// below.
HRESULT CResetRegion::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* /*progress*/)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CResetRegion::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CResetRegion::GetRegionResetInfo(RegionResetInfo& info, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CResetRegion::GetRegionResetInfo");
    // Forward supplies the kept adaptor and a progress wrapper to the lambda. Because the lambda
    // captures info by reference, the adaptor fills the caller's structure directly.
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        return adaptor.GetRegionResetInfo(info, steps);
    }));
}

HRESULT CResetRegion::ResetRegion(const std::wstring& regionSetup, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CResetRegion::ResetRegion");
    // The region string is passed through unchanged.
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        return adaptor.ResetRegion(regionSetup, steps);
    }));
}

} // namespace KvDeviceModel
