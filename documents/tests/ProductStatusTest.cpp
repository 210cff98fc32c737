// Status entries and the alert table from ProductStatusDyn, readiness, and acknowledgements.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/ProductStatus.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

// Type and URI under which `Read` serves its text. The helper finds the document in the cache by
// this type.
const wchar_t* const kStatusType = L"vedra:orvVedraProductStatusDyn";
const wchar_t* const kStatusUri = L"/DevMgmt/ProductStatusDyn.xml";

// The `extra` markup goes after the category and inside the same Status element, so a case can add
// strings or a StringId. An empty category yields an empty StatusCategory element, which the
// readers treat as unknown.
std::string Status(const std::string& category, const std::string& extra = "")
{
    return "<psdyn:Status><pscat:StatusCategory>" + category + "</pscat:StatusCategory>" + extra + "</psdyn:Status>";
}

// Every alert has sequence number 4 and priority 7, and the tests check both values. The
// AlertDetails wrapper is only written when `details` is non-empty, so `Alert(id, severity)` gives
// an alert with no details at all.
std::string Alert(const std::string& id, const std::string& severity, const std::string& details = "")
{
    return "<psdyn:Alert><ad:ProductStatusAlertID>" + id + "</ad:ProductStatusAlertID>"
           "<dd:SequenceNumber>4</dd:SequenceNumber><ad:Severity>" + severity + "</ad:Severity>"
           "<ad:AlertPriority>7</ad:AlertPriority>" +
           (details.empty() ? "" : "<ad:AlertDetails>" + details + "</ad:AlertDetails>") + "</psdyn:Alert>";
}

// With `table` false the AlertTable is left out entirely. Otherwise the table's ModificationNumber
// is always 12, which `CategoriesBecomeTheirPositions` expects to read back.
std::string StatusDocument(const std::string& statuses, const std::string& alerts, bool table = true)
{
    return Document("psdyn:ProductStatusDyn",
                    statuses + (table ? "<psdyn:AlertTable><dd:ModificationNumber>12</dd:ModificationNumber>" + alerts +
                                            "</psdyn:AlertTable>"
                                      : ""));
}

// COM is initialised apartment-threaded for each test. `Read` may run several times within one
// test, and each run serves new text and reads into the same members.
class ProductStatus : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    // A fresh helper is bound to the printer's cache on each call, with no progress aggregator.
    // The HRESULT is whatever `GetStatusAndAlerts` returns.
    HRESULT Read(const std::string& text)
    {
        m_printer.Serve(kStatusType, kStatusUri, text);
        CProductStatusDynDataAdaptorHelper helper(&m_printer.Cache());
        return helper.GetStatusAndAlerts(m_statuses, m_alerts, nullptr);
    }

    CPrinterDocuments m_printer;
    // Kept across calls to `Read`. A size of one after several reads therefore shows that each
    // read replaces the list rather than appending to it.
    std::vector<StatusInfo> m_statuses;
    AlertTableInfo m_alerts;
};

// Each category text maps to its own status code. "ready" and "inPowerSave" count as ready for
// `IsAnyStatusReady`; "initializing" does not.
TEST_F(ProductStatus, CategoriesBecomeTheirPositions)
{
    struct Case {
        const char* category;
        int32_t code;
        bool ready;
    } cases[] = {
        {"ready", 158, true},
        {"inPowerSave", 84, true},
        {"initializing", 79, false},
    };
    // All cases share the fixture's members, so the size check on each pass also shows that the
    // earlier pass's entry was discarded.
    for (const Case& c : cases) {
        ASSERT_EQ(S_OK, Read(StatusDocument(Status(c.category), ""))) << c.category;
        ASSERT_EQ(1u, m_statuses.size());
        EXPECT_EQ(c.code, m_statuses[0].StatusCode) << c.category;
        EXPECT_EQ(c.ready, IsAnyStatusReady(m_statuses)) << c.category;
        EXPECT_EQ(12, m_alerts.ModificationNumber);
    }
}

