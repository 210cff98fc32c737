// One record per consumable of the printer, from ConsumableConfigDyn.
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"

#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"
#include "documents/VedraResourceTable.h"
#include "foundation/utils/StringUtils.h"

KV_LOG_SOURCE_FILE();

#include "confighelpers/ConfigDocumentRead.h"
#include "confighelpers/ConfigValues.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;
namespace TypeIndex = KvConfigXml::TypeIndex;

namespace {

// ConsumableTypeEnum positions, compared with InkSupplyInfo::ConsumableType. The two printhead
// values pick the records that ApplyProductStates updates. The two introductory supply values set
// IsIntroductory in ReadSupply.
const int32_t kTypePrinthead = 17;
const int32_t kTypeIntroPrinthead = 24;
const int32_t kTypeIntroInkSupply = 22;
const int32_t kTypeIntroInkCartridge = 23;

// The resource name that ExtractDocumentDataT fetches from the document cache, taken from the
// VedraResources table.
const wchar_t* ResourceType()
{
    return VedraResources::ConsumableConfigDyn.ResourceType;
}

// Gives a three-way value for an optional boolean element: -1 when the element is absent, 1 when
// its text counts as true, and 0 for any other text. Absent and false stay apart this way, as the
// IsSubscription, IsTrial and IsSetup fields need.
template <class TMember>
int32_t BooleanOrUnset(const TMember& member)
{
    if (!member.exists())
        return -1;
    return ConfigValues::IsTrue(ConfigValues::Text(member.first())) ? 1 : 0;
}

} // namespace

// Each schema enumeration is built once per helper with its list length (59 states, 30 label
// codes, ...). IndexOf calls turn element text into 1-based positions. The cache may be null: the
// AddRef here and the Dispose in the destructor are both skipped then, so the reference count
// stays balanced.
CConsumableConfigDynDataAdaptorHelper::CConsumableConfigDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache),
      m_ConsumableState(ConfigEnumeration(TypeIndex::dd_ConsumableState, 59)),
      m_ConsumableStateAction(ConfigEnumeration(TypeIndex::dd_ConsumableStateAction, 5)),
      m_SupportMessageType(ConfigEnumeration(TypeIndex::dd_SupportMessageType, 6)),
      m_Shape(ConfigEnumeration(TypeIndex::dd_Shape, 22)),
      m_Rotation(ConfigEnumeration(TypeIndex::dd_Rotation, 8)),
      m_ConsumableTypeEnum(ConfigEnumeration(TypeIndex::dd_ConsumableTypeEnum, 24)),
      m_ConsumableLabelCodes(ConfigEnumeration(TypeIndex::dd_ConsumableLabelCodes, 30))
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

// Releases the one reference the constructor took on the cache.
CConsumableConfigDynDataAdaptorHelper::~CConsumableConfigDynDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfos(InkSupplyList& list,
                                                                 KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfos");
    // ExtractDocumentDataT fetches the ConsumableConfigDyn resource through the cache. It calls
    // back the InkSupplyList overload of ExtractDataFromDoc and returns that result.
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, ResourceType(), list, true, progress));
}

int32_t CConsumableConfigDynDataAdaptorHelper::MapIconShapes(const cx::CShapeType& shape)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::MapIconShapes");
    int32_t position = 0;
    // Any failed lookup yields 0, the "not recognised" shape, whatever IndexOf left in position.
    return SUCCEEDED(m_Shape.IndexOf(shape.Value.get(), position)) ? position : 0;
}

int32_t CConsumableConfigDynDataAdaptorHelper::MapIconRotations(const cx::CRotationType& rotation)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::MapIconRotations");
    int32_t position = 0;
    return SUCCEEDED(m_Rotation.IndexOf(rotation.Value.get(), position)) ? position : 0;
}

uint32_t CConsumableConfigDynDataAdaptorHelper::ConvertRGBColor(const cx::dd::CRGBColor& color)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ConvertRGBColor");
    // A missing channel counts as 0. Only the low byte is kept, so a channel value of 300
    // contributes 300 & 0xFF = 44.
    auto component = [](const auto& member) -> uint32_t {
        if (!member.exists())
            return 0;
        return static_cast<uint32_t>(ConfigValues::Integer(member.first(), 0)) & 0xFF;
    };
    // Packs the channels as in the header. Red 0x12, green 0x34 and blue 0x56 give 0x12 + 0x3400 +
    // 0x560000 = 0x563412.
    return component(color.Red) + component(color.Green) * 0x100 + component(color.Blue) * 0x10000;
}

