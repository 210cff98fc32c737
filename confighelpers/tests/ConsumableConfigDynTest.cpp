// The consumables resource: one record per consumable, the actions the printer waits for and
// their answers, anti-theft, the consumables count and the extended-warranty key; answers and
// anti-theft PUT to a loopback printer, compared byte for byte with the bindings' save form.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <functional>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "documents/tests/LoopbackPrinter.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
using KvDocumentsTest::RecordedRequest;
using KvUtils::TDisposablePtr;

namespace {

// The path the sample is served under; the write tests expect their PUTs on exactly this path.
const wchar_t kUri[] = L"/Moved/ConsumableConfigDyn.xml";

// Wraps a body in the ConsumableConfigDyn root with every configuration namespace declared, so the
// dd, dd2 and ccdyn prefixes used by the cases resolve.
std::string Dyn(const std::string& body)
{
    return ConfigDocument("ccdyn:ConsumableConfigDyn", body);
}

// One consumable record; a document holds one of these per consumable, in the order the helper
// reports them.
std::string Info(const std::string& body)
{
    return "<ccdyn:ConsumableInfo>" + body + "</ccdyn:ConsumableInfo>";
}

// The product-level block that holds the consumables count, anti-theft mode, IK key, supported
// consumables and persistent states.
std::string Product(const std::string& body)
{
    return "<ccdyn:ProductConsumableInfo>" + body + "</ccdyn:ProductConsumableInfo>";
}

// Writes the three colour components as text. Values outside 0 to 255 are written as given, so the
// sample can check how the helper narrows them.
std::string Rgb(int red, int green, int blue)
{
    return "<dd:Red>" + std::to_string(red) + "</dd:Red><dd:Green>" + std::to_string(green) + "</dd:Green><dd:Blue>" +
           std::to_string(blue) + "</dd:Blue>";
}

// A printer with one black cartridge that tells everything, an introductory CMY cartridge that
// tells little, a CMYK printhead, a cyan ink, and product-level states and supported consumables.
const std::string kSample = Dyn(
    Product("<dd:NumOfUserReplaceableConsumables>4</dd:NumOfUserReplaceableConsumables>"
            "<ccdyn:ConsumablesPersistentState><ccdyn:ConsumablePersistentState>"
            "<dd:ConsumableLabelCode>CMY</dd:ConsumableLabelCode><dd:PersistentMarkerState>nonOrv</dd:PersistentMarkerState>"
            "</ccdyn:ConsumablePersistentState></ccdyn:ConsumablesPersistentState>"
            "<ccdyn:SupportedConsumables><ccdyn:SupportedConsumable><dd:ConsumableTypeEnum>inkCartridge"
            "</dd:ConsumableTypeEnum><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>"
            "<ccdyn:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber>SIM-SEL-CHARLIE</dd:ConsumableSelectibilityNumber>"
            "<dd:ConsumableUsageType>everyday</dd:ConsumableUsageType></ccdyn:SupportedConsumableInfo>"
            "<ccdyn:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber/></ccdyn:SupportedConsumableInfo>"
            "<ccdyn:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber>SIM-SEL-DELTA</dd:ConsumableSelectibilityNumber>"
            "<dd:ConsumableUsageType>highVolume</dd:ConsumableUsageType></ccdyn:SupportedConsumableInfo>"
            "</ccdyn:SupportedConsumable><ccdyn:SupportedConsumable><dd:ConsumableTypeEnum>inkCartridge"
            "</dd:ConsumableTypeEnum><dd:ConsumableLabelCode>Q</dd:ConsumableLabelCode><ccdyn:SupportedConsumableInfo>"
            "<dd:ConsumableSelectibilityNumber>SIM-SEL-ECHO</dd:ConsumableSelectibilityNumber></ccdyn:SupportedConsumableInfo>"
            "</ccdyn:SupportedConsumable></ccdyn:SupportedConsumables>"
            "<dd:IK>-42</dd:IK><dd:AntiTheftMode>disabled</dd:AntiTheftMode>"
            "<ccdyn:MarkingAgentSubscriptionLevel>3</ccdyn:MarkingAgentSubscriptionLevel>") +
    Info("<dd:Capacity><dd:MaxCapacity>3</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit></dd:Capacity>"
         "<dd:ConsumableFamilyName>Drophead2</dd:ConsumableFamilyName><dd2:ConsumableID>ID-K-1</dd2:ConsumableID>"
         "<dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>"
         "<dd:ConsumableLifeState><dd:ConsumableState>low</dd:ConsumableState><dd:Brand>refill</dd:Brand>"
         "<dd:ConsumableStateAction>acknowledge</dd:ConsumableStateAction><dd:IsRefilled>true</dd:IsRefilled>"
         "<dd:IsSETUP>0</dd:IsSETUP><dd:IsSubscription>false</dd:IsSubscription></dd:ConsumableLifeState>"
         "<dd:ConsumableStateAvailableActions><dd:ConsumableState>low</dd:ConsumableState><dd:SupportedActions>"
         "<dd:ConsumableStateAction>acknowledge</dd:ConsumableStateAction><dd:ConsumableStateAction>continueInBlack"
         "</dd:ConsumableStateAction></dd:SupportedActions><dd:DefaultAction>acknowledge</dd:DefaultAction>"
         "</dd:ConsumableStateAvailableActions>"
         "<dd:ConsumablePercentageLevelRemaining>37.9</dd:ConsumablePercentageLevelRemaining>"
         "<dd:ConsumableSelectibilityNumber>SIM-SEL-CHARLIE</dd:ConsumableSelectibilityNumber>"
         "<dd:ConsumableStation>2</dd:ConsumableStation><dd:ConsumableTypeEnum>inkCartridge</dd:ConsumableTypeEnum>"
         "<dd:ExpirationDate>2027-02-28</dd:ExpirationDate><dd:Manufacturer><dd:Name>Orv Inc</dd:Name></dd:Manufacturer>"
         "<dd:ProductNumber>ORV-K100</dd:ProductNumber><dd:SerialNumber>SN-K</dd:SerialNumber>"
         "<ccdyn:ConsumablePersistentState><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode>"
         "<dd:PersistentMarkerState>nonOrv</dd:PersistentMarkerState></ccdyn:ConsumablePersistentState>"
         "<dd:ConsumableIcon><dd:Shape>Rectangle</dd:Shape><dd:Rotation>rotateNinety</dd:Rotation><dd:FillColor>" +
         Rgb(255, 128, 0) + "</dd:FillColor><dd:OutlineColor>" + Rgb(300, 0, 1) + "</dd:OutlineColor>"
         "<dd:Label>K</dd:Label></dd:ConsumableIcon>"
         "<dd:SupportMessage><dd:SupportMessageType>serviceMessageB</dd:SupportMessageType><dd:Value>7</dd:Value>"
         "<dd:Action>stop</dd:Action></dd:SupportMessage>"
         "<ccdyn:ConsumableReserveInfo><ccdyn:PercentageLevelRemaining>80.5</ccdyn:PercentageLevelRemaining>"
         "</ccdyn:ConsumableReserveInfo>") +
    Info("<dd:ConsumableLabelCode>CMY</dd:ConsumableLabelCode><dd:ConsumableStation>A1</dd:ConsumableStation>"
         "<dd:ConsumableTypeEnum>introInkCartridge</dd:ConsumableTypeEnum>"
         "<dd:Manufacturer><dd:Name>Made by Orv</dd:Name></dd:Manufacturer>"
         "<dd:ExpirationDate>soon</dd:ExpirationDate><dd:ProductNumber>CMY-1</dd:ProductNumber>") +
    Info("<dd:ConsumableLabelCode>CMYK</dd:ConsumableLabelCode><dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum>") +
    Info("<dd:ConsumableLabelCode>C</dd:ConsumableLabelCode><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"));

// Reads go through m_printer's document cache, and writes go through m_client to the loopback
// device m_device, which records each request.
class ConsumableConfigDynTest : public ::testing::Test {
protected:
    // COM is initialised apartment-threaded before the client is made, and a test stops at once if
    // the loopback device gives no client.
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_client = TDisposablePtr<KvIOStack::IHTTPClient>(m_device.NewClient());
        ASSERT_TRUE(m_client);
    }
    // The client is released in TearDown, while the device it came from is still alive.
    void TearDown() override { m_client.Reset(); }
    // Replaces whatever m_printer serves for the resource type at kUri. The loop tests call it
    // once per case, so each helper reads that case's document.
    void Serve(const std::string& text) { m_printer.Serve(VedraResources::ConsumableConfigDyn.ResourceType, kUri, text); }
    // The device records every PUT made during the test, so the list grows across the cases of one
    // test.
    std::vector<RecordedRequest> Puts() { return m_device.Requests("PUT"); }

