// Pen alignment and scan calibration against the jobs fleet's calibration sessions: each printer
// runs a (job state, calibration state) script per session. The waits that last seconds in the
// product (the 10000 ms idle wait after a cancel, a calibration that never ends) run on the fake
// clock.
#include "config/tests/DeviceJobsTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "config/InternalPrintPage.h"
#include "config/PenAlignment.h"
#include "config/ScanCalibration.h"
#include "documents/KvResultCodes.h"
#include "documents/tests/DocumentsTestSupport.h"
#include "foundation/utils/tests/UtilsTestSupport.h"
#include "foundation/winapi/KernelApi.h"

namespace {

using namespace KvDeviceModel;
using KvConfigTest::CJobsPrinter;
using KvConfigTest::ExpectTimeoutsRaisedAndSetBack;
using KvConfigTest::TimeoutCase;
using KvUtils::TDisposablePtr;

const char kSessionPath[] = "/Calibration/Session";

unsigned U(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

// What a wait that the printer's script ends may take at most: its polls take a second or two; the
// budget is for a loaded machine, and only a failing row ever waits it out.
const DWORD kScriptWaitMs = 60000;

class CalibrationJobs : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { ::CoUninitialize(); }
};

// Null (and the failure recorded) when the job could not be set up: the caller asserts it.
template <class TJob>
TDisposablePtr<TJob> MakeJob(CJobsPrinter& printer)
{
    auto job = TDisposablePtr<TJob>::Share(new TJob());
    CManifestInformation manifest;
    const HRESULT read = printer.CalibrationManifest(manifest);
    EXPECT_EQ(S_OK, read);
    if (FAILED(read))
        return TDisposablePtr<TJob>();
    const HRESULT hr = job->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client(), manifest);
    EXPECT_EQ(S_OK, hr);
    return FAILED(hr) ? TDisposablePtr<TJob>() : job;
}

// How a row reaches the wait on its alignment.
enum class Start {
    Print,                   // StartPenAlignment posts a session that prints the patterns
    ScanInANewSession,       // StartAlignmentScan on a printer that asks for no scan: it posts a new session
    ScanAfterScanRequested,  // a print whose wait ends at ScanRequested, then StartAlignmentScan sets Scanning on
                             // the print's session
};

// Each row's printer runs one sequence of (job state, calibration state) per poll of its job, with
// the calibration element or the session link left out where the row says so (jobs_fleet.json). The
// comment above a row lists its session's polls from the start: a state alone is the job Processing.
struct WaitCase {
    const char* name;
    const char* host;
    const wchar_t* serial;
    int32_t mode;
    Start start;
    int32_t from;  // the calibration state the wait starts from
    HRESULT wait;
    int32_t calibrationState;  // the printer's own after the wait; 0: it cannot be read or is not known
};

