// Reading a printer's status entries and alert table, and building alert acknowledgements.
#include "documents/ProductStatus.h"

#include <comdef.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <new>

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/StringUtils.h"
#include "platform/databinding/Exceptions.h"

// Turns the printer's cached ProductStatusDyn document into StatusInfo and AlertTableInfo records,
// and builds alert acknowledgement documents back from AlertActionInfo records. Each helper holds
// a reference on the document cache. At construction it also builds one schema lookup per
// enumerated field, plus two marker-colour mask tables indexed by lookup position. The public
// readers clear their lists and share Read, which fetches the document, walks it through
// ParseStatus and ParseAlertTable, and turns walker exceptions into result codes. Writing runs the
// other way through the same lookups, so values go back out as the texts they were read from,
// apart from three marker-colour spellings.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

namespace {

// One schema enumeration: the binder's type index and the number of values that CSchemaEnumeration
// is told to expect for it.
struct LookupDefinition {
    int typeIndex;
    uint32_t expectedCount;
};

// In the order of the helper's Lookup enumeration.
const LookupDefinition kLookups[] = {
    {vx::TypeIndex::pscat_StatusCategory, 237},
    {vx::TypeIndex::ad_ProductStatusAlertID, 213},
    {vx::TypeIndex::ad_Severity, 4},
    {vx::TypeIndex::dd_MarkerColor, 54},
    {vx::TypeIndex::dd_LocationTypeEnum, 11},
    {vx::TypeIndex::ad_AlertDetailsOutputBin, 6},
    {vx::TypeIndex::ad_AlertDetailsInputBin, 20},
    {vx::TypeIndex::ad_AlertDetailsMediaType, 61},
    {vx::TypeIndex::ad_AlertDetailsMediaSize, 127},
    {vx::TypeIndex::ad_AlertDetailsDoorCoverLocation, 16},
    {vx::TypeIndex::ad_AlertDetailsJamLocation, 22},
    {vx::TypeIndex::ad_AlertDetailsJamClearAccessLocation, 20},
    {vx::TypeIndex::ad_AlertDetailsUserAction, 6},
    // The configuration set's type of this name holds the same 24 values.
    {vx::TypeIndex::dd_ConsumableTypeEnum, 24},
};

// The colour sets that dd:MarkerColor values name; values not listed name none (mask 0).
const std::map<std::wstring, uint32_t>& MarkerColorMasks()
{
    // Built once, on first use. Each combined set is listed under two spellings that share one
    // mask, so either spelling read from a document gives the same colour bits.
    static const std::map<std::wstring, uint32_t> masks = {
        {L"Black", MarkerColor_Black}, {L"Blue", MarkerColor_Blue}, {L"BrightYellow", MarkerColor_BrightYellow},
        {L"Cyan", MarkerColor_Cyan}, {L"DarkGray", MarkerColor_DarkGray}, {L"DarkMagenta", MarkerColor_DarkMagenta},
        {L"FlourescentPink", MarkerColor_FlourescentPink}, {L"FlourescentYellow", MarkerColor_FlourescentYellow},
        {L"GlossyBlack", MarkerColor_GlossyBlack}, {L"Gray", MarkerColor_Gray}, {L"Green", MarkerColor_Green},
        {L"LightCyan", MarkerColor_LightCyan}, {L"LightGray", MarkerColor_LightGray},
        {L"LightMagenta", MarkerColor_LightMagenta}, {L"LightYellow", MarkerColor_LightYellow},
        {L"Magenta", MarkerColor_Magenta}, {L"MatteBlack", MarkerColor_MatteBlack},
        {L"MediumCyan", MarkerColor_MediumCyan}, {L"MediumGray", MarkerColor_MediumGray},
        {L"Orange", MarkerColor_Orange}, {L"PhotoBlack", MarkerColor_PhotoBlack}, {L"Red", MarkerColor_Red},
        {L"ReflexBlue", MarkerColor_ReflexBlue}, {L"RhodamineRed", MarkerColor_RhodamineRed},
        {L"Transparent", MarkerColor_Transparent}, {L"Violet", MarkerColor_Violet}, {L"White", MarkerColor_White},
        {L"Yellow", MarkerColor_Yellow},
        {L"BlackCyanMagentaYellow", 0x8008009}, {L"Magenta+Cyan+Yellow+Black", 0x8008009},
        {L"BlackYellow", 0x8000001}, {L"Black+Yellow", 0x8000001},
        {L"CyanMagenta", 0x8008}, {L"Magenta+Cyan", 0x8008},
        {L"CyanMagentaYellow", 0x8008008}, {L"Cyan+Magenta+Yellow", 0x8008008},
        {L"PhotoBlackBlackCyanMagentaYellow", 0x8108009}, {L"PhotoBlack+Magenta+Cyan+Yellow+Black", 0x8108009},
        {L"PhotoBlackCyanMagenta", 0x108008},
    };
    return masks;
}

// Acknowledgements write these sets under their other spelling.
bool IsReadOnlySpelling(const std::wstring& name)
{
    // These three spellings still give a mask when read, but the constructor zeroes their write
    // masks, so MarkerColorNameFor finds the other spelling of the same set instead.
    return name == L"BlackCyanMagentaYellow" || name == L"CyanMagenta" || name == L"PhotoBlackBlackCyanMagentaYellow";
}

int32_t Low32(int64_t value)
{
    // Keeps the low 32 bits of a 64-bit document integer: 0x100000005 becomes 5 and -1 stays -1,
    // so an oversized value wraps rather than failing the read.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

// Stops at the first entry whose StatusCode is a ready code; an empty list gives false.
bool IsAnyStatusReady(const std::vector<StatusInfo>& statuses)
{
    for (const StatusInfo& status : statuses) {
        if (IsReadyStatusCode(status.StatusCode))
            return true;
    }
    return false;
}

// Takes its own reference on a non-null cache, which the destructor releases with Dispose. It
// builds the lookups by indexing kLookups with each Lookup value, so kLookups must hold one entry
// per value, in enumeration order.
CProductStatusDynDataAdaptorHelper::CProductStatusDynDataAdaptorHelper(IXmlDocumentCache* cache)
    : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    for (int i = 0; i < LookupCount; ++i)
        m_Lookups[i] = CSchemaEnumeration(vx::binder.types[kLookups[i].typeIndex], kLookups[i].expectedCount);
    const std::vector<std::wstring>& colours = m_Lookups[MarkerColor].Values();
    // Lookup positions are 1-based, so the 55 slots hold position 0 (no colour) plus the 54
    // expected dd:MarkerColor values. Both tables keep 0 wherever a value names no listed set.
    m_ReadMasks.assign(55, 0);
    m_WriteMasks.assign(55, 0);
    // Value i of the lookup sits at position i + 1; the bound stops at slot 54 even if the schema
    // type carries more values than expected.
    for (size_t i = 0; i < colours.size() && i + 1 < m_ReadMasks.size(); ++i) {
        auto it = MarkerColorMasks().find(colours[i]);
        if (it == MarkerColorMasks().end())
            continue;
        m_ReadMasks[i + 1] = it->second;
        // The write table drops the read-only spellings, so each combined set's mask is found only
        // under the spelling that acknowledgements use.
        m_WriteMasks[i + 1] = IsReadOnlySpelling(colours[i]) ? 0 : it->second;
    }
}

CProductStatusDynDataAdaptorHelper::~CProductStatusDynDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

uint32_t CProductStatusDynDataAdaptorHelper::MaskOfMarkerColor(int32_t position) const
{
    // A negative or too-large position gives 0 rather than reading past the table; for example, -1
    // and 55 both give 0.
    return position >= 0 && static_cast<size_t>(position) < m_ReadMasks.size() ? m_ReadMasks[position] : 0;
}

std::wstring CProductStatusDynDataAdaptorHelper::MarkerColorNameFor(uint32_t mask) const
{
    std::wstring name;
    // The search runs from position 0 upward. A mask of 0 therefore always stops at position 0 and
    // gives an empty name, and so does a mask that no listed set carries, such as
    // MarkerColor_Black | MarkerColor_Blue.
    for (size_t position = 0; position < m_WriteMasks.size(); ++position) {
        if (m_WriteMasks[position] == mask) {
            if (position > 0)
                m_Lookups[MarkerColor].ValueAt(static_cast<uint32_t>(position), name);
            break;  // the first match decides; position 0 (no colour) writes nothing
        }
    }
    return name;
}

int32_t CProductStatusDynDataAdaptorHelper::PositionOf(Lookup lookup, const std::wstring& text, const wchar_t* what)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::PositionOf");
    // The position starts at 0, the value recorded for unknown text. A failed IndexOf is only
    // logged as a warning, so one unrecognised alert field never fails the read.
    int32_t position = 0;
    const HRESULT hr = m_Lookups[lookup].IndexOf(text, position);
    if (FAILED(hr))
        KV_LOG_WARNING(L"%s \"%s\" is not a known value (0x%08X); recorded as 0", what, text.c_str(), hr);
    return position;
}