    CConfigPrinter m_printer;
    KvDocumentsTest::CLoopbackPrinter m_device;
    TDisposablePtr<KvIOStack::IHTTPClient> m_client;
};

// Reads the sample into four supplies in document order and checks how each text field turns into
// the helper's numbers: black cartridge, intro CMY cartridge, CMYK printhead, cyan ink.
TEST_F(ConsumableConfigDynTest, TheSampleReadsFieldByField)
{
    Serve(kSample);
    CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    InkSupplyList list;
    ASSERT_EQ(S_OK, helper.GetInkSupplyInfos(list, nullptr));
    EXPECT_EQ(3, list.SubscriptionLevel);
    ASSERT_EQ(4u, list.Supplies.size());

    const InkSupplyInfo& k = list.Supplies[0];
    EXPECT_EQ(10, k.ConsumableType);
    EXPECT_EQ(24, k.ConsumableState);
    EXPECT_EQ(10, k.Color);
    EXPECT_EQ(16, k.IconShape);
    EXPECT_EQ(3, k.IconRotation);
    // Red lands in the low byte and green in the next: Rgb(255, 128, 0) gives 0xFF | 0x80 << 8 | 0
    // << 16 = 0x000080FF.
    EXPECT_EQ(0x000080FFu, k.IconFillColor);
    EXPECT_EQ(0x0001002Cu, k.IconOutlineColor);  // only the low 8 bits of 300
    // Colours the icon does not give read as 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, k.IconBackgroundColor);
    EXPECT_EQ(0xFFFFFFFFu, k.IconTextColor);
    EXPECT_EQ(L"K", k.IconLabel);
    EXPECT_EQ(L"Drophead2", k.FamilyName);
    EXPECT_EQ(5, k.Brand) << "the life state's brand replaces the manufacturer's";
    EXPECT_EQ(L"ORV-K100", k.ProductNumber);
    EXPECT_EQ(L"SN-K", k.SerialNumber);
    EXPECT_EQ(L"ID-K-1", k.ConsumableId);
    EXPECT_FALSE(k.IsIntroductory);
    EXPECT_EQ(2, k.StationNumber);
    // The station text is kept as written, and StationNumber holds its numeric value.
    EXPECT_EQ(L"2", k.Station);
    EXPECT_TRUE(k.NeedsAcknowledgement);
    EXPECT_EQ(L"SIM-SEL-CHARLIE", k.SelectabilityNumber);
    // MaxCapacity 3 in milliliters times 1000 gives 3000 microliters.
    EXPECT_EQ(3000u, k.CapacityMicroliters);
    // 37.9 is truncated to 37, not rounded, and the reserve's 80.5 likewise gives 80.
    EXPECT_EQ(37u, k.PercentRemaining);
    EXPECT_EQ(80u, k.ReservePercentRemaining);
    EXPECT_FALSE(k.LevelUnknown);
    // "2027-02-28" is split into year, month and day.
    EXPECT_EQ(2027, k.ExpirationDate.Year);
    EXPECT_EQ(2, k.ExpirationDate.Month);
    EXPECT_EQ(28, k.ExpirationDate.Day);
    ASSERT_EQ(1u, k.PersistentStates.size());
    // The K record's own persistent state sets the supply flag, with K's colour.
    EXPECT_EQ(10, k.PersistentStates[0].Color);
    EXPECT_TRUE(k.PersistentStates[0].SupplyNonOrv);
    EXPECT_FALSE(k.PersistentStates[0].PrintheadNonOrv);
    EXPECT_TRUE(k.OrvInkUsage.empty());
    EXPECT_EQ(4, k.SupportMessageType);
    EXPECT_EQ(7, k.SupportMessageValue);
    EXPECT_EQ(3, k.SupportMessageAction);
    EXPECT_EQ(0, k.IsSubscription);
    // IsTrial is absent from the document, so it stays -1, while IsSubscription false reads 0.
    EXPECT_EQ(-1, k.IsTrial);
    EXPECT_EQ(0, k.IsSetup);
    EXPECT_TRUE(k.IsRefilled);
    // Of the three selectabilities listed for label K, the one with an empty number is dropped,
    // and label Q's entry does not attach to K.
    ASSERT_EQ(2u, k.SupportedSelectabilities.size());
    EXPECT_EQ(L"SIM-SEL-CHARLIE", k.SupportedSelectabilities[0].SelectabilityNumber);
    // everyday reads as 2 and highVolume as 1.
    EXPECT_EQ(2, k.SupportedSelectabilities[0].UsageType);
    EXPECT_EQ(L"SIM-SEL-DELTA", k.SupportedSelectabilities[1].SelectabilityNumber);
    EXPECT_EQ(1, k.SupportedSelectabilities[1].UsageType);

    const InkSupplyInfo& cmy = list.Supplies[1];
    EXPECT_EQ(23, cmy.ConsumableType);
    EXPECT_TRUE(cmy.IsIntroductory);
    // A manufacturer named "Made by Orv" does not set the brand, because the name does not start
    // with "Orv".
    EXPECT_EQ(0, cmy.Brand) << "Orv only later in the name";
    // Station "A1" has no leading number and reads 0, while the printhead, which has no station at
    // all, reads -1 below.
    EXPECT_EQ(0, cmy.StationNumber);
    EXPECT_EQ(0u, cmy.PercentRemaining);
    EXPECT_TRUE(cmy.LevelUnknown);
    EXPECT_EQ(0, cmy.ExpirationDate.Year) << "an unreadable date stays zero";
    EXPECT_EQ(L"CMY-1", cmy.ProductNumber) << "and the fields after it are still read";
    EXPECT_EQ(-1, cmy.IsSubscription);
    EXPECT_EQ(0u, cmy.CapacityMicroliters);
    EXPECT_TRUE(cmy.PersistentStates.empty()) << "product-level states touch printheads only";

    const InkSupplyInfo& head = list.Supplies[2];
    EXPECT_EQ(17, head.ConsumableType);
    EXPECT_EQ(-1, head.StationNumber);
    ASSERT_EQ(1u, head.PersistentStates.size());
    // The product-level persistent state labelled CMY lands on the CMYK printhead with the
    // printhead flag set, not on the CMY cartridge.
    EXPECT_EQ(24, head.PersistentStates[0].Color);
    EXPECT_TRUE(head.PersistentStates[0].PrintheadNonOrv);
    EXPECT_FALSE(head.PersistentStates[0].SupplyNonOrv);
    EXPECT_TRUE(list.Supplies[3].PersistentStates.empty());
}

