#pragma once
// The reader of a printer's product-usage resource (ProductUsageDyn) for the configuration data
// adaptor, and the colour maps that put its MarkerColor values and the consumables' label codes
// into one set of colour bits, so that a usage record finds its supply and a printhead state the
// supplies that share one of its colours.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "confighelpers/ConsumableRecords.h"
#include "documents/ProductStatus.h"  // the colour bits (MarkerColorMask)
#include "documents/SchemaEnumeration.h"
#include "platform/databinding/XmlTree.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// The "unknown" label code: the answer for a colour set that no label code has.
const int32_t kLabelUnknown = 30;

// One consumable's usage as the printer counts it.
struct InkUsageInfo {
    MarkerColorFlags MarkerColor = 0;
    int32_t InkSupplyColor = 0;  // ConsumableLabelCodes position
    std::wstring LabelCode;
    double InkUsed = -1.0;  // millilitres; -1 when not given
    double OrvInkUsed = -1.0;
    int32_t ConsumableType = 0;  // ConsumableTypeEnum position
    int32_t ConsumableCount = 0;
    int32_t PagesRemainingSymbol = 0;  // ApproximatePagesRemainingSymbol position
    int32_t EstimatedPagesRemaining = 0;
};

struct CartridgeCount {
    MarkerColorFlags MarkerColor = 0;
    int32_t ConsumableType = 0;
    int32_t InkSupplyColor = 0;
    std::wstring LabelCode;
    int32_t ConsumableCount = 0;
};

// The whole printer's ink, in microlitres (-1000 for a value not given).
struct PrinterInkUsage {
    double InkUsed = 0.0;
    double OrvInkUsed = 0.0;
};

struct TrialImpressionsInfo {
    int64_t Enrolled = 0;
    int64_t Unenrolled = 0;
};

typedef std::map<uint32_t, int32_t> PeidValueMap;

class CProductUsageDynDataAdaptorHelper_Config {
public:
    explicit CProductUsageDynDataAdaptorHelper_Config(IXmlDocumentCache* cache);
    ~CProductUsageDynDataAdaptorHelper_Config();
    CProductUsageDynDataAdaptorHelper_Config(const CProductUsageDynDataAdaptorHelper_Config&) = delete;
    CProductUsageDynDataAdaptorHelper_Config& operator=(const CProductUsageDynDataAdaptorHelper_Config&) = delete;

    // Replaces counts on success.
    HRESULT GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::CProgressAggregator* progress);
    // Adds each colour's usage to the first supply it belongs to.
    HRESULT GetCumulativeInkUsage(InkSupplyList& supplies, KvUtils::CProgressAggregator* progress);
    HRESULT GatherInkUsageInformationForPrinter(PrinterInkUsage& usage, KvUtils::CProgressAggregator* progress);
    // The value of PEID 5000 (0 when none; -1 when the printer gives no usage).
    HRESULT GatherPageCount(int64_t& count, KvUtils::CProgressAggregator* progress);
    // SubscriptionImpressions and the value of PEID 5082.
    HRESULT GatherSubscriptionPageCountAndPPPCOunt(int64_t& subscriptionCount, int32_t& pppCount,
                                                   KvUtils::CProgressAggregator* progress);
    HRESULT GetTrialImpressionsInfo(TrialImpressionsInfo& info, KvUtils::CProgressAggregator* progress);

    HRESULT GatherInkUsageInformation(std::vector<InkUsageInfo>& usage, KvUtils::CProgressAggregator* progress);
    static void CorrelateInkUsageToConsumables(InkSupplyList& supplies, const std::vector<InkUsageInfo>& usage);
    // Millilitres of a value with its unit; the value unconverted without a unit.
    HRESULT ProcessValueAndUnit(const KvConfigXml::dd::CValueWithUnit& element, double& millilitres);
    // (PEID, value) of every element carrying a PEID of at least 1, depth first; the first wins.
    static void ScanForConformingPEIDAttributes(IXMLDOMNode* node, PeidValueMap& values);

    // The colour bits of a MarkerColor value; E_INVALIDARG (flags 0) for a text outside the list,
    // E_FAIL when the schema's list is not the 54 values expected.
    static HRESULT ExtractMarkerColor(const std::wstring& markerColor, MarkerColorFlags& flags);
    // The colour bits of a ConsumableLabelCodes position; 0 for labels without colour bits.
    static MarkerColorFlags MapInkSupplyColorToMarkerColor(int32_t labelPosition);
    // The label position whose bits equal flags exactly; kLabelUnknown otherwise.
    static int32_t MapMarkerColorToInkSupplyColor(MarkerColorFlags flags);

private:
    // The common start of the reads: fetch, then read over the root when the document has one; an
    // exception while reading gives E_ACCESSDENIED.
    template <class TRead>
    HRESULT ReadUsage(KvUtils::CProgressAggregator* progress, HRESULT noCache, TRead read);
    HRESULT ReadConsumable(const KvConfigXml::pudyn::CConsumable& consumable, std::vector<InkUsageInfo>& usage);

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_VolumeUnits;
    CSchemaEnumeration m_MarkerColor;
    CSchemaEnumeration m_ConsumableLabelCodes;
};

} // namespace KvDeviceModel
