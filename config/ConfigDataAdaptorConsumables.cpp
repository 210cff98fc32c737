// The configuration data adaptor's consumables and supplies operations.
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include <set>

#include "config/ConfigLog.h"
#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigCapDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"
#include "confighelpers/ShopForSuppliesDataAdaptorHelper.h"
#include "documents/ProductConfigDynDataAdaptorHelper.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {

// ConsumableTypeEnum positions: "ink", "inkCartridge", "introInkSupply", "introInkCartridge".
const std::set<int32_t> kInkSupplyTypes = {9, 10, 22, 23};
// "printhead", "introPrinthead".
const std::set<int32_t> kPenTypes = {17, 24};

// The consumables of the given types; a document without what is counted is E_ACCESSDENIED.
HRESULT CountByType(KvLogging::CLogFunction& trace, const wchar_t* operation, IXmlDocumentCache* cache,
                    const std::set<int32_t>& types, int32_t& count, KvUtils::CProgressAggregator* progress)
{
    // count is zeroed before anything runs. A caller therefore sees 0 when RunHelper refuses a
    // null cache or when the helper throws before the assignment further down.
    count = 0;
    return RunHelper(trace, cache, [&] {
        CConfigDataAdaptorHelper helper(cache);
        uint32_t counted = 0;
        HRESULT hr;
        try {
            // The whole type set goes to the helper in one call, and the helper fills counted. hr
            // is kept and returned as it is, even when it reports a failure.
            hr = helper.GetConsumableCountByType(types, counted, progress);
        } catch (const CXmlNotAccessibleException& error) {
            // This catch runs before RunHelper's own. For these two counts an unreachable element
            // therefore ends as E_ACCESSDENIED, not ServiceError_ResourceNotAccessible, and the
            // log line carries the caller's operation name.
            trace.Log(KvLogging::LogFlagException, __LINE__, L"CConfigDataAdaptor::%s caught an CXmlNotAccessibleException on %S",
                      operation, error.what());
            return E_ACCESSDENIED;
        }
        // counted is copied out whatever hr says. After a helper failure, count holds what the
        // helper left in counted, which is 0 unless it wrote there.
        count = static_cast<int32_t>(counted);
        return hr;
    });
}

} // namespace

bool IsInkSupplyType(int32_t consumableType)
{
    // Membership test only: 9, 10, 22 and 23 give true. Every other value, including the printhead
    // types 17 and 24, gives false.
    return kInkSupplyTypes.count(consumableType) != 0;
}

HRESULT CConfigDataAdaptor::GetInkSupplyCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetInkSupplyCount");
    // kvLogFunction is the trace declared by KV_LOG_FUNCTION on the line above. Passing it down
    // lets RunHelper and the inner catch report under this method's name.
    return CountByType(kvLogFunction, L"GetInkSupplyCount", m_pDocumentCache, kInkSupplyTypes, count, progress);
}

HRESULT CConfigDataAdaptor::GetPenCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetPenCount");
    // Same path as the ink count, but with the printhead set {17, 24}; supplies of types 9, 10, 22
    // or 23 are not in this set.
    return CountByType(kvLogFunction, L"GetPenCount", m_pDocumentCache, kPenTypes, count, progress);
}

// One helper call through the catch ladder.
#define KV_CONSUMABLES_HELPER(Helper, Name, call)                                            \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::" Name);       \
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {                                  \
        Helper helper(m_pDocumentCache);                                                     \
        return helper.call;                                                                  \
    })
// Each shorthand fixes the helper class. The macro expands to a return statement, so it must be
// the last statement of a method body. Name must be a wide string literal because it is pasted
// onto the L"KvDeviceModel::CConfigDataAdaptor::" prefix.
#define KV_CONSUMABLES_DYN(Name, call) KV_CONSUMABLES_HELPER(CConsumableConfigDynDataAdaptorHelper, Name, call)
#define KV_CONSUMABLES_CAP(Name, call) KV_CONSUMABLES_HELPER(CConsumableConfigCapDataAdaptorHelper, Name, call)
#define KV_PRODUCT_USAGE(Name, call) KV_CONSUMABLES_HELPER(CProductUsageDynDataAdaptorHelper_Config, Name, call)