// One document with the HRESULT the read must return and a check run on the resulting list.
struct SupplyCase {
    const char* name;
    std::string document;
    HRESULT result;
    std::function<void(const InkSupplyList&)> check;
};

TEST_F(ConsumableConfigDynTest, SupplyEdges)
{
    // Builds a single ink record whose percentage text is the given string.
    auto level = [](const char* text) {
        return Dyn(Info(std::string("<dd:ConsumablePercentageLevelRemaining>") + text +
                        "</dd:ConsumablePercentageLevelRemaining><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>"));
    };
    // Checks that the one supply has the expected level and that the level is still counted as
    // known.
    auto levelIs = [](uint32_t expected) {
        return [expected](const InkSupplyList& l) {
            ASSERT_EQ(1u, l.Supplies.size());
            EXPECT_EQ(expected, l.Supplies[0].PercentRemaining);
            EXPECT_FALSE(l.Supplies[0].LevelUnknown);
        };
    };
    // The level cases cover truncation, negative values, NaN, values past 32 bits and text that is
    // not a number; each ends at 0 or at the truncated value with S_OK.
    const SupplyCase cases[] = {
        {"no consumables and no product info", Dyn(""), KvErrorCode::ServiceError_ResourceNotAccessible,
         [](const InkSupplyList& l) { EXPECT_TRUE(l.Supplies.empty()); }},
        {"level 37.9", level("37.9"), S_OK, levelIs(37)},
        {"negative level", level("-5"), S_OK, levelIs(0)},
        {"NaN level", level("NaN"), S_OK, levelIs(0)},
        {"level beyond 32 bits", level("1e12"), S_OK, levelIs(0)},
        {"unreadable level", level("full"), S_OK, levelIs(0)},
        {"negative capacity",
         Dyn(Info("<dd:Capacity><dd:MaxCapacity>-1</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit></dd:Capacity>")),
         KvErrorCode::ServiceError_ResourceNotAccessible,
         [](const InkSupplyList& l) { EXPECT_EQ(kCapacityUnknown, l.Supplies.at(0).CapacityMicroliters); }},
        {"an unknown type is the read's result", Dyn(Info("<dd:ConsumableTypeEnum>toaster</dd:ConsumableTypeEnum>")),
         E_INVALIDARG, [](const InkSupplyList& l) { EXPECT_EQ(0, l.Supplies.at(0).ConsumableType); }},
        {"an unknown label code adds no selectability",
         Dyn(Product("<ccdyn:SupportedConsumables><ccdyn:SupportedConsumable><dd:ConsumableTypeEnum>ink"
                     "</dd:ConsumableTypeEnum><dd:ConsumableLabelCode>k</dd:ConsumableLabelCode>"
                     "<ccdyn:SupportedConsumableInfo><dd:ConsumableSelectibilityNumber>1</dd:ConsumableSelectibilityNumber>"
                     "</ccdyn:SupportedConsumableInfo></ccdyn:SupportedConsumable></ccdyn:SupportedConsumables>") +
             Info("<dd:ConsumableLabelCode>k</dd:ConsumableLabelCode><dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>")),
         S_OK, [](const InkSupplyList& l) { EXPECT_TRUE(l.Supplies.at(0).SupportedSelectabilities.empty()); }},
    };
    for (const SupplyCase& c : cases) {
        Serve(c.document);
        CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        InkSupplyList list;
        // The list is pre-filled with five supplies and SubscriptionLevel 9, so each case shows
        // the read replaces both rather than appending or keeping them.
        list.Supplies.resize(5);
        list.SubscriptionLevel = 9;
        EXPECT_EQ(c.result, helper.GetInkSupplyInfos(list, nullptr)) << c.name;
        // With no subscription level in the document, the level is reset to 0 even when the read
        // fails.
        EXPECT_EQ(0, list.SubscriptionLevel) << c.name;
        c.check(list);
    }
}