// An unrecognised category, including an empty one, is dropped without failing the read. The
// statuses around it keep their order, e.g. initializing, empty, inPowerSave gives {79, 84}.
TEST_F(ProductStatus, AnUnknownCategoryIsSkippedWhereverItStands)
{
    struct Case {
        const char* name;
        std::string statuses;
        std::vector<int32_t> codes;
        bool ready;
    } cases[] = {
        {"ready, then unknown", Status("ready") + Status("teleporting"), {158}, true},
        {"unknown, then ready", Status("teleporting") + Status("ready"), {158}, true},
        {"unknown between two known", Status("initializing") + Status("") + Status("inPowerSave"), {79, 84}, true},
        {"only unknown", Status("teleporting"), {}, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own printer and helper, so no served document carries over between
        // cases.
        CPrinterDocuments printer;
        printer.Serve(kStatusType, kStatusUri, StatusDocument(c.statuses, ""));
        CProductStatusDynDataAdaptorHelper helper(&printer.Cache());
        // Seeded with one default entry. The exact comparison below then proves that `GetStatus`
        // clears what the caller passed in.
        std::vector<StatusInfo> statuses{StatusInfo()};
        EXPECT_EQ(S_OK, helper.GetStatus(statuses, nullptr)) << c.name;
        std::vector<int32_t> codes;
        for (const StatusInfo& status : statuses)
            codes.push_back(status.StatusCode);
        EXPECT_EQ(c.codes, codes) << c.name;
        EXPECT_EQ(c.ready, IsAnyStatusReady(statuses)) << c.name;
        AlertTableInfo alerts;
        // Reading again into an already filled vector must give the same count, not a doubled one.
        EXPECT_EQ(S_OK, helper.GetStatusAndAlerts(statuses, alerts, nullptr)) << c.name;
        EXPECT_EQ(c.codes.size(), statuses.size()) << c.name;
    }
}

// Of several LocStrings only the first is kept ("Bereit", not "Prete"), together with its lang
// attribute. The StringId text is read as a number.
TEST_F(ProductStatus, TheFirstLocalisedStringAndItsLanguage)
{
    ASSERT_EQ(S_OK, Read(StatusDocument(Status("ready", "<psdyn:LocString lang=\"de\">Bereit</psdyn:LocString>"
                                                        "<psdyn:LocString lang=\"fr\">Prete</psdyn:LocString>"
                                                        "<psdyn:EnglishString>Ready</psdyn:EnglishString>"
                                                        "<locid:StringId>65</locid:StringId>"),
                                        "")));
    EXPECT_EQ(L"Bereit", m_statuses[0].LocString);
    EXPECT_EQ(L"de", m_statuses[0].LocStringLanguage);
    EXPECT_EQ(L"Ready", m_statuses[0].EnglishString);
    EXPECT_EQ(65, m_statuses[0].StringId);
}

// The seven detail elements become six details. The two MarkerColor elements fold into one detail
// whose colour mask is the expected value, and the details come out in a fixed order by kind
// rather than in document order: UserAction is first in the text but last in the list.
TEST_F(ProductStatus, AlertDetailsInTheirFixedOrder)
{
    const std::string details = "<ad:AlertDetailsUserAction>pressOK</ad:AlertDetailsUserAction>"
                                "<ad:AlertDetailsMarkerColor>CyanMagenta</ad:AlertDetailsMarkerColor>"
                                "<ad:AlertDetailsMarkerColor>Ultraviolet</ad:AlertDetailsMarkerColor>"
                                "<ad:AlertDetailsMarkerLocation>left</ad:AlertDetailsMarkerLocation>"
                                "<ad:AlertDetailsMarkerLocation>2</ad:AlertDetailsMarkerLocation>"
                                "<ad:AlertDetailsOutputBin>Nowhere</ad:AlertDetailsOutputBin>"
                                "<ad:AlertDetailsErrorCode>E-42</ad:AlertDetailsErrorCode>";
    // "Warning" is expected to read as severity 3. "pressOK" is expected to read as user action 4.
    ASSERT_EQ(S_OK, Read(StatusDocument(Status("ready"), Alert("cartridgeLow", "Warning", details))));
    ASSERT_EQ(1u, m_alerts.Alerts.size());
    const AlertInfo& alert = m_alerts.Alerts[0];
    EXPECT_EQ(3, alert.Severity);
    EXPECT_EQ(4, alert.SequenceNumber);
    EXPECT_EQ(7, alert.Priority);
    // MarkerLocationNumber is -1 when the location was read as a named place. "left" gives
    // location 6, while the numeric text "2" gives location 0 and number 2.
    struct Expected {
        int32_t kind;
        uint32_t colors;
        int32_t location;
        int32_t number;
        int32_t value;
    } expected[] = {
        {AlertDetail_MarkerColor, 0x8008, 0, -1, 0},
        {AlertDetail_MarkerLocation, 0, 6, -1, 0},
        {AlertDetail_MarkerLocation, 0, 0, 2, 0},
        {AlertDetail_OutputBin, 0, 0, -1, 0},
        {AlertDetail_ErrorCode, 0, 0, -1, 0},
        {AlertDetail_UserAction, 0, 0, -1, 4},
    };
    // The count is asserted first, so the indexed loop and `Details[4]` below never go past the
    // end.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), alert.Details.size());
    for (size_t i = 0; i < alert.Details.size(); ++i) {
        const AlertDetailInfo& detail = alert.Details[i];
        EXPECT_EQ(expected[i].kind, detail.Kind) << i;
        EXPECT_EQ(expected[i].colors, detail.MarkerColors) << i;
        EXPECT_EQ(expected[i].location, detail.MarkerLocation) << i;
        EXPECT_EQ(expected[i].number, detail.MarkerLocationNumber) << i;
        if (detail.Kind == AlertDetail_UserAction)
            EXPECT_EQ(expected[i].value, detail.UserAction);
    }
    // The error code keeps its raw text.
    EXPECT_EQ(L"E-42", alert.Details[4].Text);
    // A recognised alert identifier yields a non-zero AlertID. The unknown-alert case below yields
    // 0.
    EXPECT_NE(0, alert.AlertID);
}

// A numbered station is read as wcstol reads it, but in ASCII digits only: the run-time library
// reads other scripts' digits too, which a printer's document never means as a number.
TEST_F(ProductStatus, NumberedStationsTakeAsciiDigitsOnly)
{
    struct Case {
        const char* proves;
        const char* text;  // UTF-8
        int32_t number;
    } const cases[] = {
        {"ASCII digits", "12", 12},
        {"blanks and a sign lead", " -3", -3},
        {"the number ends at a letter", "4th", 4},
        {"full-width digits", u8"\uff11\uff12", 0},
        {"Arabic-Indic digits", u8"\u0661\u0662", 0},
        {"Extended Arabic-Indic digits", u8"\u06f1\u06f2", 0},
        {"Devanagari digits", u8"\u0967\u0968", 0},
        {"the number ends at a full-width digit", u8"1\uff12", 1},
        {"beyond 32 bits the largest number", "99999999999", 2147483647},
    };
    // All cases go into one alert as MarkerLocation elements. Details of one kind keep document
    // order, so `read[i]` lines up with `cases[i]`.
    std::string details;
    for (const Case& c : cases)
        details += std::string("<ad:AlertDetailsMarkerLocation>") + c.text + "</ad:AlertDetailsMarkerLocation>";
    ASSERT_EQ(S_OK, Read(StatusDocument(Status("ready"), Alert("cartridgeLow", "Warning", details))));
    ASSERT_EQ(1u, m_alerts.Alerts.size());
    const std::vector<AlertDetailInfo>& read = m_alerts.Alerts[0].Details;
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(AlertDetail_MarkerLocation, read[i].Kind) << cases[i].proves;
        // None of these texts is a named place, so MarkerLocation stays 0 and only the number
        // carries the value.
        EXPECT_EQ(0, read[i].MarkerLocation) << cases[i].proves;
        EXPECT_EQ(cases[i].number, read[i].MarkerLocationNumber) << cases[i].proves;
    }
}