HRESULT CConfigDataAdaptor::GetConsumablesCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    // A fresh helper is built over m_pDocumentCache on every call, so nothing is held between
    // calls at this level. A null cache is refused by RunHelper before any helper exists.
    KV_CONSUMABLES_DYN(L"GetConsumablesCount", GetConsumablesCount(count, progress));
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfos(InkSupplyList& supplies, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_DYN(L"GetInkSupplyInfos", GetInkSupplyInfos(supplies, progress));
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfoAndActions(InkSupplyList& supplies,
                                                       std::vector<PendingConsumableAction>& actions,
                                                       KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_DYN(L"GetInkSupplyInfoAndActions", GetInkSupplyInfoAndActions(supplies, actions, progress));
}

HRESULT CConfigDataAdaptor::GetExtendedWarrantyKey(std::wstring& key, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_DYN(L"GetExtendedWarrantyKey", GetExtendedWarrantyKey(key, progress));
}

HRESULT CConfigDataAdaptor::GetAntiTheftMode(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_DYN(L"GetAntiTheftMode", GetAntiTheftMode(enabled, progress));
}

HRESULT CConfigDataAdaptor::SetAntiTheftMode(bool enable, KvUtils::CProgressAggregator* progress)
{
    // The only dynamic-consumable call in this file that is also handed m_pHTTPClient, besides the
    // cache the helper is built on.
    KV_CONSUMABLES_DYN(L"SetAntiTheftMode", SetAntiTheftMode(m_pHTTPClient, enable, progress));
}

HRESULT CConfigDataAdaptor::GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                        KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_DYN(L"GetPendingConsumableActions", GetPendingConsumableActions(actions, progress));
}

HRESULT CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload(
    const std::vector<ConsumableActionAcknowledgment>& actions, IXmlDocument** document)
{
    // This call takes no progress and hands back the built payload through the document out
    // pointer. It still runs through RunHelper, so a null cache gives ServiceError_NotInitialized
    // and the helper is never built.
    KV_CONSUMABLES_DYN(L"GetConsumableActionAcknowledgmentPayload",
                       GetConsumableActionAcknowledgmentPayload(actions, document));
}

HRESULT CConfigDataAdaptor::GetPenAlignmentMode(int32_t& mode, KvUtils::CProgressAggregator* progress)
{
    // The capability helpers here are built over the document cache alone, like the dynamic ones
    // above.
    KV_CONSUMABLES_CAP(L"GetPenAlignmentMode", GetPenAlignmentMode(mode, progress));
}

HRESULT CConfigDataAdaptor::GetPenSlotDirectionality(int32_t& directionality, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_CAP(L"GetPenSlotDirectionality", GetPenSlotDirectionality(directionality, progress));
}

HRESULT CConfigDataAdaptor::GetSupportedConsumableCategories(std::set<int32_t>& categories,
                                                             KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_CAP(L"GetSupportedConsumableCategories", GetSupportedConsumableCategories(categories, progress));
}

HRESULT CConfigDataAdaptor::IsAntiTheftSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_CAP(L"IsAntiTheftSupported", IsAntiTheftSupported(supported, progress));
}

HRESULT CConfigDataAdaptor::IsConsumableReserveInfoSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    // The helper answers only when the printer lists a consumable; a printer that lists none
    // reports no reserve levels, whatever the caller's variable held.
    supported = false;
    // The macro has to come after the reset: it returns, so any statement placed after it would
    // never run.
    KV_CONSUMABLES_CAP(L"IsConsumableReserveInfoSupported", IsConsumableReserveInfoSupported(supported, progress));
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(std::string& xml, KvUtils::CProgressAggregator* progress)
{
    // Both overloads log under the same name, so the trace does not tell them apart. This one
    // passes no referrer type or referrer.
    KV_CONSUMABLES_HELPER(CShopForSuppliesDataAdaptorHelper, L"GetShopForSuppliesXml", GetShopForSuppliesXml(xml, progress));
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer,
                                                  std::string& xml, KvUtils::CProgressAggregator* progress)
{
    KV_CONSUMABLES_HELPER(CShopForSuppliesDataAdaptorHelper, L"GetShopForSuppliesXml",
                          GetShopForSuppliesXml(referrerType, referrer, xml, progress));
}