// Cancelling at the first progress report returns Error_Cancelled before any fetch, and a helper
// built without a cache refuses with E_INVALIDARG.
TEST_F(ConsumableConfigDynTest, ACancelledReadAsksNothing)
{
    Serve(kSample);
    // CCancelAt(1) answers cancel on its first report, because the count goes 0 to 1 and 1 < 1 is
    // false.
    CCancelAt cancel(1);
    KvUtils::CProgressAggregator progress(&cancel, 1);
    CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    InkSupplyList list;
    EXPECT_EQ(KvErrorCode::Error_Cancelled, helper.GetInkSupplyInfos(list, &progress));
    EXPECT_EQ(0u, m_printer.Disk().RequestsFor(kUri));
    CConsumableConfigDynDataAdaptorHelper withoutCache(nullptr);
    EXPECT_EQ(E_INVALIDARG, withoutCache.GetInkSupplyInfos(list, nullptr));
}

// Compares every field the cases set, including Reserved, which Action leaves at its default.
bool SameAction(const PendingConsumableAction& a, const PendingConsumableAction& b)
{
    return a.Color == b.Color && a.ConsumableState == b.ConsumableState && a.SupportedActions == b.SupportedActions &&
           a.DefaultAction == b.DefaultAction && a.Kind == b.Kind && a.Reserved == b.Reserved;
}