const WaitCase kWaits[] = {
    // Printing, Printing, Completed/ParmsRequested.
    {"ManualKeepsTheSession", "127.67.21.17", L"JOB0017", CPenAlignmentBase::kModeManual, Start::Print,
     CalibrationState_Printing, S_OK, CalibrationState_ParmsRequested},
    // Printing, Printing, Completed/CalibrationRequired.
    {"EndsCalibrationRequired", "127.67.21.14", L"JOB0014", CPenAlignmentBase::kModeSemiAutomatic, Start::Print,
     CalibrationState_Printing, KvErrorCode::CalibrationError_StateOne, CalibrationState_CalibrationRequired},
    // Printing, Printing, Processing/Scanning: a print cannot go on to a scan by itself.
    {"PrintingToScanning", "127.67.21.15", L"JOB0015", CPenAlignmentBase::kModeSemiAutomatic, Start::Print,
     CalibrationState_Printing, KvErrorCode::CalibrationError_BadState, CalibrationState_Scanning},
    // Printing, Printing, ProcessingError/ScanError.
    {"AutomaticProcessingError", "127.67.21.19", L"JOB0019", CPenAlignmentBase::kModeAutomatic, Start::Print,
     CalibrationState_Printing, KvErrorCode::VedraError_JobProcessingError, CalibrationState_ScanError},
    // Printing, Printing, Completed without the element; the printer says ScanRequested.
    {"CompletedJobWithoutItsCalibrationElement", "127.67.21.24", L"JOB0024", CPenAlignmentBase::kModeSemiAutomatic,
     Start::Print, CalibrationState_Printing, S_OK, CalibrationState_ScanRequested},
    // Printing, Printing, Completed without the element; the printer says CalibrationRequired.
    {"CompletedWithoutTheElementWhileThePrinterSaysCalibrationRequired", "127.67.21.29", L"JOB0029",
     CPenAlignmentBase::kModeSemiAutomatic, Start::Print, CalibrationState_Printing,
     KvErrorCode::CalibrationError_StateOne, CalibrationState_CalibrationRequired},
    // Printing, Printing, Completed without the element; the printer's calibration state answers 400 to
    // the wait's read.
    {"CompletedWithoutTheElementWhileThePrintersStateCannotBeRead", "127.67.21.32", L"JOB0032",
     CPenAlignmentBase::kModeSemiAutomatic, Start::Print, CalibrationState_Printing,
     KvErrorCode::VedraError_HttpBadRequest, CalibrationState_Unknown},
    // A state read without its session link counts like any other: Printing, Printing,
    // Completed/CalibrationRequired without the link.
    {"CompletedCalibrationRequiredWithoutTheLink", "127.67.21.27", L"JOB0027", CPenAlignmentBase::kModeSemiAutomatic,
     Start::Print, CalibrationState_Printing, KvErrorCode::CalibrationError_StateOne,
     CalibrationState_CalibrationRequired},
    // Printing, Printing, Processing/ScanRequested without the link.
    {"PrintingToScanRequestedWithoutTheLink", "127.67.21.28", L"JOB0028", CPenAlignmentBase::kModeSemiAutomatic,
     Start::Print, CalibrationState_Printing, S_OK, CalibrationState_ScanRequested},
    // Scanning, Scanning, Processing/ScanError.
    {"ScanningToScanError", "127.67.21.16", L"JOB0016", CPenAlignmentBase::kModeSemiAutomatic,
     Start::ScanInANewSession, CalibrationState_Scanning, KvErrorCode::CalibrationError_ScanFailed,
     CalibrationState_ScanError},
    // Scanning, Scanning, Completed without the element; the printer says ScanError.
    {"ScanCompletedWithoutTheElementWhileThePrinterSaysScanError", "127.67.21.33", L"JOB0033",
     CPenAlignmentBase::kModeSemiAutomatic, Start::ScanInANewSession, CalibrationState_Scanning,
     KvErrorCode::CalibrationError_ScanFailed, CalibrationState_ScanError},
    // Scanning, ScanError, Completed/ScanError: the scan's first compared state is already ScanError.
    {"NewScanSessionStartsFromScanError", "127.67.21.30", L"JOB0030", CPenAlignmentBase::kModeSemiAutomatic,
     Start::ScanInANewSession, CalibrationState_ScanError, KvErrorCode::CalibrationError_ScanFailed,
     CalibrationState_ScanError},
    // Scanning, ScanError, Completed without the element; the printer says Recalibrating, a state
    // the program does not know.
    {"ScanFromScanErrorCompletedWithoutTheElementWhileThePrintersStateIsUnknown", "127.67.21.34", L"JOB0034",
     CPenAlignmentBase::kModeSemiAutomatic, Start::ScanInANewSession, CalibrationState_ScanError,
     KvErrorCode::CalibrationError_ElementNotAccessible, CalibrationState_Unknown},
    // The print: Printing, Printing, Processing/ScanRequested; the scan on its session: ScanError,
    // Completed/ScanError.
    {"ScanAfterScanRequestedStartsFromScanError", "127.67.21.31", L"JOB0031", CPenAlignmentBase::kModeSemiAutomatic,
     Start::ScanAfterScanRequested, CalibrationState_ScanError, KvErrorCode::CalibrationError_ScanFailed,
     CalibrationState_ScanError},
};

