// The configuration service's consumables, supplies, subscription, media and product
// configuration features against simulated printers (consumables_fleet.json, 127.67.4.0/24, HTTP
// 8080), through the data adaptor and GetInterface.
#include "config/tests/ConfigTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <cstdarg>

#include "config/ConfigService.h"
#include "config/ConsumablesInfo.h"
#include "config/FeatureObjects.h"
#include "config/MediaAndUsageFacades.h"
#include "config/ProductConfigFacades.h"
#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvConfigTest::CountPrinterRequests;
using KvConfigTest::CTestDevice;
using KvConfigTest::OpenConfigService;
using KvUtils::TDisposablePtr;

namespace {

// Each address is one simulated printer at port 8080, opened together with the serial whose last
// digit matches its last octet (kFull with CON0001 through kNoConsumableCap with CON0006). Request
// counts take only the bare host, because Requests adds the port itself.
const wchar_t kFull[] = L"127.67.4.1:8080";    // every document, an active subscription
const wchar_t kBare[] = L"127.67.4.2:8080";    // no subscription manifest, quiet mode or auto-off
const wchar_t kConsumablesMoved[] = L"127.67.4.3:8080";   // consumables at /DevMgmt/Moved/..., no subscription
const wchar_t kFaulty[] = L"127.67.4.4:8080";  // first consumables and capability requests refused
const wchar_t kNoSubscriptionInfo[] = L"127.67.4.5:8080";  // subscription manifest, its information absent
const wchar_t kNoConsumableCap[] = L"127.67.4.6:8080";     // capabilities that list no consumable
// Every printer except kConsumablesMoved serves its consumables document at this path. The moved
// printer's reads and writes go to /DevMgmt/Moved/ConsumableConfigDyn.xml, and one test checks
// that this path never gets a PUT there.
const char kConsumables[] = "/DevMgmt/ConsumableConfigDyn.xml";

// Requests of one printer's path so far.
int Requests(const char* host, const char* method, const char* target)
{
    // The count keeps growing over the printer's life. Tests therefore take a reading before an
    // action and expect before + 1 after it, except where no request must ever have been made.
    return CountPrinterRequests(host, 8080, method, target);
}

// Colors come back as positions in the consumable-label enumeration built with 30 as its second
// argument, not as letters. Position starts at 0, the result of IndexOf is ignored, and the
// function returns whatever IndexOf left in position.
int32_t LabelPosition(const wchar_t* label)
{
    int32_t position = 0;
    ConfigEnumeration(KvConfigXml::TypeIndex::dd_ConsumableLabelCodes, 30).IndexOf(label, position);
    return position;
}

// A cache that answers every fetch with success and no document (what a disk cache holding an
// empty file gives).
class CNoDocumentCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // Registration, session and purge calls succeed with no effect, so nothing fails around a
    // fetch before the fetch itself.
    HRESULT RegisterResource(const std::wstring&, const std::wstring&, int32_t, const std::wstring&) override { return S_OK; }
    HRESULT OpenSession(KvUtils::CProgressAggregator*, DWORD) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    // Raw text and new empty documents are the only requests this cache refuses, with E_NOTIMPL.
    HRESULT GetLastRawXMLData(const std::wstring&, std::string&, KvUtils::CProgressAggregator*, bool) override
    {
        return E_NOTIMPL;
    }
    // All four GetDocument overloads write null into the out-pointer and still return S_OK. The
    // caller gets success with no document, which the pages test expects to become E_ACCESSDENIED.
    HRESULT GetDocument(const std::wstring&, const std::wstring&, std::wstring&, IXmlDocument** document,
                        KvUtils::CProgressAggregator*, bool) override
    {
        *document = nullptr;
        return S_OK;
    }
    HRESULT GetDocument(const std::wstring&, const std::wstring&, IXmlDocument** document,
                        KvUtils::CProgressAggregator*) override
    {
        *document = nullptr;
        return S_OK;
    }
    HRESULT GetDocument(const std::wstring&, std::wstring&, IXmlDocument** document, KvUtils::CProgressAggregator*,
                        bool) override
    {
        *document = nullptr;
        return S_OK;
    }
    HRESULT GetDocument(const std::wstring&, IXmlDocument** document, KvUtils::CProgressAggregator*, bool) override
    {
        *document = nullptr;
        return S_OK;
    }
    HRESULT CreateEmptyDocument(const std::wstring&, IXmlDocument**) override { return E_NOTIMPL; }
    HRESULT PurgeDocument(const std::wstring&, bool) override { return S_OK; }
    // Every resource type, whatever is asked, resolves to the internal-print capabilities URI.
    HRESULT GetResourceURI(const std::wstring&, std::wstring& uri) override
    {
        uri = L"/DevMgmt/InternalPrintCap.xml";
        return S_OK;
    }
};

