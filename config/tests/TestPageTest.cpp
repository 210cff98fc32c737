// The test page over substituted GDI and spooler families: the printer's device context is a real
// memory DC, so Wine's GDI plays the metafile the test program carries (resource 101), and the
// spooler's answers are scripted round by round; the wait runs on the fake clock.
#include "config/TestPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/KvResultCodes.h"
#include "foundation/utils/tests/UtilsTestSupport.h"
#include "foundation/winapi/GdiApi.h"
#include "foundation/winapi/SpoolerApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

using namespace KvDeviceModel;
using KvWinApi::CScopedApiOverride;

namespace {

// This metafile resource is carried by the test program; the cases also use 999 and 0x10000 plus
// this id to reach the not-found path.
const uint32_t kTestPageResource = 101;
// StartDoc answers with this id, and every GetJob call must ask for it.
const DWORD kJobId = 17;
// A fake handle that is never dereferenced, only compared in ClosePrinter and GetJob.
const HANDLE kPrinter = reinterpret_cast<HANDLE>(0x4711);
// This is the DIB's size and also what GetDeviceCaps reports as HORZRES and VERTRES.
const int kPageWidth = 120;
const int kPageHeight = 80;

// One answer of a GDI step: the result and the Windows error it leaves.
struct Step {
    int result;
    DWORD error;
};
const Step kOk = {1, 0};

// GDI with a memory DC in place of the printer's: the page lands in a bitmap of our own.
class CPageGdi : public KvWinApi::CGdiApi {
public:
    bool createFails = false;
    // By default StartDoc succeeds by returning the job id as its result.
    Step startDoc = {static_cast<int>(kJobId), 0};
    Step startPage = kOk;
    Step endPage = kOk;
    Step endDoc = kOk;
    int startDocCalls = 0;
    std::wstring device;
    // The DIB section's pixel memory, which GDI writes through the memory DC.
    void* bits = nullptr;

    CPageGdi()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kPageWidth;
        // A negative height makes the DIB top-down, so row y starts at y * kPageWidth in bits,
        // which Pixel relies on.
        info.bmiHeader.biHeight = -kPageHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Every byte is set to 0xFF, so a page never played reads RGB(255, 255, 255).
        memset(bits, 0xFF, kPageWidth * kPageHeight * 4);
    }
    ~CPageGdi() override { ::DeleteObject(m_bitmap); }

    HDC CreateDC(LPCWSTR, LPCWSTR deviceName, LPCWSTR, const DEVMODEW*) override
    {
        // The device name is recorded before the failure branch, so even a failing create shows
        // which printer was asked for.
        device = deviceName ? deviceName : L"";
        if (createFails) {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The memory DC has the bitmap selected, so everything drawn on the "printer" lands in
        // bits.
        const HDC dc = ::CreateCompatibleDC(nullptr);
        ::SelectObject(dc, m_bitmap);
        return dc;
    }
    int StartDoc(HDC, const DOCINFOW*) override
    {
        ++startDocCalls;
        return Answer(startDoc);
    }
    int StartPage(HDC) override { return Answer(startPage); }
    int EndPage(HDC) override { return Answer(endPage); }
    int EndDoc(HDC) override { return Answer(endDoc); }
    // The code under test sees the bitmap's size as the page size; every other index goes to the
    // real GDI.
    int GetDeviceCaps(HDC dc, int index) override
    {
        if (index == HORZRES)
            return kPageWidth;
        if (index == VERTRES)
            return kPageHeight;
        return CGdiApi::GetDeviceCaps(dc, index);
    }
    COLORREF Pixel(int x, int y) const
    {
        // The 32-bit pixel is stored B, G, R, X, so read as a DWORD red sits in bits 16 to 23. For
        // example, 0x00FF0000 gives RGB(255, 0, 0).
        const DWORD bgrx = static_cast<const DWORD*>(bits)[y * kPageWidth + x];
        return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
    }

private:
    // The last error is set before returning, so code that calls GetLastError after a step sees
    // the scripted error. An error of 0 tests failures that carry no code.
    static int Answer(const Step& step)
    {
        ::SetLastError(step.error);
        return step.result;
    }
    HBITMAP m_bitmap = nullptr;
};

// One round of the wait (a size query starts the next one): the size query's error (0: it
// succeeds), then the read's error (0: the job is read with the status).
struct Round {
    DWORD sizeError;
    DWORD readError;
    DWORD status;
};
const Round kQueued = {ERROR_INSUFFICIENT_BUFFER, 0, JOB_STATUS_SPOOLING};
const Round kPrinted = {ERROR_INSUFFICIENT_BUFFER, 0, JOB_STATUS_PRINTED};
// The size query fails with ERROR_INVALID_PARAMETER, which the cases treat as the job having left
// the queue.
const Round kGone = {ERROR_INVALID_PARAMETER, 0, 0};
// The size query itself succeeds; the cases expect a wait that only ever sees this to run into the
// timeout.
const Round kSizeQueryAnswers = {0, 0, 0};

// The spooler's queue: OpenPrinter, the job's rounds (the last repeats) and ClosePrinter.
class CQueueSpooler : public KvWinApi::CSpoolerApi {
public:
    DWORD openError = 0;
    // The rounds are replayed in order, and the last one repeats for every further round.
    std::vector<Round> rounds;
    int openCalls = 0;
    int closeCalls = 0;
    int sizeQueries = 0;
    std::wstring printer;

