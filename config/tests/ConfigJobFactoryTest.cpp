// The job factory as the exported entry point (directly, or through the meta factory) hands it out: one reference for the caller, the jobs
// it can make and the answers of the ones it cannot, before and after Initialize.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "config/ConfigJobFactory.h"
#include "config/ConfigCapabilities.h"
#include "config/ConfigJobMetaFactory.h"
#include "config/ConfigService.h"

namespace {

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

long References(IDisposable* object)
{
    return dynamic_cast<KvUtils::CDisposable*>(object)->GetRefCount();
}

template <class I>
I* Sentinel()
{
    return reinterpret_cast<I*>(static_cast<uintptr_t>(0x5EED));
}

struct JobCase {
    const char* name;
    // Asks the factory for one job; out starts as a sentinel, and the call tells whether it was
    // emptied.
    HRESULT (*create)(IConfigJobFactory& factory, bool& emptied, KvUtils::IProgress* progress);
    HRESULT beforeInitialize;
    HRESULT withAdaptor;
};

template <class I, bool EmptiesOut>
HRESULT Create(IConfigJobFactory& factory, bool& emptied, KvUtils::IProgress* progress)
{
    I* out = Sentinel<I>();
    const HRESULT hr = factory.CreateInterface(&out, progress);
    emptied = out == nullptr;
    EXPECT_TRUE(out == nullptr || out == Sentinel<I>());
    EXPECT_EQ(EmptiesOut, emptied);
    return hr;
}

const HRESULT kNoManifest = KvErrorCode::ServiceError_ResourceNotSupported;

// The printer below files no internal-print capabilities with its cache: the failed read of the
// supported pages reaches the caller.
const HRESULT kNoPageList = KvErrorCode::ServiceError_ResourceNotRegistered;

const JobCase kJobs[] = {
    {"PrinterStatusReport", Create<IPrinterStatusReport, true>, E_FAIL, kNoPageList},
    {"RibCleanPrinter", Create<IRibCleanPrinter, true>, E_FAIL, kNoPageList},
    {"WirelessNetworkPage", Create<IWirelessNetworkPage, true>, E_FAIL, kNoPageList},
    {"PrintQualityDiagnosticPage", Create<IPrintQualityDiagnosticPage, true>, E_FAIL, kNoPageList},
    {"LinefeedCalibrationPage", Create<ILinefeedCalibrationPage, true>, E_FAIL, kNoPageList},
    {"DiagnosticPage", Create<IDiagnosticPage, true>, E_FAIL, kNoPageList},
    {"CleanPens", Create<ICleanPens, true>, E_FAIL, kNoPageList},
    // Calibration jobs leave out as it was until they are built; without the printer's
    // calibration manifest they answer ResourceNotSupported.
    {"ScanCalibration", Create<IScanCalibration, false>, E_FAIL, kNoManifest},
    {"PenAlignment", Create<IPenAlignment, false>, E_FAIL, kNoManifest},
};

class JobFactory : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CConfigJobMetaFactory meta;
        m_factory = meta.Initialize(nullptr);
        ASSERT_NE(nullptr, m_factory);
    }
    void TearDown() override
    {
        if (m_factory)
            m_factory->Dispose();
        ::CoUninitialize();
    }

    IConfigJobFactory* m_factory = nullptr;
};

TEST_P(JobFactory, AnswersBeforeAndAfterInitialize)
{
    const JobCase& c = GetParam();
    bool emptied = false;
    EXPECT_EQ(static_cast<unsigned>(c.beforeInitialize), static_cast<unsigned>(c.create(*m_factory, emptied, nullptr)));

    KvDocumentsTest::CPrinterDocuments printer;
    auto adaptor = TDisposablePtr<CConfigDataAdaptor>::Share(new CConfigDataAdaptor(&printer.Cache(), nullptr));
    EXPECT_EQ(S_OK, m_factory->Initialize(&printer.Factories(), &printer.Cache(), nullptr, adaptor.Get()));
    EXPECT_EQ(2, References(adaptor.Get()));
    EXPECT_EQ(static_cast<unsigned>(c.withAdaptor), static_cast<unsigned>(c.create(*m_factory, emptied, nullptr)));
    // A second Initialize lets go of what the first one kept.
    EXPECT_EQ(S_OK, m_factory->Initialize(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, References(adaptor.Get()));
}

INSTANTIATE_TEST_SUITE_P(EveryJob, JobFactory, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST(JobFactoryEntry, HandsOutOneReferenceAndTheTestPageWithoutInitialize)
{
    IConfigJobFactory* factory = Create_Config_JobFactory(nullptr);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(1, References(factory));
    ITestPage* page = nullptr;
    EXPECT_EQ(S_OK, factory->CreateInterface(&page, nullptr));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(1, References(page));
    // The job outlives the factory.
    factory->Dispose();
    EXPECT_EQ(E_FAIL, page->PrintEMFPage(L"Queue", 999, nullptr));
    page->Dispose();
}

// A service that was never given a device hands out no job factory, so no job either; the
// capabilities refuse the missing device.
TEST(JobFactoryEntry, AServiceWithoutDeviceHandsOutNoFactoryAndNoJob)
{
    auto service = TDisposablePtr<CConfigService>::Share(new CConfigService());
    const HRESULT notInitialized = KvErrorCode::ServiceError_NotInitialized;
    IConfigJobFactory* factory = Sentinel<IConfigJobFactory>();
    EXPECT_EQ(static_cast<unsigned>(notInitialized), static_cast<unsigned>(service->GetInterface(&factory, nullptr)));
    EXPECT_EQ(nullptr, factory);
    ICleanPens* pens = Sentinel<ICleanPens>();
    EXPECT_EQ(static_cast<unsigned>(notInitialized), static_cast<unsigned>(service->GetInterface(&pens, nullptr)));
    EXPECT_EQ(nullptr, pens);
    IConfigCapabilities* capabilities = Sentinel<IConfigCapabilities>();
    EXPECT_EQ(E_INVALIDARG, service->GetInterface(&capabilities, nullptr));
    EXPECT_EQ(nullptr, capabilities);
}

} // namespace
