// Typed access, enumeration mappers and consumable counts over the consumables documents.
#include "confighelpers/ConfigDataAdaptorHelper.h"

#include <cmath>

#include "confighelpers/ConfigHelpersLog.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

// Positions from every CSchemaEnumeration here start at 1, which is why kMicrolitresPerUnit is
// indexed at unit - 1 and why MapAlignmentMode's offset turns the first mode into 2.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace cx = KvConfigXml;
namespace TypeIndex = KvConfigXml::TypeIndex;

namespace {

// Microlitres per unit, in VolumeUnits order.
const double kMicrolitresPerUnit[] = {1e-9, 295.735295625, 1.0, 1000.0, 1000.0, 0.001, 1e-6, 100.0};

// The lookup of an optional child's text: position or 0.
template <class TMember>
int32_t PositionOfChild(const CSchemaEnumeration& list, const TMember& member)
{
    // An absent child and a text the list does not hold both give 0, so callers of this template
    // cannot tell the two apart; a found text gives its position in the list.
    if (!member.exists())
        return 0;
    int32_t position = 0;
    if (FAILED(list.IndexOf(member.first().Value.get(), position)))
        return 0;
    return position;
}

} // namespace

// Wraps the generated binder's type at typeIndex with the count its user expects; the helper's
// constructor and ParseConsumablePersistentState build their lists through it.
CSchemaEnumeration ConfigEnumeration(int typeIndex, uint32_t expectedCount)
{
    return CSchemaEnumeration(cx::binder.types[typeIndex], expectedCount);
}

cx::CKvConfigXml GetConfigDocument(IXmlDocument* document)
{
    // dynamic_cast yields nullptr both for a null document and for a document of another generated
    // type, so one check covers both; ExtractDocumentDataT catches the resulting
    // CXmlNotAccessibleException and returns E_ACCESSDENIED.
    auto* typed = dynamic_cast<CXmlDocument<cx::CKvConfigXml>*>(document);
    if (typed == nullptr)
        throw CXmlNotAccessibleException("IXmlDocument::GetDocument: document not of expected type");
    return typed->GetDocument();
}

