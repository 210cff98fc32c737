// Ink, pages and trial impressions from a printer's product-usage resource.
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"

#include <cwctype>
#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ConfigValues.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

// Reads the product-usage document from the printer's document cache and turns it into
// per-consumable usage records, whole-printer ink totals, PEID-keyed counters and trial impression
// counts. Every public reader goes through ReadUsage, which fetches the document and hands its
// root to a lambda that fills the caller's output. GetCartridgeCounts and GetCumulativeInkUsage
// build on GatherInkUsageInformation, which calls ReadConsumable once for each consumable. Volumes
// pass through ProcessValueAndUnit to become millilitres, and records are matched to supplies
// through the marker-colour bit maps.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace cx = KvConfigXml;
namespace TypeIndex = KvConfigXml::TypeIndex;

namespace {

// Millilitres per unit, in VolumeUnits order.
const double kMillilitresPerUnit[] = {1e-12, 0.295735295625, 0.001, 1.0, 1.0, 1e-6, 1e-9, 0.1};

const uint32_t kPeidPageCount = 5000;
const uint32_t kPeidPagesPerPeriod = 5082;

// Leading blanks, an optional sign and the leading digits, base 10; no digits give 0. Saturates
// at the 32-bit limits.
int64_t LeadingInteger(const std::wstring& text)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    int64_t value = 0;
    // Parsing stops at the first non-digit: "  -12px" gives -12, and "abc" or a lone "-" gives 0.
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // The magnitude is capped at 2^31 so that "-2147483648" keeps its full value once the sign
        // is applied, and long digit runs stop here instead of overflowing int64. For example,
        // "99999999999" stops at 2147483648 and is then clamped to 2147483647 below.
        if (value > 0x80000000LL) {
            value = 0x80000000LL;
            break;
        }
    }
    value = negative ? -value : value;
    return value > 0x7FFFFFFFLL ? 0x7FFFFFFFLL : value;
}

bool IsType(int32_t type, std::initializer_list<int32_t> types)
{
    for (int32_t t : types) {
        if (type == t)
            return true;
    }
    return false;
}

// Returns the entry for color, appending one with only Color set when none exists. Because it may
// push_back, a reference it returned earlier for the same vector can be invalidated by a later
// call.
PersistentMarkerFlags& EntryOf(std::vector<PersistentMarkerFlags>& entries, int32_t color)
{
    for (PersistentMarkerFlags& entry : entries) {
        if (entry.Color == color)
            return entry;
    }
    PersistentMarkerFlags added;
    added.Color = color;
    entries.push_back(added);
    return entries.back();
}

} // namespace

CProductUsageDynDataAdaptorHelper_Config::CProductUsageDynDataAdaptorHelper_Config(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache),
      m_VolumeUnits(ConfigEnumeration(TypeIndex::dd_VolumeUnits, 8)),
      m_MarkerColor(ConfigEnumeration(TypeIndex::dd_MarkerColor, 54)),
      m_ConsumableLabelCodes(ConfigEnumeration(TypeIndex::dd_ConsumableLabelCodes, 30))
{
    // This reference is released in the destructor, so the cache outlives the helper.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CProductUsageDynDataAdaptorHelper_Config::~CProductUsageDynDataAdaptorHelper_Config()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// noCache is the result when there is no cache: GatherInkUsageInformation passes E_POINTER, and
// the other readers pass S_OK, leaving their outputs at the defaults they set. A document without
// a ProductUsageDyn root returns the fetch's own success code without calling read. bad_alloc
// becomes E_OUTOFMEMORY.
template <class TRead>
HRESULT CProductUsageDynDataAdaptorHelper_Config::ReadUsage(KvUtils::CProgressAggregator* progress, HRESULT noCache,
                                                            TRead read)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::ReadUsage");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(noCache);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ProductUsageDyn.ResourceType,
                                                         document.Receive(), progress, true);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"Unable to retrieve ProductUsageDyn resource");
            return KV_LOG_RETURN(hr);
        }
        if (!document)
            return KV_LOG_RETURN(E_ACCESSDENIED);
        const cx::CKvConfigXml root = GetConfigDocument(document.Get());
        if (!root.ProductUsageDyn.exists())
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(read(root.ProductUsageDyn.first(), hr));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"ProductUsageDyn could not be read");
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
}