struct ActionsCase {
    const char* name;
    std::string document;
    HRESULT result;
    std::vector<PendingConsumableAction> actions;
};

// Reserved is not set here, so expected actions keep the type's default for it.
PendingConsumableAction Action(int32_t color, int32_t state, std::set<int32_t> supported, int32_t defaultAction,
                               int32_t kind)
{
    PendingConsumableAction action;
    action.Color = color;
    action.ConsumableState = state;
    action.SupportedActions = supported;
    action.DefaultAction = defaultAction;
    action.Kind = kind;
    return action;
}

// Pending actions come from a record's state actions (kind 1) and its support-message actions
// (kind 2). Each case's list must match in order and size.
TEST_F(ConsumableConfigDynTest, PendingActionsOfStatesAndSupportMessages)
{
    const std::string both = Info(
        "<dd:ConsumableLabelCode>M</dd:ConsumableLabelCode><dd:ConsumableStateAvailableActions><dd:ConsumableState>"
        "veryLow</dd:ConsumableState><dd:SupportedActions><dd:ConsumableStateAction>continue</dd:ConsumableStateAction>"
        "</dd:SupportedActions></dd:ConsumableStateAvailableActions><dd:SupportMessageAvailableActions>"
        "<dd:SupportMessageType>serviceMessageA</dd:SupportMessageType><dd:SupportedActions><dd:ConsumableStateAction>"
        "none</dd:ConsumableStateAction></dd:SupportedActions><dd:DefaultAction>none</dd:DefaultAction>"
        "</dd:SupportMessageAvailableActions>");
    // For the sample: colour 10 (K), state 24 (low), acknowledge and continueInBlack as {1, 5},
    // default acknowledge 1, kind 1.
    const ActionsCase cases[] = {
        {"the sample", kSample, S_OK, {Action(10, 24, {1, 5}, 1, 1)}},
        {"a support message, then the state continuing the same record", Dyn(both), S_OK,
         {Action(15, 0, {2}, 2, 2), Action(15, 57, {2, 4}, 2, 1)}},
        {"no state: nothing for that branch",
         Dyn(Info("<dd:ConsumableLabelCode>K</dd:ConsumableLabelCode><dd:ConsumableStateAvailableActions>"
                  "<dd:DefaultAction>stop</dd:DefaultAction></dd:ConsumableStateAvailableActions>")),
         S_OK, {}},
        {"no label code: skipped",
         Dyn(Info("<dd:ConsumableStateAvailableActions><dd:ConsumableState>ok</dd:ConsumableState>"
                  "</dd:ConsumableStateAvailableActions>")),
         S_OK, {}},
        {"an unknown action last: left out, the record too",
         Dyn(Info("<dd:ConsumableLabelCode>K</dd:ConsumableLabelCode><dd:ConsumableStateAvailableActions>"
                  "<dd:ConsumableState>ok</dd:ConsumableState><dd:SupportedActions><dd:ConsumableStateAction>stop"
                  "</dd:ConsumableStateAction><dd:ConsumableStateAction>explode</dd:ConsumableStateAction>"
                  "</dd:SupportedActions></dd:ConsumableStateAvailableActions>")),
         E_INVALIDARG, {}},
        {"no consumables", Dyn(Product("")), E_ACCESSDENIED, {}},
    };
    for (const ActionsCase& c : cases) {
        Serve(c.document);
        CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        // The vector starts with three entries, so the size check proves the helper clears it
        // before filling.
        std::vector<PendingConsumableAction> actions(3);
        EXPECT_EQ(c.result, helper.GetPendingConsumableActions(actions, nullptr)) << c.name;
        ASSERT_EQ(c.actions.size(), actions.size()) << c.name;
        for (size_t i = 0; i < actions.size(); ++i)
            EXPECT_TRUE(SameAction(c.actions[i], actions[i])) << c.name << " #" << i;
    }

    Serve(kSample);
    CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    InkSupplyList list;
    std::vector<PendingConsumableAction> actions;
    // The disk's count is taken before the combined read, so only the requests that read makes are
    // counted.
    const size_t before = m_printer.Disk().RequestsFor(kUri);
    EXPECT_EQ(S_OK, helper.GetInkSupplyInfoAndActions(list, actions, nullptr));
    // GetInkSupplyInfoAndActions fetches the document once for both lists, where the two separate
    // calls would each fetch it.
    EXPECT_EQ(before + 1, m_printer.Disk().RequestsFor(kUri)) << "one fetch for both";
    EXPECT_EQ(4u, list.Supplies.size());
    EXPECT_EQ(1u, actions.size());
}

