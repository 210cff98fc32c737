// Job lists, waits and cancels over the document cache and the disk-cache stand-in, on the
// scripted kernel clock; cancel PUTs go through the real HTTP client to a loopback printer.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/FWJobs.h"
#include "documents/tests/LoopbackPrinter.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/tests/UtilsTestSupport.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;
using Answer = CFakeFileCache::Answer;

// Registered as the job:Jobs resource in SetUp and served by ServeList.
const wchar_t* const kListUri = L"/Jobs/JobList";

// The JobStateUpdate is fixed at 42-1, while single-job documents carry 7-1. Reading 42-1 back
// shows that a field came from the list.
std::string JobElement(const std::string& url, const std::string& category, const std::string& state)
{
    return "<jobs:Job><jobs:JobUrl>" + url + "</jobs:JobUrl><jobs:JobCategory>" + category +
           "</jobs:JobCategory><jobs:JobState>" + state + "</jobs:JobState><jobs:JobStateUpdate>42-1"
           "</jobs:JobStateUpdate></jobs:Job>";
}

std::string JobList(const std::string& jobs)
{
    return Document("jobs:JobList", jobs);
}

// A single-job document answer for the fake disk cache; the category defaults to Print.
Answer Job(const std::string& url, const std::string& state, const std::string& category = "Print")
{
    return CFakeFileCache::Text(Document("jobs:Job", "<jobs:JobUrl>" + url + "</jobs:JobUrl><jobs:JobCategory>" +
                                                         category + "</jobs:JobCategory><jobs:JobState>" + state +
                                                         "</jobs:JobState><jobs:JobStateUpdate>7-1</jobs:JobStateUpdate>"));
}

// An answer with no text, as the disk cache gives for an HTTP 204.
const Answer kNoContent = CFakeFileCache::Failure(KvErrorCode::VedraError_HttpNoContent);

// A sink that stops the operation at its n-th report.
class CStopAfter : public KvUtils::CProgress {
public:
    explicit CStopAfter(int reports) : m_left(reports) {}
    // With 3 reports, the counter drops to 2 and 1 and continues, then reaches 0 on the third
    // report and asks the operation to stop.
    bool OnProgress(double, int, va_list) override { return --m_left > 0; }

private:
    int m_left;
};

class Jobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // About 1700 ms of scripted time is left before the counter passes zero, so a 5000 ms wait
        // runs across the wrap.
        m_kernel.tickCount = 0xFFFFFFFFu - 1700;  // the waits cross the counter's wrap
        m_printer.Cache().RegisterResource(L"job:Jobs", kListUri, 0, L"1.0");
        // job:Job is registered without a URI; its documents are read at each job's own URL.
        m_printer.Cache().RegisterResource(L"job:Job", L"", 0, L"1.0");
        m_client = TDisposablePtr<KvIOStack::IHTTPClient>(m_device.NewClient());
        ASSERT_TRUE(m_client);
    }
    void ServeList(const std::string& jobs) { m_printer.Disk().Serve(kListUri, JobList(jobs)); }

    KvUtilsTest::ScriptedKernelApi m_kernel;
    // Installs the scripted kernel as g_pKernelApi for the fixture's life. Declared after
    // m_kernel, it is built after it and torn down before it.
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_kernel};
    CPrinterDocuments m_printer;
    CLoopbackPrinter m_device;
    TDisposablePtr<KvIOStack::IHTTPClient> m_client;  // released before the device stops
};