// millilitres starts at 0, so a missing ValueFloat gives 0 whatever the unit. With an unknown
// unit, the failure is returned while millilitres still holds the unconverted value.
HRESULT CProductUsageDynDataAdaptorHelper_Config::ProcessValueAndUnit(const cx::dd::CValueWithUnit& element,
                                                                      double& millilitres)
{
    millilitres = 0.0;
    if (element.ValueFloat.exists())
        millilitres = element.ValueFloat.first().AsDouble();
    if (!element.Unit.exists())
        return S_OK;
    int32_t unit = 0;
    const HRESULT hr = m_VolumeUnits.IndexOf(ConfigValues::Text(element.Unit.first()), unit);
    if (FAILED(hr))
        return hr;
    // The table is indexed with unit - 1, so IndexOf's position is taken as 1-based. For example,
    // a value of 2 whose unit is at position 3 becomes 2 × 0.001 = 0.002.
    millilitres *= kMillilitresPerUnit[unit - 1];
    return S_OK;
}

// MarkerColor is tried first as a marker-colour name and then as a label code. When neither
// matches, MarkerColor stays 0, the consumable is dropped, and the lookup's failure is returned.
// When the element is absent, the result is S_OK.
HRESULT CProductUsageDynDataAdaptorHelper_Config::ReadConsumable(const cx::pudyn::CConsumable& consumable,
                                                                 std::vector<InkUsageInfo>& usage)
{
    HRESULT hr = S_OK;
    InkUsageInfo record;
    if (consumable.MarkerColor.exists()) {
        const std::wstring text = ConfigValues::Text(consumable.MarkerColor.first());
        hr = ExtractMarkerColor(text, record.MarkerColor);
        if (FAILED(hr)) {
            // Some printers write a label code here.
            int32_t label = 0;
            hr = m_ConsumableLabelCodes.IndexOf(text, label);
            record.MarkerColor = SUCCEEDED(hr) ? MapInkSupplyColorToMarkerColor(label) : 0;
        }
    }
    if (record.MarkerColor == 0)
        return hr;
    record.InkSupplyColor = MapMarkerColorToInkSupplyColor(record.MarkerColor);
    // LabelCode gets the label text at the record's label position; ValueAt's result is not looked
    // at.
    m_ConsumableLabelCodes.ValueAt(static_cast<uint32_t>(record.InkSupplyColor), record.LabelCode);
    if (!consumable.ConsumableTypeEnum.exists())
        return hr;
    const CSchemaEnumeration types = ConfigEnumeration(TypeIndex::dd_ConsumableTypeEnum, 24);
    hr = types.IndexOf(ConfigValues::Text(consumable.ConsumableTypeEnum.first()), record.ConsumableType);
    // An unrecognised consumable type drops the record and returns the failure.
    if (FAILED(hr))
        return hr;
    // From here hr is overwritten by each optional element read, so the returned code reflects
    // only the last one. A failed unit conversion does not stop the record from being appended.
    if (consumable.CumulativeConsumableCount.exists())
        record.ConsumableCount = static_cast<int32_t>(consumable.CumulativeConsumableCount.first().AsInt64());
    if (consumable.CumulativeMarkingAgentUsed.exists())
        hr = ProcessValueAndUnit(consumable.CumulativeMarkingAgentUsed.first(), record.InkUsed);
    if (consumable.CumulativeOrvMarkingAgentUsed.exists())
        hr = ProcessValueAndUnit(consumable.CumulativeOrvMarkingAgentUsed.first(), record.OrvInkUsed);
    if (consumable.ApproximatePagesRemainingSymbol.exists()) {
        const CSchemaEnumeration symbols = ConfigEnumeration(TypeIndex::dd_ApproximatePagesRemainingSymbol, 4);
        hr = symbols.IndexOf(ConfigValues::Text(consumable.ApproximatePagesRemainingSymbol.first()),
                             record.PagesRemainingSymbol);
    }
    if (consumable.EstimatedPagesRemaining.exists())
        record.EstimatedPagesRemaining = static_cast<int32_t>(consumable.EstimatedPagesRemaining.first().AsInt64());
    usage.push_back(record);
    return hr;
}

// Appends to usage without clearing it, one record per accepted consumable of the first
// ConsumableSubunit. The result is that of the last consumable read, so an earlier consumable's
// failure is hidden when a later one succeeds. With no consumables, the result is the fetch's
// code.
HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformation(std::vector<InkUsageInfo>& usage,
                                                                            KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformation");
    return KV_LOG_RETURN(ReadUsage(progress, E_POINTER, [&](const cx::pudyn::CProductUsageDyn& root, HRESULT fetched) {
        HRESULT hr = fetched;
        if (!root.ConsumableSubunit.exists())
            return hr;
        const cx::pudyn::CConsumableSubunit subunit = root.ConsumableSubunit.first();
        for (auto consumable = subunit.Consumable.all(); !consumable.IsEnd(); consumable.MoveNext())
            hr = ReadConsumable(consumable, usage);
        return hr;
    }));
}

