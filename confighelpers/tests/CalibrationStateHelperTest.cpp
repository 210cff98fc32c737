// The calibration job document and the calibration state helper over the real document cache and
// factories: the printer's documents come from the disk-cache stand-in, the selected patterns go
// through the real HTTP client to a loopback printer.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confighelpers/CalibrationJob.h"
#include "confighelpers/CalibrationStateHelper.h"
#include "confighelpers/ConfigXmlDocumentFactories.h"
#include "documents/FWJobs.h"
#include "documents/tests/LoopbackPrinter.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

// Finds a namespace URI by prefix in the binder table, starting at index 1 and stopping at the
// first entry with no binder. An unknown prefix records a non-fatal failure and yields an empty
// string, so the test goes on with wrong text and fails later.
std::string Ns(const wchar_t* prefix)
{
    for (int i = 1; KvConfigXml::binder.namespaces[i].binder; ++i) {
        if (std::wstring(KvConfigXml::binder.namespaces[i].prefix) == prefix)
            return Utf8(KvConfigXml::binder.namespaces[i].namespaceURI);
    }
    ADD_FAILURE() << "no namespace " << Utf8(prefix);
    return std::string();
}

// The four job children that come before the calibration element; FindChildElement(4) starts its
// search at the fifth child.
const char kRequired[] =
    "<jobs:JobUrl>/Jobs/JobList/4</jobs:JobUrl><jobs:JobCategory>Print</jobs:JobCategory>"
    "<jobs:JobState>Processing</jobs:JobState><jobs:JobStateUpdate>4-1</jobs:JobStateUpdate>";

// Builds a CalibrationStateAccess element in the calibration namespace, bound to prefix, or as the
// default namespace when prefix is empty. The state and the session link are each left out when
// empty; the link sits inside m:ResourceLink/d:ResourceURI.
std::string Access(const std::string& prefix, const std::string& state, const std::string& link)
{
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string declaration = prefix.empty() ? " xmlns=\"" + Ns(L"cal") + "\"" : " xmlns:" + prefix + "=\"" + Ns(L"cal") + "\"";
    std::string body = "<" + p + "CalibrationStateAccess" + declaration + " xmlns:m=\"" + Ns(L"map") + "\" xmlns:d=\"" +
                       Ns(L"dd") + "\">";
    if (!state.empty())
        body += "<" + p + "CalibrationState>" + state + "</" + p + "CalibrationState>";
    if (!link.empty())
        body += "<m:ResourceLink><d:ResourceURI>" + link + "</d:ResourceURI></m:ResourceLink>";
    return body + "</" + p + "CalibrationStateAccess>";
}

std::string JobText(const std::string& body)
{
    return Document("jobs:Job", body);
}

// The calibration manifest as the manifest step files it: the pattern resources below a session.
CManifestInformation CalibrationManifest(const std::wstring& supportedUri = L"/Calibration/Session/ManualSupportedPatterns",
                                         const std::wstring& selectedUri = L"/Calibration/Session/ManualSelectedPatterns")
{
    // Both pattern types are described with URIs whose last segment the helper appends to a
    // session URI, e.g. /Calibration/Session/3 gives
    // /Calibration/Session/3/ManualSupportedPatterns.
    CManifestInformation manifest;
    ResourceDescription supported;
    supported.ResourceURI = supportedUri;
    manifest.Resources[L"cal:CalibrationType/ManualSupportedPatterns"].push_back(supported);
    ResourceDescription selected;
    selected.ResourceURI = selectedUri;
    manifest.Resources[L"cal:CalibrationType/ManualSelectedPatterns"].push_back(selected);
    return manifest;
}

