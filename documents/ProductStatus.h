#pragma once
// A printer's status entries and alert table from its product status resource (ProductStatusDyn),
// as plain records, and the alert-action acknowledgement document. Enumerated values travel as
// their 1-based position among the schema type's values, 0 when absent or unknown.
//
// Readiness: a status entry whose StatusCode is 84 ("inPowerSave") or 158 ("ready") means the
// printer may be updated. A status entry whose category is not one of the known values is left
// out of the list (logged), wherever it stands. An unknown value in an alert (a newer firmware's alert identifier, a
// severity outside the four) leaves that field 0 and does not fail the read, so it can neither
// make a ready printer look busy nor cover a status entry that lacks its category.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <vector>

#include "documents/SchemaEnumeration.h"

namespace KvDeviceModel {

const int32_t kStatusCodeInPowerSave = 84;
const int32_t kStatusCodeReady = 158;

inline bool IsReadyStatusCode(int32_t statusCode)
{
    return statusCode == kStatusCodeInPowerSave || statusCode == kStatusCodeReady;
}

struct StatusInfo {
    int32_t StatusCode = 0;
    std::wstring LocString;
    std::wstring LocStringLanguage;
    std::wstring EnglishString;
    int32_t StringId = 0;
};

// True when any status entry means ready.
bool IsAnyStatusReady(const std::vector<StatusInfo>& statuses);

enum AlertDetailKind : int32_t {
    AlertDetail_MarkerColor = 1,
    AlertDetail_MarkerLocation = 2,
    AlertDetail_OutputBin = 3,
    AlertDetail_InputBin = 4,
    AlertDetail_MediaType = 5,
    AlertDetail_MediaSize = 6,
    AlertDetail_ErrorCode = 7,
    AlertDetail_Location = 8,
    AlertDetail_DoorCoverLocation = 9,
    AlertDetail_JamLocation = 10,
    AlertDetail_JamClearAccessLocation = 11,
    AlertDetail_UserAction = 12,
    AlertDetail_ConsumableType = 13,
};

enum MarkerColorMask : uint32_t {
    MarkerColor_Black = 0x1,
    MarkerColor_Blue = 0x2,
    MarkerColor_BrightYellow = 0x4,
    MarkerColor_Cyan = 0x8,
    MarkerColor_DarkGray = 0x10,
    MarkerColor_DarkMagenta = 0x20,
    MarkerColor_FlourescentPink = 0x40,
    MarkerColor_FlourescentYellow = 0x80,
    MarkerColor_GlossyBlack = 0x100,
    MarkerColor_Gray = 0x200,
    MarkerColor_Green = 0x400,
    MarkerColor_LightCyan = 0x800,
    MarkerColor_LightGray = 0x1000,
    MarkerColor_LightMagenta = 0x2000,
    MarkerColor_LightYellow = 0x4000,
    MarkerColor_Magenta = 0x8000,
    MarkerColor_MatteBlack = 0x10000,
    MarkerColor_MediumCyan = 0x20000,
    MarkerColor_MediumGray = 0x40000,
    MarkerColor_Orange = 0x80000,
    MarkerColor_PhotoBlack = 0x100000,
    MarkerColor_Red = 0x200000,
    MarkerColor_ReflexBlue = 0x400000,
    MarkerColor_RhodamineRed = 0x800000,
    MarkerColor_Transparent = 0x1000000,
    MarkerColor_Violet = 0x2000000,
    MarkerColor_White = 0x4000000,
    MarkerColor_Yellow = 0x8000000,
};

struct AlertDetailInfo {
    explicit AlertDetailInfo(int32_t kind = 0, const std::wstring& text = std::wstring()) : Kind(kind), Text(text) {}
    int32_t Kind;
    uint32_t MarkerColors = 0;
    int32_t MarkerLocation = 0;
    int32_t MarkerLocationNumber = -1;
    int32_t OutputBin = 0;
    int32_t InputBin = 0;
    int32_t MediaType = 0;
    int32_t MediaSize = 0;
    std::wstring Text;
    int32_t DoorCoverLocation = 0;
    int32_t JamLocation = 0;
    int32_t JamClearAccessLocation = 0;
    int32_t UserAction = 0;
    int32_t ConsumableType = 0;
};

struct AlertInfo {
    int32_t AlertID = 0;
    int32_t StringId = 0;
    int32_t SequenceNumber = 0;
    int32_t Priority = 0;
    int32_t Severity = 0;  // 1 Error, 2 StrictWarning, 3 Warning, 4 Info
    std::vector<AlertDetailInfo> Details;
    std::wstring ResourceURI;
    std::wstring ResourceType;
};

struct AlertActionInfo : AlertInfo {
    int32_t SelectedUserAction = 0;  // 1 acknowledgeConsumableState ... 6 powerCycle
};

struct AlertTableInfo {
    int32_t ModificationNumber = 0;
    std::vector<AlertInfo> Alerts;
};

class CProductStatusDynDataAdaptorHelper {
public:
    explicit CProductStatusDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductStatusDynDataAdaptorHelper();
    CProductStatusDynDataAdaptorHelper(const CProductStatusDynDataAdaptorHelper&) = delete;
    CProductStatusDynDataAdaptorHelper& operator=(const CProductStatusDynDataAdaptorHelper&) = delete;

    HRESULT GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                               KvUtils::CProgressAggregator* progress);
    HRESULT GetStatus(std::vector<StatusInfo>& statuses, KvUtils::CProgressAggregator* progress);
    HRESULT GetAlerts(AlertTableInfo& alerts, KvUtils::CProgressAggregator* progress);
    // A new ProductStatusDyn document acknowledging the actions (one reference to the caller).
    HRESULT GetAlertActionAcknowledgmentPayload(const std::vector<AlertActionInfo>& actions, IXmlDocument** document);
    // The document's raw bytes, one wide character per byte.
    HRESULT GetProductStatusDynXML(std::wstring& xml, KvUtils::CProgressAggregator* progress);

    // The colour bits of a dd:MarkerColor position (0 for a value that names no colour set).
    uint32_t MaskOfMarkerColor(int32_t position) const;

private:
    enum Lookup {
        StatusCategory,
        AlertId,
        Severity,
        MarkerColor,
        MarkerLocation,
        OutputBin,
        InputBin,
        MediaType,
        MediaSize,
        DoorCoverLocation,
        JamLocation,
        JamClearAccessLocation,
        UserAction,
        ConsumableType,
        LookupCount
    };

    HRESULT Read(bool wantStatus, bool wantAlerts, std::vector<StatusInfo>* statuses, AlertTableInfo* alerts,
                 KvUtils::CProgressAggregator* progress);
    HRESULT ParseStatus(KvVedraXml::psdyn::CStatusIterator status, std::vector<StatusInfo>& statuses);
    HRESULT ParseAlertTable(const KvVedraXml::psdyn::CAlertTable& table, AlertTableInfo& alerts);
    void ParseAlert(KvVedraXml::psdyn::CAlert& alert, AlertInfo& info);
    // Position of text in a lookup, 0 when unknown (logged, never a failure of the read).
    int32_t PositionOf(Lookup lookup, const std::wstring& text, const wchar_t* what);
    std::wstring MarkerColorNameFor(uint32_t mask) const;

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_Lookups[LookupCount];
    std::vector<uint32_t> m_ReadMasks;   // by dd:MarkerColor position, 0..54
    std::vector<uint32_t> m_WriteMasks;  // the same without the second spellings of three sets
};

} // namespace KvDeviceModel