// An unknown severity or alert identifier still gives S_OK. A Status with no category fails the
// read with ServiceError_ResourceNotAccessible, yet the ready status before it is still returned.
// A document with the wrong root fails with VedraError_UnexpectedRootElement and yields no ready
// status.
TEST_F(ProductStatus, UnknownAlertValuesNeitherFailTheReadNorHideABrokenStatus)
{
    struct Case {
        const char* name;
        std::string text;
        HRESULT result;
        bool ready;
    } cases[] = {
        {"unknown severity on the last alert",
         StatusDocument(Status("ready"), Alert("cartridgeLow", "Warning") + Alert("cartridgeLow", "Catastrophic")), S_OK,
         true},
        {"unknown alert identifier", StatusDocument(Status("ready"), Alert("brandNewAlert", "Info")), S_OK, true},
        {"a status without its category before a readable table",
         StatusDocument(Status("ready") + "<psdyn:Status><psdyn:EnglishString>?</psdyn:EnglishString></psdyn:Status>",
                        Alert("cartridgeLow", "Info")),
         KvErrorCode::ServiceError_ResourceNotAccessible, true},
        {"no ProductStatusDyn root", Document("psdyn:Status", ""), KvErrorCode::VedraError_UnexpectedRootElement, false},
    };
    // Each case uses fresh output containers, so readiness reflects only what this read produced.
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kStatusType, kStatusUri, c.text);
        CProductStatusDynDataAdaptorHelper helper(&printer.Cache());
        std::vector<StatusInfo> statuses;
        AlertTableInfo alerts;
        EXPECT_EQ(c.result, helper.GetStatusAndAlerts(statuses, alerts, nullptr)) << c.name;
        EXPECT_EQ(c.ready, IsAnyStatusReady(statuses)) << c.name;
    }
    // Read through the fixture to inspect the fields. An unknown identifier and an unknown
    // severity each read as 0, while the priority is still taken from the text.
    ASSERT_EQ(S_OK, Read(StatusDocument(Status("ready"), Alert("brandNewAlert", "Catastrophic"))));
    EXPECT_EQ(0, m_alerts.Alerts[0].AlertID);
    EXPECT_EQ(0, m_alerts.Alerts[0].Severity);
    EXPECT_EQ(7, m_alerts.Alerts[0].Priority);
}

