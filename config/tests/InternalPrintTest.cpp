// Device-rendered pages and pen cleaning against the jobs fleet (jobs_fleet.json, 127.67.21.0/24):
// the command each page posts, the started job's checks, the wait and the cancel, the connection
// time-outs a job raises, and the levels of pen cleaning. The 503 busy wait runs on the fake clock.
#include "config/tests/DeviceJobsTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <set>

#include "config/CleanPens.h"
#include "config/InternalPrintPage.h"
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

// Every page command is POSTed here, and Count and Bodies are compared against this path.
const char kPagePath[] = "/DevMgmt/InternalPrintDyn.xml";

// CoInitializeEx and CoUninitialize are paired for each test, and the result of CoInitializeEx is
// not checked.
class DeviceJobs : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { ::CoUninitialize(); }
};

// Null (and the failure recorded) when the job could not be set up: the caller asserts it.
template <class TJob>
TDisposablePtr<TJob> MakeJob(CJobsPrinter& printer, const std::set<int32_t>& pages)
{
    // Share places the new job in the pointer. Initialize binds it to the printer's device,
    // document factories, session-counting cache and HTTP client, so tests can read the cache's
    // session counts afterwards.
    auto job = TDisposablePtr<TJob>::Share(new TJob(pages));
    const HRESULT hr = job->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client());
    EXPECT_EQ(S_OK, hr);
    return FAILED(hr) ? TDisposablePtr<TJob>() : job;
}

// fakeClock makes the busy row wait on a scripted kernel API whose tickCount advances without real
// sleeping. start is the expected StartPage result.
struct StartCase {
    const char* name;
    const char* host;
    const wchar_t* serial;
    bool fakeClock;
    HRESULT start;
    int posts;  // POSTs of the page command the printer answered; -1: not counted
};

// A location without a path, or with a blank, still costs one answered POST but fails the start.
// The active-job row sends no POST at all. The busy row's POSTs are left uncounted (-1).
const StartCase kStarts[] = {
    {"LocationAsPath", "127.67.21.3", L"JOB0003", false, S_OK, 1},
    {"LocationWithoutPath", "127.67.21.4", L"JOB0004", false, E_FAIL, 1},
    {"LocationWithBlank", "127.67.21.11", L"JOB0011", false, E_INVALIDARG, 1},
    {"PrintJobActive", "127.67.21.9", L"JOB0009", false, KvErrorCode::VedraError_DeviceNotReady, 0},
    {"BusyPastTheWait", "127.67.21.10", L"JOB0010", true, KvErrorCode::VedraError_DeviceBusy, -1},
};

class PageStart : public DeviceJobs, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PageStart, StartsOrRefusesAndClosesTheSessionOnFailure)
{
    const StartCase& c = GetParam();
    CJobsPrinter printer(c.host, c.serial);
    ASSERT_EQ(S_OK, printer.OpenResult());
    // Clearing the record makes the POST count cover only this start.
    printer.ForgetRequests();
    KvUtilsTest::ScriptedKernelApi clock;
    // kernel is installed as g_pKernelApi for the test's scope. Rows without fakeClock install the
    // real one.
    KvWinApi::IKernelApi* kernel = c.fakeClock ? &clock : g_pKernelApi;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, kernel);
    {
        auto page = MakeJob<CPrinterStatusReport>(printer, {10});
        ASSERT_TRUE(page);
        EXPECT_EQ(static_cast<unsigned>(c.start), static_cast<unsigned>(page->StartPage(nullptr)));
        // A started page keeps its document-cache session open until Finish. A failed start has
        // already closed it.
        EXPECT_EQ(SUCCEEDED(c.start) ? 1 : 0, printer.Cache()->openSessions);
        if (c.posts >= 0)
            EXPECT_EQ(c.posts, printer.Count("POST", kPagePath));
        if (SUCCEEDED(c.start)) {
            EXPECT_EQ(0u, page->JobUrl().find(L"/Jobs/JobList/")) << KvDocumentsTest::Utf8(page->JobUrl());
        } else {
            // A start the printer named no usable job for leaves none to read or cancel.
            EXPECT_EQ(L"", page->JobUrl());
        }
        // On the busy row, the start returns only after the fake clock has passed at least the
        // default transient-busy wait.
        if (c.fakeClock)
            EXPECT_GE(clock.tickCount, CInternalPrintBase::kDefaultTransientBusyWaitMs);
        // Finish closes the session left open by a successful start and brings the count back to
        // 0.
        page->Finish();
        EXPECT_EQ(0, printer.Cache()->openSessions);
    }
}