void CConsumableConfigDynDataAdaptorHelper::ReadIcon(const cx::dd::CConsumableIcon& icon, InkSupplyInfo& record)
{
    // Each icon field is written only when its element exists. Absent colours keep the record's
    // 0xFFFFFFFF default, and absent shape or rotation keeps 0.
    if (icon.Shape.exists())
        record.IconShape = MapIconShapes(icon.Shape.first());
    if (icon.Rotation.exists())
        record.IconRotation = MapIconRotations(icon.Rotation.first());
    if (icon.FillColor.exists())
        record.IconFillColor = ConvertRGBColor(icon.FillColor.first());
    if (icon.OutlineColor.exists())
        record.IconOutlineColor = ConvertRGBColor(icon.OutlineColor.first());
    if (icon.BackGroundColor.exists())
        record.IconBackgroundColor = ConvertRGBColor(icon.BackGroundColor.first());
    if (icon.RGBTextColor.exists())
        record.IconTextColor = ConvertRGBColor(icon.RGBTextColor.first());
    if (icon.Label.exists())
        record.IconLabel = ConfigValues::Text(icon.Label.first());
}

void CConsumableConfigDynDataAdaptorHelper::ReadSupply(const cx::ccdyn::CConsumableInfo& source, InkSupplyInfo& record,
                                                       HRESULT& result)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ReadSupply");
    // A fresh toolbox over the same cache does the label-code, capacity, state, brand and
    // persistent-state mappings.
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    if (source.ConsumableTypeEnum.exists()) {
        // IndexOf writes the position straight into the record. A failure resets it to 0, so an
        // unknown type text reads like an absent one. The failing code stays in result.
        result = m_ConsumableTypeEnum.IndexOf(ConfigValues::Text(source.ConsumableTypeEnum.first()), record.ConsumableType);
        if (FAILED(result))
            record.ConsumableType = 0;
    }
    // This must follow the type lookup. A missing or unrecognised type (0) is never introductory.
    record.IsIntroductory =
        record.ConsumableType == kTypeIntroInkSupply || record.ConsumableType == kTypeIntroInkCartridge;
    ConfigValues::ReadText(source.ConsumableSelectibilityNumber, record.SelectabilityNumber);
    if (source.ConsumableLabelCode.exists())
        record.Color = toolbox.MapConsumableColor(source.ConsumableLabelCode.first());
    ConfigValues::ReadText(source.ConsumableFamilyName, record.FamilyName);
    if (source.Capacity.exists())
        record.CapacityMicroliters = toolbox.MapConsumableCapacity(source.Capacity.first());
    if (source.Manufacturer.exists()) {
        const cx::dd::CManufacturer manufacturer = source.Manufacturer.first();
        std::wstring name;
        // A Brand of 3 is set only when the manufacturer name starts with "Orv"; a name shorter
        // than three characters never matches. A Brand element under ConsumableLifeState, read
        // next, overwrites it, so the life-state brand wins.
        if (ConfigValues::ReadText(manufacturer.Name, name) && name.compare(0, 3, L"Orv") == 0)
            record.Brand = 3;
    }
    if (source.ConsumableLifeState.exists()) {
        const cx::dd::CConsumableLifeState life = source.ConsumableLifeState.first();
        record.ConsumableState = toolbox.MapConsumableState(life);
        if (life.Brand.exists())
            record.Brand = toolbox.MapConsumableBrand(life);
        // Acknowledgement is needed only when the life state's action maps to position 1.
        record.NeedsAcknowledgement = toolbox.MapConsumableStateAction(life) == 1;
        record.IsSubscription = BooleanOrUnset(life.IsSubscription);
        record.IsTrial = BooleanOrUnset(life.IsTrial);
        record.IsSetup = BooleanOrUnset(life.IsSETUP);
        // A refill flag that is absent or false both give false; unlike the three fields above, no
        // "unset" value is kept.
        record.IsRefilled = BooleanOrUnset(life.IsRefilled) == 1;
    }
    if (source.SupportMessage.exists()) {
        const cx::dd::CSupportMessage message = source.SupportMessage.first();
        record.SupportMessageType = toolbox.MapSupportMessageType(message);
        if (message.Value.exists())
            record.SupportMessageValue = ConfigValues::Integer(message.Value.first(), 0);
        record.SupportMessageAction = toolbox.MapSupportMessageAction(message);
    }
    // When the level element is missing, LevelUnknown is true and PercentRemaining keeps its 0
    // default. Callers must check the flag rather than read 0 as empty.
    record.LevelUnknown = !source.ConsumablePercentageLevelRemaining.exists();
    if (!record.LevelUnknown)
        record.PercentRemaining = ConfigValues::Percent(source.ConsumablePercentageLevelRemaining.first());
    if (source.ConsumableReserveInfo.exists()) {
        const cx::ccdyn::CConsumableReserveInfo reserve = source.ConsumableReserveInfo.first();
        if (reserve.PercentageLevelRemaining.exists())
            record.ReservePercentRemaining = ConfigValues::Percent(reserve.PercentageLevelRemaining.first());
    }
    // StationNumber keeps its -1 default when there is no station text.
    if (ConfigValues::ReadText(source.ConsumableStation, record.Station))
        record.StationNumber = KvUtils::CStringUtils::LeadingDigits(record.Station);  // "2" of "2", 0 for "A1"
    ConfigValues::ReadText(source.ProductNumber, record.ProductNumber);
    ConfigValues::ReadText(source.SerialNumber, record.SerialNumber);
    ConfigValues::ReadText(source.ConsumableID, record.ConsumableId);
    if (source.ConsumableIcon.exists())
        ReadIcon(source.ConsumableIcon.first(), record);
    if (source.ExpirationDate.exists()) {
        // AsDateTime throws on text that is not a date. The catch resets the whole date to zeros,
        // so no partly written year or month survives.
        try {
            const altova::DateTime date = source.ExpirationDate.first().AsDateTime();
            record.ExpirationDate.Year = date.Year();
            record.ExpirationDate.Month = date.Month();
            record.ExpirationDate.Day = date.Day();
        } catch (const altova::Exception& error) {
            KV_LOG_EXCEPTION(L"dd:ExpirationDate cannot be read as a date: %s", error.message().c_str());
            record.ExpirationDate = ConsumableDate();
        }
    }
    // Each persistent state of this consumable is parsed in turn. Only a state with both a colour
    // and a marker is applied; true marks it as the supply's own state. Each parse overwrites
    // result, so the last one decides it.
    for (auto state = source.ConsumablePersistentState.all(); !state.IsEnd(); state.MoveNext()) {
        int32_t color = 0, marker = 0;
        result = toolbox.ParseConsumablePersistentState(state, color, marker);
        if (color != 0 && marker != 0)
            toolbox.UpdateInkSupplyInfo(record, true, color, marker);
    }
}

