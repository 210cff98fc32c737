// The consumables' capabilities of a printer.
#include "confighelpers/ConsumableConfigCapDataAdaptorHelper.h"

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

#include "confighelpers/ConfigDocumentRead.h"
#include "confighelpers/ConfigValues.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;

namespace {

// Every read in this file passes this type to ExtractDocumentDataWith, so all five methods look up
// the same cached ConsumableConfigCap document.
const wchar_t* CapResourceType()
{
    return VedraResources::ConsumableConfigCap.ResourceType;
}

// Turns a position in the 24-value ConsumableTypeEnum enumeration, as IndexOf gives it below, into
// a ConsumableCategory. Two positions lead to each of the first three categories, and any other
// position, listed or not, gives Other. Example: position 22 gives ConsumableCategory_Ink (2), and
// position 5 gives ConsumableCategory_Other (4).
int32_t CategoryOf(int32_t type)
{
    switch (type) {
    case 10:  // inkCartridge
    case 23:  // introInkCartridge
        return ConsumableCategory_InkCartridge;
    case 9:   // ink
    case 22:  // introInkSupply
        return ConsumableCategory_Ink;
    case 17:  // printhead
    case 24:  // introPrinthead
        return ConsumableCategory_Printhead;
    default:
        return ConsumableCategory_Other;
    }
}

} // namespace

// Takes its own reference on the cache when one is given. A null cache is stored as it is, no
// reference is taken, and the methods then pass that null on to the read functions.
CConsumableConfigCapDataAdaptorHelper::CConsumableConfigCapDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

// Releases the reference taken in the constructor. Copying is deleted in the header, so each
// reference is disposed by one instance only.
CConsumableConfigCapDataAdaptorHelper::~CConsumableConfigCapDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

namespace {

// The first enumeration value of one list of ProductConsumableInfoCap, through its mapper:
// 0 with ServiceError_ResourceNotAccessible when a step of the path is missing.
template <class TFind>
HRESULT ReadProductCapability(IXmlDocumentCache* cache, int32_t& answer, KvUtils::CProgressAggregator* progress,
                              TFind find)
{
    // The answer is zeroed before the read, so a failed look-up, of the document or inside the
    // lambda, reports 0. The lambda copies the cache pointer and the finder, and each time it runs
    // it builds a fresh CConfigDataAdaptorHelper over the same cache.
    answer = 0;
    return ExtractDocumentDataWith(cache, CapResourceType(), answer, false, progress,
                                   [cache, find](IXmlDocument* document, int32_t& value) {
        CConfigDataAdaptorHelper toolbox(cache);
        const cx::cccap::CConsumableConfigCap root = toolbox.AccessConsumableConfigCap(document);
        value = 0;
        if (!root.ProductConsumableInfoCap.exists())
            return ServiceError_ResourceNotAccessible;
        // find tells through its bool whether every step of its own path exists; false becomes
        // ServiceError_ResourceNotAccessible. Only the first ProductConsumableInfoCap is passed to
        // it.
        return find(toolbox, root.ProductConsumableInfoCap.first(), value) ? S_OK : ServiceError_ResourceNotAccessible;
    });
}

} // namespace