// messageType defaults to 0, which for kind 2 is refused below.
ConsumableActionAcknowledgment Answer(int32_t color, int32_t state, int32_t action, int32_t kind, int32_t messageType = 0)
{
    ConsumableActionAcknowledgment answer;
    answer.Color = color;
    answer.ConsumableState = state;
    answer.SelectedAction = action;
    answer.Kind = kind;
    answer.SupportMessageType = messageType;
    return answer;
}

struct WriteCase {
    const wchar_t* golden;
    std::function<HRESULT(CConsumableConfigDynDataAdaptorHelper&, KvIOStack::IHTTPClient*)> write;
};

// Each write is PUT to the sample's path, and its body must match the golden file byte for byte; a
// missing golden is written out as "golden-new-<name>" by DumpIfMissing.
TEST_F(ConsumableConfigDynTest, AnswersAndAntiTheftArePutToThisPrintersUri)
{
    Serve(kSample);
    const WriteCase cases[] = {
        {L"AcknowledgeState.xml",
         [](CConsumableConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) {
             return h.AcknowledgeConsumableActions(c, {Answer(10, 34, 1, 1)}, nullptr);
         }},
        {L"AcknowledgeSupportMessage.xml",
         [](CConsumableConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) {
             return h.AcknowledgeConsumableActions(c, {Answer(10, 34, 1, 2, 3)}, nullptr);
         }},
        {L"AntiTheftOn.xml",
         [](CConsumableConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetAntiTheftMode(c, true, nullptr); }},
        {L"AntiTheftOff.xml",
         [](CConsumableConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetAntiTheftMode(c, false, nullptr); }},
    };
    // PUTs accumulate on the device across cases, so each case must add exactly one.
    size_t sent = 0;
    for (const WriteCase& c : cases) {
        CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        ASSERT_EQ(S_OK, c.write(helper, m_client.Get())) << KvDocumentsTest::Utf8(c.golden);
        const std::vector<RecordedRequest> puts = Puts();
        ASSERT_EQ(++sent, puts.size());
        EXPECT_EQ("/Moved/ConsumableConfigDyn.xml", puts.back().path);
        // While a golden is missing, Golden returns empty and this expectation fails, but
        // DumpIfMissing on the next line still writes the body to review.
        EXPECT_EQ(KvDocumentsTest::Golden(c.golden), puts.back().body) << KvDocumentsTest::Utf8(c.golden);
        DumpIfMissing(c.golden, puts.back().body);
    }
}