    BOOL OpenPrinter(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW defaults) override
    {
        ++openCalls;
        printer = name;
        // The code under test must open the printer with null defaults.
        EXPECT_EQ(nullptr, defaults);
        if (openError != 0) {
            ::SetLastError(openError);
            return FALSE;
        }
        *handle = kPrinter;
        return TRUE;
    }
    BOOL ClosePrinter(HANDLE handle) override
    {
        EXPECT_EQ(kPrinter, handle);
        ++closeCalls;
        return TRUE;
    }
    BOOL GetJob(HANDLE handle, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) override
    {
        EXPECT_EQ(kPrinter, handle);
        EXPECT_EQ(kJobId, jobId);
        EXPECT_EQ(1u, level);
        if (buffer == nullptr)
            m_current = std::min<size_t>(m_next++, rounds.size() - 1);
        const Round& round = rounds.at(m_current);
        if (buffer == nullptr) {
            ++sizeQueries;
            *needed = sizeof(JOB_INFO_1W) + 64;
            if (round.sizeError == 0)
                return TRUE;
            ::SetLastError(round.sizeError);
            return FALSE;
        }
        // The read must offer at least a JOB_INFO_1W's worth of buffer.
        EXPECT_GE(size, sizeof(JOB_INFO_1W));
        if (round.readError != 0) {
            ::SetLastError(round.readError);
            return FALSE;
        }
        JOB_INFO_1W info = {};
        info.JobId = jobId;
        info.Status = round.status;
        // Only JobId and Status are filled in; the string pointers stay null.
        memcpy(buffer, &info, sizeof info);
        return TRUE;
    }

private:
    size_t m_next = 0;
    size_t m_current = 0;
};

// A sink that cancels at its n-th report (0: never).
class CCancellingSink : public KvUtils::CProgress {
public:
    explicit CCancellingSink(int cancelAt) : m_cancelAt(cancelAt) {}
    // Reports are counted from 1, so the sink returns false exactly at the cancelAt-th report, and
    // a cancelAt of 0 is never reached.
    bool OnProgress(double, int, va_list) override { return ++m_reports != m_cancelAt; }

private:
    int m_cancelAt;
    int m_reports = 0;
};

struct Case {
    const char* name;
    uint32_t resource;
    DWORD openError;
    bool createFails;
    Step startDoc, startPage, endPage, endDoc;
    std::vector<Round> rounds;
    int cancelAt;
    HRESULT expected;
    int expectedOpens;
    int expectedStartDocs;
    int expectedSizeQueries;
    // Total sleep on the fake clock. The cases show 500 ms per wait round: three rounds give 1500,
    // and the timeout arrives after 120 rounds, or 60000.
    DWORD expectedSleptMs;
    bool pagePrinted;
};

const Step kNoJob = {0, ERROR_ACCESS_DENIED};
const Step kPageFails = {-1, ERROR_NOT_ENOUGH_MEMORY};
const Step kEndFails = {0, ERROR_WRITE_FAULT};
const Step kFailsWithoutCode = {0, 0};
const Step kStartPageAnswersZero = {0, ERROR_NOT_ENOUGH_MEMORY};

// A failure before or during the page (open, create, StartDoc, StartPage) skips the wait entirely,
// with no size query and no sleep. A failed EndPage or EndDoc still waits for the job and keeps
// its error even when the job prints or leaves the queue.
const Case kCases[] = {
    {"PrintedOnTheFirstRead", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kPrinted}, 0, S_OK, 1, 1, 1, 500, true},
    {"QueuedThenDeleted", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk,
     {kQueued, kQueued, {ERROR_INSUFFICIENT_BUFFER, 0, JOB_STATUS_DELETED}}, 0, S_OK, 1, 1, 3, 1500, true},
    {"LeavesTheQueueBetweenRounds", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kQueued, kGone}, 0, S_OK, 1, 1, 2, 1000, true},
    {"GoneWhenRead", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {{ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, 0}},
     0, S_OK, 1, 1, 1, 500, true},
    {"ReadFails", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {{ERROR_INSUFFICIENT_BUFFER, ERROR_ACCESS_DENIED, 0}},
     0, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), 1, 1, 1, 500, true},
    {"SizeQueryFails", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {{ERROR_NOT_READY, 0, 0}},
     0, HRESULT_FROM_WIN32(ERROR_NOT_READY), 1, 1, 1, 500, true},
    {"StaysQueuedTimesOutAtSixtySeconds", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kQueued},
     0, KvErrorCode::Error_OperationTimeout, 1, 1, 120, 60000, true},
    {"SizeQuerySucceedingEveryRoundTimesOut", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kSizeQueryAnswers},
     0, KvErrorCode::Error_OperationTimeout, 1, 1, 120, 60000, true},
    {"SizeQuerySucceedingKeepsAFailedEndDoc", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kEndFails,
     {kSizeQueryAnswers, kGone}, 0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), 1, 1, 2, 1000, true},
    {"FailedEndPageStaysWhenTheJobPrints", kTestPageResource, 0, false, {17, 0}, kOk, kEndFails, kOk, {kPrinted},
     0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), 1, 1, 1, 500, true},
    {"StartPageAndEndDocFailLastWins", kTestPageResource, 0, false, {17, 0}, kPageFails, kOk, kEndFails, {kPrinted},
     0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), 1, 1, 0, 0, false},
    {"StartDocFails", kTestPageResource, 0, false, kNoJob, kOk, kOk, kOk, {kPrinted},
     0, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), 1, 1, 0, 0, false},
    {"StartPageAnsweringZeroPrintsNothing", kTestPageResource, 0, false, {17, 0}, kStartPageAnswersZero, kOk, kOk,
     {kPrinted}, 0, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), 1, 1, 0, 0, false},
    {"StartDocFailingWithoutAnErrorCodeIsAFailure", kTestPageResource, 0, false, kFailsWithoutCode, kOk, kOk, kOk,
     {kPrinted}, 0, E_FAIL, 1, 1, 0, 0, false},
    {"StartPageFailingWithoutAnErrorCodeIsAFailure", kTestPageResource, 0, false, {17, 0}, kFailsWithoutCode, kOk, kOk,
     {kPrinted}, 0, E_FAIL, 1, 1, 0, 0, false},
    {"EndDocFailingWithoutAnErrorCodeStaysAFailure", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kFailsWithoutCode,
     {kPrinted}, 0, E_FAIL, 1, 1, 1, 500, true},
    {"UnknownPrinter", kTestPageResource, ERROR_INVALID_PRINTER_NAME, false, {17, 0}, kOk, kOk, kOk, {kPrinted},
     0, HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME), 1, 0, 0, 0, false},
    {"NoDeviceContext", kTestPageResource, 0, true, {17, 0}, kOk, kOk, kOk, {kPrinted},
     0, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), 1, 0, 0, 0, false},
    {"CancelledBeforePrinting", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kPrinted},
     1, KvErrorCode::Error_Cancelled, 1, 0, 0, 0, false},
    {"CancelledWhileWaiting", kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kQueued},
     2, KvErrorCode::Error_Cancelled, 1, 1, 1, 500, true},
    {"NoSuchResource", 999, 0, false, {17, 0}, kOk, kOk, kOk, {kPrinted}, 0, E_FAIL, 0, 0, 0, 0, false},
    {"IdBeyondSixteenBitsIsNotTruncated", 0x10000 + kTestPageResource, 0, false, {17, 0}, kOk, kOk, kOk, {kPrinted}, 0,
     E_FAIL, 0, 0, 0, 0, false},
};

