// The printer's own web firmware update, both schemas: the check on idle and busy printers, its
// 120 s limit, the download wait with its steps, stall and fallback, the install wait, and the
// bodies sent, byte for byte.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <climits>

#include "confighelpers/WebFWUpdateVedraDataAdaptorHelper.h"
#include "confighelpers/WebFirmwareUpdateStateDataAdaptorHelper.h"
#include "confighelpers/tests/ConfigHelpersTestSupport.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;
using Answer = CFakeFileCache::Answer;

// Resource types and URIs of the older schema. The session URI is the location the download wait
// polls.
const wchar_t kState[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState";
const wchar_t kAction[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction";
const wchar_t kSession[] = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession";
const wchar_t kStateUri[] = L"/WebFWUpdate/State";
const wchar_t kActionUri[] = L"/WebFWUpdate/Action";
const wchar_t kSessionUri[] = L"/WebFWUpdate/Session/7";

// Every state served claims automatic update enabled. Without it an unknown status would fail the
// read, as the enumeration test below shows.
Answer State(const std::string& status, const std::string& more = "")
{
    return CNetPrinter::Doc("fwu:WebFirmwareUpdateState", "<fwu:AutomaticUpdate>enabled</fwu:AutomaticUpdate><fwu:Status>" +
                                                              status + "</fwu:Status>" + more);
}

Answer Downloading(int percent)
{
    return State("downloading", "<fwu:ProgressPercentage>" + std::to_string(percent) + "</fwu:ProgressPercentage>");
}

class WebFirmwareUpdate : public ::testing::Test {
protected:
    // Registers the action and session types for the fixture's own printer. Cases that build a
    // fresh CNetPrinter register their own.
    void SetUp() override
    {
        ASSERT_NE(nullptr, m_printer.Client());
        m_printer.Register(kAction, kActionUri);
        m_printer.Register(kSession, L"/WebFWUpdate/Sessions");
    }
    // Turns each recorded write into "METHOD path", for example "PUT /WebFWUpdate/Action".
    std::vector<std::string> WrittenPaths()
    {
        std::vector<std::string> paths;
        for (const RecordedRequest& request : m_printer.Writes())
            paths.push_back(request.method + " " + request.path);
        return paths;
    }
    CNetPrinter m_printer;
};

TEST_F(WebFirmwareUpdate, CheckResetsABusyPrinterAndPollsUntilAFinalState)
{
    // A busy printer gets a reset PUT and must reach idle before the check PUT. Each 4000 ms wait
    // comes between two reads of a non-final state.
    struct Case {
        const char* proves;
        std::vector<Answer> states;
        HRESULT result;
        int32_t status;
        int32_t updateType;
        std::vector<std::string> writes;
        size_t waits;
    } const cases[] = {
        {"idle printer: only the check goes out", {State("idle"), State("checking"), State("available", "<fwu:Type>optional</fwu:Type>")},
         S_OK, 1, 2, {"PUT /WebFWUpdate/Action"}, 1},
        {"busy printer: reset first, then the check",
         {State("installFailed"), State("idle"), State("checking"), State("checking"), State("notAvailable")},
         S_OK, 12, 0, {"PUT /WebFWUpdate/Action", "PUT /WebFWUpdate/Action"}, 2},
        {"check failed with an error text is a final answer",
         {State("idle"), State("checkFailed", "<fwu:Error>NetworkError</fwu:Error>")}, S_OK, 3, 0,
         {"PUT /WebFWUpdate/Action"}, 0},
        {"checking for more than 120 s", {State("idle"), State("checking")}, KvErrorCode::Error_OperationTimeout, 4, 0,
         {"PUT /WebFWUpdate/Action"}, 30},
        {"a reset that does not reach idle", {State("downloadFailed"), State("downloadFailed")}, E_FAIL, 5, 0,
         {"PUT /WebFWUpdate/Action"}, 0},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Register(kAction, kActionUri);
        printer.ServeSequence(kState, kStateUri, c.states);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        WebFWUpdateState state;
        // Seeded with 9 and expected 0, so the check must reset the whole state structure before
        // it fills it.
        state.Reserved = 9;
        EXPECT_EQ(c.result, helper.CheckWebFWUpdateAvailability(state, nullptr)) << c.proves;
        EXPECT_EQ(c.status, state.Status) << c.proves;
        EXPECT_EQ(c.updateType, state.UpdateType) << c.proves;
        EXPECT_EQ(0, state.Reserved) << c.proves;
        std::vector<std::string> paths;
        for (const RecordedRequest& request : printer.Writes())
            paths.push_back(request.method + " " + request.path);
        EXPECT_EQ(c.writes, paths) << c.proves;
        // Only 4000 ms waits are counted, which keeps the HTTP client's short waits out of the
        // poll count.
        EXPECT_EQ(c.waits, printer.Clock().WaitsOf(4000)) << c.proves;
    }
}

TEST_F(WebFirmwareUpdate, ActionAndAutomaticUpdateBodiesAreTheWireFormat)
{
    // installReady forces a reset; then idle, and available after the check. Together with the
    // automatic update PUT that gives exactly three writes.
    m_printer.ServeSequence(kState, kStateUri, {State("installReady"), State("idle"), State("available")});
    CWebFirmwareUpdateStateDataAdaptorHelper helper(m_printer.Cache(), m_printer.Client());
    WebFWUpdateState state;
    ASSERT_EQ(S_OK, helper.CheckWebFWUpdateAvailability(state, nullptr));
    ASSERT_EQ(S_OK, helper.SetAutoWebFWUpdates(false, nullptr));
    const std::vector<RecordedRequest> writes = m_printer.Writes();
    ASSERT_EQ(3u, writes.size());
    const struct {
        const wchar_t* golden;
        const char* path;
    } expected[] = {
        {L"WebFWReset.xml", "/WebFWUpdate/Action"},
        {L"WebFWCheck.xml", "/WebFWUpdate/Action"},
        {L"WebFWAutomaticUpdateDisabled.xml", "/WebFWUpdate/State"},
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(expected[i].path, writes[i].path);
        // A missing golden file is written as golden-new-<name> by GoldenOrDump for review, and
        // the comparison then fails.
        EXPECT_EQ(GoldenOrDump(expected[i].golden, writes[i].body), writes[i].body) << i;
    }
}

// The download wait polls the session location, falls back to the state resource when the session
// read fails, and only ever reads.
TEST_F(WebFirmwareUpdate, DownloadWaitStepsOnProgressAndFallsBackToTheState)
{
    struct Case {
        const char* proves;
        std::vector<Answer> session;
        std::vector<Answer> state;
        HRESULT result;
        int32_t status;
        size_t waits;
    } const cases[] = {
        {"download runs to install ready", {Downloading(0), Downloading(10), Downloading(20), State("installReady")}, {},
         S_OK, 10, 2},
        {"no progress for 120 s", {Downloading(40)}, {}, KvErrorCode::Error_OperationTimeout, 6, 30},
        {"one point every read never stalls",
         {Downloading(1), Downloading(2), Downloading(3), Downloading(4), Downloading(5), State("downloadFailed")}, {},
         S_OK, 5, 4},
        {"session lost, state resource answers", {Downloading(10), CFakeFileCache::Failure(static_cast<HRESULT>(0x80190194))},
         {State("installReady")}, S_OK, 10, 0},
        {"session and state both lost", {Downloading(10), CFakeFileCache::Failure(static_cast<HRESULT>(0x80190194))},
         {CFakeFileCache::Failure(static_cast<HRESULT>(0x80190194))}, KvErrorCode::Error_NoDevicesFound, 0, 0},
        {"a printer that went idle cancelled the download", {State("idle")}, {}, KvErrorCode::Error_Cancelled, 7, 0},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.ServeSequence(kSession, kSessionUri, c.session);
        if (!c.state.empty())
            printer.ServeSequence(kState, kStateUri, c.state);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        WebFWUpdateState state;
        EXPECT_EQ(c.result, helper.WaitForWebFWDownload(kSessionUri, state, nullptr)) << c.proves;
        EXPECT_EQ(c.status, state.Status) << c.proves;
        EXPECT_EQ(c.waits, printer.Clock().WaitsOf(4000)) << c.proves;
        // No case may write anything, because waiting for the download only reads.
        EXPECT_TRUE(printer.Writes().empty()) << c.proves;
    }
}

// A download whose percentage moves by one point every 20 reads (80 s: never a stall), count reads long.
std::vector<Answer> CreepingDownload(int count)
{
    std::vector<Answer> answers;
    for (int read = 0; read < count; ++read)
        answers.push_back(Downloading(read / 20));
    // The final installReady ends the wait with S_OK once the progress reads run out.
    answers.push_back(State("installReady"));
    return answers;
}

// Moves back and forth between two percentages, count reads long.
std::vector<Answer> AlternatingDownload(int count)
{
    std::vector<Answer> answers;
    for (int read = 0; read < count; ++read)
        answers.push_back(Downloading(read % 2 == 0 ? 10 : 11));
    answers.push_back(State("installReady"));
    return answers;
}

TEST_F(WebFirmwareUpdate, DownloadWaitSeesACancelAtEveryTurnAndEndsAtItsOverallLimit)
{
    // The overall limit counted in poll intervals; it sets both the length of the alternating
    // sequence and its expected wait count.
    const DWORD limitReads = CWebFirmwareUpdateStateDataAdaptorHelper::kDownloadLimitMs /
                             CWebFirmwareUpdateStateDataAdaptorHelper::kPollIntervalMs;
    struct Case {
        const char* proves;
        std::vector<Answer> session;
        int cancelFrom;  // 0: never
        HRESULT result;
        int32_t status;
        size_t waits;
    } const cases[] = {
        // Reports 1 and 2: the first read and the step after it.
        {"a cancel between steps is seen at the next turn", CreepingDownload(200), 3, KvErrorCode::Error_Cancelled, 6, 0},
        {"a cancel a few turns later, still before a step", CreepingDownload(200), 5, KvErrorCode::Error_Cancelled, 6, 2},
        {"a slow download without a cancel runs to its end", CreepingDownload(200), 0, S_OK, 10, 199},
        {"a percentage that moves back and forth ends at the overall limit", AlternatingDownload(2 * limitReads), 0,
         KvErrorCode::Error_OperationTimeout, 6, limitReads},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.ServeSequence(kSession, kSessionUri, c.session);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // CCancelAt with INT_MAX stands for never cancelling. Otherwise the sink cancels from the
        // given progress report on.
        KvConfigHelpersTest::CCancelAt sink(c.cancelFrom == 0 ? INT_MAX : c.cancelFrom);
        KvUtils::CProgressAggregator caller(&sink, 1);
        WebFWUpdateState state;
        EXPECT_EQ(c.result, helper.WaitForWebFWDownload(kSessionUri, state, &caller)) << c.proves;
        EXPECT_EQ(c.status, state.Status) << c.proves;
        EXPECT_EQ(c.waits, printer.Clock().WaitsOf(4000)) << c.proves;
    }
}

TEST_F(WebFirmwareUpdate, PrinterGivenLocationsWithBlanksOrControlsAreNeverRequested)
{
    // A location with a blank, one carrying a line break and an extra header line, and an empty
    // one are all refused with E_INVALIDARG.
    const wchar_t* const locations[] = {L"/Session 7", L"/Session\r\nX-Injected: 1", L""};
    for (const wchar_t* location : locations) {
        CWebFirmwareUpdateStateDataAdaptorHelper helper(m_printer.Cache(), m_printer.Client());
        WebFWUpdateState state;
        EXPECT_EQ(E_INVALIDARG, helper.WaitForWebFWDownload(location, state, nullptr));
    }
    // The disk cache never received a request, so nothing was read for any refused location.
    EXPECT_TRUE(m_printer.Disk().Requests().empty());

    // A URI the printer's manifest registered is as much the printer's word.
    CNetPrinter printer;
    // The registered state URI contains a blank, so the automatic update write is refused and
    // nothing reaches the printer.
    printer.Register(kState, L"/WebFW Update/State");
    CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
    EXPECT_EQ(E_INVALIDARG, helper.SetAutoWebFWUpdates(true, nullptr));
    EXPECT_TRUE(printer.Writes().empty());
}

TEST_F(WebFirmwareUpdate, DownloadSessionLocationBecomesAPathAndIsChecked)
{
    struct Case {
        const char* location;
        HRESULT result;
        const wchar_t* path;
    } const cases[] = {
        {"http://127.69.251.1:8080/WebFWUpdate/Session/7", S_OK, L"/WebFWUpdate/Session/7"},
        {"/Jobs/WebFW/3", S_OK, L"/Jobs/WebFW/3"},
        {"/WebFWUpdate/Session/9", S_OK, L"/WebFWUpdate/Session/9"},
        {"http://127.69.251.1:8080/Session 7", E_INVALIDARG, L""},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Register(kSession, L"/WebFWUpdate/Sessions");
        printer.Device().AnswerWithLocation("/WebFWUpdate/Sessions", c.location);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Seeded with "old" so the refused case shows that the output is emptied.
        std::wstring location = L"old";
        EXPECT_EQ(c.result, helper.StartWebFWDownload(location, nullptr)) << c.location;
        EXPECT_EQ(c.path, location) << c.location;
        const std::vector<RecordedRequest> writes = printer.Writes();
        // Every case, the refused one too, posts exactly one empty-bodied request, so the location
        // is checked only after the POST.
        ASSERT_EQ(1u, writes.size()) << c.location;
        EXPECT_EQ("POST", writes[0].method) << c.location;
        EXPECT_EQ("", writes[0].body) << c.location;
    }
}

TEST_F(WebFirmwareUpdate, InstallWaitEndsAtSuccessFailureOrItsTimeOut)
{
    struct Case {
        const char* proves;
        std::vector<Answer> states;
        DWORD timeoutMs;
        HRESULT result;
        size_t reads;
    } const cases[] = {
        {"a time-out of 0 reads nothing", {State("installReady")}, 0, KvErrorCode::Error_OperationTimeout, 0},
        {"install success", {State("installReady"), State("installSuccess")}, 60000, S_OK, 2},
        {"install failed is also an end", {State("installFailed")}, 60000, S_OK, 1},
        {"a failed read does not end the wait", {CFakeFileCache::Failure(E_ACCESSDENIED), State("installSuccess")}, 60000, S_OK, 2},
        {"never installed", {State("installReady")}, 10000, KvErrorCode::Error_OperationTimeout, 5},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.ServeSequence(kState, kStateUri, c.states);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        WebFWUpdateState state;
        EXPECT_EQ(c.result, helper.WaitForFWUpdateInstallState(state, c.timeoutMs, 2000, nullptr)) << c.proves;
        // Counts the disk reads of the state URI, so the number of polls is checked rather than
        // the waits.
        EXPECT_EQ(c.reads, printer.Disk().RequestsFor(kStateUri)) << c.proves;
    }
}

TEST_F(WebFirmwareUpdate, StateReadKeepsItsEnumerationRules)
{
    struct Case {
        const char* proves;
        std::string body;
        HRESULT result;
        int32_t status;
        bool automatic;
    } const cases[] = {
        {"unknown status without automatic update", "<fwu:Status>sleeping</fwu:Status>", E_INVALIDARG, 0, false},
        {"unknown status with automatic update", "<fwu:AutomaticUpdate>enabled</fwu:AutomaticUpdate><fwu:Status>sleeping</fwu:Status>",
         S_OK, 0, true},
        {"neither status nor automatic update", "", KvErrorCode::ServiceError_ResourceNotAccessible, 0, false},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(kState, kStateUri, "fwu:WebFirmwareUpdateState", c.body);
        CWebFirmwareUpdateStateDataAdaptorHelper helper(printer.Cache(), printer.Client());
        WebFWUpdateState state;
        EXPECT_EQ(c.result, helper.GetCurrentWebFWUpdateStateSettings(kState, state, nullptr)) << c.proves;
        EXPECT_EQ(c.status, state.Status) << c.proves;
        EXPECT_EQ(c.automatic, state.AutomaticUpdate) << c.proves;
    }
}

// The newer schema.
const wchar_t kVedraState[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState";
const wchar_t kVedraAction[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction";
const wchar_t kVedraConfig[] = L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig";

Answer VedraState(const std::string& status, const std::string& more = "")
{
    return CNetPrinter::Doc("fwudyn:FirmwareUpdateState", "<fwudyn:Status>" + status + "</fwudyn:Status>" + more);
}

TEST(WebFWUpdateVedra, CheckEndsAtAFinalStateOrItsLimit)
{
    struct Case {
        const char* proves;
        std::vector<Answer> states;
        HRESULT result;
        int32_t status;
        size_t writes;
    } const cases[] = {
        {"idle printer: only the check", {VedraState("idle"), VedraState("available", "<fwudyn:Type>mandatory</fwudyn:Type>")},
         S_OK, 1, 1},
        {"check failed for lack of resources is an answer",
         {VedraState("idle"), VedraState("checkFailed", "<fwudyn:Error>InsufficientResources</fwudyn:Error>")}, S_OK, 3, 1},
        {"installing printer is reset first", {VedraState("installing"), VedraState("idle"), VedraState("notAvailable")},
         S_OK, 14, 2},
        {"checking for 120 s", {VedraState("idle"), VedraState("checking")}, KvErrorCode::Error_OperationTimeout, 4, 1},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Register(kVedraAction, L"/FirmwareUpdate/WebFWUpdate/Action");
        printer.ServeSequence(kVedraState, L"/FirmwareUpdate/WebFWUpdate/State", c.states);
        CWebFWUpdateVedraDataAdaptorHelper helper(printer.Cache(), printer.Client());
        WebFWUpdateState state;
        EXPECT_EQ(c.result, helper.CheckWebFWUpdateVedraAvailability(state, nullptr)) << c.proves;
        EXPECT_EQ(c.status, state.Status) << c.proves;
        const std::vector<RecordedRequest> writes = printer.Writes();
        ASSERT_EQ(c.writes, writes.size()) << c.proves;
        EXPECT_EQ(GoldenOrDump(L"FWVedraCheck.xml", writes.back().body), writes.back().body) << c.proves;
    }
}

TEST(WebFWUpdateVedra, ConfigurationIsReadFromItsFixedUriAndWrittenOnlyWhenItDiffers)
{
    struct Case {
        const char* proves;
        std::string body;
        bool registered;
        FWUpdateConfigSettings wanted;
        const char* path;  // nullptr: nothing sent
    } const cases[] = {
        {"equal settings send nothing", "<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck><fwudyn:AutomaticUpdate>disabled</fwudyn:AutomaticUpdate>",
         false, {true, false, false}, nullptr},
        {"a differing lock alone sends nothing",
         "<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck><fwudyn:AutomaticUpdate>disabled</fwudyn:AutomaticUpdate><fwudyn:UpdateLockState>on</fwudyn:UpdateLockState>",
         false, {true, false, false}, nullptr},
        {"unregistered configuration goes to the fixed URI", "<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck>", false,
         {true, true, false}, "/FirmwareUpdate/WebFWUpdate/Config"},
        {"registered configuration goes where the printer said", "<fwudyn:AutomaticCheck>enabled</fwudyn:AutomaticCheck>", true,
         {true, true, false}, "/Printer/FWConfig"},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Disk().Serve(L"/FirmwareUpdate/WebFWUpdate/Config", ConfigDocument("fwudyn:FirmwareUpdateConfig", c.body));
        // An empty URI stands for a type the printer registered nowhere; the registered case
        // points it at /Printer/FWConfig.
        printer.Register(kVedraConfig, c.registered ? L"/Printer/FWConfig" : L"");
        CWebFWUpdateVedraDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Only a difference in the wanted check or update settings leads to a PUT, either to the
        // fixed URI or to the one the printer registered.
        EXPECT_EQ(S_OK, helper.CheckAndUpdateWebFWUpdateVedraAvailability(c.wanted, nullptr)) << c.proves;
        const std::vector<RecordedRequest> writes = printer.Writes();
        if (c.path == nullptr) {
            EXPECT_TRUE(writes.empty()) << c.proves;
            continue;
        }
        ASSERT_EQ(1u, writes.size()) << c.proves;
        EXPECT_EQ(c.path, writes[0].path) << c.proves;
        EXPECT_EQ(GoldenOrDump(L"FWVedraConfigBothEnabled.xml", writes[0].body), writes[0].body) << c.proves;
    }
}

// off and on map to Power_Off and Power_On, and disabled maps to Feature_Disabled. Elements that
// are absent leave their "keep" text untouched.
TEST(WebFWUpdateVedra, ConfigurationTextsAndMissingElements)
{
    struct Case {
        const char* proves;
        std::string body;
        HRESULT result;
        const wchar_t* check;
        const wchar_t* lock;
    } const cases[] = {
        {"lock alone", "<fwudyn:UpdateLockState>off</fwudyn:UpdateLockState>", S_OK, L"keep", L"Power_Off"},
        {"all three", "<fwudyn:AutomaticCheck>disabled</fwudyn:AutomaticCheck><fwudyn:AutomaticUpdate>enabled</fwudyn:AutomaticUpdate><fwudyn:UpdateLockState>on</fwudyn:UpdateLockState>",
         S_OK, L"Feature_Disabled", L"Power_On"},
        {"none of them", "", KvErrorCode::ServiceError_ResourceNotAccessible, L"keep", L"keep"},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Disk().Serve(L"/FirmwareUpdate/WebFWUpdate/Config", ConfigDocument("fwudyn:FirmwareUpdateConfig", c.body));
        printer.Register(kVedraConfig, L"");
        CWebFWUpdateVedraDataAdaptorHelper helper(printer.Cache(), printer.Client());
        FWUpdateConfigSettingsText text{L"keep", L"keep", L"keep"};
        EXPECT_EQ(c.result, helper.GetCurrentWebFWUpdateConfigSettingsInWstr(kVedraConfig, text, nullptr)) << c.proves;
        EXPECT_EQ(c.check, text.AutomaticCheck) << c.proves;
        EXPECT_EQ(c.lock, text.UpdateLock) << c.proves;
    }
}

} // namespace