// written is how many ConsumableInfo elements the payload holds after the refusal, which may
// include answers that passed.
struct RefusedCase {
    const char* name;
    std::vector<ConsumableActionAcknowledgment> answers;
    HRESULT result;
    int written;  // ConsumableInfo elements in the document
};

// The payload builder still returns a document on refusal, and the refusing code, not S_OK, is the
// result. AcknowledgeConsumableActions returns the same code without sending.
TEST_F(ConsumableConfigDynTest, ARefusedAnswerKeepsItsCodeAndNothingIsSent)
{
    Serve(kSample);
    const RefusedCase cases[] = {
        {"colour 0 alone", {Answer(0, 34, 1, 1)}, E_INVALIDARG, 0},
        {"a refused answer before a valid one", {Answer(10, 60, 1, 1), Answer(10, 34, 1, 1)}, E_INVALIDARG, 1},
        {"kind 2 without a message type", {Answer(10, 34, 1, 2, 0)}, E_INVALIDARG, 1},
        {"kind 2 still needs a state", {Answer(10, 0, 1, 2, 3)}, E_INVALIDARG, 0},
        {"action 6", {Answer(10, 34, 6, 1)}, E_INVALIDARG, 0},
        {"another kind writes the label only", {Answer(23, 34, 3, 7)}, S_OK, 1},
    };
    for (const RefusedCase& c : cases) {
        CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        TDisposablePtr<IXmlDocument> document;
        EXPECT_EQ(c.result, helper.GetConsumableActionAcknowledgmentPayload(c.answers, document.Receive())) << c.name;
        // The document is asserted even for failing cases, because the count below reads it.
        ASSERT_TRUE(document) << c.name;
        const KvConfigXml::CKvConfigXml root = GetConfigDocument(document.Get());
        EXPECT_EQ(c.written, root.ConsumableConfigDyn.first().ConsumableInfo.count()) << c.name;
        // Only failing cases are sent through AcknowledgeConsumableActions; the check at the end
        // shows none of them reached the device.
        if (FAILED(c.result))
            EXPECT_EQ(c.result, helper.AcknowledgeConsumableActions(m_client.Get(), c.answers, nullptr)) << c.name;
    }
    TDisposablePtr<IXmlDocument> document;
    CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    // A kind 2 answer with message type 0 still writes its selected action but no
    // SupportMessageType element.
    ASSERT_EQ(E_INVALIDARG, helper.GetConsumableActionAcknowledgmentPayload({Answer(10, 34, 1, 2, 0)}, document.Receive()));
    const KvConfigXml::dd::CSupportMessageAvailableActions written =
        GetConfigDocument(document.Get()).ConsumableConfigDyn.first().ConsumableInfo.first().SupportMessageAvailableActions.first();
    EXPECT_TRUE(written.SelectedAction.exists());
    EXPECT_FALSE(written.SupportMessageType.exists());
    EXPECT_TRUE(Puts().empty());
}

// Covers writes that must fail before any request: a resource the cache never registered, one
// registered with an empty URI, a URI holding a space and CR LF, and a null client.
TEST_F(ConsumableConfigDynTest, AResourceWithoutUriHereSendsNothing)
{
    CConfigPrinter unannounced;
    CConsumableConfigDynDataAdaptorHelper helper(&unannounced.Cache());
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, helper.SetAntiTheftMode(m_client.Get(), true, nullptr));
    // Registering with an empty URI moves the failure from ResourceNotRegistered to
    // ResourceNotSupported.
    unannounced.Cache().RegisterResource(VedraResources::ConsumableConfigDyn.ResourceType, L"", 0, L"1.0");
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotSupported,
              helper.AcknowledgeConsumableActions(m_client.Get(), {Answer(10, 34, 1, 1)}, nullptr));
    CConfigPrinter badUri;
    // The served path holds a space and a CR LF pair, and the helper refuses it with E_INVALIDARG
    // instead of putting it in a request line.
    badUri.Serve(VedraResources::ConsumableConfigDyn.ResourceType, L"/a b\r\nX-Injected: 1", kSample);
    CConsumableConfigDynDataAdaptorHelper badHelper(&badUri.Cache());
    EXPECT_EQ(E_INVALIDARG, badHelper.SetAntiTheftMode(m_client.Get(), false, nullptr));
    EXPECT_TRUE(Puts().empty());
    // A null client is checked after the URI; this helper's resource is registered with an empty
    // URI, yet the result is NotInitialized.
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, helper.SetAntiTheftMode(nullptr, true, nullptr));
}

// One document with the expected result and value for each of the three getters; key is what the
// string must hold afterwards.
struct ValueCase {
    const char* name;
    std::string product;  // null-free: "-" for no ProductConsumableInfo
    HRESULT antiTheftResult;
    bool antiTheft;
    HRESULT countResult;
    int32_t count;
    HRESULT keyResult;
    const wchar_t* key;
};

