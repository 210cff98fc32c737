// The maintenance jobs and the capabilities as the configuration service hands them out, against
// the jobs fleet's capability variants (jobs_fleet.json): which job each printer is given or why
// not, the job outliving the factory that made it, a cancel after the calibration manifest, and
// the capabilities' reads, held once a printer has named something.
#include "config/tests/DeviceJobsTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/CleanPens.h"
#include "config/ConfigCapabilities.h"
#include "config/InternalPrintPage.h"
#include "config/PenAlignment.h"
#include "config/ScanCalibration.h"
#include "config/TestPage.h"
#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"

namespace {

using namespace KvDeviceModel;
using KvConfigTest::CJobsPrinter;
using KvUtils::TDisposablePtr;

unsigned Unsigned(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}

long References(IDisposable* object)
{
    return dynamic_cast<KvUtils::CDisposable*>(object)->GetRefCount();
}

// The printers: pages {1, 10, 28, 41} (10 and 28 from the front panel too), manual alignment, scan
// calibration; 5 publishes no calibration manifest; 21 to 23 are the variants the fleet describes.
const char kPlain[] = "127.67.21.1";
const char kNoManifest[] = "127.67.21.5";
const char kEveryPage[] = "127.67.21.21";
const char kOnlyLevel2[] = "127.67.21.22";
const char kThreeLevels[] = "127.67.21.23";

std::wstring SerialOf(const char* host)
{
    const std::string last = std::string(host).substr(std::string(host).rfind('.') + 1);
    std::wstring serial = L"JOB00";
    if (last.size() == 1)
        serial += L'0';
    return serial + std::wstring(last.begin(), last.end());
}

const HRESULT kNotSupported = KvErrorCode::Error_NotSupported;

// Asks the service for one job; on success tells the job's class and leaves it a question to show
// it still works with only the caller's reference.
struct Handed {
    HRESULT hr = E_FAIL;
    bool outEmptied = false;
    std::string type;
    long references = 0;
    int32_t cleaningLevel = -1;
};

template <class I, class TConcrete>
Handed Ask(IConfigService& service)
{
    Handed handed;
    I* out = reinterpret_cast<I*>(static_cast<uintptr_t>(0x5EED));
    handed.hr = service.GetInterface(&out, nullptr);
    handed.outEmptied = out == nullptr;
    if (FAILED(handed.hr) || out == nullptr)
        return handed;
    TDisposablePtr<I> job(out);
    handed.references = References(job.Get());
    handed.type = dynamic_cast<TConcrete*>(job.Get()) ? "concrete" : "other";
    handed.type += std::string(":") + dynamic_cast<KvUtils::CDisposable*>(job.Get())->GetTypeName();
    if (auto* pens = dynamic_cast<ICleanPens*>(job.Get())) {
        EXPECT_EQ(S_OK, pens->GetMaxCleanPensLevel(&handed.cleaningLevel, nullptr));
    }
    return handed;
}

struct JobCase {
    const char* name;
    const char* host;
    Handed (*ask)(IConfigService& service);
    HRESULT hr;
    const char* type;  // "concrete:" and the class's type name on success
    int32_t cleaningLevel;
};

const char kPageType[] = "concrete:KvDeviceModel::CInternalPrintPageT";

const JobCase kJobs[] = {
    {"StatusReportOffered", kPlain, Ask<IPrinterStatusReport, CPrinterStatusReport>, S_OK, kPageType, -1},
    {"DiagnosticPageWithout12", kPlain, Ask<IDiagnosticPage, CDiagnosticPage>, kNotSupported, nullptr, -1},
    {"DiagnosticPageWith12", kEveryPage, Ask<IDiagnosticPage, CDiagnosticPage>, S_OK, kPageType, -1},
    {"WirelessPageNotOffered", kPlain, Ask<IWirelessNetworkPage, CWirelessNetworkPage>, kNotSupported, nullptr, -1},
    {"WirelessPage", kEveryPage, Ask<IWirelessNetworkPage, CWirelessNetworkPage>, S_OK, kPageType, -1},
    {"QualityPage", kEveryPage, Ask<IPrintQualityDiagnosticPage, CPrintQualityDiagnosticPage>, S_OK, kPageType, -1},
    {"LinefeedPage", kEveryPage, Ask<ILinefeedCalibrationPage, CLinefeedCalibrationPage>, S_OK, kPageType, -1},
    {"RibSmearPage", kEveryPage, Ask<IRibCleanPrinter, CRibCleanPrinter>, S_OK, kPageType, -1},
    {"CleaningWithoutCleaningPages", kPlain, Ask<ICleanPens, CCleanPens>, kNotSupported, nullptr, -1},
    {"CleaningPageAndVerification", kEveryPage, Ask<ICleanPens, CCleanPens>, S_OK, "concrete:KvDeviceModel::CCleanPens", 1},
    {"OnlyLevel2CleansUpToTwo", kOnlyLevel2, Ask<ICleanPens, CCleanPens>, S_OK, "concrete:KvDeviceModel::CCleanPens", 2},
    {"ThreeLevels", kThreeLevels, Ask<ICleanPens, CCleanPens>, S_OK, "concrete:KvDeviceModel::CCleanPens", 3},
    {"TestPageEverywhere", kNoManifest, Ask<ITestPage, CTestPage>, S_OK, "concrete:KvDeviceModel::CTestPage", -1},
    {"AlignmentManual", kPlain, Ask<IPenAlignment, CPenAlignmentManual>, S_OK,
     "concrete:KvDeviceModel::CPenAlignmentManual", -1},
    {"AlignmentSemiAutomatic", kEveryPage, Ask<IPenAlignment, CPenAlignmentSemiAutomatic>, S_OK,
     "concrete:KvDeviceModel::CPenAlignmentSemiAutomatic", -1},
    {"AlignmentAutomatic", kOnlyLevel2, Ask<IPenAlignment, CPenAlignmentAutomatic>, S_OK,
     "concrete:KvDeviceModel::CPenAlignmentAutomatic", -1},
    {"AlignmentModeAbsent", kThreeLevels, Ask<IPenAlignment, CPenAlignmentBase>, kNotSupported, nullptr, -1},
    {"AlignmentWithoutManifest", kNoManifest, Ask<IPenAlignment, CPenAlignmentBase>,
     KvErrorCode::ServiceError_ResourceNotSupported, nullptr, -1},
    {"ScanCalibration", kPlain, Ask<IScanCalibration, CScanCalibration>, S_OK, "concrete:KvDeviceModel::CScanCalibration", -1},
    {"ScanCalibrationReportedFalse", kEveryPage, Ask<IScanCalibration, CScanCalibration>, kNotSupported, nullptr, -1},
    // The printer would report it supported: the manifest decides first.
    {"ScanCalibrationManifestWithoutCapabilities", kThreeLevels, Ask<IScanCalibration, CScanCalibration>,
     kNotSupported, nullptr, -1},
    {"ScanCalibrationWithoutManifest", kNoManifest, Ask<IScanCalibration, CScanCalibration>,
     KvErrorCode::ServiceError_ResourceNotSupported, nullptr, -1},
};

class WithCom : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { ::CoUninitialize(); }
};