// Cancels at the first report at or beyond a share of the whole.
class CCancelFrom : public KvUtils::CProgress {
public:
    // A false return from OnProgress stops the operation. With 50.0, reports from 0 up to 49.9
    // continue and the first report of 50 or more cancels.
    explicit CCancelFrom(double percent) : m_dFrom(percent) {}
    bool OnProgress(double percent, int, va_list) override { return percent < m_dFrom; }

private:
    double m_dFrom;
};

using CPrinter = KvConfigTest::CServicePrinter;
using KvConfigTest::Made;

} // namespace

TEST(ConsumablesOnPrinters, ProductConfigurationFacadesRefuseAPrinterWithoutTheFeature)
{
    // The faulty printer refuses only its first requests: from its start again.
    ASSERT_TRUE(KvConfigTest::ResetPrinter("127.67.4.4", 8080));
    // Each CPrinter opens its printer's configuration service and data adaptor, and a null adaptor
    // ends the test before any question is asked.
    CPrinter full(kFull, L"CON0001"), bare(kBare, L"CON0002"), faulty(kFaulty, L"CON0004");
    ASSERT_TRUE(full.adaptor && bare.adaptor && faulty.adaptor);

    TDisposablePtr<IQuietModeInfo> quiet;
    // A feature the bare printer lacks is answered with Error_NotSupported, and the out-pointer
    // stays empty, as the check on quiet shows.
    EXPECT_EQ(KvErrorCode::Error_NotSupported, bare.service->GetInterface(quiet.Receive(), nullptr));
    EXPECT_FALSE(quiet);
    TDisposablePtr<IAutoOffSettings> autoOff;
    EXPECT_EQ(KvErrorCode::Error_NotSupported, bare.service->GetInterface(autoOff.Receive(), nullptr));
    // A question that fails is not an absent feature: its own code reaches the caller.
    const HRESULT failed = faulty.service->GetInterface(autoOff.Receive(), nullptr);
    EXPECT_TRUE(FAILED(failed));
    EXPECT_NE(KvErrorCode::Error_NotSupported, failed);
    EXPECT_FALSE(autoOff);
    // The same question asked a second time now succeeds on the faulty printer. The earlier
    // failure was not remembered as an absent feature.
    EXPECT_EQ(S_OK, faulty.service->GetInterface(autoOff.Receive(), nullptr));

    ASSERT_EQ(S_OK, full.service->GetInterface(quiet.Receive(), nullptr));
    // ScheduleSupported is set before the call, and the full printer's answer must report it as 1
    // with a schedule that starts at hour 22.
    QuietModeInfo info;
    info.ScheduleSupported = 1;
    ASSERT_EQ(S_OK, quiet->GetQuietModeInfo(info, nullptr));
    EXPECT_EQ(1, info.ScheduleSupported);
    EXPECT_EQ(22, info.StartTime.wHour);
    ASSERT_EQ(S_OK, full.service->GetInterface(autoOff.Receive(), nullptr));
    // The set is seeded with 99 so that leftover content would show in the size check. The full
    // printer's answer must hold exactly four intervals.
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
    // Phase starts at 0, so the EXPECT_NE shows that GetOobePhase wrote the printer's phase.
    int32_t phase = 0;
    EXPECT_EQ(S_OK, oobe->GetOobePhase(phase, nullptr));
    EXPECT_NE(0, phase);
}