class Calibration : public ::testing::Test {
protected:
    // Each test runs in its own apartment and registers the three factories and four resource
    // types. The state resource has a fixed URI; the job and pattern types are registered with
    // empty URIs, so their locations come from the job URI and the manifest.
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Register(new CCalibrationStateXmlDocumentFactory());
        Register(new CManualSupportedPatternsXmlDocumentFactory());
        Register(new CManualSelectedPatternsXmlDocumentFactory());
        m_printer.Cache().RegisterResource(L"job:Job", L"", 0, L"1.0");
        m_printer.Cache().RegisterResource(L"cal:CalibrationType/CalibrationState", L"/Calibration/State", 0, L"1.0");
        m_printer.Cache().RegisterResource(L"cal:CalibrationType/ManualSupportedPatterns", L"", 0, L"1.0");
        m_printer.Cache().RegisterResource(L"cal:CalibrationType/ManualSelectedPatterns", L"", 0, L"1.0");
    }
    void TearDown() override { ::CoUninitialize(); }
    void Register(CConfigXsdFactory* factory)
    {
        factory->AddRef();
        m_printer.Factories().RegisterXsdFactory(factory);
        factory->Dispose();
    }
    // EXPECT rather than ASSERT, so a parse failure returns null and the caller's ASSERT_TRUE
    // stops the test.
    IXmlDocument* Parse(const std::wstring& type, const std::string& text)
    {
        IXmlDocument* document = nullptr;
        EXPECT_EQ(S_OK, m_printer.Factories().DeserializeFromText(type, text, &document));
        return document;
    }

    CPrinterDocuments m_printer;
};

// --- the job document with its open calibration element ---

struct FindCase {
    const char* name;
    std::string body;
    HRESULT expected;
    const char* state;  // of the element found
};

class CalibrationJobFind : public Calibration, public ::testing::WithParamInterface<FindCase> {};

// The calibration element is matched by local name, so any prefix, or none, is found, but only
// from the fifth child on.
TEST_P(CalibrationJobFind, LooksFromTheFifthElementOnWhateverThePrefix)
{
    const FindCase& c = GetParam();
    TDisposablePtr<IXmlDocument> job(Parse(L"job:Job", JobText(c.body)));
    ASSERT_TRUE(job);
    CJobWithCalibrationStateAccessElement calibrationJob(CFWJobsDataAdaptorHelper::AccessFWJob(job.Get()));
    EXPECT_EQ(c.expected, calibrationJob.FindChildElement(4));
    // The state text is read from the element that was found, which shows the right element was
    // taken.
    if (SUCCEEDED(c.expected))
        EXPECT_EQ(std::string(c.state), Utf8(calibrationJob.ChildElement().CalibrationState.first().Value.get()));
}

const std::string kStateUpdate = "<jobs:JobStateUpdate>4-1</jobs:JobStateUpdate>";
const std::string kFirstThree =
    "<jobs:JobUrl>/Jobs/JobList/4</jobs:JobUrl><jobs:JobCategory>Print</jobs:JobCategory><jobs:JobState>Processing</jobs:JobState>";