class ServiceJobs : public WithCom, public ::testing::WithParamInterface<JobCase> {};

// Each job comes from a job factory of its own, released before GetInterface returns: the caller's
// reference is the job's only one, and the job still answers.
TEST_P(ServiceJobs, HandsOutTheJobThePrinterOffersOrTellsWhyNot)
{
    const JobCase& c = GetParam();
    CJobsPrinter printer(c.host, SerialOf(c.host));
    ASSERT_EQ(S_OK, printer.OpenResult());
    const Handed handed = c.ask(*printer.Service());
    EXPECT_EQ(Unsigned(c.hr), Unsigned(handed.hr));
    if (FAILED(c.hr)) {
        EXPECT_TRUE(handed.outEmptied);
        return;
    }
    EXPECT_EQ(c.type, handed.type);
    EXPECT_EQ(1, handed.references);
    EXPECT_EQ(c.cleaningLevel, handed.cleaningLevel);
}

INSTANTIATE_TEST_SUITE_P(Printers, ServiceJobs, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// Goes on until the operation has done half its work: a two-step creation is cancelled as its
// first step, the calibration manifest, ends.
class CCancelAtHalf : public KvUtils::CProgress {
public:
    bool OnProgress(double percent, int, va_list) override { return percent < 50.0; }
};

TEST_F(ServiceJobs, CancelAtTheEndOfTheCalibrationManifestAnswersCancelled)
{
    CJobsPrinter printer(kPlain, SerialOf(kPlain));
    ASSERT_EQ(S_OK, printer.OpenResult());
    CCancelAtHalf sink;
    TDisposablePtr<IPenAlignment> alignment;
    EXPECT_EQ(Unsigned(KvErrorCode::Error_Cancelled), Unsigned(printer.Service()->GetInterface(alignment.Receive(), &sink)));
    EXPECT_FALSE(alignment);
    TDisposablePtr<IScanCalibration> scan;
    EXPECT_EQ(Unsigned(KvErrorCode::Error_Cancelled), Unsigned(printer.Service()->GetInterface(scan.Receive(), &sink)));
    EXPECT_FALSE(scan);
}

// The job schema puts its open content after JobStateUpdate: a calibration element before it is
// no calibration of the job's. The job itself still reads; the start says what it lacks.
TEST_F(ServiceJobs, ACalibrationElementBeforeJobStateUpdateIsNotTheJobsCalibration)
{
    CJobsPrinter printer("127.67.21.7", L"JOB0007");
    ASSERT_EQ(S_OK, printer.OpenResult());
    TDisposablePtr<IPenAlignment> alignment;
    ASSERT_EQ(S_OK, printer.Service()->GetInterface(alignment.Receive(), nullptr));
    EXPECT_EQ(Unsigned(KvErrorCode::CalibrationError_ElementNotAccessible), Unsigned(alignment->StartPenAlignment(nullptr)));
    CFWJobsHelper jobs(printer.Cache(), printer.Client(), 1, false);
    FWJobInfo job;
    EXPECT_EQ(S_OK, jobs.GetJob(L"/Jobs/JobList/1", job));
    EXPECT_NE(0, job.JobState);
    alignment->FinishAlignment();
}

struct CapabilityCase {
    const char* name;
    const char* host;
    HRESULT modeHr;
    int32_t mode;
    std::set<int32_t> pages;
    std::set<int32_t> frontPanel;
};

const CapabilityCase kCapabilities[] = {
    {"Plain", kPlain, S_OK, 2, {1, 10, 28, 41}, {10, 28}},
    {"EveryPageNoFrontPanel", kEveryPage, S_OK, 3, {2, 6, 10, 12, 27, 35, 37, 44}, {}},
    {"OnlyLevel2Automatic", kOnlyLevel2, S_OK, 4, {3}, {}},
    {"NoAlignmentMode", kThreeLevels, KvErrorCode::ServiceError_ResourceNotAccessible, 0, {2, 3, 4}, {}},
};

class ServiceCapabilities : public WithCom, public ::testing::WithParamInterface<CapabilityCase> {};

// Each read asks the printer until it has named something; a mode or set once read is answered
// from memory, an empty one is asked for again.
TEST_P(ServiceCapabilities, ReadOnceThePrinterHasNamedSomething)
{
    const CapabilityCase& c = GetParam();
    CJobsPrinter printer(c.host, SerialOf(c.host));
    ASSERT_EQ(S_OK, printer.OpenResult());
    TDisposablePtr<IConfigCapabilities> capabilities;
    ASSERT_EQ(S_OK, printer.Service()->GetInterface(capabilities.Receive(), nullptr));
    EXPECT_EQ(1, References(capabilities.Get()));
    int32_t type = 0;
    EXPECT_EQ(S_OK, capabilities->GetCapabilitiesType(&type));
    EXPECT_EQ(3, type);
    EXPECT_EQ(E_INVALIDARG, capabilities->GetCapabilitiesType(nullptr));
    EXPECT_EQ(E_INVALIDARG, capabilities->GetPenAlignmentMode(nullptr, nullptr));

    const char* const modePath = "/DevMgmt/ConsumableConfigCap.xml";
    const char* const pagePath = "/DevMgmt/InternalPrintCap.xml";
    TDisposablePtr<IXmlDocumentCache> cache;
    ASSERT_EQ(S_OK, printer.Service()->GetXmlDocumentCache(cache.Receive()));
    printer.ForgetRequests();
    for (int call = 0; call < 2; ++call) {
        // Dropping the documents the caches hold makes every question the object asks reach the
        // printer.
        cache->PurgeDocument(L"vedra:orvVedraConsumableConfigCap", true);
        cache->PurgeDocument(L"ipcap:InternalPrintCap", true);
        int32_t mode = -1;
        EXPECT_EQ(Unsigned(c.modeHr), Unsigned(capabilities->GetPenAlignmentMode(&mode, nullptr))) << call;
        EXPECT_EQ(c.mode, mode) << call;
        std::set<int32_t> pages = {99}, frontPanel = {99};
        EXPECT_EQ(S_OK, capabilities->GetInternalPrintPages(pages, nullptr)) << call;
        EXPECT_EQ(c.pages, pages) << call;
        EXPECT_EQ(S_OK, capabilities->GetFrontPanelOnlyPages(frontPanel, nullptr)) << call;
        EXPECT_EQ(c.frontPanel, frontPanel) << call;
    }
    EXPECT_EQ(c.mode != 0 ? 1 : 2, printer.Count("GET", modePath));
    // The first round reads the pages and the front-panel pages from one document; the second asks
    // again only when no front-panel page was named.
    EXPECT_EQ(c.frontPanel.empty() ? 2 : 1, printer.Count("GET", pagePath));
}

INSTANTIATE_TEST_SUITE_P(Printers, ServiceCapabilities, ::testing::ValuesIn(kCapabilities),
                         [](const ::testing::TestParamInfo<CapabilityCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