class TestPage : public testing::TestWithParam<Case> {
protected:
    // A fake kernel whose sleptMs adds up every requested sleep.
    KvUtilsTest::ScriptedKernelApi m_kernel;
    CPageGdi m_gdi;
    CQueueSpooler m_spooler;
};

TEST_P(TestPage, PrintsAndFollowsTheSpoolerJob)
{
    const Case& c = GetParam();
    m_spooler.openError = c.openError;
    m_spooler.rounds = c.rounds;
    m_gdi.createFails = c.createFails;
    m_gdi.startDoc = c.startDoc;
    m_gdi.startPage = c.startPage;
    m_gdi.endPage = c.endPage;
    m_gdi.endDoc = c.endDoc;
    CCancellingSink sink(c.cancelAt);
    HRESULT hr;
    {
        // The overrides and the page live only in this block, so the real APIs are restored and
        // the page is destroyed before the counters are checked.
        CScopedApiOverride<KvWinApi::IKernelApi> kernel(g_pKernelApi, &m_kernel);
        CScopedApiOverride<KvWinApi::IGdiApi> gdi(g_pGdiApi, &m_gdi);
        CScopedApiOverride<KvWinApi::ISpoolerApi> spooler(g_pSpoolerApi, &m_spooler);
        CTestPage page;
        // The non-ASCII letter checks that the queue name reaches OpenPrinter unchanged, compared
        // against the recorded name below.
        hr = page.PrintEMFPage(L"Queue \u00e4 1", c.resource, &sink);
    }
    // The comparison is unsigned so that failure output shows each HRESULT as an unsigned value.
    EXPECT_EQ(static_cast<unsigned>(c.expected), static_cast<unsigned>(hr));
    EXPECT_EQ(c.expectedOpens, m_spooler.openCalls);
    // Each successful open expects exactly one close, and a failed open expects none.
    EXPECT_EQ(c.expectedOpens - (c.openError != 0 ? 1 : 0), m_spooler.closeCalls);
    EXPECT_EQ(c.expectedStartDocs, m_gdi.startDocCalls);
    EXPECT_EQ(c.expectedSizeQueries, m_spooler.sizeQueries);
    EXPECT_EQ(c.expectedSleptMs, m_kernel.sleptMs);
    if (c.expectedOpens > 0)
        EXPECT_EQ(L"Queue \u00e4 1", m_spooler.printer);
    // The metafile's red square fills the page; a page never played stays white.
    EXPECT_EQ(c.pagePrinted ? RGB(255, 0, 0) : RGB(255, 255, 255), m_gdi.Pixel(kPageWidth / 2, kPageHeight / 2));
}