TEST(ConsumablesOnPrinters, FacadesRefuseANullAdaptorAndAnswerNotInitializedBeforeInitialize)
{
    const HRESULT notInitialized = KvErrorCode::ServiceError_NotInitialized;
    auto quiet = Made<CQuietModeInfo>();
    // Initialize refuses a null adaptor with E_INVALIDARG and leaves the facade uninitialized, so
    // each getter and setter below answers ServiceError_NotInitialized.
    EXPECT_EQ(E_INVALIDARG, quiet->Initialize(nullptr, nullptr));
    QuietModeInfo info;
    info.QuietModeEnabled = true;
    EXPECT_EQ(notInitialized, quiet->GetQuietModeInfo(info, nullptr));
    EXPECT_FALSE(info.QuietModeEnabled);  // cleared before the answer
    auto autoOff = Made<CAutoOffSettings>();
    EXPECT_EQ(E_INVALIDARG, autoOff->Initialize(nullptr, nullptr));
    // The set is seeded with 1 and must come back empty: the out set is cleared even on the
    // not-initialized path.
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
    // Each row gives a printer plus the result and the two counts that both calls must give.
    // Counts are seeded with -1, so rows expecting 0 prove the call wrote 0 rather than leaving
    // the seed.
    struct Case {
        const char* proves;
        const wchar_t* address;
        const wchar_t* serial;
        HRESULT result;
        int32_t inkSupplies;
        int32_t pens;
    } cases[] = {
        {"two cartridges, no printhead", kFull, L"CON0001", S_OK, 2, 0},
        {"an ink of another family counts as a supply; the printhead as a pen", kConsumablesMoved, L"CON0003", S_OK, 2, 1},
        {"a consumables root outside its namespace", kBare, L"CON0002", E_ACCESSDENIED, 0, 0},
    };
    // Each row opens its own CPrinter, so no row depends on what an earlier row fetched.
    for (const Case& c : cases) {
        CPrinter printer(c.address, c.serial);
        ASSERT_NE(nullptr, printer.adaptor) << c.proves;
        int32_t count = -1;
        // On the kBare row the failing call still writes 0 into count, which the next expectation
        // compares against the -1 seed.
        EXPECT_EQ(c.result, printer.adaptor->GetInkSupplyCount(count, nullptr)) << c.proves;
        EXPECT_EQ(c.inkSupplies, count) << c.proves;
        // Re-seeding before the pen count keeps the pen check from passing on the supply count's
        // 0.
        count = -1;
        EXPECT_EQ(c.result, printer.adaptor->GetPenCount(count, nullptr)) << c.proves;
        EXPECT_EQ(c.pens, count) << c.proves;
    }
}

TEST(ConsumablesOnPrinters, RegionResetNamesTheFamilySupplyByItsConsumableIdAndOthersBySerialNumber)
{
    // The moved printer serves its consumables under /DevMgmt/Moved/ and holds two inks of
    // different families plus a printhead.
    CPrinter moved(kConsumablesMoved, L"CON0003");
    ASSERT_NE(nullptr, moved.adaptor);
    TDisposablePtr<IResetRegion> region;
    ASSERT_EQ(S_OK, moved.service->GetInterface(region.Receive(), nullptr));
    RegionResetInfo info;
    // Ids and colors come back in the same order, cyan then black. As the test name says, the
    // family supply appears by its consumable id and the other ink by its serial number, and
    // IncludesFamilySupply records that a family supply was found.
    ASSERT_EQ(S_OK, region->GetRegionResetInfo(info, nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"DH2-C-0001", L"SIMK0003"}), info.ConsumableIds);  // printhead skipped
    EXPECT_TRUE(info.IncludesFamilySupply);
    EXPECT_EQ((std::vector<int32_t>{LabelPosition(L"C"), LabelPosition(L"K")}), info.ConsumableColors);
}

