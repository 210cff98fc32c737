// The ink subscription (the offer answer PUT to a loopback printer) and the product-usage counts:
// ink per colour matched to the supplies, pages by PEID, trial impressions.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/InkSubscrioptionDataAdaptorHelper.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "documents/tests/LoopbackPrinter.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
using KvUtils::TDisposablePtr;

namespace {

// Fixed URIs under which the tests register the subscription resources; none of them comes from a
// manifest.
const wchar_t kInfoUri[] = L"/Subscription/Info";
const wchar_t kConfigUri[] = L"/Subscription/Config";
const wchar_t kOfferUri[] = L"/Subscription/Offer";

const wchar_t* InfoType()
{
    return VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionInfo.ResourceType;
}

// Wraps a body in the ConsumableSubscriptionInfo root element, with every configuration namespace
// declared.
std::string SubscriptionInfo(const std::string& body)
{
    return ConfigDocument("cs:ConsumableSubscriptionInfo", body);
}

// One status row: the document served, the result expected from both reads, and the active flag
// and status text the helper must leave.
struct StatusCase {
    const char* name;
    std::string document;
    HRESULT result;
    bool active;
    const wchar_t* status;
};

// Every served status other than unsubscribed reads as active. A document without a status reads
// as inactive and leaves the status text untouched.
TEST(InkSubscriptionHelper, StatusesCountAsActiveUnlessUnsubscribed)
{
    auto status = [](const char* text) {
        return SubscriptionInfo(std::string("<cs:Status>") + text + "</cs:Status>");
    };
    const StatusCase cases[] = {
        {"connectNowError", status("connectNowError"), S_OK, true, L"connectNowError"},
        {"unsubscribed", status("unsubscribed"), S_OK, false, L"unsubscribed"},
        // Kept as printers have always been read: a status this program does not know is active.
        {"a status outside the list", status("suspended"), S_OK, true, L"suspended"},
        {"no status", SubscriptionInfo(""), S_OK, false, L"kept"},
    };
    // Each case gets a fresh printer, so no cached document carries over from the previous status.
    for (const StatusCase& c : cases) {
        CConfigPrinter printer;
        printer.Serve(InfoType(), kInfoUri, c.document);
        CInkSubscrioptionDataAdaptorHelper helper(&printer.Cache(), nullptr);
        // Seeded with the opposite of the expected value, so a helper that never writes the flag
        // fails the check below.
        bool active = !c.active;
        EXPECT_EQ(c.result, helper.IsSubscriptionActive(active, nullptr)) << c.name;
        EXPECT_EQ(c.active, active) << c.name;
        // Seeded with "kept" so the no-status case can show that the text output is left alone
        // rather than cleared.
        std::wstring text = L"kept";
        EXPECT_EQ(c.result, helper.GetInkSubscriptionStatus(text, nullptr)) << c.name;
        EXPECT_EQ(std::wstring(c.status), text) << c.name;
    }
    // Without a cache the helper answers E_POINTER and still clears the flag that was seeded true.
    CInkSubscrioptionDataAdaptorHelper withoutCache(nullptr, nullptr);
    bool active = true;
    EXPECT_EQ(E_POINTER, withoutCache.IsSubscriptionActive(active, nullptr));
    EXPECT_FALSE(active);
    // The printer exists but the info type was never registered, so the helper reports
    // ServiceError_ResourceNotRegistered instead of reading.
    CConfigPrinter unannounced;
    CInkSubscrioptionDataAdaptorHelper unregistered(&unannounced.Cache(), nullptr);
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, unregistered.IsSubscriptionActive(active, nullptr));
}

