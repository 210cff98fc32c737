// The configuration service's consumables, supplies, subscription, media and product
// configuration features against simulated printers (consumables_fleet.json, 127.67.4.0/24, HTTP
// 8080), through the data adaptor and GetInterface.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "config/ConfigService.h"
#include "config/FeatureObjects.h"
#include "config/ProductConfigFacades.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvConfigTest::CTestDevice;
using KvConfigTest::OpenConfigService;
using KvUtils::TDisposablePtr;

namespace {

const wchar_t kFull[] = L"127.67.4.1:8080";    // every document, an active subscription
const wchar_t kBare[] = L"127.67.4.2:8080";    // no subscription manifest, quiet mode or auto-off
const wchar_t kMoved[] = L"127.67.4.3:8080";   // consumables at /DevMgmt/Moved/..., no subscription
const wchar_t kFaulty[] = L"127.67.4.4:8080";  // first consumables and capability requests refused

// One printer's service and its data adaptor.
struct CPrinter {
    CTestDevice device;
    TDisposablePtr<IConfigService> service;
    CConfigDataAdaptor* adaptor = nullptr;

    CPrinter(const wchar_t* address, const wchar_t* serial) : device(address, serial)
    {
        if (SUCCEEDED(OpenConfigService(&device, service)))
            adaptor = dynamic_cast<CConfigService*>(service.Get())->GetDataAdaptor();
    }
};

// An object of the table's class made by hand, with the caller's reference.
template <class TObject>
TDisposablePtr<TObject> Made()
{
    TObject* object = new TObject();
    object->AddRef();
    return TDisposablePtr<TObject>(object);
}

} // namespace

TEST(ConsumablesOnPrinters, ProductConfigurationFacadesRefuseAPrinterWithoutTheFeature)
{
    CPrinter full(kFull, L"CON0001"), bare(kBare, L"CON0002"), faulty(kFaulty, L"CON0004");
    ASSERT_TRUE(full.adaptor && bare.adaptor && faulty.adaptor);

    TDisposablePtr<IQuietModeInfo> quiet;
    EXPECT_EQ(KvErrorCode::Error_NotSupported, bare.service->GetInterface(quiet.Receive(), nullptr));
    EXPECT_FALSE(quiet);
    TDisposablePtr<IAutoOffSettings> autoOff;
    EXPECT_EQ(KvErrorCode::Error_NotSupported, bare.service->GetInterface(autoOff.Receive(), nullptr));
    // A question that fails is not an absent feature: its own code reaches the caller.
    const HRESULT failed = faulty.service->GetInterface(autoOff.Receive(), nullptr);
    EXPECT_TRUE(FAILED(failed));
    EXPECT_NE(KvErrorCode::Error_NotSupported, failed);
    EXPECT_FALSE(autoOff);
    EXPECT_EQ(S_OK, faulty.service->GetInterface(autoOff.Receive(), nullptr));

    ASSERT_EQ(S_OK, full.service->GetInterface(quiet.Receive(), nullptr));
    QuietModeInfo info;
    info.ScheduleSupported = 1;
    ASSERT_EQ(S_OK, quiet->GetQuietModeInfo(info, nullptr));
    EXPECT_EQ(1, info.ScheduleSupported);
    EXPECT_EQ(22, info.StartTime.wHour);
    ASSERT_EQ(S_OK, full.service->GetInterface(autoOff.Receive(), nullptr));
    std::set<int32_t> intervals = {99};
    ASSERT_EQ(S_OK, autoOff->GetSupportedIntervals(intervals, nullptr));
    EXPECT_EQ(4u, intervals.size());

    TDisposablePtr<ILangCountryAndRegionInfo> language;
    ASSERT_EQ(S_OK, full.service->GetInterface(language.Receive(), nullptr));
    std::wstring text;
    ASSERT_EQ(S_OK, language->GetDeviceLanguage(text, nullptr));
    EXPECT_EQ(L"en", text);
    int32_t peid = 0;
    ASSERT_EQ(S_OK, language->GetCountryAndRegionName(peid, text, nullptr));
    EXPECT_EQ(L"unitedStates", text);
    TDisposablePtr<IWOOBEState> oobe;
    ASSERT_EQ(S_OK, full.service->GetInterface(oobe.Receive(), nullptr));
    int32_t phase = 0;
    EXPECT_EQ(S_OK, oobe->GetOobePhase(phase, nullptr));
    EXPECT_NE(0, phase);
}

TEST(ConsumablesOnPrinters, FacadesRefuseANullAdaptorAndAnswerNotInitializedBeforeInitialize)
{
    const HRESULT notInitialized = KvErrorCode::ServiceError_NotInitialized;
    auto quiet = Made<CQuietModeInfo>();
    EXPECT_EQ(E_INVALIDARG, quiet->Initialize(nullptr, nullptr));
    QuietModeInfo info;
    info.QuietModeEnabled = true;
    EXPECT_EQ(notInitialized, quiet->GetQuietModeInfo(info, nullptr));
    EXPECT_FALSE(info.QuietModeEnabled);  // cleared before the answer
    auto autoOff = Made<CAutoOffSettings>();
    EXPECT_EQ(E_INVALIDARG, autoOff->Initialize(nullptr, nullptr));
    std::set<int32_t> intervals = {1};
    EXPECT_EQ(notInitialized, autoOff->GetSupportedIntervals(intervals, nullptr));
    EXPECT_TRUE(intervals.empty());
    auto language = Made<CLangCountryAndRegionInfo>();
    EXPECT_EQ(E_INVALIDARG, language->Initialize(nullptr, nullptr));
    EXPECT_EQ(notInitialized, language->SetDeviceLanguage(L"de", nullptr));
    auto oobe = Made<CWOOBEState>();
    EXPECT_EQ(E_INVALIDARG, oobe->Initialize(nullptr, nullptr));
    EXPECT_EQ(notInitialized, oobe->SetWOOBEState());
}

TEST(ConsumablesOnPrinters, SupplyAndPenCountsAnswerAccessDeniedWithZeroWhenTheDocumentLacksItsRoot)
{
    struct Case {
        const char* proves;
        const wchar_t* address;
        const wchar_t* serial;
        HRESULT result;
        int32_t inkSupplies;
        int32_t pens;
    } cases[] = {
        {"two cartridges, no printhead", kFull, L"CON0001", S_OK, 2, 0},
        {"an ink of another family counts as a supply; the printhead as a pen", kMoved, L"CON0003", S_OK, 2, 1},
        {"a consumables root outside its namespace", kBare, L"CON0002", E_ACCESSDENIED, 0, 0},
    };
    for (const Case& c : cases) {
        CPrinter printer(c.address, c.serial);
        ASSERT_NE(nullptr, printer.adaptor) << c.proves;
        int32_t count = -1;
        EXPECT_EQ(c.result, printer.adaptor->GetInkSupplyCount(count, nullptr)) << c.proves;
        EXPECT_EQ(c.inkSupplies, count) << c.proves;
        count = -1;
        EXPECT_EQ(c.result, printer.adaptor->GetPenCount(count, nullptr)) << c.proves;
        EXPECT_EQ(c.pens, count) << c.proves;
    }
}