// The nine lists are built once per helper; VolumeUnits expects 8 values, the length of
// kMicrolitresPerUnit, which MapConsumableCapacity indexes by position.
CConfigDataAdaptorHelper::CConfigDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache),
      m_BrandOptions(ConfigEnumeration(TypeIndex::dd_BrandOptions, 7)),
      m_ConsumableTypeEnum(ConfigEnumeration(TypeIndex::dd_ConsumableTypeEnum, 24)),
      m_ConsumableState(ConfigEnumeration(TypeIndex::dd_ConsumableState, 59)),
      m_ConsumableLabelCodes(ConfigEnumeration(TypeIndex::dd_ConsumableLabelCodes, 30)),
      m_VolumeUnits(ConfigEnumeration(TypeIndex::dd_VolumeUnits, 8)),
      m_ConsumableStateAction(ConfigEnumeration(TypeIndex::dd_ConsumableStateAction, 5)),
      m_AlignmentMode(ConfigEnumeration(TypeIndex::dd_AlignmentMode, 3)),
      m_ConsumableSlotDirection(ConfigEnumeration(TypeIndex::dd_ConsumableSlotDirection, 3)),
      m_SupportMessageType(ConfigEnumeration(TypeIndex::dd_SupportMessageType, 6))
{
    // The helper holds its own reference to the cache for its lifetime; the destructor's Dispose
    // balances this AddRef, and the deleted copy operations keep one Dispose per AddRef. A null
    // cache is kept, and GetConsumableCountByType then returns ServiceError_NotInitialized.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CConfigDataAdaptorHelper::~CConfigDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// Each accessor except AccessConsumableInfoSequence returns only the first element of its kind
// under the root, so further elements are ignored; a missing element throws
// CXmlNotAccessibleException named after its generated class.
cx::cccap::CConsumableConfigCap CConfigDataAdaptorHelper::AccessConsumableConfigCap(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessConsumableConfigCap");
    const cx::CKvConfigXml root = GetConfigDocument(document);
    if (!root.ConsumableConfigCap.exists())
        throw CXmlNotAccessibleException("KvConfigXml::cccap::CConsumableConfigCap");
    return root.ConsumableConfigCap.first();
}

cx::ccdyn::CConsumableConfigDyn CConfigDataAdaptorHelper::AccessConsumableConfigDyn(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessConsumableConfigDyn");
    const cx::CKvConfigXml root = GetConfigDocument(document);
    if (!root.ConsumableConfigDyn.exists())
        throw CXmlNotAccessibleException("KvConfigXml::ccdyn::CConsumableConfigDyn");
    return root.ConsumableConfigDyn.first();
}

cx::ccdyn::CConsumableInfoIterator CConfigDataAdaptorHelper::AccessConsumableInfoSequence(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessConsumableInfoSequence");
    // Goes through AccessConsumableConfigDyn, so a document without ConsumableConfigDyn throws for
    // that element before ConsumableInfo is checked; an empty sequence is never returned.
    const cx::ccdyn::CConsumableConfigDyn dyn = AccessConsumableConfigDyn(document);
    if (!dyn.ConsumableInfo.exists())
        throw CXmlNotAccessibleException("KvConfigXml::ccdyn::CConsumableInfo");
    return dyn.ConsumableInfo.all();
}

cx::ccdyn::CProductConsumableInfo CConfigDataAdaptorHelper::AccessProductConsumableInfo(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessProductConsumableInfo");
    const cx::ccdyn::CConsumableConfigDyn dyn = AccessConsumableConfigDyn(document);
    if (!dyn.ProductConsumableInfo.exists())
        throw CXmlNotAccessibleException("KvConfigXml::ccdyn::CProductConsumableInfo");
    return dyn.ProductConsumableInfo.first();
}

cx::rdd::CDiskClaimState CConfigDataAdaptorHelper::AccessDiskDrive(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessDiskDrive");
    const cx::CKvConfigXml root = GetConfigDocument(document);
    if (!root.DiskClaimState.exists())
        throw CXmlNotAccessibleException("KvConfigXml::rdd::CDiskClaimState");
    return root.DiskClaimState.first();
}

cx::rddcap::CDiskDriveCap CConfigDataAdaptorHelper::AccessDiskDriveCap(IXmlDocument* document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::AccessDiskDriveCap");
    const cx::CKvConfigXml root = GetConfigDocument(document);
    if (!root.DiskDriveCap.exists())
        throw CXmlNotAccessibleException("KvConfigXml::rddcap::CDiskDriveCap");
    return root.DiskDriveCap.first();
}

// No existence check here: callers pass an element they have already found, as
// ParseConsumablePersistentState does after ConsumableLabelCode.exists().
int32_t CConfigDataAdaptorHelper::MapConsumableColor(const cx::CCarouselPositionType& labelCode)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapConsumableColor");
    int32_t position = 0;
    if (FAILED(m_ConsumableLabelCodes.IndexOf(labelCode.Value.get(), position)))
        return kColorNotRecognised;
    return position;
}

int32_t CConfigDataAdaptorHelper::MapConsumableState(const cx::dd::CConsumableLifeState& lifeState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapConsumableState");
    // Unlike PositionOfChild, this mapper keeps an absent state (0) and an unrecognised text
    // (kStateNotRecognised) apart.
    if (!lifeState.ConsumableState.exists())
        return 0;
    int32_t position = 0;
    if (FAILED(m_ConsumableState.IndexOf(lifeState.ConsumableState.first().Value.get(), position)))
        return kStateNotRecognised;
    return position;
}

int32_t CConfigDataAdaptorHelper::MapConsumableStateAction(const cx::dd::CConsumableLifeState& lifeState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapConsumableStateAction");
    return PositionOfChild(m_ConsumableStateAction, lifeState.ConsumableStateAction);
}

int32_t CConfigDataAdaptorHelper::MapConsumableBrand(const cx::dd::CConsumableLifeState& lifeState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapConsumableBrand");
    return PositionOfChild(m_BrandOptions, lifeState.Brand);
}