TEST(InkSubscriptionHelper, AdvertisementAndOfferAreRead)
{
    // Both capitalisations of enabled read as true; removed and disabled read as false. Each is
    // served to a fresh printer.
    const struct {
        const char* advertisement;
        bool enabled;
    } cases[] = {{"Enabled", true}, {"enabled", true}, {"removed", false}, {"disabled", false}};
    for (const auto& c : cases) {
        CConfigPrinter printer;
        printer.Serve(VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionConfig.ResourceType,
                      kConfigUri,
                      ConfigDocument("cs:ConsumableSubscriptionConfig",
                                     std::string("<cs:Advertisement>") + c.advertisement + "</cs:Advertisement>"));
        CInkSubscrioptionDataAdaptorHelper helper(&printer.Cache(), nullptr);
        // Seeded opposite to the expected flag, so the check below only passes if the helper
        // actually writes it.
        bool enabled = !c.enabled;
        EXPECT_EQ(S_OK, helper.IsAdvertismentEnabled(enabled, nullptr)) << c.advertisement;
        EXPECT_EQ(c.enabled, enabled) << c.advertisement;
    }
    // The offer status is read back as the raw text of RefillaOfferStatus.
    CConfigPrinter printer;
    printer.Serve(VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionUnsecureConfig.ResourceType,
                  kOfferUri,
                  ConfigDocument("cs:ConsumableSubscriptionUnsecureConfig",
                                 "<cs:RefillaOfferStatus>declaredToEnroll</cs:RefillaOfferStatus>"));
    CInkSubscrioptionDataAdaptorHelper helper(&printer.Cache(), nullptr);
    std::wstring offer;
    EXPECT_EQ(S_OK, helper.GetRefillaOfferInfo(offer, nullptr));
    EXPECT_EQ(L"declaredToEnroll", offer);
}

// A ConnectionDate that is not a date is skipped, while every other field of the document is still
// taken.
TEST(InkSubscriptionHelper, AnUnreadableDateIsSkippedAndTheRestRead)
{
    CConfigPrinter printer;
    printer.Serve(InfoType(), kInfoUri,
                  SubscriptionInfo("<cs:Status>active</cs:Status><cs:DeviceLastConnectionData><cs:SequenceNumber>41"
                                   "</cs:SequenceNumber><cs:ReceivedDate>2026-11-30</cs:ReceivedDate><cs:ConnectionDate>"
                                   "yesterday</cs:ConnectionDate></cs:DeviceLastConnectionData><cs:CurrentSequenceNumber>"
                                   "42</cs:CurrentSequenceNumber><cs:OutOfPagesExtensionAvailable>1"
                                   "</cs:OutOfPagesExtensionAvailable><cs:EffectiveOutOfPages>5000000000"
                                   "</cs:EffectiveOutOfPages>"));
    CInkSubscrioptionDataAdaptorHelper helper(&printer.Cache(), nullptr);
    InkSubscriptionInfo info;
    // Sentinels: the year should survive the unreadable connection date, and PageCount should
    // survive because the document has no page count.
    info.LastConnectionDate.Year = 1999;
    info.PageCount = 17;
    ASSERT_EQ(S_OK, helper.GetInkSubcriptionInfo(info, nullptr));
    EXPECT_EQ(42, info.CurrentSequenceNumber);
    EXPECT_EQ(5000000000LL, info.EffectiveOutOfPages);
    EXPECT_EQ(41, info.LastConnectionSequenceNumber);
    EXPECT_EQ(1999, info.LastConnectionDate.Year) << "the unreadable date is left as it was";
    EXPECT_EQ(2026, info.LastReceivedDate.Year);
    EXPECT_EQ(11, info.LastReceivedDate.Month);
    EXPECT_EQ(30, info.LastReceivedDate.Day);
    EXPECT_TRUE(info.OutOfPagesExtensionAvailable);
    EXPECT_EQ(17, info.PageCount) << "the adaptor's fields are not touched";
}

