// The configuration data adaptor's consumables and supplies operations.
#include "config/ConfigDataAdaptorInternal.h"  // Winsock 2 before windows.h

#include <set>

#include "config/ConfigLog.h"
#include "confighelpers/ConfigDataAdaptorHelper.h"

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
    count = 0;
    return RunHelper(trace, cache, [&] {
        CConfigDataAdaptorHelper helper(cache);
        uint32_t counted = 0;
        HRESULT hr;
        try {
            hr = helper.GetConsumableCountByType(types, counted, progress);
        } catch (const CXmlNotAccessibleException& error) {
            trace.Log(KvLogging::LogFlagException, __LINE__, L"CConfigDataAdaptor::%s caught an CXmlNotAccessibleException on %S",
                      operation, error.what());
            return E_ACCESSDENIED;
        }
        count = static_cast<int32_t>(counted);
        return hr;
    });
}

} // namespace

HRESULT CConfigDataAdaptor::GetInkSupplyCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetInkSupplyCount");
    return CountByType(kvLogFunction, L"GetInkSupplyCount", m_pDocumentCache, kInkSupplyTypes, count, progress);
}

HRESULT CConfigDataAdaptor::GetPenCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigDataAdaptor::GetPenCount");
    return CountByType(kvLogFunction, L"GetPenCount", m_pDocumentCache, kPenTypes, count, progress);
}

} // namespace KvDeviceModel