TDisposablePtr<CPenAlignmentBase> MakeAlignment(CJobsPrinter& printer, int32_t mode)
{
    if (mode == CPenAlignmentBase::kModeManual)
        return TDisposablePtr<CPenAlignmentBase>(MakeJob<CPenAlignmentManual>(printer).Detach());
    if (mode == CPenAlignmentBase::kModeSemiAutomatic)
        return TDisposablePtr<CPenAlignmentBase>(MakeJob<CPenAlignmentSemiAutomatic>(printer).Detach());
    return TDisposablePtr<CPenAlignmentBase>(MakeJob<CPenAlignmentAutomatic>(printer).Detach());
}

void ReachTheWait(CPenAlignmentBase& alignment, Start start)
{
    if (start == Start::Print) {
        ASSERT_EQ(S_OK, alignment.StartPenAlignment(nullptr));
        return;
    }
    if (start == Start::ScanAfterScanRequested) {
        ASSERT_EQ(S_OK, alignment.StartPenAlignment(nullptr));
        ASSERT_EQ(S_OK, alignment.WaitOnAlignment(true, kScriptWaitMs, nullptr)) << "the print";
    }
    ASSERT_EQ(S_OK, alignment.StartAlignmentScan(nullptr));
}

class AlignmentWait : public CalibrationJobs, public ::testing::WithParamInterface<WaitCase> {};

// The wait ends as the printer's own calibration state says at the end, whatever state it started
// from.
TEST_P(AlignmentWait, StartsAndWaitsToTheScriptsEnd)
{
    const WaitCase& c = GetParam();
    CJobsPrinter printer(c.host, c.serial);
    ASSERT_EQ(S_OK, printer.OpenResult());
    auto alignment = MakeAlignment(printer, c.mode);
    ASSERT_TRUE(alignment);
    int32_t mode = 0;
    EXPECT_EQ(S_OK, alignment->GetPenAlignmentMode(&mode, nullptr));
    EXPECT_EQ(c.mode, mode);
    ASSERT_NO_FATAL_FAILURE(ReachTheWait(*alignment.Get(), c.start));
    EXPECT_EQ(1, printer.Cache()->openSessions);
    EXPECT_EQ(0u, alignment->JobUrl().find(L"/Jobs/JobList/")) << KvDocumentsTest::Utf8(alignment->JobUrl());
    int32_t state = 0;
    EXPECT_EQ(S_OK, alignment->GetCalibrationState(&state, nullptr));
    EXPECT_EQ(c.from, state) << "the state the wait starts from";
    EXPECT_EQ(U(c.wait), U(alignment->WaitOnAlignment(true, kScriptWaitMs, nullptr)));
    if (c.mode == CPenAlignmentBase::kModeManual)
        EXPECT_FALSE(alignment->SessionUri().empty());
    const HRESULT read = alignment->GetCalibrationState(&state, nullptr);
    if (c.calibrationState != CalibrationState_Unknown)
        EXPECT_EQ(S_OK, read);
    EXPECT_EQ(c.calibrationState, state);
    alignment->FinishAlignment();
    EXPECT_EQ(0, printer.Cache()->openSessions);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AlignmentWait, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The alignment's whole life on a printer that closes every connection (see the page's twin).
TEST_F(CalibrationJobs, AlignmentOnAPrinterThatClosesEveryConnection)
{
    KvConfigTest::ExpectTimeoutsBackOnTheReplacement([](CJobsPrinter& printer) {
        auto alignment = MakeAlignment(printer, CPenAlignmentBase::kModeSemiAutomatic);
        ASSERT_TRUE(alignment);
        ASSERT_EQ(S_OK, alignment->StartPenAlignment(nullptr));
        EXPECT_EQ(S_OK, alignment->WaitOnAlignment(true, kScriptWaitMs, nullptr));
        alignment->FinishAlignment();
        EXPECT_EQ(0, printer.Cache()->openSessions);
    });
}