TEST(InkSubscriptionHelper, TheOfferAnswerIsPutToThisPrintersUri)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    KvDocumentsTest::CLoopbackPrinter device;
    TDisposablePtr<KvIOStack::IHTTPClient> client(device.NewClient());
    ASSERT_TRUE(client);
    const wchar_t* type = VedraResources::ConsumableSubscriptionResourceType_ConsumableSubscriptionUnsecureConfig.ResourceType;
    CConfigPrinter printer;
    // Registered with volatility 0 and version 1.0 but never served, because the helper only PUTs
    // to this URI.
    printer.Cache().RegisterResource(type, kOfferUri, 0, L"1.0");
    CInkSubscrioptionDataAdaptorHelper helper(&printer.Cache(), client.Get());
    // Sent as given: the offer status is not checked against the schema's values.
    const struct {
        const wchar_t* status;
        const wchar_t* golden;
    } cases[] = {{L"declaredToOptOut", L"OfferDeclaredToOptOut.xml"}, {L"", L"OfferEmpty.xml"}};
    size_t sent = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, helper.SetRefillaOfferStatus(client.Get(), c.status, nullptr));
        const std::vector<KvDocumentsTest::RecordedRequest> puts = device.Requests("PUT");
        // The device keeps every PUT across cases, so each case adds exactly one request, and the
        // newest one is the one compared.
        ASSERT_EQ(++sent, puts.size());
        EXPECT_EQ("/Subscription/Offer", puts.back().path);
        EXPECT_EQ(KvDocumentsTest::Golden(c.golden), puts.back().body);
        DumpIfMissing(c.golden, puts.back().body);
    }
    CConfigPrinter unannounced;
    // A cache without the offer type registered makes the helper fail before any request goes out.
    CInkSubscrioptionDataAdaptorHelper nowhere(&unannounced.Cache(), client.Get());
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered,
              nowhere.SetRefillaOfferStatus(client.Get(), L"declaredToOptOut", nullptr));
    // No new PUT was recorded after the failed call.
    EXPECT_EQ(sent, device.Requests("PUT").size());
}

// Builders for ProductUsageDyn documents: the root element, one consumable, the consumable list,
// and a dd2 amount with ValueFloat and Unit.
std::string Usage(const std::string& body)
{
    return ConfigDocument("pudyn:ProductUsageDyn", body);
}

std::string Consumable(const std::string& body)
{
    return "<pudyn:Consumable>" + body + "</pudyn:Consumable>";
}

std::string Consumables(const std::string& body)
{
    return "<pudyn:ConsumableSubunit>" + body + "</pudyn:ConsumableSubunit>";
}

std::string Used(const char* element, const char* value, const char* unit)
{
    return std::string("<dd2:") + element + "><dd:ValueFloat>" + value + "</dd:ValueFloat><dd:Unit>" + unit +
           "</dd:Unit></dd2:" + element + ">";
}

// Serves a ProductUsageDyn document at the fixed DevMgmt URI. Calling Serve again replaces what
// the next read sees, as the end of the page-count test relies on.
class ProductUsageTest : public ::testing::Test {
protected:
    void Serve(const std::string& text)
    {
        m_printer.Serve(VedraResources::ProductUsageDyn.ResourceType, L"/DevMgmt/ProductUsageDyn.xml", text);
    }
    CConfigPrinter m_printer;
};