void CConsumableConfigDynDataAdaptorHelper::ApplyProductStates(const cx::ccdyn::CProductConsumableInfo& product,
                                                               InkSupplyList& list, HRESULT& result)
{
    // With no product-level persistent states, list and result are left untouched.
    if (!product.ConsumablesPersistentState.exists())
        return;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    const cx::ccdyn::CConsumablesPersistentState states = product.ConsumablesPersistentState.first();
    for (auto state = states.ConsumablePersistentState.all(); !state.IsEnd(); state.MoveNext()) {
        int32_t color = 0, marker = 0;
        result = toolbox.ParseConsumablePersistentState(state, color, marker);
        if (color == 0 || marker == 0)
            continue;
        // Product-level states describe printheads. A state is applied to every printhead record,
        // of either printhead type, whose colour shares at least one MarkerColor bit with the
        // state's colour. One state can thus mark several printheads. false marks the update as a
        // printhead state.
        const MarkerColorFlags stateColors = CProductUsageDynDataAdaptorHelper_Config::MapInkSupplyColorToMarkerColor(color);
        for (InkSupplyInfo& supply : list.Supplies) {
            const bool printhead = supply.ConsumableType == kTypePrinthead || supply.ConsumableType == kTypeIntroPrinthead;
            if (printhead &&
                (CProductUsageDynDataAdaptorHelper_Config::MapInkSupplyColorToMarkerColor(supply.Color) & stateColors) != 0)
                toolbox.UpdateInkSupplyInfo(supply, false, color, marker);
        }
    }
}