// The third case puts the element fourth, before JobStateUpdate, so a search from the fifth child
// misses it; the last case has no fifth child at all.
INSTANTIATE_TEST_SUITE_P(
    Positions, CalibrationJobFind,
    ::testing::Values(FindCase{"AfterTheRequiredFour", std::string(kRequired) + Access("cal", "Printing", ""), S_OK, "Printing"},
                      FindCase{"AnotherPrefix", std::string(kRequired) + Access("q7", "Scanning", ""), S_OK, "Scanning"},
                      FindCase{"NoPrefix", std::string(kRequired) + Access("", "ScanRequested", ""), S_OK, "ScanRequested"},
                      FindCase{"AtPositionThreeIsNotFound", kFirstThree + Access("cal", "Printing", "") + kStateUpdate, E_FAIL, ""},
                      FindCase{"ExactlyFourChildren", kRequired, E_FAIL, ""}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(Calibration, AFoundElementIsNotSearchedAgain)
{
    TDisposablePtr<IXmlDocument> job(Parse(L"job:Job", JobText(std::string(kRequired) + Access("cal", "Printing", ""))));
    ASSERT_TRUE(job);
    CJobWithCalibrationStateAccessElement calibrationJob(CFWJobsDataAdaptorHelper::AccessFWJob(job.Get()));
    // The element name is known before any search.
    EXPECT_EQ(L"CalibrationStateAccess", calibrationJob.ElementName());
    ASSERT_EQ(S_OK, calibrationJob.FindChildElement(4));
    // A start beyond every child would find nothing if the walk ran again.
    EXPECT_EQ(S_OK, calibrationJob.FindChildElement(100));
    // The name is kept without its prefix, so "cal:x" and "x" name the same element.
    EXPECT_EQ(L"x", CJobWithXsAnyElement<KvConfigXml::CCalibrationStateAccessType>(
                        CFWJobsDataAdaptorHelper::AccessFWJob(job.Get()), L"cal:x")
                        .ElementName());
}

// --- the helper ---

struct InfoCase {
    const char* name;
    std::string jobUri;
    std::vector<CFakeFileCache::Answer> answers;
    HRESULT expected;
    int32_t jobState;
    int32_t calibrationState;
    std::wstring sessionUri;
    size_t requests;
};

class CalibrationInfo : public Calibration, public ::testing::WithParamInterface<InfoCase> {};

// Both calls run on the same served answers and must give the same outputs. The outputs are preset
// to -1 and "stale" to prove every path writes them. requests counts disk reads for both calls
// together: 2 means one read each, 0 means the job URI was refused before any request.
TEST_P(CalibrationInfo, ReadsJobStateCalibrationStateAndSession)
{
    const InfoCase& c = GetParam();
    const std::wstring jobUri(c.jobUri.begin(), c.jobUri.end());
    m_printer.Disk().ServeSequence(jobUri, c.answers);
    CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, CalibrationManifest());
    for (bool scan : {false, true}) {
        int32_t jobState = -1, calibrationState = -1;
        std::wstring sessionUri = L"stale";
        const HRESULT hr = scan ? helper.GetScanCalibrationInfo(jobUri, jobState, calibrationState, sessionUri)
                                : helper.GetCalibrationInfo(jobUri, jobState, calibrationState, sessionUri);
        EXPECT_EQ(static_cast<unsigned>(c.expected), static_cast<unsigned>(hr)) << scan;
        EXPECT_EQ(c.jobState, jobState) << scan;
        EXPECT_EQ(c.calibrationState, calibrationState) << scan;
        EXPECT_EQ(c.sessionUri, sessionUri) << scan;
    }
    EXPECT_EQ(c.requests, m_printer.Disk().Requests().size());
}

CFakeFileCache::Answer JobAnswer(const std::string& body)
{
    return CFakeFileCache::Text(JobText(body));
}

const std::string kBlocked =
    "<jobs:JobUrl>/Jobs/JobList/4</jobs:JobUrl><jobs:JobCategory>Print</jobs:JobCategory>"
    "<jobs:JobState>Blocked</jobs:JobState><jobs:JobStateUpdate>4-1</jobs:JobStateUpdate>";

// Processing reads as job state 1 and Blocked as 3. A missing element or link keeps the job state
// but returns the not-accessible error; an unknown calibration text gives E_INVALIDARG with
// calibration state 0.
INSTANTIATE_TEST_SUITE_P(
    Jobs, CalibrationInfo,
    ::testing::Values(
        InfoCase{"ScanRequestedWithSession", "/Jobs/JobList/4",
                 {JobAnswer(kRequired + Access("cal", "ScanRequested", "/Calibration/Session/3"))}, S_OK, 1, 3,
                 L"/Calibration/Session/3", 2},
        InfoCase{"NoCalibrationElementKeepsTheJobState", "/Jobs/JobList/4", {JobAnswer(kBlocked)},
                 KvErrorCode::CalibrationError_ElementNotAccessible, 3, 0, L"", 2},
        InfoCase{"NoSessionLink", "/Jobs/JobList/4", {JobAnswer(kRequired + Access("cal", "Printing", ""))},
                 KvErrorCode::CalibrationError_ElementNotAccessible, 1, 2, L"", 2},
        InfoCase{"UnknownStateInTheJob", "/Jobs/JobList/4",
                 {JobAnswer(kRequired + Access("cal", "Recalibrating", "/Calibration/Session/3"))}, E_INVALIDARG, 1, 0, L"", 2},
        InfoCase{"NoJobDocument", "/Jobs/JobList/4", {CFakeFileCache::Failure(KvErrorCode::VedraError_HttpNoContent)},
                 KvErrorCode::VedraError_HttpNoContent, 0, 0, L"", 2},
        InfoCase{"JobUriWithALineBreakIsNeverRequested", "/Jobs/JobList/4\r\nX: y", {JobAnswer(kRequired)}, E_INVALIDARG,
                 0, 0, L"", 0}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

std::string StateText(const std::string& state)
{
    // The state document binds the calibration namespace as the default namespace, unlike the
    // prefixed pattern documents below.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CalibrationState xmlns=\"" + Ns(L"cal") + "\">" + state +
           "</CalibrationState>\n";
}

TEST_F(Calibration, StateResourceReadsUnknownTextAsStateZero)
{
    struct Case {
        const char* state;
        int32_t expected;
    } const cases[] = {{"Scanning", 6}, {"CalibrationValid", 7}, {"Recalibrating", 0}};
    CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, CalibrationManifest());
    for (const Case& c : cases) {
        m_printer.Disk().Serve(L"/Calibration/State", StateText(c.state));
        int32_t state = -1, scanState = -1;
        EXPECT_EQ(S_OK, helper.GetCalibrationState(state, nullptr)) << c.state;
        EXPECT_EQ(S_OK, helper.GetScanCalibrationState(scanState, nullptr)) << c.state;
        EXPECT_EQ(c.expected, state) << c.state;
        EXPECT_EQ(c.expected, scanState) << c.state;
    }
    // A failed read passes its error through and still sets the output to 0.
    m_printer.Disk().Fail(L"/Calibration/State", E_ACCESSDENIED);
    int32_t state = -1;
    EXPECT_EQ(E_ACCESSDENIED, helper.GetCalibrationState(state, nullptr));
    EXPECT_EQ(0, state);
}

TEST_F(Calibration, StateCommandCarriesTheStateAtItsPosition)
{
    struct Case {
        uint32_t position;
        HRESULT expected;
        const char* text;
    } const cases[] = {{7, S_OK, "CalibrationValid"}, {2, S_OK, "Printing"}, {0, E_INVALIDARG, ""}, {8, E_INVALIDARG, ""}};
    CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, CalibrationManifest());
    for (const Case& c : cases) {
        for (bool scan : {false, true}) {
            TDisposablePtr<IXmlDocument> command;
            const HRESULT hr = scan ? helper.GetScanCalibrationStateCmd(c.position, command.Receive())
                                    : helper.GetCalibrationStateCmd(c.position, command.Receive());
            EXPECT_EQ(c.expected, hr) << c.position;
            // ASSERT even for failing positions: the document must exist in every case.
            ASSERT_TRUE(command) << c.position;
            std::string text;
            ASSERT_EQ(S_OK, command->Serialize(text));
            const std::string root = "<CalibrationState xmlns=\"" + Ns(L"cal") + "\"";
            EXPECT_NE(std::string::npos, text.find(root)) << text;
            if (*c.text)
                EXPECT_NE(std::string::npos, text.find(std::string(">") + c.text + "</CalibrationState>")) << text;
            else
                EXPECT_EQ(std::string::npos, text.find("</CalibrationState>")) << text;
        }
    }
}

// Children are written in the order Id, StringId, EnglishString; empty texts are left out.
std::string Identifier(const std::string& id, const std::string& english = "", const std::string& stringId = "")
{
    std::string text = "<cal:Identifier><cal:Id>" + id + "</cal:Id>";
    if (!stringId.empty())
        text += "<locid:StringId>" + stringId + "</locid:StringId>";
    if (!english.empty())
        text += "<psdyn:EnglishString>" + english + "</psdyn:EnglishString>";
    return text + "</cal:Identifier>";
}

// withChoices false drops the Choices element itself, which differs from an empty choice list.
std::string Pattern(const std::string& identifier, const std::vector<std::string>& choices, bool withChoices = true)
{
    std::string text = "<cal:SupportedPattern>" + identifier;
    if (withChoices) {
        text += "<cal:Choices>";
        for (const std::string& choice : choices)
            text += "<cal:Choice>" + choice + "</cal:Choice>";
        text += "</cal:Choices>";
    }
    return text + "</cal:SupportedPattern>";
}

std::string SupportedPatterns(const std::string& patterns)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cal:ManualSupportedPatterns xmlns:cal=\"" + Ns(L"cal") +
           "\" xmlns:locid=\"" + Ns(L"locid") + "\" xmlns:psdyn=\"" + Ns(L"psdyn") + "\">" + patterns +
           "</cal:ManualSupportedPatterns>\n";
}