// Five consumables, but only the cyan ink and the K ink cartridge become records. Teal is not a
// known colour, and the last two each lack a type or a colour.
TEST_F(ProductUsageTest, ConsumablesBecomeUsageRecords)
{
    Serve(Usage(Consumables(
        Consumable("<dd:MarkerColor>Cyan</dd:MarkerColor><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"
                   "<dd2:CumulativeConsumableCount>3</dd2:CumulativeConsumableCount>" +
                   Used("CumulativeMarkingAgentUsed", "0.5", "milliliters") +
                   "<dd:EstimatedPagesRemaining>120</dd:EstimatedPagesRemaining>"
                   "<pudyn:ApproximatePagesRemainingSymbol>lessThan</pudyn:ApproximatePagesRemainingSymbol>" +
                   Used("CumulativeOrvMarkingAgentUsed", "250", "hundredthsOfFluidOunces")) +
        Consumable("<dd:MarkerColor>K</dd:MarkerColor><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>") +
        Consumable("<dd:MarkerColor>Teal</dd:MarkerColor><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>") +
        Consumable("<dd:MarkerColor>Yellow</dd:MarkerColor>") +
        Consumable("<dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"))));
    CProductUsageDynDataAdaptorHelper_Config helper(&m_printer.Cache());
    std::vector<InkUsageInfo> usage;
    ASSERT_EQ(S_OK, helper.GatherInkUsageInformation(usage, nullptr));
    ASSERT_EQ(2u, usage.size()) << "Teal, a consumable without type and one without colour give none";
    // Cyan gives marker colour flag 0x8, supply colour 5 and label code C. The K cartridge later
    // gives flag 0x1 and supply colour 10.
    EXPECT_EQ(0x8u, usage[0].MarkerColor);
    EXPECT_EQ(5, usage[0].InkSupplyColor);
    EXPECT_EQ(L"C", usage[0].LabelCode);
    EXPECT_DOUBLE_EQ(0.5, usage[0].InkUsed);
    // 250 hundredths of a fluid ounce is 2.5 fl oz, and 2.5 × 29.5735295625 ml gives
    // 73.93382390625 ml.
    EXPECT_DOUBLE_EQ(73.93382390625, usage[0].OrvInkUsed);
    EXPECT_EQ(9, usage[0].ConsumableType);
    EXPECT_EQ(3, usage[0].ConsumableCount);
    EXPECT_EQ(3, usage[0].PagesRemainingSymbol);
    EXPECT_EQ(120, usage[0].EstimatedPagesRemaining);
    EXPECT_EQ(0x1u, usage[1].MarkerColor) << "a label code as marker colour";
    EXPECT_EQ(10, usage[1].InkSupplyColor);
    // A consumable without a CumulativeMarkingAgentUsed amount reports -1 as its ink used.
    EXPECT_DOUBLE_EQ(-1.0, usage[1].InkUsed);

    // Pre-sized to four entries, but the call replaces the contents, leaving one entry per record:
    // two.
    std::vector<CartridgeCount> counts(4);
    ASSERT_EQ(S_OK, helper.GetCartridgeCounts(counts, nullptr));
    ASSERT_EQ(2u, counts.size());
    EXPECT_EQ(3, counts[0].ConsumableCount);
    EXPECT_EQ(L"K", counts[1].LabelCode);
}

// An unknown unit in the last consumable still lets both records through. The call then fails with
// E_INVALIDARG.
TEST_F(ProductUsageTest, AnUnknownTextInTheLastConsumableFailsTheCallAfterTheRecords)
{
    Serve(Usage(Consumables(
        Consumable("<dd:MarkerColor>Cyan</dd:MarkerColor><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>") +
        Consumable("<dd:MarkerColor>Magenta</dd:MarkerColor><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>" +
                   Used("CumulativeMarkingAgentUsed", "2", "buckets")))));
    CProductUsageDynDataAdaptorHelper_Config helper(&m_printer.Cache());
    std::vector<InkUsageInfo> usage;
    EXPECT_EQ(E_INVALIDARG, helper.GatherInkUsageInformation(usage, nullptr));
    // Both records are already in the output when the error comes back, so the output is not
    // rolled back.
    EXPECT_EQ(2u, usage.size());
    // The cartridge counts hit the same unit error and leave the caller's one-entry vector
    // unchanged.
    std::vector<CartridgeCount> counts(1);
    EXPECT_EQ(E_INVALIDARG, helper.GetCartridgeCounts(counts, nullptr));
    EXPECT_EQ(1u, counts.size()) << "kept on failure";
}

// A supply with only its consumable type and colour set; the correlation fills in its
// PersistentStates and OrvInkUsage.
InkSupplyInfo Supply(int32_t type, int32_t color)
{
    InkSupplyInfo supply;
    supply.ConsumableType = type;
    supply.Color = color;
    return supply;
}

