// The configuration data adaptor's ink subscription operations. The subscription's resources are
// known only once the subscription manifest registered them (GetSubscriptionManifest).
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include "config/ConfigLog.h"
#include "confighelpers/InkSubscrioptionDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"

// Reads and writes the printer's ink subscription state: whether the subscription is active, its
// status text, the Refilla offer and whether advertising is enabled. Five methods are single calls
// into a subscription helper built over the document cache and the HTTP client, run through
// RunHelper. GetInkSubscriptionInfo instead fills one structure from four sources in turn: the
// subscription helper, the page-usage counters, the cloud connection state read after
// ParseNimbuloManifest, and the ink supply list.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// As with the product configuration macros, Name must be a wide literal so it joins the log scope
// name. The expansion ends in a return, so it must be the whole method body.
#define KV_SUBSCRIPTION(Name, call)                                                          \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name);       \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                                  \
        CInkSubscrioptionDataAdaptorHelper helper(m_pDocumentCache, m_pHTTPClient);         \
        return helper.call;                                                                  \
    })

HRESULT CConfigDataAdaptor::IsSubscriptionActive(bool& active, KvUtils::CProgressAggregator* progress)
{
    KV_SUBSCRIPTION(L"IsSubscriptionActive", IsSubscriptionActive(active, progress));
}

HRESULT CConfigDataAdaptor::GetInkSubscriptionStatus(std::wstring& status, KvUtils::CProgressAggregator* progress)
{
    KV_SUBSCRIPTION(L"GetInkSubscriptionStatus", GetInkSubscriptionStatus(status, progress));
}

HRESULT CConfigDataAdaptor::GetRefillaOfferInfo(std::wstring& status, KvUtils::CProgressAggregator* progress)
{
    KV_SUBSCRIPTION(L"GetRefillaOfferInfo", GetRefillaOfferInfo(status, progress));
}

// The status arrives by value and is passed on together with the HTTP client, which the helper
// also holds from its constructor.
HRESULT CConfigDataAdaptor::SetRefillaOfferStatus(std::wstring status, KvUtils::CProgressAggregator* progress)
{
    KV_SUBSCRIPTION(L"SetRefillaOfferStatus", SetRefillaOfferStatus(m_pHTTPClient, status, progress));
}

HRESULT CConfigDataAdaptor::IsAdvertismentEnabled(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_SUBSCRIPTION(L"IsAdvertismentEnabled", IsAdvertismentEnabled(enabled, progress));
}

#undef KV_SUBSCRIPTION

HRESULT CConfigDataAdaptor::GetInkSubscriptionInfo(InkSubscriptionInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetInkSubscriptionInfo");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        // Each part is what the printer could give; only the supplies decide the answer.
        {
            CInkSubscrioptionDataAdaptorHelper subscription(m_pDocumentCache, m_pHTTPClient);
            // The HRESULTs of this call and of the usage and cloud calls below are not checked. A
            // failing part leaves its fields as the helper left them, and the method carries on.
            subscription.GetInkSubcriptionInfo(info, progress);
        }
        {
            CProductUsageDynDataAdaptorHelper_Config usage(m_pDocumentCache);
            int64_t pages = 0;
            usage.GatherPageCount(pages, progress);
            // The counter is read into a 64-bit local and then narrowed to the 32-bit PageCount
            // field.
            info.PageCount = static_cast<int32_t>(pages);
            usage.GatherSubscriptionPageCountAndPPPCOunt(info.SubscriptionPageCount, info.PagesPerPeriodCount, progress);
        }
        // The Nimbulo manifest is parsed before the cloud helper is made, so
        // GetCloudConnectioState runs after it.
        ParseNimbuloManifest(progress);
        {
            CNimbuloConfigDynDataAdaptorHelper cloud(m_pDocumentCache, m_pHTTPClient);
            cloud.GetCloudConnectioState(info, progress);
        }
        InkSupplyList supplies;
        // The lists below are rebuilt even if this call fails, from whatever supplies it left, and
        // its HRESULT becomes the method's result.
        const HRESULT hr = GetInkSupplyInfos(supplies, progress);
        // Clearing first means a reused info object never keeps entries from an earlier call.
        info.SupplyColors.clear();
        info.SupplySubscriptionValues.clear();
        // Both lists get one entry in the same iteration, so index i in SupplyColors and in
        // SupplySubscriptionValues describes the same supply. For example, three supplies of which
        // one is not an ink type give two entries in each list.
        for (const InkSupplyInfo& supply : supplies.Supplies) {
            if (!IsInkSupplyType(supply.ConsumableType))
                continue;
            info.SupplySubscriptionValues.push_back(supply.IsSubscription);
            info.SupplyColors.push_back(supply.Color);
        }
        return hr;
    });
}

} // namespace KvDeviceModel