TEST(ConsumablesOnPrinters, SubscriptionSuppliesPagesAndCapabilitiesThroughTheAdaptor)
{
    CPrinter unreadable(kNoSubscriptionInfo, L"CON0005"), full(kFull, L"CON0001"), bare(kBare, L"CON0002");
    ASSERT_TRUE(unreadable.adaptor && full.adaptor && bare.adaptor);

    // The subscription cannot be read, the supplies can: the answer is theirs.
    CManifestInformation manifest;
    // Reading the manifest succeeds even though the subscription information it points to is
    // absent.
    ASSERT_EQ(S_OK, unreadable.adaptor->GetSubscriptionManifest(manifest, nullptr));
    InkSubscriptionInfo subscription;
    EXPECT_EQ(S_OK, unreadable.adaptor->GetInkSubscriptionInfo(subscription, nullptr));
    // Two colors with one value each, the first being 1, come from the supplies document alone.
    EXPECT_EQ(2u, subscription.SupplyColors.size());
    EXPECT_EQ(subscription.SupplyColors.size(), subscription.SupplySubscriptionValues.size());
    EXPECT_EQ(1, subscription.SupplySubscriptionValues.front());

    // Pages: a fetch that succeeds without a document is no list of pages.
    std::set<int32_t> pages;
    // noDocument lives on the stack and outlives the adaptor scope below. The test never releases
    // the reference taken here.
    CNoDocumentCache noDocument;
    noDocument.AddRef();
    {
        CConfigDataAdaptor adaptor(&noDocument, nullptr);
        adaptor.SetKeep(true);
        // The cache answers S_OK with no document, and the adaptor turns that into E_ACCESSDENIED.
        // The check that pages stayed empty runs after the adaptor is gone.
        EXPECT_EQ(E_ACCESSDENIED, adaptor.GetSupportedInternalPrintPages(pages, nullptr));
    }
    EXPECT_TRUE(pages.empty());
    // Only a failure is required from the bare printer, not a particular code.
    EXPECT_TRUE(FAILED(bare.adaptor->GetSupportedInternalPrintPages(pages, nullptr)));
    // The same set is reused here, and the full printer must fill it.
    EXPECT_EQ(S_OK, full.adaptor->GetSupportedInternalPrintPages(pages, nullptr));
    EXPECT_FALSE(pages.empty());

    // The calibration capabilities are known once the calibration manifest registered them.
    bool scan = false;
    // Before the calibration manifest is read, the full adaptor cannot answer the scan-calibration
    // question. After GetCalibrationManifest, the same call succeeds, so the order of these three
    // calls is what is tested.
    EXPECT_TRUE(FAILED(full.adaptor->IsScanCalibrationSupported(scan, nullptr)));
    // The manifest object from the subscription read is reused as the output here.
    ASSERT_EQ(S_OK, full.adaptor->GetCalibrationManifest(manifest, nullptr));
    EXPECT_EQ(S_OK, full.adaptor->IsScanCalibrationSupported(scan, nullptr));
}

TEST(ConsumablesOnPrinters, ConsumablesFacadeKeepsOnlyAnswersTheprinterGave)
{
    // The faulty printer refuses only its first requests: from its start again.
    ASSERT_TRUE(KvConfigTest::ResetPrinter("127.67.4.4", 8080));
    CPrinter full(kFull, L"CON0001"), faulty(kFaulty, L"CON0004");
    ASSERT_TRUE(full.adaptor && faulty.adaptor);
    TDisposablePtr<IConsumablesInfo> consumables;
    ASSERT_EQ(S_OK, full.service->GetInterface(consumables.Receive(), nullptr));

    // Two count calls and only one new consumables GET: the facade fetches the document once and
    // answers the second call from what it kept.
    const int before = Requests("127.67.4.1", "GET", kConsumables);
    int32_t count = -1;
    ASSERT_EQ(S_OK, consumables->GetInkSupplyCount(count, nullptr));
    ASSERT_EQ(S_OK, consumables->GetInkSupplyCount(count, nullptr));
    EXPECT_EQ(2, count);
    EXPECT_EQ(before + 1, Requests("127.67.4.1", "GET", kConsumables));

    // second is seeded with 99 and must equal first after the call, so the kept answer replaces
    // the caller's set. The capabilities document is fetched once for both calls.
    const int capBefore = Requests("127.67.4.1", "GET", "/DevMgmt/ConsumableConfigCap.xml");
    std::set<int32_t> first, second = {99};
    ASSERT_EQ(S_OK, consumables->GetSupportedConsumableCategories(first, nullptr));
    ASSERT_EQ(S_OK, consumables->GetSupportedConsumableCategories(second, nullptr));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(capBefore + 1, Requests("127.67.4.1", "GET", "/DevMgmt/ConsumableConfigCap.xml"));

    // Cancelled after the supplies: they stay, without the usage figures.
    CCancelFrom cancel(50.0);
    // With the threshold at 50, the reports before the halfway mark pass. The two supplies must
    // already be filled when Error_Cancelled comes back.
    InkSupplyList supplies;
    EXPECT_EQ(KvErrorCode::Error_Cancelled, consumables->GetInkSuppliesEx(supplies, &cancel));
    EXPECT_EQ(2u, supplies.Supplies.size());

    // A failed first count is not an answer: the next call asks the printer again.
    TDisposablePtr<IConsumablesInfo> refused;
    ASSERT_EQ(S_OK, faulty.service->GetInterface(refused.Receive(), nullptr));
    // The reset at the test's start makes this the faulty printer's first consumables request,
    // which it refuses.
    EXPECT_TRUE(FAILED(refused->GetPenCount(count, nullptr)));
    // The baseline is taken after the refused call, so exactly one new fetch is expected from the
    // retry.
    const int faultyBefore = Requests("127.67.4.4", "GET", kConsumables);
    EXPECT_EQ(S_OK, refused->GetPenCount(count, nullptr));
    EXPECT_EQ(0, count);
    EXPECT_EQ(faultyBefore + 1, Requests("127.67.4.4", "GET", kConsumables));
}