HRESULT CConsumableConfigCapDataAdaptorHelper::GetPenAlignmentMode(int32_t& mode, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetPenAlignmentMode");
    return KV_LOG_RETURN(ReadProductCapability(m_pDocumentCache, mode, progress,
                                               [](CConfigDataAdaptorHelper& toolbox,
                                                  const cx::cccap::CProductConsumableInfoCap& product, int32_t& value) {
        // AlignmentModeSupport and its AlignmentMode must both be present; with either missing,
        // the mode stays 0 and the call fails with ServiceError_ResourceNotAccessible. Only the
        // first occurrence of each is mapped, so a printer that lists several modes is reported by
        // its first.
        if (!product.AlignmentModeSupport.exists() || !product.AlignmentModeSupport.first().AlignmentMode.exists())
            return false;
        value = toolbox.MapAlignmentMode(product.AlignmentModeSupport.first().AlignmentMode.first());
        return true;
    }));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::GetPenSlotDirectionality(int32_t& direction,
                                                                        KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetPenSlotDirectionality");
    return KV_LOG_RETURN(ReadProductCapability(m_pDocumentCache, direction, progress,
                                               [](CConfigDataAdaptorHelper& toolbox,
                                                  const cx::cccap::CProductConsumableInfoCap& product, int32_t& value) {
        // The same two-step rule as the alignment mode: a missing support element or a missing
        // direction leaves 0 and fails, and only the first direction listed is mapped.
        if (!product.ConsumableSlotDirectionSupport.exists() ||
            !product.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.exists())
            return false;
        value = toolbox.MapDirectionality(product.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.first());
        return true;
    }));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::GetSupportedConsumableCategories(std::set<int32_t>& categories,
                                                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConsumableConfigCapDataAdaptorHelper::GetSupportedConsumableCategories");
    IXmlDocumentCache* cache = m_pDocumentCache;
    // The caller's set is not cleared: categories are added to whatever it already holds, and a
    // failure leaves it as it was.
    return KV_LOG_RETURN(ExtractDocumentDataWith(cache, CapResourceType(), categories, false, progress,
                                                 [cache](IXmlDocument* document, std::set<int32_t>& answer) {
        CConfigDataAdaptorHelper toolbox(cache);
        const cx::cccap::CConsumableConfigCap root = toolbox.AccessConsumableConfigCap(document);
        // Only the first consumable's capabilities count.
        if (!root.ConsumableInfoCap.exists())
            return ServiceError_ResourceNotAccessible;
        const cx::cccap::CConsumableInfoCap first = root.ConsumableInfoCap.first();
        if (!first.ConsumableTypeEnumSupport.exists())
            return ServiceError_ResourceNotAccessible;
        const cx::cccap::CConsumableTypeEnumSupport support = first.ConsumableTypeEnumSupport.first();
        if (!support.ConsumableTypeEnum.exists())
            return ServiceError_ResourceNotAccessible;
        // The enumeration holds 24 values, and IndexOf returns the position that CategoryOf
        // expects.
        const CSchemaEnumeration types = ConfigEnumeration(KvConfigXml::TypeIndex::dd_ConsumableTypeEnum, 24);
        // Each ConsumableTypeEnum text is looked up in turn, and text the enumeration does not
        // hold is skipped without failing the call. Example: texts at positions 10 and 23 both map
        // to ConsumableCategory_InkCartridge, so the set gains the single value 1.
        for (auto type = support.ConsumableTypeEnum.all(); !type.IsEnd(); type.MoveNext()) {
            int32_t position = 0;
            if (SUCCEEDED(types.IndexOf(ConfigValues::Text(type), position)))
                answer.insert(CategoryOf(position));
        }
        // S_OK even when no text matched, in which case the set is unchanged.
        return S_OK;
    }));
}

HRESULT CConsumableConfigCapDataAdaptorHelper::IsAntiTheftSupported(bool& supported, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigCapDataAdaptorHelper::IsAntiTheftSupported");
    // Preset to false, so a missing document or a missing ProductConsumableInfoCap reports false
    // as well as failing.
    supported = false;
    IXmlDocumentCache* cache = m_pDocumentCache;
    return KV_LOG_RETURN(ExtractDocumentDataWith(cache, CapResourceType(), supported, false, progress,
                                                 [cache](IXmlDocument* document, bool& answer) {
        CConfigDataAdaptorHelper toolbox(cache);
        const cx::cccap::CConsumableConfigCap root = toolbox.AccessConsumableConfigCap(document);
        answer = false;
        if (!root.ProductConsumableInfoCap.exists())
            return ServiceError_ResourceNotAccessible;
        const cx::cccap::CProductConsumableInfoCap product = root.ProductConsumableInfoCap.first();
        // A missing AntiTheftModeSupport is a plain no (S_OK with false), unlike a missing
        // ProductConsumableInfoCap. When it is present, only an access attribute equal to
        // readWrite gives true, so a support element without the attribute gives false.
        if (product.AntiTheftModeSupport.exists()) {
            const cx::cccap::CAntiTheftModeSupport support = product.AntiTheftModeSupport.first();
            answer = support.access.exists() && support.access.get() == L"readWrite";
        }
        return S_OK;
    }));
}

// supported is not preset. It is written only when the document holds a ConsumableInfoCap, so for
// a printer without one the caller's value stays and the call still returns S_OK.
HRESULT CConsumableConfigCapDataAdaptorHelper::IsConsumableReserveInfoSupported(bool& supported,
                                                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConsumableConfigCapDataAdaptorHelper::IsConsumableReserveInfoSupported");
    IXmlDocumentCache* cache = m_pDocumentCache;
    return KV_LOG_RETURN(ExtractDocumentDataWith(cache, CapResourceType(), supported, false, progress,
                                                 [cache](IXmlDocument* document, bool& answer) {
        CConfigDataAdaptorHelper toolbox(cache);
        const cx::cccap::CConsumableConfigCap root = toolbox.AccessConsumableConfigCap(document);
        // True when the first consumable's capabilities carry a ConsumableReserveInfoSupport
        // element at all, whatever its content.
        if (root.ConsumableInfoCap.exists())
            answer = root.ConsumableInfoCap.first().ConsumableReserveInfoSupport.exists();
        return S_OK;
    }));
}

} // namespace KvDeviceModel