int32_t CConfigDataAdaptorHelper::MapSupportMessageAction(const cx::dd::CSupportMessage& message)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapSupportMessageAction");
    // Support message actions share the ConsumableStateAction list with the life-state actions, so
    // the same text gives the same position in both.
    return PositionOfChild(m_ConsumableStateAction, message.Action);
}

int32_t CConfigDataAdaptorHelper::MapSupportMessageType(const cx::dd::CSupportMessage& message)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapSupportMessageType");
    return PositionOfChild(m_SupportMessageType, message.SupportMessageType);
}

int32_t CConfigDataAdaptorHelper::MapDirectionality(const cx::CConsumableSlotDirectionType& direction)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapDirectionality");
    int32_t position = 0;
    // An unknown direction gives 0, not a sentinel of its own.
    if (FAILED(m_ConsumableSlotDirection.IndexOf(direction.Value.get(), position)))
        return 0;
    return position;
}

int32_t CConfigDataAdaptorHelper::MapAlignmentMode(const cx::CAlignmentModeType& mode)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapAlignmentMode");
    int32_t position = 0;
    // Failure returns 0 before the offset is added, so 1 is never returned: a three-value list
    // gives 2, 3 or 4.
    if (FAILED(m_AlignmentMode.IndexOf(mode.Value.get(), position)))
        return 0;
    // "manual" is the first mode and counts as 2.
    return position + 1;
}

uint32_t CConfigDataAdaptorHelper::MapConsumableCapacity(const cx::dd::CCapacity& capacity)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::MapConsumableCapacity");
    try {
        // The value is read before the unit; either missing leaves kCapacityUnknown, and a value
        // AsInt64 cannot read throws, which the catch below turns into the same answer.
        if (!capacity.MaxCapacity.exists())
            return kCapacityUnknown;
        const double value = static_cast<double>(capacity.MaxCapacity.first().AsInt64());
        if (!capacity.Unit.exists())
            return kCapacityUnknown;
        int32_t unit = 0;
        if (FAILED(m_VolumeUnits.IndexOf(capacity.Unit.first().Value.get(), unit)))
            return kCapacityUnknown;
        // For example, a value of 3 with the unit at position 4 gives 3 × 1000.0 = 3000.
        const double microlitres = value * kMicrolitresPerUnit[unit - 1];
        // A negative or oversized capacity has no unsigned 32-bit value: it stays unknown.
        if (!(microlitres >= 0.0 && microlitres < 4294967296.0))
            return kCapacityUnknown;
        // The cast truncates toward zero: a value of 1 with the unit at position 6 gives 0.001 and
        // is returned as 0, not as unknown.
        return static_cast<uint32_t>(microlitres);
    } catch (const altova::Exception&) {
        KV_LOG_WARNING(L"dd:MaxCapacity is not an integer; the capacity stays unknown");
        return kCapacityUnknown;
    }
}