TEST_F(Jobs, APrintCancelTouchesOnlyTheActiveJobsThatCanBeCancelled)
{
    ServeList(JobElement("/Jobs/JobList/1", "Print", "Processing") + JobElement("/Jobs/JobList/2", "Print", "Completed") +
              JobElement("/Jobs/JobList/3", "Print", "Failed") + JobElement("/Jobs/JobList/4", "Scan", "Processing"));
    // The first read sees the job still Processing before the cancel; the second read is the
    // read-back after the PUT.
    m_printer.Disk().ServeSequence(L"/Jobs/JobList/1",
                                   {Job("/Jobs/JobList/1", "Processing"), Job("/Jobs/JobList/1", "Canceled")});

    CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, true);
    ASSERT_EQ(S_OK, helper.RefreshData(nullptr));
    ASSERT_EQ(4u, helper.Jobs().size());
    EXPECT_EQ(L"42-1", helper.Jobs()[0].JobStateUpdate);
    EXPECT_EQ(FWJobCategory_Scan, helper.Jobs()[3].JobCategory);
    helper.LockActiveJobs();
    ASSERT_EQ(2u, helper.ActiveJobs().size());
    EXPECT_EQ(1u, helper.ActiveJobs().count(L"/Jobs/JobList/1"));
    EXPECT_EQ(1u, helper.ActiveJobs().count(L"/Jobs/JobList/3"));
    EXPECT_FALSE(helper.IsJobCategoryIdle());
    FWJobInfo job;
    job.JobUrl = L"kept";
    // The indices are checked as the helper answers them: 0 returns true without writing job, 2
    // gives job 3, and 3 is past the end.
    EXPECT_TRUE(helper.GetActiveJob(0, job));
    EXPECT_EQ(L"kept", job.JobUrl);
    EXPECT_TRUE(helper.GetActiveJob(2, job));
    EXPECT_EQ(L"/Jobs/JobList/3", job.JobUrl);
    EXPECT_FALSE(helper.GetActiveJob(3, job));

    TDisposablePtr<CFWJobCanceler> canceler = TDisposablePtr<CFWJobCanceler>::Share(new CFWJobCanceler());
    ASSERT_EQ(S_OK, canceler->Initialize(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print));
    EXPECT_EQ(S_OK, canceler->CancelActiveJob(nullptr));
    const std::vector<RecordedRequest> puts = m_device.Requests("PUT");
    // Job 3 is active but Failed, so the only PUT is for job 1, with the body of the golden cancel
    // document.
    ASSERT_EQ(1u, puts.size());
    EXPECT_EQ("/Jobs/JobList/1", puts[0].path);
    EXPECT_EQ(Golden(L"Cancel.xml"), puts[0].body);
}

TEST_F(Jobs, ARefreshUpdatesTheLockedJobsButAddsNone)
{
    // The first list locks jobs 1 and 2. The second list completes job 1, drops job 2 and brings a
    // new job 3.
    m_printer.Disk().ServeSequence(
        kListUri, {CFakeFileCache::Text(JobList(JobElement("/Jobs/JobList/1", "Print", "Processing") +
                                                JobElement("/Jobs/JobList/2", "Print", "Blocked"))),
                   CFakeFileCache::Text(JobList(JobElement("/Jobs/JobList/1", "Print", "Completed") +
                                                JobElement("/Jobs/JobList/3", "Print", "Processing")))});
    CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
    ASSERT_EQ(S_OK, helper.RefreshData(nullptr));
    helper.LockActiveJobs();
    bool idle = true;
    ASSERT_EQ(S_OK, helper.RefreshAndIsJobCategoryIdle(idle));
    // Job 3 makes the category busy, although it is not taken into the locked set.
    EXPECT_FALSE(idle) << "job 3 is active";
    ASSERT_EQ(2u, helper.ActiveJobs().size());
    EXPECT_EQ(FWJobState_Completed, helper.ActiveJobs().at(L"/Jobs/JobList/1").JobState);
    EXPECT_EQ(FWJobState_Blocked, helper.ActiveJobs().at(L"/Jobs/JobList/2").JobState) << "left the list, kept";
    EXPECT_EQ(0u, helper.ActiveJobs().count(L"/Jobs/JobList/3"));
}

// Each case builds its own printer and device, so the PUT count starts at zero. Both jobs are
// always sent a PUT, whatever the first one returns.
TEST_F(Jobs, EveryJobIsTriedAndTheFirstFailureIsReturned)
{
    struct Case {
        const char* proves;
        int firstStatus;
        int secondStatus;
        const char* secondReadBack;
        HRESULT result;
    } const cases[] = {
        {"a refused first cancel is not hidden by a later success", 500, 200, "Canceled", static_cast<HRESULT>(0x801901F4)},
        {"a refused last cancel", 200, 409, "Canceled", static_cast<HRESULT>(0x80190199)},
        {"a job that does not read back as Canceled", 200, 200, "Processing", E_FAIL},
        {"all cancelled", 200, 200, "Canceled", S_OK},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Cache().RegisterResource(L"job:Jobs", kListUri, 0, L"1.0");
        printer.Cache().RegisterResource(L"job:Job", L"", 0, L"1.0");
        CLoopbackPrinter device;
        TDisposablePtr<KvIOStack::IHTTPClient> client(device.NewClient());
        printer.Disk().Serve(kListUri, JobList(JobElement("/Jobs/JobList/1", "Print", "Processing") +
                                               JobElement("/Jobs/JobList/2", "Print", "Blocked")));
        // Each job reads once before its PUT and once after it. The second read is the read-back
        // that must say Canceled.
        printer.Disk().ServeSequence(L"/Jobs/JobList/1",
                                     {Job("/Jobs/JobList/1", "Processing"), Job("/Jobs/JobList/1", "Canceled")});
        printer.Disk().ServeSequence(L"/Jobs/JobList/2",
                                     {Job("/Jobs/JobList/2", "Blocked"), Job("/Jobs/JobList/2", c.secondReadBack)});
        device.AnswerWith("/Jobs/JobList/1", c.firstStatus);
        device.AnswerWith("/Jobs/JobList/2", c.secondStatus);
        TDisposablePtr<CFWJobCanceler> canceler = TDisposablePtr<CFWJobCanceler>::Share(new CFWJobCanceler());
        canceler->Initialize(&printer.Cache(), client.Get(), FWJobCategory_Print);
        EXPECT_EQ(c.result, canceler->CancelActiveJob(nullptr)) << c.proves;
        EXPECT_EQ(2u, device.Requests("PUT").size()) << c.proves;
        client.Reset();
    }
}