// With no `selected` argument the action selects user action 0.
AlertActionInfo Action(int32_t alertId, std::vector<AlertDetailInfo> details, int32_t selected = 0)
{
    AlertActionInfo action;
    action.AlertID = alertId;
    action.Details = std::move(details);
    action.SelectedUserAction = selected;
    return action;
}

// Only the field that matches `kind` receives `value`. For any other kind, such as ErrorCode,
// `value` is ignored.
AlertDetailInfo Detail(int32_t kind, int32_t value)
{
    AlertDetailInfo detail(kind);
    if (kind == AlertDetail_MarkerColor)
        detail.MarkerColors = static_cast<uint32_t>(value);
    if (kind == AlertDetail_UserAction)
        detail.UserAction = value;
    if (kind == AlertDetail_OutputBin)
        detail.OutputBin = value;
    return detail;
}

// Every case succeeds, but the payload holds only what can be named. Only the selected user action
// is written (5 as "pressYes"; the unselected 4, "pressOK", is left out). A colour mask is written
// in its plus-joined spelling. A colour mask with no spelling, or an output bin out of range,
// drops that element. No actions still gives an AlertTable with no Alert.
TEST_F(ProductStatus, AcknowledgementsWriteOnlyWhatTheyMayName)
{
    struct Case {
        const char* name;
        std::vector<AlertActionInfo> actions;
        HRESULT result;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"only the selected user action", {Action(1, {Detail(AlertDetail_UserAction, 4), Detail(AlertDetail_UserAction, 5)}, 5)},
         S_OK, {">pressYes<"}, {"pressOK"}},
        {"a colour set by its writable spelling", {Action(1, {Detail(AlertDetail_MarkerColor, 0x8008009)})}, S_OK,
         {">Magenta+Cyan+Yellow+Black<"}, {"BlackCyanMagentaYellow"}},
        {"two colours no value names", {Action(1, {Detail(AlertDetail_MarkerColor, 0x3)})}, S_OK, {}, {"MarkerColor"}},
        {"an output bin out of range", {Action(1, {Detail(AlertDetail_OutputBin, 7)})}, S_OK, {}, {"OutputBin"}},
        {"no actions", {}, S_OK, {"AlertTable"}, {"Alert>"}},
    };
    for (const Case& c : cases) {
        // No document is served to this cache, so building the payload does not depend on a prior
        // read.
        CProductStatusDynDataAdaptorHelper helper(&m_printer.Cache());
        TDisposablePtr<IXmlDocument> document;
        EXPECT_EQ(c.result, helper.GetAlertActionAcknowledgmentPayload(c.actions, document.Receive())) << c.name;
        ASSERT_TRUE(document) << c.name;
        std::string text;
        ASSERT_EQ(S_OK, document->Serialize(text));
        for (const std::string& part : c.present)
            EXPECT_NE(std::string::npos, text.find(part)) << c.name << "\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_EQ(std::string::npos, text.find(part)) << c.name << "\n" << text;
    }
}

TEST_F(ProductStatus, AnAcknowledgementThatCannotBeBuiltIsNotHandedOut)
{
    // The first action is valid, but an alert id of 0 or 214 in the second action fails the whole
    // call. The out pointer must then stay null, so no half-built document is handed back.
    for (int32_t alertId : {0, 214}) {
        CProductStatusDynDataAdaptorHelper helper(&m_printer.Cache());
        IXmlDocument* document = nullptr;
        EXPECT_EQ(E_INVALIDARG, helper.GetAlertActionAcknowledgmentPayload({Action(1, {}), Action(alertId, {})}, &document));
        EXPECT_EQ(nullptr, document);
    }
}

TEST_F(ProductStatus, TheRawTextOneCharacterPerByte)
{
    const std::string text = StatusDocument(Status("ready"), "");
    m_printer.Serve(kStatusType, kStatusUri, text);
    CProductStatusDynDataAdaptorHelper helper(&m_printer.Cache());
    std::wstring xml;
    ASSERT_EQ(S_OK, helper.GetProductStatusDynXML(xml, nullptr));
    // The expected text is widened one byte to one wide character. This proves that
    // `GetProductDynXML` returns the served bytes without decoding them.
    EXPECT_EQ(std::wstring(text.begin(), text.end()), xml);
    // A helper with no cache reports ServiceError_NotInitialized rather than reading.
    CProductStatusDynDataAdaptorHelper unbound(nullptr);
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, unbound.GetProductStatusDynXML(xml, nullptr));
}

} // namespace