TEST_F(Calibration, SupportedPatternsBelowTheSession)
{
    const std::wstring uri = L"/Calibration/Session/3/ManualSupportedPatterns";
    // Five patterns are served; one has no Choices, so four reach the output after the entry
    // already in the vector.
    m_printer.Disk().Serve(uri, SupportedPatterns(
        Pattern(Identifier("3"), {Identifier("1"), Identifier("x"), Identifier("2", "Two", "77")}) +
        Pattern(Identifier("27"), {Identifier("5")}) +
        Pattern(Identifier("0"), {Identifier("6")}) +
        Pattern(Identifier("4", "Wide"), {}, false) +
        Pattern(Identifier("2", "", "12"), {Identifier("9")})));
    CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, CalibrationManifest());
    std::vector<ManualSupportedPattern> patterns(1);  // the output is appended to
    EXPECT_EQ(S_OK, helper.GetManualSupportedPatterns(L"/Calibration/Session/3", patterns, nullptr));
    // Exactly one read of the session's pattern resource, at the URI built from the session and
    // the manifest.
    ASSERT_EQ(1u, m_printer.Disk().RequestsFor(uri));
    ASSERT_EQ(5u, patterns.size());
    EXPECT_EQ(-1, patterns[0].Identifier.Id);
    // Id 3 without a text is the letter C; 27 and 0 have none; the one without Choices is left out.
    EXPECT_EQ(3, patterns[1].Identifier.Id);
    EXPECT_EQ(L"C", patterns[1].Identifier.EnglishString);
    ASSERT_EQ(2u, patterns[1].Choices.size());  // the unreadable choice is left out
    EXPECT_EQ(1, patterns[1].Choices[0].Id);
    EXPECT_EQ(L"", patterns[1].Choices[0].EnglishString);
    EXPECT_EQ(2, patterns[1].Choices[1].Id);
    EXPECT_EQ(77, patterns[1].Choices[1].StringId);
    EXPECT_EQ(L"Two", patterns[1].Choices[1].EnglishString);
    // No choice is selected on read: the selected choice keeps its default id.
    EXPECT_EQ(-1, patterns[1].SelectedChoice.Id);
    EXPECT_EQ(L"", patterns[2].Identifier.EnglishString);
    EXPECT_EQ(L"", patterns[3].Identifier.EnglishString);
    EXPECT_EQ(2, patterns[4].Identifier.Id);
    EXPECT_EQ(12, patterns[4].Identifier.StringId);
    EXPECT_EQ(L"B", patterns[4].Identifier.EnglishString);
}