HRESULT CConfigDataAdaptorHelper::GetConsumableCountByType(const std::set<int32_t>& types, uint32_t& count,
                                                           KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::GetConsumableCountByType");
    // count is zeroed first, so every early return, and any exception from the accessors below,
    // leaves 0 for the caller.
    count = 0;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // The document is fetched from the helper's cache on each call; the helper keeps nothing
    // between calls.
    const HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ConsumableConfigDyn.ResourceType,
                                                     document.Receive(), progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"CConfigDataAdaptorHelper::GetConsumableCountByType Unable to retrieve ConsumableConfigDyn resource "
                     L"HR = 0x%08X",
                     static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    }
    // A success with no document is reported as E_ACCESSDENIED, the same code ExtractDocumentDataT
    // gives for this case.
    if (!document)
        return KV_LOG_RETURN(E_ACCESSDENIED);

    // Without NumOfUserReplaceableConsumables the cap stays at the largest uint32, so the plain
    // count is returned; a stored -1 passes through int32_t to the same 0xFFFFFFFF and also sets
    // no cap.
    uint32_t limit = 0xFFFFFFFF;
    // AccessProductConsumableInfo and AccessConsumableConfigDyn throw when their element is
    // missing, and the exception leaves this method uncaught.
    const cx::ccdyn::CProductConsumableInfo product = AccessProductConsumableInfo(document.Get());
    if (product.NumOfUserReplaceableConsumables.exists())
        limit = static_cast<uint32_t>(static_cast<int32_t>(product.NumOfUserReplaceableConsumables.first().AsInt64()));

    uint32_t counted = 0;
    const cx::ccdyn::CConsumableConfigDyn dyn = AccessConsumableConfigDyn(document.Get());
    for (auto info = dyn.ConsumableInfo.all(); !info.IsEnd(); info.MoveNext()) {
        // Entries without a type are skipped, but a type text the list does not know counts as
        // position 0, so a set holding 0 also counts those entries.
        if (!info.ConsumableTypeEnum.exists())
            continue;
        int32_t type = 0;
        if (FAILED(m_ConsumableTypeEnum.IndexOf(info.ConsumableTypeEnum.first().Value.get(), type)))
            type = 0;
        if (types.count(type) != 0)
            ++counted;
    }
    // For example, 6 matching entries with a limit of 4 give count 4; 3 with a limit of 4 give 3.
    count = counted < limit ? counted : limit;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CConfigDataAdaptorHelper::ParseConsumablePersistentState(const cx::ccdyn::CConsumablePersistentState& state,
                                                                 int32_t& color, int32_t& marker)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::ParseConsumablePersistentState");
    // Both outputs start at 0 and the method returns S_OK whatever it finds; color can come back
    // as kColorNotRecognised.
    color = 0;
    marker = 0;
    if (state.ConsumableLabelCode.exists())
        color = MapConsumableColor(state.ConsumableLabelCode.first());
    if (state.PersistentMarkerState.exists()) {
        // The four-value PersistentMarkerState list is built on each call rather than held as a
        // member.
        const CSchemaEnumeration markers = ConfigEnumeration(TypeIndex::dd_PersistentMarkerState, 4);
        const HRESULT hr = markers.IndexOf(state.PersistentMarkerState.first().Value.get(), marker);
        if (hr == E_FAIL)
            KV_LOG_ERROR(L"PersistentMarkerStateMapper does not match schema");
        else if (hr == E_INVALIDARG)
            KV_LOG_ERROR(L"Invalid value %d passed to PersistentMarkerStateMapper", marker);
        else if (FAILED(hr))
            KV_LOG_ERROR(L"Unknown failure of PersistentMarkerStateMapper, HR = 0x%08X", static_cast<unsigned>(hr));
        // Any failure, whichever branch logged it, resets marker to 0 so no partial IndexOf result
        // reaches the caller.
        if (FAILED(hr))
            marker = 0;
    }
    return KV_LOG_RETURN(S_OK);
}

void CConfigDataAdaptorHelper::UpdateInkSupplyInfo(InkSupplyInfo& info, bool fromSupply, int32_t color, int32_t marker)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorHelper::UpdateInkSupplyInfo");
    PersistentMarkerFlags* entry = nullptr;
    // Entries are keyed by color and searched in order; the first with the color is updated,
    // otherwise a new one is appended and its address is taken only after push_back.
    for (PersistentMarkerFlags& existing : info.PersistentStates) {
        if (existing.Color == color) {
            entry = &existing;
            break;
        }
    }
    if (entry == nullptr) {
        PersistentMarkerFlags added;
        added.Color = color;
        info.PersistentStates.push_back(added);
        entry = &info.PersistentStates.back();
    }
    // Marker 3 (kMarkerNonOrv) sets a NonOrv flag and any other marker, 0 included, sets a Marked
    // flag; flags are only ever set, so repeated calls accumulate. For example, fromSupply false
    // with marker 3 sets PrintheadNonOrv on that color's entry.
    const bool nonOrv = marker == kMarkerNonOrv;
    if (fromSupply)
        (nonOrv ? entry->SupplyNonOrv : entry->SupplyMarked) = true;
    else
        (nonOrv ? entry->PrintheadNonOrv : entry->PrintheadMarked) = true;
}

} // namespace KvDeviceModel