HRESULT CConfigDataAdaptor::GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_USAGE(L"GetCartridgeCounts", GetCartridgeCounts(counts, progress));
}

HRESULT CConfigDataAdaptor::GetCumulativeInkUsage(InkSupplyList& supplies, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_USAGE(L"GetCumulativeInkUsage", GetCumulativeInkUsage(supplies, progress));
}

HRESULT CConfigDataAdaptor::GetPrinterInkUsageInfo(PrinterInkUsage& usage, KvUtils::CProgressAggregator* progress)
{
    // The operation's name differs from the helper's: this calls
    // GatherInkUsageInformationForPrinter.
    KV_PRODUCT_USAGE(L"GetPrinterInkUsageInfo", GatherInkUsageInformationForPrinter(usage, progress));
}

HRESULT CConfigDataAdaptor::GetTrialImpressionsInfo(TrialImpressionsInfo& trial, KvUtils::CProgressAggregator* progress)
{
    KV_PRODUCT_USAGE(L"GetTrialImpressionsInfo", GetTrialImpressionsInfo(trial, progress));
}

#undef KV_CONSUMABLES_DYN
#undef KV_CONSUMABLES_CAP
#undef KV_PRODUCT_USAGE
#undef KV_CONSUMABLES_HELPER

HRESULT CConfigDataAdaptor::GetRegionResetInfo(RegionResetInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetRegionResetInfo");
    return RunHelper(kvLogFunction, m_pDocumentCache, [&] {
        CProductConfigDynDataAdaptorHelper productConfig(m_pDocumentCache);
        // Product configuration fills info first. If it fails, nothing below runs and the lists
        // stay as that call left them.
        HRESULT hr = productConfig.GetRegionResetInfo(info, progress);
        if (FAILED(hr))
            return hr;
        // Cleared after the product-config read so that the two lists hold only the supplies found
        // below and stay the same length.
        info.ConsumableIds.clear();
        info.ConsumableColors.clear();
        InkSupplyList supplies;
        // GetInkSupplyInfos is the adaptor's own guarded method, so anything it throws is already
        // an HRESULT here. Its hr is kept for the return, and on failure the loop below just walks
        // whatever supplies holds.
        hr = GetInkSupplyInfos(supplies, progress);
        for (const InkSupplyInfo& supply : supplies.Supplies) {
            // Printheads and any type outside 9, 10, 22 and 23 add nothing to either list.
            if (!IsInkSupplyType(supply.ConsumableType))
                continue;
            // A supply of this family is known to the region service by its consumable id.
            if (supply.FamilyName == L"Drophead2") {
                info.IncludesFamilySupply = true;
                info.ConsumableIds.push_back(supply.ConsumableId);
            } else {
                info.ConsumableIds.push_back(supply.SerialNumber);
            }
            // One colour is pushed per id, in the same order, so ConsumableIds[i] and
            // ConsumableColors[i] describe one supply. Example: supplies of type 9 with serial S1,
            // type 17, and type 10 of family Drophead2 with id C2 give ids {S1, C2}, two colours,
            // and IncludesFamilySupply true.
            info.ConsumableColors.push_back(supply.Color);
        }
        CProductUsageDynDataAdaptorHelper_Config usage(m_pDocumentCache);
        int64_t pages = 0;
        // The page count comes from a second helper. Its failure only logs a warning and leaves
        // PageCount as the product-config read set it.
        const HRESULT pagesHr = usage.GatherPageCount(pages, progress);
        if (FAILED(pagesHr))
            kvLogFunction.Log(KvLogging::LogFlagWarning, __LINE__,
                              L"Failed to get the page count value from productUsageDyn hr= %08x",
                              static_cast<unsigned>(pagesHr));
        else
            info.PageCount = static_cast<int32_t>(pages);
        // The ink-supply result is what is returned, so a failed page count alone never fails the
        // operation.
        return hr;
    });
}

} // namespace KvDeviceModel
