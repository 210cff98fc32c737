// The consumables facade of the configuration service.
#include "config/ConsumablesInfo.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
using KvUtils::CProgressAggregator;

// Only the adaptor is required; a null device is accepted and stored. Calling again replaces the
// device pointer and passes the new adaptor to KeepAdaptor, but keeps the counts and categories
// cached from before.
HRESULT CConsumablesInfo::Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::Initialize");
    if (adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    m_pDevice = device;
    KeepAdaptor(adaptor);
    return KV_LOG_RETURN(S_OK);
}

// Shared by the count getters. cached and known are the caller's members, read is the adaptor
// method to call, and out always receives cached at the end. Example: before any successful
// pen-count read, a failing read returns its error with out = -1. Once a read returns 2, later
// calls return S_OK and 2 without asking the adaptor.
HRESULT CConsumablesInfo::CachedCount(int32_t& cached, bool& known, CountRead read, int32_t& out,
                                      KvUtils::IProgress* progress)
{
    HRESULT hr = S_OK;
    if (!known) {
        hr = Forward(progress, [&](CConfigDataAdaptor& adaptor, CProgressAggregator* steps) {
            int32_t value = -1;
            // Calls the member-function pointer on the adaptor that Forward supplies, passing
            // Forward's progress steps.
            const HRESULT readHr = (adaptor.*read)(value, steps);
            // Only an answer is kept: a failed read leaves the count unknown and is asked again.
            if (SUCCEEDED(readHr)) {
                cached = value;
                known = true;
            }
            return readHr;
        });
    }
    out = cached;
    return hr;
}

HRESULT CConsumablesInfo::GetPenCount(int32_t& count, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetPenCount");
    return KV_LOG_RETURN(
        CachedCount(m_nPenCount, m_bPenCountKnown, &CConfigDataAdaptor::GetPenCount, count, progress));
}

HRESULT CConsumablesInfo::GetInkSupplyCount(int32_t& count, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetInkSupplyCount");
    return KV_LOG_RETURN(CachedCount(m_nInkSupplyCount, m_bInkSupplyCountKnown, &CConfigDataAdaptor::GetInkSupplyCount,
                                     count, progress));
}

HRESULT CConsumablesInfo::GetConsumablesCount(int32_t& count, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetConsumablesCount");
    return KV_LOG_RETURN(CachedCount(m_nConsumablesCount, m_bConsumablesCountKnown,
                                     &CConfigDataAdaptor::GetConsumablesCount, count, progress));
}

HRESULT CConsumablesInfo::GetPenSlotDirectionality(int32_t& directionality, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetPenSlotDirectionality");
    // 0 is also the answer for a directionality the printer does not name: asked again then.
    bool known = m_nPenSlotDirectionality != 0;
    // known lives only for this call, so CachedCount's flag update is dropped. What persists is
    // m_nPenSlotDirectionality, which is written on every successful read.
    return KV_LOG_RETURN(CachedCount(m_nPenSlotDirectionality, known, &CConfigDataAdaptor::GetPenSlotDirectionality,
                                     directionality, progress));
}

HRESULT CConsumablesInfo::GetSupportedConsumableCategories(std::set<int32_t>& categories, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetSupportedConsumableCategories");
    // Checked here because the set is filled directly through m_pDataAdaptor rather than through
    // Forward.
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    HRESULT hr = S_OK;
    try {
        // An empty set is unread: a printer that lists no category is asked on every call.
        if (m_SupportedCategories.empty()) {
            // A single-step progress for the one adaptor request.
            CProgressAggregator steps(progress, 1);
            hr = m_pDataAdaptor->GetSupportedConsumableCategories(m_SupportedCategories, &steps);
        }
        // Copied out even when the adaptor failed, so the caller gets whatever the set holds,
        // possibly still empty.
        categories = m_SupportedCategories;
    } catch (const std::bad_alloc&) {
        // Covers allocation failures both in this copy and in the adaptor's fill of the set.
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumablesInfo::GetInkSupplies(InkSupplyList& supplies, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetInkSupplies");
    // Reset first so the caller's previous contents never stay in place of, or mix with, the
    // adaptor's answer.
    supplies.SubscriptionLevel = 0;
    supplies.Supplies.clear();
    return KV_LOG_RETURN(Forward(progress, [&](CConfigDataAdaptor& adaptor, CProgressAggregator* steps) {
        return adaptor.GetInkSupplyInfos(supplies, steps);
    }));
}

HRESULT CConsumablesInfo::GetInkSuppliesEx(InkSupplyList& supplies, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetInkSuppliesEx");
    // Two steps: first the supply list, then the cumulative usage.
    CProgressAggregator steps(progress, 2);
    // Called through the interface, so a class overriding GetInkSupplies is used here too. The
    // aggregator serves as that call's progress.
    HRESULT hr = static_cast<IConsumablesInfo*>(this)->GetInkSupplies(supplies, &steps);
    // A cancellation seen after the first step replaces any earlier result, including an error
    // from GetInkSupplies.
    if (!steps.Step(0))
        hr = Error_Cancelled;
    // Usage is added only after a successful supply read and only when an adaptor is set.
    // Otherwise hr from the earlier steps is returned unchanged.
    if (SUCCEEDED(hr) && m_pDataAdaptor)
        hr = m_pDataAdaptor->GetCumulativeInkUsage(supplies, &steps);
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumablesInfo::GetPrinterUsageInfo(PrinterInkUsage& usage, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConsumablesInfo::GetPrinterUsageInfo");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    CProgressAggregator steps(progress, 1);
    // Cancellation is checked before the adaptor is called, so a cancelled caller returns without
    // asking it.
    if (!steps.Step(0))
        return KV_LOG_RETURN(Error_Cancelled);
    return KV_LOG_RETURN(m_pDataAdaptor->GetPrinterInkUsageInfo(usage, &steps));
}

HRESULT CConsumablesInfo::GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer,
                                             std::string& xml, KvUtils::IProgress* progress)
{
    // Both overloads forward to GetShopForSuppliesXml with their own argument lists.
    KV_FACADE_FORWARD(CConsumablesInfo, GetShopForSupplies, GetShopForSuppliesXml, referrerType, referrer, xml);
}

HRESULT CConsumablesInfo::GetShopForSupplies(std::string& xml, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CConsumablesInfo, GetShopForSupplies, GetShopForSuppliesXml, xml);
}

HRESULT CConsumablesInfo::GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CConsumablesInfo, GetCartridgeCounts, GetCartridgeCounts, counts);
}

HRESULT CConsumablesInfo::GetExtendedWarrantyKey(std::wstring& key, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CConsumablesInfo, GetExtendedWarrantyKey, GetExtendedWarrantyKey, key);
}

HRESULT CConsumablesInfo::GetInkSupplyInfoAndActions(InkSupplyList& supplies,
                                                     std::vector<PendingConsumableAction>& actions,
                                                     KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CConsumablesInfo, GetInkSupplyInfoAndActions, GetInkSupplyInfoAndActions, supplies, actions);
}

HRESULT CConsumablesInfo::IsConsumableReserveInfoSupported(bool& supported, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(CConsumablesInfo, IsConsumableReserveInfoSupported, IsConsumableReserveInfoSupported, supported);
}

} // namespace KvDeviceModel