TEST_F(Calibration, PatternURIsComeFromTheManifestAndAreChecked)
{
    struct Case {
        const char* name;
        CManifestInformation manifest;
        std::wstring session;
        HRESULT expected;
    } const cases[] = {
        {"NotDescribed", CManifestInformation(), L"/Calibration/Session/3", KvErrorCode::ServiceError_ResourceNotSupported},
        {"NoSlash", CalibrationManifest(L"ManualSupportedPatterns", L"ManualSelectedPatterns"), L"/Calibration/Session/3",
         KvErrorCode::ServiceError_ResourceNotSupported},
        {"BlankInTheSession", CalibrationManifest(), L"/Calibration/Session/3 HTTP/1.1", E_INVALIDARG},
        {"LineBreakInTheSession", CalibrationManifest(), L"/Calibration/Session/3\nHost: x", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, c.manifest);
        std::vector<ManualSupportedPattern> patterns;
        EXPECT_EQ(c.expected, helper.GetManualSupportedPatterns(c.session, patterns, nullptr)) << c.name;
        EXPECT_EQ(c.expected, helper.SetManualSelectedPatterns(c.session, patterns, nullptr)) << c.name;
        EXPECT_TRUE(patterns.empty()) << c.name;
    }
    // No case reaches the disk, and no case adds any pattern.
    EXPECT_TRUE(m_printer.Disk().Requests().empty());
}

