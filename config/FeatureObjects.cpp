// The feature objects of the configuration service.
#include "config/FeatureObjects.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

// The answer of a feature question asked before an object is kept: a failed question keeps its
// code, a printer without the feature is Error_NotSupported.
HRESULT FeatureAnswer(HRESULT hr, bool supported)
{
    if (FAILED(hr))
        return hr;
    return supported ? hr : Error_NotSupported;
}

} // namespace

HRESULT CAutoOffSettings::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 1);
    bool supported = false;
    HRESULT hr = adaptor->IsAutoOffSupported(supported, &steps);
    hr = FeatureAnswer(hr, supported);
    if (SUCCEEDED(hr))
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(hr);
}

HRESULT CAutoOffSettings::GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::GetSupportedIntervals");
    intervals.clear();
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        return adaptor.GetSupportedIntervals(intervals, steps);
    }));
}

HRESULT CAutoOffSettings::GetAutoOff(uint32_t& index, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::GetAutoOff");
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        int32_t read = static_cast<int32_t>(index);
        const HRESULT hr = adaptor.GetAutoOff(read, steps);
        index = static_cast<uint32_t>(read);
        return hr;
    }));
}

HRESULT CAutoOffSettings::SetAutoOff(int32_t index, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::SetAutoOff");
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        return adaptor.SetAutoOff(static_cast<uint32_t>(index), steps);
    }));
}

} // namespace KvDeviceModel
