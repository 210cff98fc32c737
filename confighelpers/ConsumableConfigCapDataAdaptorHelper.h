#pragma once
// What a printer's consumables can do, from its ConsumableConfigCap resource (kept in the disk
// cache): the pen alignment mode, the slot direction, the consumable categories, whether the
// anti-theft mode can be changed and whether reserve levels are reported.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// Consumable categories of GetSupportedConsumableCategories.
enum ConsumableCategory : int32_t {
    ConsumableCategory_InkCartridge = 1,
    ConsumableCategory_Ink = 2,
    ConsumableCategory_Printhead = 3,
    ConsumableCategory_Other = 4,
};

class CConsumableConfigCapDataAdaptorHelper {
public:
    explicit CConsumableConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConsumableConfigCapDataAdaptorHelper();
    CConsumableConfigCapDataAdaptorHelper(const CConsumableConfigCapDataAdaptorHelper&) = delete;
    CConsumableConfigCapDataAdaptorHelper& operator=(const CConsumableConfigCapDataAdaptorHelper&) = delete;

    // 2 manual, 3 semi-automatic, 4 automatic, 0 not recognised.
    HRESULT GetPenAlignmentMode(int32_t& mode, KvUtils::CProgressAggregator* progress);
    // 1 left to right, 2 right to left, 3 top to bottom, 0 not recognised.
    HRESULT GetPenSlotDirectionality(int32_t& direction, KvUtils::CProgressAggregator* progress);
    // Adds to the caller's set.
    HRESULT GetSupportedConsumableCategories(std::set<int32_t>& categories, KvUtils::CProgressAggregator* progress);
    HRESULT IsAntiTheftSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    // Leaves the caller's answer when the printer lists no consumable capabilities.
    HRESULT IsConsumableReserveInfoSupported(bool& supported, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

} // namespace KvDeviceModel