TEST_F(Calibration, SelectedPatternsArePutInVectorOrder)
{
    struct Case {
        const char* name;
        int status;
        HRESULT expected;
    } const cases[] = {{"Accepted", 200, S_OK}, {"NotFound", 404, KvErrorCode::CalibrationError_NoSelectedPatterns},
                       {"Refused", 400, static_cast<HRESULT>(0x80190190u)}};
    for (const Case& c : cases) {
        CLoopbackPrinter device;
        device.AnswerWith("/Calibration/Session/3/ManualSelectedPatterns", c.status);
        TDisposablePtr<KvIOStack::IHTTPClient> client(device.NewClient());
        ASSERT_TRUE(client);
        CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), client.Get(), CalibrationManifest());
        std::vector<ManualSupportedPattern> patterns(2);
        patterns[0].Identifier.Id = 1;
        patterns[0].Identifier.EnglishString = L"A";
        patterns[0].SelectedChoice.Id = 5;
        patterns[1].Identifier.Id = 2;
        patterns[1].SelectedChoice.Id = 2;
        patterns[1].SelectedChoice.StringId = 33;
        EXPECT_EQ(static_cast<unsigned>(c.expected),
                  static_cast<unsigned>(helper.SetManualSelectedPatterns(L"/Calibration/Session/3", patterns, nullptr)))
            << c.name;
        const std::vector<RecordedRequest> puts = device.Requests("PUT");
        // Exactly one PUT in each case, with no retry after a refusal.
        ASSERT_EQ(1u, puts.size()) << c.name;
        EXPECT_EQ("/Calibration/Session/3/ManualSelectedPatterns", puts[0].path);
        // The document is saved indented: compare its elements without the layout.
        std::string body;
        for (char ch : puts[0].body)
            if (ch != '\r' && ch != '\n' && ch != '\t')
                body += ch;
        const size_t first = body.find("<SelectedPattern><Identifier><Id>1</Id></Identifier><Choice><Identifier><Id>5</Id>"
                                       "</Identifier></Choice></SelectedPattern>");
        const size_t second = body.find("<SelectedPattern><Identifier><Id>2</Id></Identifier><Choice><Identifier><Id>2</Id>"
                                        "</Identifier></Choice></SelectedPattern>");
        EXPECT_NE(std::string::npos, first) << body;
        EXPECT_NE(std::string::npos, second) << body;
        EXPECT_LT(first, second) << body;
        // Only ids are sent: the StringId and EnglishString set above never reach the body.
        EXPECT_EQ(std::string::npos, body.find("StringId")) << body;
        EXPECT_EQ(std::string::npos, body.find("EnglishString")) << body;
    }
}

TEST_F(Calibration, SelectedPatternsNeedAClient)
{
    CConfigDataAdaptorCalibrationStateHelper helper(&m_printer.Cache(), nullptr, CalibrationManifest());
    // A helper without a client refuses the PUT with E_INVALIDARG, even for an empty selection.
    EXPECT_EQ(E_INVALIDARG, helper.SetManualSelectedPatterns(L"/Calibration/Session/3", {}, nullptr));
}

} // namespace