// A printer that announced its page command and its calibration sessions off their default paths
// gets every job's POST there, and nothing at the defaults.
TEST_F(CalibrationJobs, JobsPostToThePathsThePrinterAnnounced)
{
    const char kMovedPage[] = "/DevMgmt/Moved/InternalPrintDyn.xml";
    const char kMovedSession[] = "/Calibration/Moved/Session";
    CJobsPrinter printer("127.67.21.25", L"JOB0025");
    ASSERT_EQ(S_OK, printer.OpenResult());
    printer.ForgetRequests();
    {
        auto page = TDisposablePtr<CPrinterStatusReport>::Share(new CPrinterStatusReport({10}));
        ASSERT_EQ(S_OK, page->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client()));
        EXPECT_EQ(S_OK, page->StartPage(nullptr));
        EXPECT_EQ(S_OK, page->WaitOnPage(true, kScriptWaitMs, nullptr));
        page->Finish();
    }
    {
        auto alignment = MakeJob<CPenAlignmentSemiAutomatic>(printer);
        ASSERT_EQ(S_OK, alignment->StartPenAlignment(nullptr));
        const std::string session = KvDocumentsTest::Utf8(alignment->SessionUri());
        EXPECT_EQ(0u, session.find(std::string(kMovedSession) + "/")) << session;
        EXPECT_EQ(S_OK, alignment->WaitOnAlignment(true, kScriptWaitMs, nullptr));
        alignment->FinishAlignment();
    }
    const struct {
        const char* target;
        int posts;
    } expected[] = {
        {kMovedPage, 1},
        {"/DevMgmt/InternalPrintDyn.xml", 0},
        {kMovedSession, 1},
        {kSessionPath, 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.posts, printer.Count("POST", e.target)) << e.target;
    EXPECT_EQ(0, printer.Cache()->openSessions);
}

// Manual mode: the print completes waiting for parameters; the patterns on offer are read, the
// choices 5 and 2 written back, and a cancel of the completed print sets CalibrationRequired on
// the session instead of cancelling the job.
TEST_F(CalibrationJobs, ManualSessionBodiesEqualTheGoldenFiles)
{
    CJobsPrinter printer("127.67.21.6", L"JOB0006");
    ASSERT_EQ(S_OK, printer.OpenResult());
    printer.ForgetRequests();
    auto alignment = MakeJob<CPenAlignmentManual>(printer);
    ASSERT_TRUE(alignment);
    ASSERT_EQ(S_OK, alignment->StartPenAlignment(nullptr));
    ASSERT_EQ(S_OK, alignment->WaitOnAlignment(true, kScriptWaitMs, nullptr));
    const std::string session = KvDocumentsTest::Utf8(alignment->SessionUri());
    EXPECT_EQ(0u, session.find(kSessionPath)) << session;
    std::vector<ManualSupportedPattern> patterns;
    ASSERT_EQ(S_OK, alignment->GetAlignmentOptions(patterns, nullptr));
    ASSERT_LE(2u, patterns.size());
    patterns[0].Identifier.Id = 1;
    patterns[0].SelectedChoice.Id = 5;
    patterns[1].Identifier.Id = 2;
    patterns[1].SelectedChoice.Id = 2;
    patterns.resize(2);
    EXPECT_EQ(S_OK, alignment->SetAligmentParameters(patterns, nullptr));
    EXPECT_EQ(S_OK, alignment->ClearAlignmentOptions(patterns));
    EXPECT_TRUE(patterns.empty());
    const std::string job = KvDocumentsTest::Utf8(alignment->JobUrl());
    EXPECT_EQ(S_OK, alignment->CancelPenAlignment(nullptr));
    EXPECT_EQ(0, printer.Count("PUT", job));
    alignment->FinishAlignment();

    const auto posts = printer.Bodies("POST", kSessionPath);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(KvDocumentsTest::Golden(L"CalibrationState_Printing.xml"), posts[0]);
    const auto selected = printer.Bodies("PUT", session + "/ManualSelectedPatterns");
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(KvDocumentsTest::Golden(L"ManualSelectedPatterns_5_2.xml"), selected[0]);
    const auto puts = printer.Bodies("PUT", session);
    ASSERT_EQ(1u, puts.size());
    EXPECT_EQ(KvDocumentsTest::Golden(L"CalibrationState_CalibrationRequired.xml"), puts[0]);
}