// A usage record with fixed pages remaining of 9, so each match can show which record filled the
// supply.
InkUsageInfo UsageOf(int32_t type, MarkerColorFlags color, double used, double orvUsed)
{
    InkUsageInfo usage;
    usage.ConsumableType = type;
    usage.MarkerColor = color;
    usage.InkUsed = used;
    usage.OrvInkUsed = orvUsed;
    usage.EstimatedPagesRemaining = 9;
    return usage;
}

// matched is the index in the six-supply list that must receive the usage; key is the colour
// written into both added entries.
struct CorrelationCase {
    const char* name;
    InkUsageInfo usage;
    int matched;  // index of the supply, -1 for none
    int32_t key;
};

TEST(ProductUsageCorrelation, UsageFindsTheFirstSupplyOfItsTypeAndColour)
{
    // The key comes from the usage's colour, not from the supply's. In case one, supply 0 has
    // colour 5 but is filled with key 25. The type-17 usage passes over the supply with colour 28
    // and takes the one with 25.
    const CorrelationCase cases[] = {
        {"a CMYK cartridge shares cyan with a C cartridge", UsageOf(10, 0x8008009, 1.5, 1.0), 0, 25},
        {"a CMYK ink matches only the CMYK ink", UsageOf(9, 0x8008009, 2.0, 0.5), 2, 25},
        {"a cyan ink matches the C ink", UsageOf(9, 0x8, 3.0, 3.0), 3, 5},
        {"a printhead shares black (KCM has none)", UsageOf(17, 0x1, 4.0, 4.0), 5, 10},
        {"toner never matches", UsageOf(19, 0x1, 4.0, 4.0), -1, 0},
        {"no supply of the colour", UsageOf(9, 0x8000, 1.0, 1.0), -1, 0},
    };
    for (const CorrelationCase& c : cases) {
        InkSupplyList supplies;
        // Rebuilt for every case, because the correlation writes into the supplies it is given.
        supplies.Supplies = {Supply(10, 5), Supply(9, 10), Supply(9, 25), Supply(9, 5), Supply(17, 28), Supply(17, 25)};
        CProductUsageDynDataAdaptorHelper_Config::CorrelateInkUsageToConsumables(supplies, {c.usage});
        for (size_t i = 0; i < supplies.Supplies.size(); ++i) {
            const InkSupplyInfo& supply = supplies.Supplies[i];
            // Every supply except the matched one must stay without persistent states or ORV
            // usage, so at most one supply is filled.
            if (static_cast<int>(i) != c.matched) {
                EXPECT_TRUE(supply.PersistentStates.empty() && supply.OrvInkUsage.empty()) << c.name << " #" << i;
                continue;
            }
            ASSERT_EQ(1u, supply.PersistentStates.size()) << c.name;
            EXPECT_EQ(c.key, supply.PersistentStates[0].Color) << c.name;
            EXPECT_DOUBLE_EQ(c.usage.InkUsed, supply.PersistentStates[0].InkUsedMilliliters) << c.name;
            EXPECT_EQ(9, supply.PersistentStates[0].EstimatedPagesRemaining) << c.name;
            // The entry added by the correlation is marked as an ORV supply; SupplyNonOrv stays
            // false.
            EXPECT_FALSE(supply.PersistentStates[0].SupplyNonOrv) << c.name;
            ASSERT_EQ(1u, supply.OrvInkUsage.size()) << c.name;
            EXPECT_EQ(c.key, supply.OrvInkUsage[0].Color) << c.name;
            EXPECT_DOUBLE_EQ(c.usage.OrvInkUsed, supply.OrvInkUsage[0].InkUsedMilliliters) << c.name;
        }
    }
}