// The records are read into a local list first, so a failed read leaves counts untouched. On
// success the record order is kept.
HRESULT CProductUsageDynDataAdaptorHelper_Config::GetCartridgeCounts(std::vector<CartridgeCount>& counts,
                                                                     KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GetCartridgeCounts");
    std::vector<InkUsageInfo> usage;
    const HRESULT hr = GatherInkUsageInformation(usage, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    counts.clear();
    for (const InkUsageInfo& record : usage) {
        CartridgeCount count;
        count.MarkerColor = record.MarkerColor;
        count.ConsumableType = record.ConsumableType;
        count.InkSupplyColor = record.InkSupplyColor;
        count.LabelCode = record.LabelCode;
        count.ConsumableCount = record.ConsumableCount;
        counts.push_back(count);
    }
    return KV_LOG_RETURN(hr);
}

// For each record, the first supply of the same consumable type whose colours fit is chosen. Types
// 9 and 22 need the supply's colour bits to equal the record's, and types 10, 17, 23 and 24 need
// at least one shared bit; any other type never matches. The values go into the supply's
// PersistentStates and OrvInkUsage entries, keyed by the record's label position. Entries are
// created when absent and overwritten otherwise, so a later record with the same key replaces an
// earlier one.
void CProductUsageDynDataAdaptorHelper_Config::CorrelateInkUsageToConsumables(InkSupplyList& supplies,
                                                                              const std::vector<InkUsageInfo>& usage)
{
    for (const InkUsageInfo& record : usage) {
        InkSupplyInfo* match = nullptr;
        for (InkSupplyInfo& supply : supplies.Supplies) {
            if (supply.ConsumableType != record.ConsumableType)
                continue;
            const MarkerColorFlags supplyColors = MapInkSupplyColorToMarkerColor(supply.Color);
            // An ink is one colour; a cartridge or printhead may carry several.
            const bool same = IsType(record.ConsumableType, {9, 22}) && record.MarkerColor == supplyColors;
            const bool shared = IsType(record.ConsumableType, {10, 17, 23, 24}) && (record.MarkerColor & supplyColors) != 0;
            if (same || shared) {
                match = &supply;
                break;
            }
        }
        if (match == nullptr)
            continue;
        const int32_t key = MapMarkerColorToInkSupplyColor(record.MarkerColor);
        PersistentMarkerFlags& state = EntryOf(match->PersistentStates, key);
        state.InkUsedMilliliters = record.InkUsed;
        state.PagesRemainingSymbol = record.PagesRemainingSymbol;
        state.EstimatedPagesRemaining = record.EstimatedPagesRemaining;
        EntryOf(match->OrvInkUsage, key).InkUsedMilliliters = record.OrvInkUsed;
    }
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GetCumulativeInkUsage(InkSupplyList& supplies,
                                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GetCumulativeInkUsage");
    std::vector<InkUsageInfo> usage;
    const HRESULT hr = GatherInkUsageInformation(usage, progress);
    // supplies is changed only after a successful read; a document without consumables leaves it
    // as it was.
    if (SUCCEEDED(hr))
        CorrelateInkUsageToConsumables(supplies, usage);
    return KV_LOG_RETURN(hr);
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformationForPrinter(PrinterInkUsage& usage,
                                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherInkUsageInformationForPrinter");
    return KV_LOG_RETURN(ReadUsage(progress, S_OK, [&](const cx::pudyn::CProductUsageDyn& root, HRESULT fetched) {
        HRESULT hr = fetched;
        if (!root.PrinterSubunit.exists())
            return hr;
        const cx::pudyn::CPrinterSubunit printer = root.PrinterSubunit.first();
        if (!printer.UsageByMarkingAgent.exists())
            return hr;
        const cx::pudyn::CUsageByMarkingAgent agent = printer.UsageByMarkingAgent.first();
        // Both start at -1, so a missing element yields -1000 after the ×1000 scaling from
        // millilitres to microlitres. usage is left untouched when PrinterSubunit or
        // UsageByMarkingAgent is absent. The second conversion's code overwrites the first's.
        double used = -1.0, orvUsed = -1.0;
        if (agent.CumulativeMarkingAgentUsed.exists())
            hr = ProcessValueAndUnit(agent.CumulativeMarkingAgentUsed.first(), used);
        if (agent.CumulativeOrvMarkingAgentUsed.exists())
            hr = ProcessValueAndUnit(agent.CumulativeOrvMarkingAgentUsed.first(), orvUsed);
        usage.InkUsed = used * 1000.0;
        usage.OrvInkUsed = orvUsed * 1000.0;
        return hr;
    }));
}

// Walks the node tree depth first; non-element nodes, including each text child passed in
// recursively, return at once. An element's PEID comes from the last attribute whose local name is
// PEID, parsed with LeadingInteger. Each direct text child of an element with PEID ≥ 1 adds its
// leading integer, so <a PEID="5000"> 12 </a> adds 5000 → 12. map::emplace keeps an existing key,
// so the first value in document order wins.
void CProductUsageDynDataAdaptorHelper_Config::ScanForConformingPEIDAttributes(IXMLDOMNode* node, PeidValueMap& values)
{
    if (node == nullptr || altova::XmlTree::NodeType(node) != NODE_ELEMENT)
        return;
    int64_t peid = 0;
    for (const altova::NodePtr& attribute : altova::XmlTree::Attributes(node)) {
        if (altova::XmlTree::LocalName(attribute.Get()) == L"PEID")
            peid = LeadingInteger(altova::XmlTree::ReadText(attribute));
    }
    altova::NodePtr child;
    node->get_firstChild(child.Out());
    while (child) {
        if (peid >= 1 && altova::XmlTree::NodeType(child.Get()) == NODE_TEXT)
            values.emplace(static_cast<uint32_t>(peid), static_cast<int32_t>(LeadingInteger(altova::XmlTree::ReadText(child))));
        ScanForConformingPEIDAttributes(child.Get(), values);
        altova::NodePtr next;
        child->get_nextSibling(next.Out());
        child = next;
    }
}

// count stays -1 with no cache (which still returns S_OK), a failed fetch, or no ProductUsageDyn
// root. Once the root is read, count becomes the PEID 5000 value, or 0 when that PEID is absent.
HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherPageCount(int64_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherPageCount");
    count = -1;
    return KV_LOG_RETURN(ReadUsage(progress, S_OK, [&](const cx::pudyn::CProductUsageDyn& root, HRESULT fetched) {
        PeidValueMap values;
        ScanForConformingPEIDAttributes(root.GetNode().Get(), values);
        const auto found = values.find(kPeidPageCount);
        count = found == values.end() ? 0 : found->second;
        return fetched;
    }));
}

HRESULT CProductUsageDynDataAdaptorHelper_Config::GatherSubscriptionPageCountAndPPPCOunt(int64_t& subscriptionCount,
                                                                                         int32_t& pppCount,
                                                                                         KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GatherSubscriptionPageCountAndPPPCOunt");
    // Both outputs are reset first, so no cache, a failed fetch or a missing root leave zeros.
    subscriptionCount = 0;
    pppCount = 0;
    return KV_LOG_RETURN(ReadUsage(progress, S_OK, [&](const cx::pudyn::CProductUsageDyn& root, HRESULT fetched) {
        PeidValueMap values;
        ScanForConformingPEIDAttributes(root.GetNode().Get(), values);
        const auto found = values.find(kPeidPagesPerPeriod);
        pppCount = found == values.end() ? 0 : found->second;
        if (root.PrinterSubunit.exists()) {
            const cx::pudyn::CPrinterSubunit printer = root.PrinterSubunit.first();
            if (printer.SubscriptionImpressions.exists())
                subscriptionCount = ConfigValues::Integer64(printer.SubscriptionImpressions.first(), 0);
        }
        return fetched;
    }));
}

// Unlike the other readers, this does not reset info. Each count is replaced only when its element
// exists, with the current value passed to ConfigValues::Integer64 as the fallback. A missing
// element is logged but does not change the returned code.
HRESULT CProductUsageDynDataAdaptorHelper_Config::GetTrialImpressionsInfo(TrialImpressionsInfo& info,
                                                                          KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::GetTrialImpressionsInfo");
    return KV_LOG_RETURN(ReadUsage(progress, S_OK, [&](const cx::pudyn::CProductUsageDyn& root, HRESULT fetched) {
        if (!root.PrinterSubunit.exists() || !root.PrinterSubunit.first().UsageByConsumableSubscription.exists())
            return fetched;
        const cx::pudyn::CUsageByConsumableSubscription trial =
            root.PrinterSubunit.first().UsageByConsumableSubscription.first();
        if (trial.TrialEnrolledImpressions.exists())
            info.Enrolled = ConfigValues::Integer64(trial.TrialEnrolledImpressions.first(), info.Enrolled);
        else
            KV_LOG_ERROR(L"Failed to get TrialEnrolledImpressions.");
        if (trial.TrialUnenrolledImpressions.exists())
            info.Unenrolled = ConfigValues::Integer64(trial.TrialUnenrolledImpressions.first(), info.Unenrolled);
        else
            KV_LOG_ERROR(L"Failed to get TrialUnenrolledImpressions.");
        return fetched;
    }));
}

} // namespace KvDeviceModel