TEST_F(CalibrationJobs, ScanCalibrationStartsScanningAndSeesProcessingError)
{
    CJobsPrinter printer("127.67.21.18", L"JOB0018");
    ASSERT_EQ(S_OK, printer.OpenResult());
    auto scan = TDisposablePtr<CScanCalibration>::Share(new CScanCalibration());
    int32_t state = 0;
    EXPECT_EQ(E_POINTER, scan->GetScanCalibrationState(&state, nullptr));
    EXPECT_EQ(E_FAIL, scan->WaitOnCalibration(true, 100, nullptr));
    CManifestInformation manifest;
    ASSERT_EQ(S_OK, printer.CalibrationManifest(manifest));
    EXPECT_EQ(S_OK, scan->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client(), manifest));
    printer.ForgetRequests();
    ASSERT_EQ(S_OK, scan->StartScanCalibration(nullptr));
    EXPECT_EQ(0u, scan->JobUrl().find(L"/Jobs/JobList/"));
    EXPECT_EQ(U(KvErrorCode::VedraError_JobProcessingError), U(scan->WaitOnCalibration(true, kScriptWaitMs, nullptr)));
    scan->FinishScanCalibration();
    EXPECT_EQ(0, printer.Cache()->openSessions);
    const auto posts = printer.Bodies("POST", kSessionPath);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(KvDocumentsTest::Golden(L"CalibrationState_Scanning.xml"), posts[0]);
}

// A calibration already running: a start finds the printer busy; the running job is adopted, its
// wait runs out, and a cancel PUTs Canceled once and then waits for an idle calibration state.
TEST_F(CalibrationJobs, RunningCalibrationOnTheFakeClock)
{
    CJobsPrinter printer("127.67.21.8", L"JOB0008");
    ASSERT_EQ(S_OK, printer.OpenResult());
    KvUtilsTest::ScriptedKernelApi clock;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, &clock);
    auto alignment = MakeJob<CPenAlignmentSemiAutomatic>(printer);
    ASSERT_TRUE(alignment);
    const int posts = printer.Count("POST", kSessionPath);
    const int puts = printer.Count("PUT", "/Jobs/JobList/1");
    EXPECT_EQ(U(KvErrorCode::VedraError_DeviceNotReady), U(alignment->StartPenAlignment(nullptr)));
    EXPECT_EQ(0, printer.Cache()->openSessions);
    EXPECT_EQ(posts, printer.Count("POST", kSessionPath));
    ASSERT_EQ(S_OK, alignment->FindActiveSession(nullptr));
    EXPECT_EQ(L"/Jobs/JobList/1", alignment->JobUrl());
    EXPECT_EQ(U(KvErrorCode::VedraError_JobCompleteTimeout), U(alignment->WaitOnAlignment(true, 10000, nullptr)));
    EXPECT_GE(clock.tickCount, 10000u);
    const DWORD before = clock.tickCount;
    EXPECT_EQ(S_OK, alignment->CancelPenAlignment(nullptr));
    EXPECT_EQ(puts + 1, printer.Count("PUT", "/Jobs/JobList/1"));
    EXPECT_GE(clock.tickCount - before, CCalibrationJobBase::kInactiveWaitMs);
}