TEST_F(ProductUsageTest, PagesByPeidPrinterInkAndTrials)
{
    // The printer subunit has an ink amount, impressions under PEID 5081 and trial enrolled
    // impressions. The consumables have three counts under PEIDs " 5000", "5000" and "0".
    Serve(Usage("<pudyn:PrinterSubunit><pudyn:UsageByMarkingAgent>" +
                Used("CumulativeMarkingAgentUsed", "1.25", "milliliters") +
                "</pudyn:UsageByMarkingAgent><pudyn:SubscriptionImpressions PEID=\"5081\">77"
                "</pudyn:SubscriptionImpressions><pudyn:UsageByConsumableSubscription><pudyn:TrialEnrolledImpressions>"
                "12</pudyn:TrialEnrolledImpressions></pudyn:UsageByConsumableSubscription></pudyn:PrinterSubunit>" +
                Consumables(Consumable("<dd2:CumulativeConsumableCount PEID=\" 5000\">1200</dd2:CumulativeConsumableCount>") +
                            Consumable("<dd2:CumulativeConsumableCount PEID=\"5000\">7</dd2:CumulativeConsumableCount>") +
                            Consumable("<dd2:CumulativeConsumableCount PEID=\"0\">9</dd2:CumulativeConsumableCount>"))));
    CProductUsageDynDataAdaptorHelper_Config helper(&m_printer.Cache());
    int64_t pages = 0;
    EXPECT_EQ(S_OK, helper.GatherPageCount(pages, nullptr));
    // The PEID with a leading blank still counts as 5000, and being first it wins over the 7 that
    // follows.
    EXPECT_EQ(1200, pages) << "the first element with PEID 5000 wins";
    int64_t subscription = -1;
    int32_t ppp = -1;
    EXPECT_EQ(S_OK, helper.GatherSubscriptionPageCountAndPPPCOunt(subscription, ppp, nullptr));
    EXPECT_EQ(77, subscription);
    EXPECT_EQ(0, ppp) << "no PEID 5082";
    PrinterInkUsage printer;
    EXPECT_EQ(S_OK, helper.GatherInkUsageInformationForPrinter(printer, nullptr));
    // The printer-level amounts come out 1000 times the document's: 1.25 ml reads as 1250, and the
    // missing ORV amount reads as -1000.
    EXPECT_DOUBLE_EQ(1250.0, printer.InkUsed);
    EXPECT_DOUBLE_EQ(-1000.0, printer.OrvInkUsed);
    TrialImpressionsInfo trials;
    // Seeded with 5 to show that a trial count absent from the document is not overwritten.
    trials.Unenrolled = 5;
    EXPECT_EQ(S_OK, helper.GetTrialImpressionsInfo(trials, nullptr));
    EXPECT_EQ(12, trials.Enrolled);
    EXPECT_EQ(5, trials.Unenrolled) << "a missing count is left";

    // With no PEID 5000 anywhere, the page count becomes 0 and the call still succeeds.
    Serve(Usage(""));
    EXPECT_EQ(S_OK, helper.GatherPageCount(pages, nullptr));
    EXPECT_EQ(0, pages) << "no PEID 5000";
}

TEST(ProductUsageHelper, WithoutCacheOrDocument)
{
    // Without a cache the page count call still returns S_OK but sets -1. The ink usage call
    // returns E_POINTER instead.
    CProductUsageDynDataAdaptorHelper_Config withoutCache(nullptr);
    int64_t pages = 5;
    EXPECT_EQ(S_OK, withoutCache.GatherPageCount(pages, nullptr));
    EXPECT_EQ(-1, pages);
    std::vector<InkUsageInfo> usage;
    EXPECT_EQ(E_POINTER, withoutCache.GatherInkUsageInformation(usage, nullptr));
    CConfigPrinter printer;
    // With an unregistered ProductUsageDyn the call fails and still sets the page count to -1.
    CProductUsageDynDataAdaptorHelper_Config unregistered(&printer.Cache());
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, unregistered.GatherPageCount(pages, nullptr));
    EXPECT_EQ(-1, pages);
}

} // namespace
