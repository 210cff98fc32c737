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
    // A failed question keeps its own code whatever supported says, e.g. E_FAIL stays E_FAIL.
    if (FAILED(hr))
        return hr;
    // Success with supported false, e.g. S_OK and false, becomes Error_NotSupported; with true the
    // question's own success code passes through.
    return supported ? hr : Error_NotSupported;
}

} // namespace

// Asks the printer nothing, so this succeeds for any non-null adaptor; progress is not used.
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
    KV_FACADE_FORWARD(CResetRegion, GetRegionResetInfo, GetRegionResetInfo, info);
}

HRESULT CResetRegion::ResetRegion(const std::wstring& regionSetup, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CResetRegion, ResetRegion, ResetRegion, regionSetup);
}

HRESULT CAutoOffSettings::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    // One step, for the single support question.
    KvUtils::CProgressAggregator steps(progress, 1);
    bool supported = false;
    HRESULT hr = adaptor->IsAutoOffSupported(supported, &steps);
    // Only an answered yes keeps the adaptor, so a refused object holds none.
    hr = FeatureAnswer(hr, supported);
    if (SUCCEEDED(hr))
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(hr);
}

HRESULT CAutoOffSettings::GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::GetSupportedIntervals");
    // Emptied before forwarding, so the set is empty even when the adaptor is never reached.
    intervals.clear();
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        return adaptor.GetSupportedIntervals(intervals, steps);
    }));
}

HRESULT CAutoOffSettings::GetAutoOff(uint32_t& index, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAutoOffSettings::GetAutoOff");
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* steps) {
        // The adaptor reads into a signed value, so the caller's index is converted both ways; if
        // the adaptor leaves it untouched the caller's value comes back unchanged, and a read of
        // -1 returns as 4294967295.
        int32_t read = static_cast<int32_t>(index);
        const HRESULT hr = adaptor.GetAutoOff(read, steps);
        index = static_cast<uint32_t>(read);
        return hr;
    }));
}

HRESULT CAutoOffSettings::SetAutoOff(int32_t index, KvUtils::IProgress* progress)
{
    // The signed index is converted before forwarding, so a negative one such as -1 reaches the
    // adaptor as 4294967295.
    KV_FACADE_FORWARD(CAutoOffSettings, SetAutoOff, SetAutoOff, static_cast<uint32_t>(index));
}

namespace {

// The subscription manifest registers the subscription's resources in the printer's cache; what
// it describes is not needed here.
HRESULT FetchSubscriptionManifest(CConfigDataAdaptor* adaptor, KvUtils::CProgressAggregator* steps)
{
    // Only the call's code is used; the manifest is discarded when this returns.
    CManifestInformation manifest;
    return adaptor->GetSubscriptionManifest(manifest, steps);
}

// Fetches the subscription manifest (its failure is returned), then asks the subscription
// question: a failed question is as good as a "no" (Error_NotSupported).
HRESULT AskSubscription(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress,
                        HRESULT (CConfigDataAdaptor::*question)(bool&, KvUtils::CProgressAggregator*))
{
    // Null is E_INVALIDARG before any request is made.
    if (adaptor == nullptr)
        return E_INVALIDARG;
    // Two steps, one for the manifest and one for the question.
    KvUtils::CProgressAggregator steps(progress, 2);
    HRESULT hr = FetchSubscriptionManifest(adaptor, &steps);
    // A manifest failure returns its own code, and the question is not asked.
    if (FAILED(hr))
        return hr;
    bool yes = false;
    hr = (adaptor->*question)(yes, &steps);
    // Both a failed question and a no become Error_NotSupported, so a printer whose question fails
    // looks like one without the feature; only a yes returns the question's success code.
    return SUCCEEDED(hr) && yes ? hr : Error_NotSupported;
}

} // namespace

HRESULT CConsumableSubscription::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumableSubscription::Initialize");
    // The adaptor is kept only when the subscription is active; AskSubscription also handles a
    // null adaptor.
    const HRESULT hr = AskSubscription(adaptor, progress, &CConfigDataAdaptor::IsSubscriptionActive);
    if (SUCCEEDED(hr))
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumableSubscription::GetSubsCriptionInfo(InkSubscriptionInfo& info, KvUtils::IProgress* progress)
{
    // The facade method's name differs from the adaptor's GetInkSubscriptionInfo that it forwards
    // to.
    KV_FACADE_FORWARD(CConsumableSubscription, GetSubsCriptionInfo, GetInkSubscriptionInfo, info);
}

HRESULT CRefillaOfferStatusSupport::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CRefillaOfferStatusSupport::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 1);
    // Any manifest failure is reported as E_INVALIDARG, not the manifest's own code, and no
    // subscription question is asked.
    if (FAILED(FetchSubscriptionManifest(adaptor, &steps)))
        return KV_LOG_RETURN(E_INVALIDARG);
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CRefillaOfferStatusSupport::GetRefillaOfferInfo(std::wstring& status, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CRefillaOfferStatusSupport, GetRefillaOfferInfo, GetRefillaOfferInfo, status);
}

HRESULT CRefillaOfferStatusSupport::SetRefillaOfferStatus(const std::wstring& status, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CRefillaOfferStatusSupport, SetRefillaOfferStatus, SetRefillaOfferStatus, status);
}

// Unlike CConsumableSubscription, this object needs only the manifest, so the subscription status
// can be read here even where the subscription is not active.
HRESULT CRefillaOfferStatusSupport::GetInkSubscriptionStatus(std::wstring& status, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CRefillaOfferStatusSupport, GetInkSubscriptionStatus, GetInkSubscriptionStatus, status);
}

HRESULT CRefillaAdvertisement::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CRefillaAdvertisement::Initialize");
    // The same check as CConsumableSubscription but with the advertisement question; a no or a
    // failed question leaves the adaptor unkept.
    const HRESULT hr = AskSubscription(adaptor, progress, &CConfigDataAdaptor::IsAdvertismentEnabled);
    if (SUCCEEDED(hr))
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(hr);
}

HRESULT CRefillaAdvertisement::IsAdvertismentEnabled(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CRefillaAdvertisement, IsAdvertismentEnabled, IsAdvertismentEnabled, enabled);
}

HRESULT CAntiTheft::Initialize(CConfigDataAdaptor* adaptor, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CAntiTheft::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    KvUtils::CProgressAggregator steps(progress, 1);
    bool supported = false;
    // One step, for the anti-theft support question, whose answer goes through FeatureAnswer as
    // auto-off's does.
    HRESULT hr = adaptor->IsAntiTheftSupported(supported, &steps);
    hr = FeatureAnswer(hr, supported);
    if (SUCCEEDED(hr))
        KeepAdaptor(adaptor);
    return KV_LOG_RETURN(hr);
}

HRESULT CAntiTheft::SetAntiTheftMode(int32_t mode, KvUtils::IProgress* progress)
{
    // Any non-zero mode, e.g. 2, is sent as true; only 0 disables.
    KV_FACADE_FORWARD(CAntiTheft, SetAntiTheftMode, SetAntiTheftMode, mode != 0);
}

HRESULT CAntiTheft::GetAntiTheftMode(bool& enabled, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CAntiTheft, GetAntiTheftMode, GetAntiTheftMode, enabled);
}

} // namespace KvDeviceModel