// A sink that lets the first n reports through and cancels from then on.
class CCancelAfter : public KvUtils::CProgress {
public:
    explicit CCancelAfter(int n) : m_left(n) {}
    bool OnProgress(double, int, va_list) override { return m_left-- > 0; }

private:
    int m_left;
};

struct CancelCase {
    const char* name;
    const char* host;
    const wchar_t* serial;
    // Makes the job and starts it with the sink; cancel cancels a started job.
    HRESULT (*start)(CJobsPrinter& printer, KvUtils::IProgress* sink, bool& started, bool cancel);
};

template <class TJob>
HRESULT StartAlignment(CJobsPrinter& printer, KvUtils::IProgress* sink, bool& started, bool cancel)
{
    auto job = MakeJob<TJob>(printer);
    if (!job)
        return E_UNEXPECTED;
    const HRESULT hr = job->StartPenAlignment(sink);
    started = !job->JobUrl().empty();
    if (cancel && started)
        EXPECT_EQ(S_OK, job->CancelPenAlignment(nullptr));
    return hr;
}

HRESULT StartScan(CJobsPrinter& printer, KvUtils::IProgress* sink, bool& started, bool cancel)
{
    auto job = MakeJob<CScanCalibration>(printer);
    if (!job)
        return E_UNEXPECTED;
    const HRESULT hr = job->StartScanCalibration(sink);
    started = !job->JobUrl().empty();
    if (cancel && started)
        EXPECT_EQ(S_OK, job->CancelScanCalibration(nullptr));
    return hr;
}

const CancelCase kCancels[] = {
    {"PenAlignment", "127.67.21.13", L"JOB0013", StartAlignment<CPenAlignmentManual>},
    {"ScanCalibration", "127.67.21.20", L"JOB0020", StartScan},
};

class StartCancelled : public CalibrationJobs, public ::testing::WithParamInterface<CancelCase> {};

// Cancelling at each step of a start answers Error_Cancelled and closes the document-cache session;
// a calibration job the cancelled start had already begun is cancelled before the next try.
TEST_P(StartCancelled, EachStepAnswersCancelledAndClosesTheSession)
{
    const CancelCase& c = GetParam();
    CJobsPrinter printer(c.host, c.serial);
    ASSERT_EQ(S_OK, printer.OpenResult());
    KvUtilsTest::ScriptedKernelApi clock;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, &clock);
    int cancelled = 0;
    HRESULT hr = E_FAIL;
    for (int n = 0; n < 64; ++n) {
        CCancelAfter sink(n);
        bool started = false;
        hr = c.start(printer, &sink, started, true);
        if (hr == S_OK)
            break;
        EXPECT_EQ(U(KvErrorCode::Error_Cancelled), U(hr)) << n;
        EXPECT_EQ(0, printer.Cache()->openSessions) << n;
        ++cancelled;
    }
    EXPECT_EQ(S_OK, hr);
    EXPECT_LE(4, cancelled);
}

INSTANTIATE_TEST_SUITE_P(Jobs, StartCancelled, ::testing::ValuesIn(kCancels),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

const TimeoutCase kCalibrationTimeouts[] = {
    {"None", 0, 10000},
    {"Short", 5000, 10000},
    {"Long", 15000, 15000},
};

class CalibrationTimeouts : public CalibrationJobs, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(CalibrationTimeouts, RaisedForTheJobsLifeAndSetBack)
{
    const TimeoutCase& c = GetParam();
    CJobsPrinter printer("127.67.21.12", L"JOB0012");
    ASSERT_EQ(S_OK, printer.OpenResult());
    ExpectTimeoutsRaisedAndSetBack(printer, c, [&] {
        auto scan = TDisposablePtr<CScanCalibration>::Share(new CScanCalibration());
        EXPECT_EQ(S_OK, scan->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client(),
                                         CManifestInformation()));
        return scan;
    });
}

INSTANTIATE_TEST_SUITE_P(Connection, CalibrationTimeouts, ::testing::ValuesIn(kCalibrationTimeouts),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

} // namespace