INSTANTIATE_TEST_SUITE_P(Printers, PageStart, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The printer's started jobs in turn: Canceled at once, ProcessingError while waited on, Processing
// until the wait runs out (then cancelled), and a first read without a document.
TEST_F(DeviceJobs, StartedJobsInTurn)
{
    CJobsPrinter printer("127.67.21.2", L"JOB0002");
    ASSERT_EQ(S_OK, printer.OpenResult());
    auto page = MakeJob<CDiagnosticPage>(printer, {12});
    ASSERT_TRUE(page);
    // The first start meets a job that is already Canceled and returns Error_JobCanceledAtDevice
    // with its session closed.
    EXPECT_EQ(static_cast<unsigned>(KvErrorCode::Error_JobCanceledAtDevice), static_cast<unsigned>(page->StartPage(nullptr)));
    EXPECT_EQ(0, printer.Cache()->openSessions);

    ASSERT_EQ(S_OK, page->StartPage(nullptr));
    EXPECT_EQ(static_cast<unsigned>(KvErrorCode::VedraError_JobProcessingError),
              static_cast<unsigned>(page->WaitOnPage(true, 5000, nullptr)));
    // The cancel is a PUT to the job's own URL, so the count at that URL rises by exactly one.
    const int putsBefore = printer.Count("PUT", KvDocumentsTest::Utf8(page->JobUrl()));
    EXPECT_EQ(S_OK, page->CancelPage(nullptr));
    EXPECT_EQ(putsBefore + 1, printer.Count("PUT", KvDocumentsTest::Utf8(page->JobUrl())));
    EXPECT_EQ(0, printer.Cache()->openSessions);

    ASSERT_EQ(S_OK, page->StartPage(nullptr));
    // The 1000 ms wait runs out while the job is still Processing, and GetJobState reads that
    // state afterwards.
    EXPECT_EQ(static_cast<unsigned>(KvErrorCode::VedraError_JobCompleteTimeout),
              static_cast<unsigned>(page->WaitOnPage(true, 1000, nullptr)));
    int32_t state = 0;
    EXPECT_EQ(S_OK, page->GetJobState(&state));
    EXPECT_EQ(FWJobState_Processing, state);
    const int secondPutsBefore = printer.Count("PUT", KvDocumentsTest::Utf8(page->JobUrl()));
    EXPECT_EQ(S_OK, page->CancelPage(nullptr));
    EXPECT_EQ(secondPutsBefore + 1, printer.Count("PUT", KvDocumentsTest::Utf8(page->JobUrl())));

    // The fourth start gets no document on its first read and fails with E_FAIL, leaving no
    // session open.
    EXPECT_EQ(E_FAIL, page->StartPage(nullptr));
    EXPECT_EQ(0, printer.Cache()->openSessions);
}

TEST_F(DeviceJobs, CompletedJobIsNotCancelled)
{
    CJobsPrinter printer("127.67.21.12", L"JOB0012");
    ASSERT_EQ(S_OK, printer.OpenResult());
    auto page = MakeJob<CWirelessNetworkPage>(printer, {44});
    ASSERT_TRUE(page);
    ASSERT_EQ(S_OK, page->StartPage(nullptr));
    EXPECT_EQ(S_OK, page->WaitOnPage(true, 5000, nullptr));
    // Cancelling a completed job answers S_OK without sending a PUT.
    EXPECT_EQ(S_OK, page->CancelPage(nullptr));
    EXPECT_EQ(0, printer.Count("PUT", KvDocumentsTest::Utf8(page->JobUrl())));
    // The session is already closed before Finish, and calling Finish afterwards leaves the count
    // at 0.
    EXPECT_EQ(0, printer.Cache()->openSessions);
    page->Finish();
    EXPECT_EQ(0, printer.Cache()->openSessions);
}

TEST_F(DeviceJobs, PageNotOfferedAnswersNotSupported)
{
    CJobsPrinter printer("127.67.21.12", L"JOB0012");
    ASSERT_EQ(S_OK, printer.OpenResult());
    const unsigned notSupported = static_cast<unsigned>(KvErrorCode::Error_NotSupported);
    // Initialize answers Error_NotSupported and every later call repeats that code. opened staying
    // 0 shows that no session was ever opened.
    auto page = TDisposablePtr<CRibCleanPrinter>::Share(new CRibCleanPrinter({10, 12}));
    EXPECT_EQ(notSupported, static_cast<unsigned>(page->Initialize(printer.Device(), printer.Factory(), printer.Cache(),
                                                                   printer.Client())));
    int32_t state = 0;
    EXPECT_EQ(notSupported, static_cast<unsigned>(page->StartPage(nullptr)));
    EXPECT_EQ(notSupported, static_cast<unsigned>(page->CancelPage(nullptr)));
    EXPECT_EQ(notSupported, static_cast<unsigned>(page->GetJobState(&state)));
    EXPECT_EQ(notSupported, static_cast<unsigned>(page->WaitOnPage(true, 100, nullptr)));
    page->Finish();
    EXPECT_EQ(0, printer.Cache()->opened);
}

// before is what the connection holds and during is what the job must hold. 0 and 5000 are raised
// to 20000, while 30000, already above that, is kept.
const TimeoutCase kTimeouts[] = {
    {"None", 0, 20000},
    {"Short", 5000, 20000},
    {"Long", 30000, 30000},
};

class PageTimeouts : public DeviceJobs, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(PageTimeouts, RaisedForTheJobsLifeAndSetBack)
{
    const TimeoutCase& c = GetParam();
    CJobsPrinter printer("127.67.21.12", L"JOB0012");
    ASSERT_EQ(S_OK, printer.OpenResult());
    // The job is made inside the helper's scope, so it is destroyed before the after-job check
    // runs.
    ExpectTimeoutsRaisedAndSetBack(printer, c, [&] { return MakeJob<CLinefeedCalibrationPage>(printer, {27}); });
}

INSTANTIATE_TEST_SUITE_P(Connection, PageTimeouts, ::testing::ValuesIn(kTimeouts),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

// The job's whole life on a printer that closes every connection: the job's end writes into no
// connection the client released, and the client's connection gets its own time-outs back.
TEST_F(DeviceJobs, PageOnAPrinterThatClosesEveryConnection)
{
    KvConfigTest::ExpectTimeoutsBackOnTheReplacement([](CJobsPrinter& printer) {
        auto page = MakeJob<CPrinterStatusReport>(printer, {10});
        ASSERT_TRUE(page);
        ASSERT_EQ(S_OK, page->StartPage(nullptr));
        EXPECT_EQ(S_OK, page->WaitOnPage(true, 5000, nullptr));
        page->Finish();
        EXPECT_EQ(0, printer.Cache()->openSessions);
    });
}

// pages are the cleaning pages the job is built with. highest and verification are what it reports
// for them, and level is the one started.
struct CleanCase {
    const char* name;
    std::set<int32_t> pages;
    int32_t highest;
    BOOL verification;
    int32_t level;
    HRESULT start;
};

// {2, 6} offers one level, so level 2 is above it. {3} alone reports a highest level of 2 yet
// starts level 1, and {4} alone reports 3. Level 0 is E_INVALIDARG, level 5 is Error_NotSupported,
// and verification is reported only where page 6 is among the pages.
const CleanCase kCleans[] = {
    {"LevelAboveTheOffer", {2, 6}, 1, TRUE, 2, KvErrorCode::Error_NotSupported},
    {"OnlyLevelTwoStartsLevelOne", {3}, 2, FALSE, 1, S_OK},
    {"LevelFive", {2, 3, 4}, 3, FALSE, 5, KvErrorCode::Error_NotSupported},
    {"LevelZero", {2, 3, 4}, 3, FALSE, 0, E_INVALIDARG},
    {"OnlyLevelThree", {4}, 3, FALSE, 3, S_OK},
};

class CleanPensLevels : public DeviceJobs, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanPensLevels, LevelsAndVerification)
{
    const CleanCase& c = GetParam();
    CJobsPrinter printer("127.67.21.1", L"JOB0001");
    ASSERT_EQ(S_OK, printer.OpenResult());
    auto clean = MakeJob<CCleanPens>(printer, c.pages);
    ASSERT_TRUE(clean);
    int32_t highest = -1;
    EXPECT_EQ(S_OK, clean->GetMaxCleanPensLevel(&highest, nullptr));
    EXPECT_EQ(c.highest, highest);
    EXPECT_EQ(c.verification, clean->IsVerificationPageSupported());
    EXPECT_EQ(static_cast<unsigned>(c.start), static_cast<unsigned>(clean->StartCleanPens(c.level, nullptr)));
    // Only a clean that started is waited on. Finish must leave no session open either way.
    if (SUCCEEDED(c.start))
        EXPECT_EQ(S_OK, clean->WaitOnCleanPens(true, 5000, nullptr));
    clean->Finish();
    EXPECT_EQ(0, printer.Cache()->openSessions);
}

INSTANTIATE_TEST_SUITE_P(Offers, CleanPensLevels, ::testing::ValuesIn(kCleans),
                         [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceJobs, CleanPensWithoutCleaningPagesIsNotOffered)
{
    CJobsPrinter printer("127.67.21.1", L"JOB0001");
    ASSERT_EQ(S_OK, printer.OpenResult());
    // Page 6, the verification page, given alone without any cleaning page, makes Initialize
    // refuse.
    auto clean = TDisposablePtr<CCleanPens>::Share(new CCleanPens({6}));
    EXPECT_EQ(static_cast<unsigned>(KvErrorCode::Error_NotSupported),
              static_cast<unsigned>(clean->Initialize(printer.Device(), printer.Factory(), printer.Cache(), printer.Client())));
}

// The commands as the bindings save them: the status report (10), the three cleaning levels (2, 3,
// 4) and the verification page (6), which is posted even when the printer does not list it.
TEST_F(DeviceJobs, CommandsEqualTheGoldenFiles)
{
    CJobsPrinter printer("127.67.21.12", L"JOB0012");
    ASSERT_EQ(S_OK, printer.OpenResult());
    // Clearing the record makes the POST bodies below exactly the five commands of this test.
    printer.ForgetRequests();
    auto page = MakeJob<CPrinterStatusReport>(printer, {10});
    ASSERT_TRUE(page);
    ASSERT_EQ(S_OK, page->StartPage(nullptr));
    EXPECT_EQ(S_OK, page->WaitOnPage(true, 5000, nullptr));
    page->Finish();
    auto clean = MakeJob<CCleanPens>(printer, {2, 3, 4});
    ASSERT_TRUE(clean);
    // Levels 1 to 3 post the commands for pages 2, 3 and 4 in that order, matching the golden
    // list.
    for (int32_t level = 1; level <= 3; ++level) {
        ASSERT_EQ(S_OK, clean->StartCleanPens(level, nullptr)) << level;
        EXPECT_EQ(S_OK, clean->WaitOnCleanPens(true, 5000, nullptr));
    }
    ASSERT_EQ(S_OK, clean->PrintCleanPensVerificationPage(nullptr));
    EXPECT_EQ(S_OK, clean->WaitOnVerificationPage(true, 5000, nullptr));
    clean->Finish();
    const std::vector<std::string> bodies = printer.Bodies("POST", kPagePath);
    const wchar_t* golden[] = {L"InternalPrint_10.xml", L"InternalPrint_2.xml", L"InternalPrint_3.xml",
                               L"InternalPrint_4.xml", L"InternalPrint_6.xml"};
    // One body per command: the status report, three cleaning levels and the verification page,
    // compared one by one in posting order.
    ASSERT_EQ(5u, bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(KvDocumentsTest::Golden(golden[i]), bodies[i]) << KvDocumentsTest::Utf8(golden[i]);
}

} // namespace