HRESULT CProductStatusDynDataAdaptorHelper::GetStatusAndAlerts(std::vector<StatusInfo>& statuses,
                                                               AlertTableInfo& alerts,
                                                               KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::GetStatusAndAlerts");
    // Only the lists are cleared. After a failed read they may be empty or partly filled, but they
    // never hold an earlier call's records.
    statuses.clear();
    alerts.Alerts.clear();
    return KV_LOG_RETURN(Read(true, true, &statuses, &alerts, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::GetStatus(std::vector<StatusInfo>& statuses,
                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::GetStatus");
    statuses.clear();
    // The alert output is passed as null; Read dereferences an output only when its want flag is
    // set.
    return KV_LOG_RETURN(Read(true, false, &statuses, nullptr, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::GetAlerts(AlertTableInfo& alerts, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::GetAlerts");
    alerts.Alerts.clear();
    return KV_LOG_RETURN(Read(false, true, nullptr, &alerts, progress));
}

HRESULT CProductStatusDynDataAdaptorHelper::Read(bool wantStatus, bool wantAlerts, std::vector<StatusInfo>* statuses,
                                                 AlertTableInfo* alerts, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::Read");
    // Reading needs only the cache; a helper built over a null cache fails every read here.
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> held;
    // The document comes back with a reference owned by held, which releases it on every return
    // path, including the exception handlers.
    HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ProductStatusDyn.ResourceType, held.Receive(),
                                               progress, true);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // A call that succeeds but yields no document counts as a pointer failure, and nothing is
    // walked.
    if (held.Get() == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    try {
        vx::CKvVedraXml root = IXmlDocument::GetDocument(held.Get());
        if (!root.ProductStatusDyn.exists())
            return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
        vx::psdyn::CProductStatusDyn status = root.ProductStatusDyn.first();
        HRESULT statusResult = S_OK;
        HRESULT alertResult = S_OK;
        // A missing Status or AlertTable element is not an error: the corresponding list stays
        // empty and its result stays S_OK.
        if (wantStatus && status.Status.exists())
            statusResult = ParseStatus(status.Status.all(), *statuses);
        if (wantAlerts && status.AlertTable.exists())
            alertResult = ParseAlertTable(status.AlertTable.first(), *alerts);
        // A status entry without its category is not hidden behind a readable alert table.
        return KV_LOG_RETURN(FAILED(statusResult) ? statusResult : alertResult);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_ERROR(L"ProductStatusDyn is not accessible: %S", error.what());
    } catch (const altova::Exception& error) {
        KV_LOG_ERROR(L"ProductStatusDyn holds a value that cannot be read: %s", error.message().c_str());
    } catch (const _com_error& error) {
        KV_LOG_ERROR(L"ProductStatusDyn could not be walked: 0x%08X", error.Error());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while walking ProductStatusDyn");
    }
    // Every caught walker exception except allocation failure ends up here after logging, so
    // callers see ServiceError_ResourceNotAccessible whatever the cause.
    return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
}

HRESULT CProductStatusDynDataAdaptorHelper::ParseStatus(vx::psdyn::CStatusIterator status,
                                                        std::vector<StatusInfo>& statuses)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::ParseStatus");
    statuses.clear();
    for (; !status.IsEnd(); status.MoveNext()) {
        // A status entry without a category fails the whole status read. Entries pushed before it
        // stay in the vector, and Read returns this failure even when the alert table parsed.
        if (!status.StatusCategory.exists()) {
            KV_LOG_ERROR(L"A status entry has no StatusCategory");
            return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
        }
        StatusInfo info;
        const std::wstring category = status.StatusCategory.first().Value.get();
        // Newer firmware adds categories: one this build does not know says nothing about the
        // others, so it is left out whatever its place, and the known ones still decide readiness.
        if (FAILED(m_Lookups[StatusCategory].IndexOf(category, info.StatusCode))) {
            KV_LOG_WARNING(L"Status category \"%s\" is not a known value; the entry is skipped", category.c_str());
            continue;
        }
        if (status.LocString.exists()) {
            vx::psdyn::CLocString text = status.LocString.first();
            info.LocString = text.Value.get();
            if (text.lang.exists())
                info.LocStringLanguage = text.lang.get();
        }
        if (status.EnglishString.exists())
            info.EnglishString = status.EnglishString.first().Value.get();
        // StringId is wrapped to 32 bits by Low32, not range-checked.
        if (status.StringId.exists())
            info.StringId = Low32(status.StringId.first().AsInt64());
        statuses.push_back(info);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CProductStatusDynDataAdaptorHelper::ParseAlertTable(const vx::psdyn::CAlertTable& table, AlertTableInfo& alerts)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::ParseAlertTable");
    alerts.Alerts.clear();
    // Without a ModificationNumber element, the caller's previous value is left in place, since
    // only the alert list is cleared.
    if (table.ModificationNumber.exists())
        alerts.ModificationNumber = Low32(table.ModificationNumber.first().AsInt64());
    if (!table.Alert.exists())
        return KV_LOG_RETURN(S_OK);
    // Reserving from the element count avoids regrowth, since one AlertInfo is appended per Alert
    // element, in document order.
    alerts.Alerts.reserve(static_cast<size_t>(table.Alert.count()));
    for (auto alert = table.Alert.all(); !alert.IsEnd(); alert.MoveNext()) {
        AlertInfo info;
        ParseAlert(alert, info);
        alerts.Alerts.push_back(std::move(info));
    }
    return KV_LOG_RETURN(S_OK);
}

void CProductStatusDynDataAdaptorHelper::ParseAlert(vx::psdyn::CAlert& alert, AlertInfo& info)
{
    // Each field is optional; an absent one keeps the AlertInfo default of 0 or empty text.
    if (alert.ProductStatusAlertID.exists())
        info.AlertID = PositionOf(AlertId, alert.ProductStatusAlertID.first().Value.get(), L"Alert identifier");
    if (alert.StringId.exists())
        info.StringId = Low32(alert.StringId.first().AsInt64());
    if (alert.SequenceNumber.exists())
        info.SequenceNumber = Low32(alert.SequenceNumber.first().AsInt64());
    if (alert.AlertPriority.exists())
        info.Priority = Low32(alert.AlertPriority.first().AsInt64());
    if (alert.Severity.exists())
        info.Severity = PositionOf(Severity, alert.Severity.first().Value.get(), L"Alert severity");
    if (alert.AlertDetails.exists()) {
        vx::ad::CAlertDetails details = alert.AlertDetails.first();
        // A fixed order of kinds, whatever the order in the document.
        for (auto it = details.AlertDetailsMarkerColor.all(); !it.IsEnd(); it.MoveNext()) {
            const int32_t position = PositionOf(MarkerColor, it.Value.get(), L"Marker colour");
            if (position > 0) {
                AlertDetailInfo detail(AlertDetail_MarkerColor);
                detail.MarkerColors = MaskOfMarkerColor(position);
                info.Details.push_back(detail);
            }
        }
        // A marker location that is not a known value is kept as a numbered station.
        // MarkerLocation stays 0 and MarkerLocationNumber takes the leading integer of the text; a
        // known value leaves MarkerLocationNumber at -1.
        for (auto it = details.AlertDetailsMarkerLocation.all(); !it.IsEnd(); it.MoveNext()) {
            const std::wstring text = it.Value.get();
            AlertDetailInfo detail(AlertDetail_MarkerLocation);
            int32_t position = 0;
            if (SUCCEEDED(m_Lookups[MarkerLocation].IndexOf(text, position)))
                detail.MarkerLocation = position;
            else
                detail.MarkerLocationNumber = KvUtils::CStringUtils::LeadingInt32(text);  // a numbered station
            info.Details.push_back(detail);
        }
        // Builds one detail of the given kind and stores the looked-up position through the member
        // pointer, so each kind needs one call. Unknown text still adds a detail, holding 0.
        auto append = [&](int32_t kind, Lookup lookup, const std::wstring& text, int32_t AlertDetailInfo::*field,
                          const wchar_t* what) {
            AlertDetailInfo detail(kind);
            detail.*field = PositionOf(lookup, text, what);
            info.Details.push_back(detail);
        };
        // These kinds take only the first element of their name, unlike marker colours, marker
        // locations and user actions, which take every element.
        if (details.AlertDetailsOutputBin.exists())
            append(AlertDetail_OutputBin, OutputBin, details.AlertDetailsOutputBin.first().Value.get(),
                   &AlertDetailInfo::OutputBin, L"Output bin");
        if (details.AlertDetailsInputBin.exists())
            append(AlertDetail_InputBin, InputBin, details.AlertDetailsInputBin.first().Value.get(),
                   &AlertDetailInfo::InputBin, L"Input bin");
        if (details.AlertDetailsMediaType.exists())
            append(AlertDetail_MediaType, MediaType, details.AlertDetailsMediaType.first().Value.get(),
                   &AlertDetailInfo::MediaType, L"Media type");
        if (details.AlertDetailsMediaSize.exists())
            append(AlertDetail_MediaSize, MediaSize, details.AlertDetailsMediaSize.first().Value.get(),
                   &AlertDetailInfo::MediaSize, L"Media size");
        // Error codes, and locations further down, are kept as text in Text, with no lookup.
        if (details.AlertDetailsErrorCode.exists())
            info.Details.push_back(AlertDetailInfo(AlertDetail_ErrorCode, details.AlertDetailsErrorCode.first().Value.get()));
        if (details.AlertDetailsDoorCoverLocation.exists())
            append(AlertDetail_DoorCoverLocation, DoorCoverLocation,
                   details.AlertDetailsDoorCoverLocation.first().Value.get(), &AlertDetailInfo::DoorCoverLocation,
                   L"Door or cover");
        if (details.AlertDetailsConsumableTypeEnum.exists())
            append(AlertDetail_ConsumableType, ConsumableType,
                   details.AlertDetailsConsumableTypeEnum.first().Value.get(), &AlertDetailInfo::ConsumableType,
                   L"Consumable type");
        if (details.AlertDetailsLocation.exists())
            info.Details.push_back(AlertDetailInfo(AlertDetail_Location, details.AlertDetailsLocation.first().Value.get()));
        if (details.AlertDetailsJamLocation.exists())
            append(AlertDetail_JamLocation, JamLocation, details.AlertDetailsJamLocation.first().Value.get(),
                   &AlertDetailInfo::JamLocation, L"Jam location");
        if (details.AlertDetailsJamClearAccessLocation.exists())
            append(AlertDetail_JamClearAccessLocation, JamClearAccessLocation,
                   details.AlertDetailsJamClearAccessLocation.first().Value.get(),
                   &AlertDetailInfo::JamClearAccessLocation, L"Jam clearing access");
        // Every offered user action is kept; the acknowledgement builder later writes back only
        // the one matching SelectedUserAction.
        for (auto it = details.AlertDetailsUserAction.all(); !it.IsEnd(); it.MoveNext())
            append(AlertDetail_UserAction, UserAction, it.Value.get(), &AlertDetailInfo::UserAction, L"User action");
    }
    if (alert.ResourceURI.exists())
        info.ResourceURI = alert.ResourceURI.first().Value.get();
    if (alert.ResourceType.exists())
        info.ResourceType = alert.ResourceType.first().Value.get();
}

HRESULT CProductStatusDynDataAdaptorHelper::GetAlertActionAcknowledgmentPayload(const std::vector<AlertActionInfo>& actions,
                                                                                IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon,
                    L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::GetAlertActionAcknowledgmentPayload");
    // The out pointer is nulled before anything else can fail, so every later failure return
    // leaves it null.
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    IXmlDocument* created = nullptr;
    // The new document starts with one reference, held in created; that reference is either handed
    // to the caller or disposed below.
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(VedraResources::ProductStatusDyn.ResourceType, &created);
    if (FAILED(hr) || created == nullptr)
        return KV_LOG_RETURN(hr);
    try {
        vx::CKvVedraXml root = IXmlDocument::GetDocument(created);
        vx::psdyn::CProductStatusDyn status =
            root.ProductStatusDyn.exists() ? root.ProductStatusDyn.first() : root.ProductStatusDyn.append();
        vx::psdyn::CAlertTable table = status.AlertTable.append();
        hr = S_OK;
        for (const AlertActionInfo& action : actions) {
            std::wstring alertId;
            // A negative AlertID is clamped to position 0. An identifier that the lookup cannot
            // turn back into text stops the loop, and the failed result then discards the whole
            // document.
            hr = m_Lookups[AlertId].ValueAt(static_cast<uint32_t>(action.AlertID < 0 ? 0 : action.AlertID), alertId);
            if (FAILED(hr))
                break;
            vx::psdyn::CAlert alert = table.Alert.append();
            alert.ProductStatusAlertID.append().Value.set(alertId);
            // Every alert gets a details element, even when none of its details are written.
            vx::ad::CAlertDetails details = alert.AlertDetails.append();
            for (const AlertDetailInfo& detail : action.Details) {
                std::wstring value;
                // Only positive positions that the lookup can resolve are written, so a 0 recorded
                // for an unknown value is left out of the acknowledgement.
                auto valueOf = [&](Lookup lookup, int32_t position) {
                    return position > 0 && SUCCEEDED(m_Lookups[lookup].ValueAt(static_cast<uint32_t>(position), value));
                };
                switch (detail.Kind) {
                case AlertDetail_MarkerColor:
                    // A colour mask is turned back into the name of the first set that matches it;
                    // an empty name, as for mask 0, writes no element.
                    value = MarkerColorNameFor(detail.MarkerColors);
                    if (!value.empty())
                        details.AlertDetailsMarkerColor.append().Value.set(value);
                    break;
                case AlertDetail_OutputBin:
                    if (valueOf(OutputBin, detail.OutputBin))
                        details.AlertDetailsOutputBin.append().Value.set(value);
                    break;
                case AlertDetail_InputBin:
                    if (valueOf(InputBin, detail.InputBin))
                        details.AlertDetailsInputBin.append().Value.set(value);
                    break;
                case AlertDetail_MediaType:
                    if (valueOf(MediaType, detail.MediaType))
                        details.AlertDetailsMediaType.append().Value.set(value);
                    break;
                case AlertDetail_MediaSize:
                    if (valueOf(MediaSize, detail.MediaSize))
                        details.AlertDetailsMediaSize.append().Value.set(value);
                    break;
                case AlertDetail_Location:
                    // Location text goes back verbatim, even when it is empty.
                    details.AlertDetailsLocation.append().Value.set(detail.Text);
                    break;
                case AlertDetail_DoorCoverLocation:
                    if (valueOf(DoorCoverLocation, detail.DoorCoverLocation))
                        details.AlertDetailsDoorCoverLocation.append().Value.set(value);
                    break;
                case AlertDetail_JamLocation:
                    if (valueOf(JamLocation, detail.JamLocation))
                        details.AlertDetailsJamLocation.append().Value.set(value);
                    break;
                case AlertDetail_JamClearAccessLocation:
                    if (valueOf(JamClearAccessLocation, detail.JamClearAccessLocation))
                        details.AlertDetailsJamClearAccessLocation.append().Value.set(value);
                    break;
                case AlertDetail_UserAction:
                    // Of the alert's offered actions, only the one equal to SelectedUserAction is
                    // written: offered actions 1 and 6 with SelectedUserAction 6 write just the
                    // text for position 6.
                    if (detail.UserAction == action.SelectedUserAction && valueOf(UserAction, action.SelectedUserAction))
                        details.AlertDetailsUserAction.append().Value.set(value);
                    break;
                case AlertDetail_ConsumableType:
                    if (valueOf(ConsumableType, detail.ConsumableType))
                        details.AlertDetailsConsumableTypeEnum.append().Value.set(value);
                    break;
                default:  // marker locations and error codes are the printer's to report
                    break;
                }
            }
        }
        if (SUCCEEDED(hr)) {
            *document = created;
            return KV_LOG_RETURN(hr);
        }
        // A half-built acknowledgement is never handed out: callers that fail do not release it.
    } catch (const CXmlNotAccessibleException&) {
        hr = ServiceError_ResourceNotAccessible;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const _com_error& error) {
        // A COM error keeps its own HRESULT; an unrecognised exception becomes
        // VedraError_SerializeFailed.
        hr = error.Error();
    } catch (...) {
        hr = VedraError_SerializeFailed;
    }
    // Reached after a failed lookup or any caught exception: the reference taken by
    // CreateEmptyDocument is dropped and *document is still null.
    created->Dispose();
    return KV_LOG_RETURN(hr);
}

HRESULT CProductStatusDynDataAdaptorHelper::GetProductStatusDynXML(std::wstring& xml,
                                                                   KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductStatusDynDataAdaptorHelper::GetProductStatusDynXML");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        std::string raw;
        // Reads the last raw bytes the cache holds for the resource, not the parsed document.
        const HRESULT hr = m_pDocumentCache->GetLastRawXMLData(VedraResources::ProductStatusDyn.ResourceType, raw,
                                                               progress, false);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"Failed to get ProductStatusDyn XML Data");
            return KV_LOG_RETURN(hr);
        }
        // Each byte becomes one wide character through signed char, so bytes below 0x80 keep their
        // value and the length equals the byte count; no character decoding is done.
        xml.assign(raw.size(), L'\0');
        for (size_t i = 0; i < raw.size(); ++i)
            xml[i] = static_cast<wchar_t>(static_cast<signed char>(raw[i]));
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