TEST_F(Jobs, AnUnchangedOrEmptyListKeepsTheJobsAndAnUnknownStateStopsTheList)
{
    const std::string list = JobList(JobElement("/Jobs/JobList/1", "Print", "Processing"));
    // The second answer repeats the ETag the helper sent, so the fake answers not modified. The
    // third is a 204.
    m_printer.Disk().ServeSequence(kListUri, {CFakeFileCache::Text(list, L"\"e1\""), CFakeFileCache::Text(list, L"\"e1\""),
                                              kNoContent});
    CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
    ASSERT_EQ(S_OK, helper.RefreshData(nullptr));
    ASSERT_EQ(1u, helper.Jobs().size());
    for (const char* answer : {"304", "204"}) {
        EXPECT_EQ(S_OK, helper.RefreshData(nullptr)) << answer;
        EXPECT_EQ(1u, helper.Jobs().size()) << answer;
    }
    const std::vector<FileCacheRequest>& requests = m_printer.Disk().Requests();
    // Each RefreshData read the list exactly once, and only the first request went out without an
    // ETag.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(L"", requests[0].eTagSent);
    EXPECT_EQ(L"\"e1\"", requests[1].eTagSent);

    // Paused is taken as unknown here. The fresh helper keeps the entries before it, stops there
    // and returns E_INVALIDARG, so job 3 is never added.
    ServeList(JobElement("/Jobs/JobList/1", "Print", "Processing") + JobElement("/Jobs/JobList/2", "Print", "Paused") +
              JobElement("/Jobs/JobList/3", "Print", "Processing"));
    CFWJobsHelper fresh(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
    EXPECT_EQ(E_INVALIDARG, fresh.RefreshData(nullptr));
    ASSERT_EQ(1u, fresh.Jobs().size());
    EXPECT_EQ(L"/Jobs/JobList/1", fresh.Jobs()[0].JobUrl);
}

TEST_F(Jobs, WaitsEndOnTheStateOrTheTimeOutOnTheScriptedClock)
{
    // sleeps counts waits between reads, so each case makes one more read than it sleeps. For
    // example, "Completed on the third read" makes 3 reads and 2 sleeps.
    struct Case {
        const char* proves;
        std::vector<Answer> answers;
        bool idle;
        DWORD maxTimeMs;
        HRESULT result;
        DWORD sleeps;
    } const cases[] = {
        {"already Completed: one read, no sleep", {Job("/j", "Completed")}, true, 5000, S_OK, 0},
        {"Completed on the third read", {Job("/j", "Processing"), Job("/j", "Blocked"), Job("/j", "Completed")}, true,
         5000, S_OK, 2},
        {"cancelled at the device", {Job("/j", "Processing"), Job("/j", "Canceled")}, true, 5000,
         KvErrorCode::Error_JobCanceledAtDevice, 1},
        {"a processing error", {Job("/j", "ProcessingError")}, true, 5000, KvErrorCode::VedraError_JobProcessingError, 0},
        {"empty job documents until the time-out", {kNoContent}, true, 5000, KvErrorCode::VedraError_JobCompleteTimeout,
         10},
        {"never leaving Completed", {Job("/j", "Completed")}, false, 1000, KvErrorCode::VedraError_JobWaitTimeout, 2},
        {"an empty job document is not Completed", {kNoContent}, false, 1000, S_OK, 0},
        {"leaving Completed", {Job("/j", "Completed"), Job("/j", "Processing")}, false, 5000, S_OK, 1},
    };
    for (const Case& c : cases) {
        m_printer.Disk().ServeSequence(L"/j", c.answers);
        // The disk cache and kernel are shared across cases, so the sleep count is reset and the
        // request count is taken as a difference.
        m_kernel.sleepCalls = 0;
        const size_t before = m_printer.Disk().RequestsFor(L"/j");
        CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
        EXPECT_EQ(c.result, helper.WaitUntilJobState(L"/j", c.idle, c.maxTimeMs, nullptr)) << c.proves;
        EXPECT_EQ(c.sleeps, m_kernel.sleepCalls) << c.proves;
        EXPECT_EQ(c.sleeps + 1, m_printer.Disk().RequestsFor(L"/j") - before) << c.proves;
    }
}

TEST_F(Jobs, AWaitStopsWhenTheProgressSinkSaysSo)
{
    m_printer.Disk().ServeSequence(L"/j", {Job("/j", "Processing")});
    CStopAfter stop(3);
    KvUtils::CProgressAggregator progress(&stop, 1);
    CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
    // With INFINITE only the sink can end the wait. It stops on its third report, which leaves
    // room for at most two sleeps.
    EXPECT_EQ(KvErrorCode::Error_Aborted, helper.WaitUntilJobState(L"/j", true, INFINITE, &progress));
    EXPECT_LE(m_kernel.sleepCalls, 2u);
}

TEST_F(Jobs, ACancelSendsNothingForAFinishedJobOrAnUnusableUrl)
{
    m_printer.Disk().Serve(L"/Jobs/JobList/5", Job("/Jobs/JobList/5", "Completed").text);
    CFWJobsHelper helper(&m_printer.Cache(), m_client.Get(), FWJobCategory_Print, false);
    // The read records job 5 as Completed, so the cancel that follows sends nothing.
    ASSERT_EQ(S_OK, helper.WaitUntilJobState(L"/Jobs/JobList/5", true, 1000, nullptr));
    EXPECT_EQ(S_OK, helper.CancelJob(L"/Jobs/JobList/5", true, nullptr));
    // URLs with CR/LF, a blank, an em space or a non-ASCII letter are refused before any request
    // or disk read.
    EXPECT_EQ(E_INVALIDARG, helper.CancelJob(L"/Jobs/JobList/6\r\nX-Evil: 1", true, nullptr));
    EXPECT_EQ(E_INVALIDARG, helper.CancelJob(L"/Jobs/JobList/6 7", true, nullptr));
    // Blanks the wire's code page would make 0x20, and a letter the request line cannot carry.
    EXPECT_EQ(E_INVALIDARG, helper.CancelJob(L"/Jobs/JobList/1\u2003HTTP/1.0\u2003X", true, nullptr));
    EXPECT_EQ(E_INVALIDARG, helper.CancelJob(L"/Jobs/JobList/\u00e9", true, nullptr));
    FWJobInfo job;
    EXPECT_EQ(E_INVALIDARG, helper.GetJob(L"/Jobs/JobList/6\n", job));
    EXPECT_TRUE(m_device.Requests().empty());
    EXPECT_EQ(0u, m_printer.Disk().RequestsFor(L"/Jobs/JobList/6\n"));

    // Without a refresh the state is unknown and the job is cancelled.
    EXPECT_EQ(S_OK, helper.CancelJob(L"/Jobs/JobList/7", true, nullptr));
    EXPECT_EQ(1u, m_device.Requests("PUT").size());
}

TEST(JobPaths, MakeJobPathKeepsThePathOfAnAbsoluteUrl)
{
    struct Case {
        std::wstring url;
        HRESULT result;
        std::wstring after;
    } const cases[] = {
        {L"http://127.69.0.1:18080/Jobs/JobList/7", S_OK, L"/Jobs/JobList/7"},
        {L"https://printer/Jobs/JobList/7", S_OK, L"/Jobs/JobList/7"},
        {L"/Jobs/JobList/7", E_FAIL, L"/Jobs/JobList/7"},
        {L"printer", E_FAIL, L"printer"},
        {L"http://printer", E_FAIL, L"http://printer"},
        {L"", E_FAIL, L""},
    };
    // Only an absolute http or https URL with a path is cut down to its path. Every other form
    // returns E_FAIL and leaves the string as it was.
    for (const Case& c : cases) {
        std::wstring url = c.url;
        EXPECT_EQ(c.result, CFWJobsHelper::MakeJobPath(url)) << c.url.c_str();
        EXPECT_EQ(c.after, url);
    }
}

TEST(JobPaths, TheJobTypeListHoldsTheFiftySevenPages)
{
    // Positions are 1-based: calibrationPage is at 1 and wifiDirectGuide closes the list at 57.
    const CSchemaEnumeration pages = JobTypeEnumeration();
    EXPECT_EQ(57u, pages.ExpectedCount());
    struct Case {
        int32_t position;
        const wchar_t* value;
    } const cases[] = {{1, L"calibrationPage"}, {10, L"configurationPage"}, {28, L"networkSummary"},
                       {41, L"suppliesStatusPage"}, {57, L"wifiDirectGuide"}};
    for (const Case& c : cases) {
        int32_t position = 0;
        EXPECT_EQ(S_OK, pages.IndexOf(c.value, position));
        EXPECT_EQ(c.position, position);
    }
}

} // namespace
