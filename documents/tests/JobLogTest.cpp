// The lines the job wait writes at the most detailed log level, as they reach the log file: its
// time-out line carries the result after "HR %" (a literal per cent sign in its format). A program
// of its own, so that its log settings are in place before the first line of any module is written.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "confighelpers/tests/DetailedLog.h"
#include "documents/FWJobs.h"
#include "foundation/utils/tests/UtilsTestSupport.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;

TEST(JobLog, TheWaitsTimeOutLineNamesItsResultAfterAPerCentSign)
{
    KvNetTest::CDetailedLog log;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    KvUtilsTest::ScriptedKernelApi kernel;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped{g_pKernelApi, &kernel};
    {
        CPrinterDocuments printer;
        printer.Cache().RegisterResource(L"job:Job", L"", 0, L"1.0");
        printer.Disk().Serve(L"/j", Document("jobs:Job", "<jobs:JobUrl>/j</jobs:JobUrl><jobs:JobCategory>Print"
                                                         "</jobs:JobCategory><jobs:JobState>Completed</jobs:JobState>"
                                                         "<jobs:JobStateUpdate>7-1</jobs:JobStateUpdate>"));
        CFWJobsHelper helper(&printer.Cache(), nullptr, FWJobCategory_Print, false);
        ASSERT_EQ(KvErrorCode::VedraError_JobWaitTimeout, helper.WaitUntilJobState(L"/j", false, 1000, nullptr));
    }
    char expected[160];
    snprintf(expected, sizeof expected,
             "CFWJobsHelper::WaitUntilJobState tickCountTimer.IsPeriodElapsed HR %% 0x%08X , bIdle 0 dwMaxTime 1000",
             static_cast<unsigned>(KvErrorCode::VedraError_JobWaitTimeout));
    const std::string text = log.Text();
    ASSERT_FALSE(text.empty()) << "the log file was not written";
    EXPECT_NE(std::string::npos, text.find(expected)) << expected;
    EXPECT_EQ(std::string::npos, text.find("HR %%"));
    ::CoUninitialize();
}

} // namespace