TEST_F(ConsumableConfigDynTest, AntiTheftCountAndWarrantyKey)
{
    const ValueCase cases[] = {
        {"the sample", "", S_OK, false, S_OK, 4, S_OK, L"-42"},
        {"enabled", Product("<dd:AntiTheftMode>enabled</dd:AntiTheftMode><dd:IK>9007199254740993</dd:IK>"), S_OK, true,
         KvErrorCode::ServiceError_ResourceNotAccessible, 0, S_OK, L"9007199254740993"},
        {"nothing told", Product(""), KvErrorCode::ServiceError_ResourceNotAccessible, false,
         KvErrorCode::ServiceError_ResourceNotAccessible, 0, KvErrorCode::ServiceError_ResourceNotAccessible, L"kept"},
        {"unknown mode, unreadable key and count",
         Product("<dd:NumOfUserReplaceableConsumables>two</dd:NumOfUserReplaceableConsumables><dd:IK>12ab</dd:IK>"
                 "<dd:AntiTheftMode>on</dd:AntiTheftMode>"),
         E_INVALIDARG, false, KvErrorCode::ServiceError_ResourceNotAccessible, 0, E_FAIL, L"kept"},
        {"no product info", "-", KvErrorCode::ServiceError_ResourceNotAccessible, false, E_ACCESSDENIED, 0,
         KvErrorCode::ServiceError_ResourceNotAccessible, L"kept"},
    };
    for (const ValueCase& c : cases) {
        // "" serves the sample, "-" serves an empty record with no product block, and any other
        // text is served as the product block followed by an empty record.
        Serve(c.product.empty() ? kSample : Dyn((c.product == "-" ? std::string() : c.product) + Info("")));
        CConsumableConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        // The flag starts as the opposite of the expected value, so every case proves it is
        // written; failing reads leave it false.
        bool antiTheft = !c.antiTheft;
        EXPECT_EQ(c.antiTheftResult, helper.GetAntiTheftMode(antiTheft, nullptr)) << c.name;
        EXPECT_EQ(c.antiTheft, antiTheft) << c.name;
        // 77 is never expected, so each case shows the count is set to 0 whenever the read fails.
        int32_t count = 77;
        EXPECT_EQ(c.countResult, helper.GetConsumablesCount(count, nullptr)) << c.name;
        EXPECT_EQ(c.count, count) << c.name;
        // The key keeps "kept" whenever its read fails, unlike the flag and the count.
        std::wstring key = L"kept";
        EXPECT_EQ(c.keyResult, helper.GetExtendedWarrantyKey(key, nullptr)) << c.name;
        EXPECT_EQ(std::wstring(c.key), key) << c.name;
    }
}

// ExtractDataFromDoc maps the job types of an InternalPrintCap document to page numbers. It needs
// no cache, so the helper is built with null.
TEST_F(ConsumableConfigDynTest, InternalPagesOfTheCapabilities)
{
    struct {
        const char* name;
        std::string body;
        HRESULT result;
        std::set<int32_t> pages;
    } const cases[] = {
        {"known pages, the last unknown",
         "<ipcap:JobTypesSupport><ipdyn:JobType>cleaningPageLevel3</ipdyn:JobType><ipdyn:JobType>"
         "serviceRozoActivationCodePage</ipdyn:JobType><ipdyn:JobType>posterPage</ipdyn:JobType></ipcap:JobTypesSupport>",
         E_INVALIDARG, {4, 38}},
        {"the last known", "<ipcap:JobTypesSupport><ipdyn:JobType>wirelessNetworkPage</ipdyn:JobType></ipcap:JobTypesSupport>",
         S_OK, {44}},
        {"no JobTypesSupport", "", KvErrorCode::ServiceError_ResourceNotAccessible, {}},
    };
    for (const auto& c : cases) {
        TDisposablePtr<IXmlDocument> document;
        ASSERT_EQ(S_OK, m_printer.Factories().DeserializeFromText(VedraResources::InternalPrintCap.ResourceType,
                                                                  KvDocumentsTest::Document("ipcap:InternalPrintCap", c.body),
                                                                  document.Receive()))
            << c.name;
        // The document is passed straight in, so the helper's cache is never used here.
        CConsumableConfigDynDataAdaptorHelper helper(nullptr);
        std::set<int32_t> pages;
        EXPECT_EQ(c.result, helper.ExtractDataFromDoc(document.Get(), pages)) << c.name;
        EXPECT_EQ(c.pages, pages) << c.name;
    }
}

} // namespace