// The case names become test names, so each must be unique and usable as a gtest name.
INSTANTIATE_TEST_SUITE_P(Rounds, TestPage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Bytes that are no metafile fail the page without reaching GDI's player, and no job is awaited.
TEST(TestPageBytes, BytesWithoutTheMetafileHeaderFailThePage)
{
    KvUtilsTest::ScriptedKernelApi kernel;
    CPageGdi gdi;
    CQueueSpooler spooler;
    spooler.rounds = {kPrinted};
    // 128 bytes beginning 1, 2, 3 with the rest zero.
    const BYTE notAMetafile[128] = {1, 2, 3};
    HRESULT hr;
    {
        CScopedApiOverride<KvWinApi::IKernelApi> k(g_pKernelApi, &kernel);
        CScopedApiOverride<KvWinApi::IGdiApi> g(g_pGdiApi, &gdi);
        CScopedApiOverride<KvWinApi::ISpoolerApi> s(g_pSpoolerApi, &spooler);
        CTestPage page;
        // There is no progress sink here, and the string argument is empty.
        hr = page.SendEMF(L"Queue", notAMetafile, sizeof notAMetafile, nullptr, L"");
    }
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(0, spooler.sizeQueries);
    // ClosePrinter still ran once, even though the bytes never reached the spooler's job.
    EXPECT_EQ(1, spooler.closeCalls);
}

} // namespace