TEST(ConsumablesOnPrinters, ReserveInfoIsThePrintersAnswerWhateverTheCallerHeld)
{
    // Both the adaptor and the facade must give the supported value. Each is asked twice, with the
    // caller's flag preset to true and then to false, so a flag left untouched fails one of the
    // two passes.
    struct Case {
        const char* proves;
        const wchar_t* address;
        const wchar_t* serial;
        bool supported;
    } const cases[] = {
        {"the first consumable's capabilities list reserve levels", kFull, L"CON0001", true},
        {"capabilities without any consumable report no reserve levels", kNoConsumableCap, L"CON0006", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        CPrinter printer(c.address, c.serial);
        ASSERT_NE(nullptr, printer.adaptor);
        TDisposablePtr<IConsumablesInfo> consumables = printer.Get<IConsumablesInfo>();
        ASSERT_TRUE(consumables);
        for (const bool held : {true, false}) {
            bool supported = held;
            EXPECT_EQ(S_OK, printer.adaptor->IsConsumableReserveInfoSupported(supported, nullptr));
            EXPECT_EQ(c.supported, supported) << "adaptor, caller held " << held;
            supported = held;
            EXPECT_EQ(S_OK, consumables->IsConsumableReserveInfoSupported(supported, nullptr));
            EXPECT_EQ(c.supported, supported) << "facade, caller held " << held;
        }
    }
}

TEST(ConsumablesOnPrinters, FeatureObjectsExistOnlyWhereThePrinterHasTheFeature)
{
    CPrinter full(kFull, L"CON0001"), bare(kBare, L"CON0002"), moved(kConsumablesMoved, L"CON0003");
    ASSERT_TRUE(full.adaptor && bare.adaptor && moved.adaptor);
    TDisposablePtr<IInkSubscriptionInfo> subscription;
    // The moved printer has no subscription, so the subscription object is refused and the pointer
    // stays empty.
    EXPECT_EQ(KvErrorCode::Error_NotSupported, moved.service->GetInterface(subscription.Receive(), nullptr));
    EXPECT_FALSE(subscription);
    TDisposablePtr<IRefillaOfferInfo> offer;
    // The offer object is still handed out on the moved printer, and it reports the status
    // unsubscribed.
    ASSERT_EQ(S_OK, moved.service->GetInterface(offer.Receive(), nullptr));
    std::wstring status;
    EXPECT_EQ(S_OK, offer->GetInkSubscriptionStatus(status, nullptr));
    EXPECT_EQ(L"unsubscribed", status);
    // On the bare printer the offer request fails with E_INVALIDARG rather than
    // Error_NotSupported. offer, which held the moved printer's object, is empty afterwards.
    EXPECT_EQ(E_INVALIDARG, bare.service->GetInterface(offer.Receive(), nullptr));
    EXPECT_FALSE(offer);

    ASSERT_EQ(S_OK, full.service->GetInterface(subscription.Receive(), nullptr));
    InkSubscriptionInfo info;
    EXPECT_EQ(S_OK, subscription->GetSubsCriptionInfo(info, nullptr));
    EXPECT_EQ(42, info.CurrentSequenceNumber);
    TDisposablePtr<IRefillaAdvertisement> advertisement;
    ASSERT_EQ(S_OK, full.service->GetInterface(advertisement.Receive(), nullptr));
    // The advertisement is handed out for the full printer's active subscription and refused on
    // the moved printer, which has none.
    EXPECT_EQ(KvErrorCode::Error_NotSupported, moved.service->GetInterface(advertisement.Receive(), nullptr));

    TDisposablePtr<IMediaHandlingConfig> media;
    ASSERT_EQ(S_OK, full.service->GetInterface(media.Receive(), nullptr));
    // adfIn starts true and adf false. If IsAdfandDuplexorIn left its outputs alone on a printer
    // without an ADF, the equality check below would fail.
    bool adf = false, duplexer = false, adfIn = true, duplexerIn = false;
    const HRESULT supportedHr = media->IsAdfandDuplexorSupported(adf, duplexer, nullptr);
    EXPECT_EQ(S_OK, supportedHr);
    // The presence check must return the same code and the same two flags as the support check.
    EXPECT_EQ(supportedHr, media->IsAdfandDuplexorIn(adfIn, duplexerIn, nullptr));
    EXPECT_EQ(adf, adfIn);
    EXPECT_EQ(duplexer, duplexerIn);
}

TEST(ConsumablesOnPrinters, ConsumableActionsAreReadAndAnsweredAtThePrintersOwnURI)
{
    CPrinter moved(kConsumablesMoved, L"CON0003");
    ASSERT_NE(nullptr, moved.adaptor);
    TDisposablePtr<IProductStatusInfo> status;
    ASSERT_EQ(S_OK, moved.service->GetInterface(status.Receive(), nullptr));
    std::vector<PendingConsumableAction> pending;
    // The pending actions are read from the moved printer's consumables document.
    ASSERT_EQ(S_OK, status->GetPendingConsumableActions(pending, nullptr));
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ(LabelPosition(L"K"), pending[0].Color);
    EXPECT_EQ(1, pending[0].Kind);

    // The acknowledgment copies color, state and default action from the pending entry, so it is
    // one the printer accepts.
    ConsumableActionAcknowledgment answer;
    answer.Color = pending[0].Color;
    answer.ConsumableState = pending[0].ConsumableState;
    answer.SelectedAction = pending[0].DefaultAction;
    answer.Kind = 1;
    const int before = Requests("127.67.4.3", "PUT", "/DevMgmt/Moved/ConsumableConfigDyn.xml");
    // The whole acknowledgment list goes out as a single PUT to the moved path.
    EXPECT_EQ(S_OK, status->AcknowledgeConsumableActions({answer}, nullptr));
    EXPECT_EQ(before + 1, Requests("127.67.4.3", "PUT", "/DevMgmt/Moved/ConsumableConfigDyn.xml"));
    // An answer the printer cannot take: nothing is sent, not even the valid one before it.
    ConsumableActionAcknowledgment refused = answer;
    refused.SelectedAction = 99;
    EXPECT_TRUE(FAILED(status->AcknowledgeConsumableActions({answer, refused}, nullptr)));
    EXPECT_EQ(before + 1, Requests("127.67.4.3", "PUT", "/DevMgmt/Moved/ConsumableConfigDyn.xml"));
    // Neither the accepted write nor the refused batch ever sends a PUT to the default consumables
    // path on this printer.
    EXPECT_EQ(0, Requests("127.67.4.3", "PUT", kConsumables));
}

TEST(ConsumablesOnPrinters, ConsumablesFacadesRefuseANullAdaptorAndProductUsageAcceptsIt)
{
    // The consumables facade refuses this device with E_INVALIDARG, just as the others refuse
    // null, while CProductUsageInfo below accepts the same device.
    CTestDevice device(kFull, L"CON0001");
    const HRESULT notInitialized = KvErrorCode::ServiceError_NotInitialized;
    auto consumables = Made<CConsumablesInfo>();
    EXPECT_EQ(E_INVALIDARG, consumables->Initialize(&device, nullptr));
    int32_t count = 5;
    EXPECT_EQ(notInitialized, consumables->GetInkSupplyCount(count, nullptr));
    // A count seeded with 5 comes back as -1 on the not-initialized path. A printer without a
    // consumables root gives 0 instead.
    EXPECT_EQ(-1, count);
    std::set<int32_t> categories;
    EXPECT_EQ(notInitialized, consumables->GetSupportedConsumableCategories(categories, nullptr));
    InkSupplyList supplies;
    // One entry is placed before the call, and the failing call must empty the list.
    supplies.Supplies.resize(1);
    EXPECT_EQ(notInitialized, consumables->GetInkSuppliesEx(supplies, nullptr));
    EXPECT_TRUE(supplies.Supplies.empty());
    std::wstring key;
    EXPECT_EQ(notInitialized, consumables->GetExtendedWarrantyKey(key, nullptr));

    auto antiTheft = Made<CAntiTheft>();
    EXPECT_EQ(E_INVALIDARG, antiTheft->Initialize(nullptr, nullptr));
    EXPECT_EQ(notInitialized, antiTheft->SetAntiTheftMode(1, nullptr));
    auto offer = Made<CRefillaOfferStatusSupport>();
    EXPECT_EQ(E_INVALIDARG, offer->Initialize(nullptr, nullptr));
    EXPECT_EQ(notInitialized, offer->SetRefillaOfferStatus(L"declaredToOptOut", nullptr));
    auto media = Made<CMediaHandlingConfig>();
    EXPECT_EQ(E_INVALIDARG, media->Initialize(nullptr, nullptr));
    bool adf = false, duplexer = false;
    EXPECT_EQ(notInitialized, media->IsAdfandDuplexorIn(adf, duplexer, nullptr));

    auto usage = Made<CProductUsageInfo>();
    // S_OK from Initialize does not make the facade usable: the trial-impressions read still
    // answers ServiceError_NotInitialized.
    EXPECT_EQ(S_OK, usage->Initialize(&device, nullptr));
    TrialImpressionsInfo trial;
    EXPECT_EQ(notInitialized, usage->GetTrialImpressionsInfo(trial, nullptr));
}

namespace {

// Two calls of one row on a printer with every feature: two live objects.
template <class I>
void ExpectTwoObjects(IConfigService* service, const char* row)
{
    TDisposablePtr<I> first, second;
    EXPECT_EQ(S_OK, service->GetInterface(first.Receive(), nullptr)) << row;
    EXPECT_EQ(S_OK, service->GetInterface(second.Receive(), nullptr)) << row;
    // Distinct pointers show that GetInterface made a new object on each call instead of handing
    // back one it kept.
    EXPECT_TRUE(first && second && first.Get() != second.Get()) << row;
}

} // namespace

TEST(ConsumablesOnPrinters, TheTwelveRowsHandOutANewObjectPerCall)
{
    CPrinter full(kFull, L"CON0001");
    ASSERT_NE(nullptr, full.adaptor);
    // The raw pointer is borrowed from full, which outlives every call in this test.
    IConfigService* service = full.service.Get();
    ExpectTwoObjects<IProductUsageInfo>(service, "product usage");
    ExpectTwoObjects<IQuietModeInfo>(service, "quiet mode");
    ExpectTwoObjects<IRefillaAdvertisement>(service, "advertisement");
    ExpectTwoObjects<IInkSubscriptionInfo>(service, "subscription");
    ExpectTwoObjects<ILangCountryAndRegionInfo>(service, "language and country");
    ExpectTwoObjects<IWOOBEState>(service, "first-use phase");
    ExpectTwoObjects<IAntiTheft>(service, "anti-theft");
    ExpectTwoObjects<IMediaHandlingConfig>(service, "media handling");
    ExpectTwoObjects<IAutoOffSettings>(service, "auto-off");
    ExpectTwoObjects<IResetRegion>(service, "region reset");
    ExpectTwoObjects<IRefillaOfferInfo>(service, "offer");
    ExpectTwoObjects<IConsumablesInfo>(service, "consumables");
    // Obtained through the service, unlike the Made instance in the test above, the product-usage
    // facade reads trial impressions with S_OK.
    TDisposablePtr<IProductUsageInfo> usage;
    ASSERT_EQ(S_OK, service->GetInterface(usage.Receive(), nullptr));
    TrialImpressionsInfo trial;
    EXPECT_EQ(S_OK, usage->GetTrialImpressionsInfo(trial, nullptr));
}