void CConsumableConfigDynDataAdaptorHelper::ApplySupportedConsumables(const cx::ccdyn::CProductConsumableInfo& product,
                                                                      InkSupplyList& list, HRESULT& result)
{
    if (!product.SupportedConsumables.exists())
        return;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    // The usage-type list (6 entries) is built here on each call; it is not kept as a member.
    const CSchemaEnumeration usageTypes = ConfigEnumeration(TypeIndex::dd_ConsumableUsageType, 6);
    const cx::ccdyn::CSupportedConsumables supported = product.SupportedConsumables.first();
    for (auto entry = supported.SupportedConsumable.all(); !entry.IsEnd(); entry.MoveNext()) {
        int32_t type = 0;
        if (entry.ConsumableTypeEnum.exists()) {
            result = m_ConsumableTypeEnum.IndexOf(ConfigValues::Text(entry.ConsumableTypeEnum.first()), type);
            if (FAILED(result))
                type = 0;
        }
        // Entries with an unknown type, or without a label code, cannot be matched to a supply and
        // are skipped. The same goes for a label code that maps to kColorNotRecognised.
        if (type == 0 || !entry.ConsumableLabelCode.exists())
            continue;
        const int32_t color = toolbox.MapConsumableColor(entry.ConsumableLabelCode.first());
        if (color == kColorNotRecognised)
            continue;
        // Every supply with the same type and colour gets a copy of the entry's selectabilities.
        // This requires ReadSupply to have filled Type and Color for all records first.
        for (InkSupplyInfo& supply : list.Supplies) {
            if (supply.ConsumableType != type || supply.Color != color)
                continue;
            for (auto info = entry.SupportedConsumableInfo.all(); !info.IsEnd(); info.MoveNext()) {
                SupportedSelectability selectability;
                // An info without a selectability number, or with empty text, adds nothing. A
                // missing or unknown usage type still adds the number, with UsageType 0.
                if (!ConfigValues::ReadText(info.ConsumableSelectibilityNumber, selectability.SelectabilityNumber) ||
                    selectability.SelectabilityNumber.empty())
                    continue;
                if (info.ConsumableUsageType.exists()) {
                    result = usageTypes.IndexOf(ConfigValues::Text(info.ConsumableUsageType.first()), selectability.UsageType);
                    if (FAILED(result))
                        selectability.UsageType = 0;
                }
                supply.SupportedSelectabilities.push_back(selectability);
            }
        }
    }
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, InkSupplyList& list)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // The list is reset first, so records from an earlier call never mix with this document's.
    list.SubscriptionLevel = 0;
    list.Supplies.clear();
    // result starts as this error and is replaced by every lookup or parse along the way. A
    // document with no consumables and no product states returns it unchanged; otherwise the last
    // step's code is returned.
    HRESULT result = ServiceError_ResourceNotAccessible;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    const cx::ccdyn::CConsumableConfigDyn dyn = toolbox.AccessConsumableConfigDyn(document);
    // Reserving the count up front lets push_back move each record in without reallocating.
    list.Supplies.reserve(static_cast<size_t>(dyn.ConsumableInfo.count()));
    for (auto info = dyn.ConsumableInfo.all(); !info.IsEnd(); info.MoveNext()) {
        InkSupplyInfo record;
        ReadSupply(info, record, result);
        list.Supplies.push_back(std::move(record));
    }
    // Product-level data comes after every consumable has been read, because both Apply steps
    // search list.Supplies. The subscription level is read as 64-bit and cast to int32_t.
    if (dyn.ProductConsumableInfo.exists()) {
        const cx::ccdyn::CProductConsumableInfo product = dyn.ProductConsumableInfo.first();
        if (product.MarkingAgentSubscriptionLevel.exists())
            list.SubscriptionLevel = static_cast<int32_t>(ConfigValues::Integer64(product.MarkingAgentSubscriptionLevel.first(), 0));
        ApplyProductStates(product, list, result);
        ApplySupportedConsumables(product, list, result);
    }
    return KV_LOG_RETURN(result);
}

} // namespace KvDeviceModel
