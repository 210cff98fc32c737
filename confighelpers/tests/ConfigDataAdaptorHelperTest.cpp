// The consumables helpers' toolbox: typed access, enumeration mappers with their sentinels, the
// consumable count by type and the persistent marker states, over documents written as printers
// write them.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <cstring>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
namespace cx = KvConfigXml;

namespace {

// Path at which the test printer serves the dynamic consumables document. The count tests register
// their document here, and the failure test makes the disk read of this same path fail.
const wchar_t kConsumableConfigDynUri[] = L"/DevMgmt/ConsumableConfigDyn.xml";

// Wraps a fragment in a single ConsumableInfo element, so each case writes only the children it
// varies.
std::string ConsumableInfo(const std::string& body)
{
    return "<ccdyn:ConsumableInfo>" + body + "</ccdyn:ConsumableInfo>";
}

// Returns the first ConsumableInfo of the first ConsumableConfigDyn. The mapping tests build
// documents that hold exactly one of each, so this is the element under test.
cx::ccdyn::CConsumableInfo FirstInfo(const cx::CKvConfigXml& document)
{
    return document.ConsumableConfigDyn.first().ConsumableInfo.first();
}

// One label row: the case name printed on failure, the ConsumableLabelCode text, and the colour
// value MapConsumableColor must return.
struct LabelCase {
    const char* name;
    const char* label;
    int32_t color;
};

// A label in the list maps to its position, so "CMY" gives 24 and "K" gives 10. Any other text
// gives 31, including the lowercase "cmy" and the empty string. "unknown" is itself a list entry
// (30), so it is not the 31 fallback.
TEST(ConfigDataAdaptorHelper, LabelCodesMapToTheirPositionOr31)
{
    const LabelCase cases[] = {
        {"CMY is the 24th label", "CMY", 24},
        {"unknown is a label of its own", "unknown", 30},
        {"the comparison is exact", "cmy", 31},
        {"K", "K", 10},
        {"empty text", "", 31},
    };
    // No cache is given: the mapper works only from the element passed to it, and this test
    // passing shows it never needs one.
    CConfigDataAdaptorHelper helper(nullptr);
    for (const LabelCase& c : cases) {
        // Builds a fresh one-consumable document per row, so no row sees another row's label.
        const cx::CKvConfigXml document = Parse(ConfigDocument(
            "ccdyn:ConsumableConfigDyn",
            ConsumableInfo(std::string("<dd:ConsumableLabelCode>") + c.label + "</dd:ConsumableLabelCode>")));
        EXPECT_EQ(c.color, helper.MapConsumableColor(FirstInfo(document).ConsumableLabelCode.first())) << c.name;
    }
}

// One life-state row: the children written inside ConsumableLifeState, and the expected results of
// the state, action and brand mappers on that same element.
struct LifeStateCase {
    const char* name;
    const char* lifeState;
    int32_t state, action, brand;
};

// Three mappers read one ConsumableLifeState, each with its own fallback. A missing
// ConsumableState gives 0, but a state not in the list ("melted") gives 60. States map to
// positions: antiTheftEnabledSupply 1, ok 34, wornOut 59. A missing or unrecognised action or
// brand gives 0. "acknowledge" gives 1 and "refill" gives 5.
TEST(ConfigDataAdaptorHelper, LifeStatesMapToPositionsOrSentinels)
{
    const LifeStateCase cases[] = {
        {"no state gives 0", "<dd:Brand>refill</dd:Brand>", 0, 0, 5},
        {"a state outside the list gives 60", "<dd:ConsumableState>melted</dd:ConsumableState>", 60, 0, 0},
        {"first and last states", "<dd:ConsumableState>antiTheftEnabledSupply</dd:ConsumableState>", 1, 0, 0},
        {"wornOut", "<dd:ConsumableState>wornOut</dd:ConsumableState>"
                    "<dd:ConsumableStateAction>acknowledge</dd:ConsumableStateAction>", 59, 1, 0},
        {"unknown action and brand give 0", "<dd:ConsumableState>ok</dd:ConsumableState><dd:Brand>Acme</dd:Brand>"
                                            "<dd:ConsumableStateAction>wait</dd:ConsumableStateAction>", 34, 0, 0},
    };
    CConfigDataAdaptorHelper helper(nullptr);
    for (const LifeStateCase& c : cases) {
        const cx::CKvConfigXml document = Parse(ConfigDocument(
            "ccdyn:ConsumableConfigDyn",
            ConsumableInfo(std::string("<dd:ConsumableLifeState>") + c.lifeState + "</dd:ConsumableLifeState>")));
        // The element is copied out once and handed to all three mappers, so they are all checked
        // against identical input.
        const cx::dd::CConsumableLifeState lifeState = FirstInfo(document).ConsumableLifeState.first();
        EXPECT_EQ(c.state, helper.MapConsumableState(lifeState)) << c.name;
        EXPECT_EQ(c.action, helper.MapConsumableStateAction(lifeState)) << c.name;
        EXPECT_EQ(c.brand, helper.MapConsumableBrand(lifeState)) << c.name;
    }
}

// One capacity row: the Capacity children (MaxCapacity and Unit) and the expected microlitre
// result.
struct CapacityCase {
    const char* name;
    const char* capacity;
    uint32_t microlitres;
};

// MaxCapacity is scaled by Unit into microlitres, and fractions are truncated. For example, 3 mL
// is 3000, 7 tenths of a mL is 700, and 5 nL is 0. 250 hundredths of a fluid ounce is 2.5 US fl
// oz, about 73933.8 µL, which is kept as 73933. The result is kCapacityUnknown when the value or
// unit is missing, the unit is unrecognised, or the value is negative or not a number. It is also
// kCapacityUnknown when the scaled result exceeds 32 bits: 5000000 mL is 5e9 µL. A microlitre
// value of 4294967294 passes through unchanged.
TEST(ConfigDataAdaptorHelper, CapacitiesBecomeMicrolitresOrUnknown)
{
    const CapacityCase cases[] = {
        {"3 milliliters", "<dd:MaxCapacity>3</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit>", 3000},
        {"250 hundredths of fl oz", "<dd:MaxCapacity>250</dd:MaxCapacity><dd:Unit>hundredthsOfFluidOunces</dd:Unit>",
         73933},
        {"5 nL truncates to 0", "<dd:MaxCapacity>5</dd:MaxCapacity><dd:Unit>nanoliters</dd:Unit>", 0},
        {"tenths of millilitres", "<dd:MaxCapacity>7</dd:MaxCapacity><dd:Unit>tenthsOfMilliliters</dd:Unit>", 700},
        {"no unit", "<dd:MaxCapacity>3</dd:MaxCapacity>", kCapacityUnknown},
        {"unknown unit", "<dd:MaxCapacity>3</dd:MaxCapacity><dd:Unit>gallons</dd:Unit>", kCapacityUnknown},
        {"no value", "<dd:Unit>milliliters</dd:Unit>", kCapacityUnknown},
        {"negative", "<dd:MaxCapacity>-5</dd:MaxCapacity><dd:Unit>microliters</dd:Unit>", kCapacityUnknown},
        {"beyond 32 bits", "<dd:MaxCapacity>5000000</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit>", kCapacityUnknown},
        {"largest that fits", "<dd:MaxCapacity>4294967294</dd:MaxCapacity><dd:Unit>microliters</dd:Unit>", 4294967294u},
        {"not a number", "<dd:MaxCapacity>lots</dd:MaxCapacity><dd:Unit>milliliters</dd:Unit>", kCapacityUnknown},
    };
    // The mapper reads only the Capacity element, so a null cache suffices.
    CConfigDataAdaptorHelper helper(nullptr);
    for (const CapacityCase& c : cases) {
        const cx::CKvConfigXml document = Parse(ConfigDocument(
            "ccdyn:ConsumableConfigDyn", ConsumableInfo(std::string("<dd:Capacity>") + c.capacity + "</dd:Capacity>")));
        EXPECT_EQ(c.microlitres, helper.MapConsumableCapacity(FirstInfo(document).Capacity.first())) << c.name;
    }
}

// One capability row: a single text written into both AlignmentMode and ConsumableSlotDirection,
// and the result each mapper must give for it.
struct CapabilityCase {
    const char* name;
    const char* text;
    int32_t alignment, direction;
};

// Alignment modes map as manual 2, semiAutomatic 3 and automatic 4. Directions map as rightToLeft
// 2 and topToBottom 3. Text that belongs to the other enumeration, or differs only in case
// ("Automatic"), gives 0. Feeding every word to both mappers checks that neither accepts the
// other's values.
TEST(ConfigDataAdaptorHelper, AlignmentModesCountFromTwoAndDirectionsFromOne)
{
    const CapabilityCase cases[] = {
        {"automatic", "automatic", 4, 0},
        {"manual", "manual", 2, 0},
        {"semiAutomatic", "semiAutomatic", 3, 0},
        {"a capital A is not recognised", "Automatic", 0, 0},
        {"right to left", "rightToLeft", 0, 2},
        {"top to bottom", "topToBottom", 0, 3},
    };
    CConfigDataAdaptorHelper helper(nullptr);
    for (const CapabilityCase& c : cases) {
        // Copied into a std::string so that operator+ can splice it into both elements of one
        // document.
        const std::string text = c.text;
        const cx::CKvConfigXml document = Parse(ConfigDocument(
            "cccap:ConsumableConfigCap",
            "<cccap:ProductConsumableInfoCap><cccap:AlignmentModeSupport><dd:AlignmentMode>" + text +
                "</dd:AlignmentMode></cccap:AlignmentModeSupport><cccap:ConsumableSlotDirectionSupport>"
                "<dd:ConsumableSlotDirection>" + text + "</dd:ConsumableSlotDirection>"
                "</cccap:ConsumableSlotDirectionSupport></cccap:ProductConsumableInfoCap>"));
        // Both elements sit under one ProductConsumableInfoCap, so one parse serves both mappers.
        const cx::cccap::CProductConsumableInfoCap product =
            document.ConsumableConfigCap.first().ProductConsumableInfoCap.first();
        EXPECT_EQ(c.alignment, helper.MapAlignmentMode(product.AlignmentModeSupport.first().AlignmentMode.first()))
            << c.name;
        EXPECT_EQ(c.direction,
                  helper.MapDirectionality(
                      product.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.first()))
            << c.name;
    }
}

// Builds count printhead consumables followed by one ink, one "hat" and one consumable with no
// type element. Printheads(3) therefore holds six ConsumableInfo elements, of which only three are
// printheads.
std::string Printheads(int count)
{
    std::string body;
    for (int i = 0; i < count; ++i)
        body += ConsumableInfo("<dd:ConsumableTypeEnum>printhead</dd:ConsumableTypeEnum>");
    return body + ConsumableInfo("<dd:ConsumableTypeEnum>ink</dd:ConsumableTypeEnum>") +
           ConsumableInfo("<dd:ConsumableTypeEnum>hat</dd:ConsumableTypeEnum>") + ConsumableInfo("");
}

// One count row: the ConsumableConfigDyn body, the set of type values to count, and the expected
// count.
struct CountCase {
    const char* name;
    std::string body;
    std::set<int32_t> types;
    uint32_t count;
};

// Counts consumables whose mapped type is in the set, capped by NumOfUserReplaceableConsumables
// when that element is present. With printheads counted through {17, 24}, three printheads give 3
// with no limit and 2 under a limit of 2. An empty set counts nothing. "hat" maps to 0 and is
// counted once under {0}, while the consumable without a type is skipped. The single ink falls in
// {9, 10, 22, 23} and counts 1.
TEST(ConfigDataAdaptorHelper, CountsByTypeAreLimitedByTheUserReplaceableNumber)
{
    const CountCase cases[] = {
        {"three printheads, two replaceable",
         "<ccdyn:ProductConsumableInfo><dd:NumOfUserReplaceableConsumables>2</dd:NumOfUserReplaceableConsumables>"
         "</ccdyn:ProductConsumableInfo>" + Printheads(3),
         {17, 24}, 2},
        {"no limit given", "<ccdyn:ProductConsumableInfo/>" + Printheads(3), {17, 24}, 3},
        {"no types asked", "<ccdyn:ProductConsumableInfo/>" + Printheads(3), {}, 0},
        {"an unknown type counts as 0, a consumable without one not at all", "<ccdyn:ProductConsumableInfo/>" + Printheads(1), {0}, 1},
        {"ink", "<ccdyn:ProductConsumableInfo/>" + Printheads(2), {9, 10, 22, 23}, 1},
    };
    for (const CountCase& c : cases) {
        // A fresh printer per row, so each row's served document is the only one in its cache.
        CConfigPrinter printer;
        printer.Serve(VedraResources::ConsumableConfigDyn.ResourceType, kConsumableConfigDynUri,
                      ConfigDocument("ccdyn:ConsumableConfigDyn", c.body));
        CConfigDataAdaptorHelper helper(&printer.Cache());
        // Preset to a value no row expects, so a method that left count untouched would fail.
        uint32_t count = 99;
        EXPECT_EQ(S_OK, helper.GetConsumableCountByType(c.types, count, nullptr)) << c.name;
        EXPECT_EQ(c.count, count) << c.name;
    }
}

// A missing ProductConsumableInfo makes the count throw, naming that element's class. A failed
// disk read is returned as its error code instead. In both cases count ends at 0.
TEST(ConfigDataAdaptorHelper, CountsWithoutProductInfoOrDocumentFail)
{
    CConfigPrinter printer;
    printer.Serve(VedraResources::ConsumableConfigDyn.ResourceType, kConsumableConfigDynUri,
                  ConfigDocument("ccdyn:ConsumableConfigDyn", Printheads(3)));
    CConfigDataAdaptorHelper helper(&printer.Cache());
    uint32_t count = 99;
    try {
        // Printheads alone has no ProductConsumableInfo, so this call must throw before it
        // returns.
        helper.GetConsumableCountByType({17}, count, nullptr);
        ADD_FAILURE() << "a missing ProductConsumableInfo throws";
    } catch (const CXmlNotAccessibleException& error) {
        EXPECT_STREQ("KvConfigXml::ccdyn::CProductConsumableInfo", error.what());
    }
    // count was zeroed before the throwing access, so the caller never keeps a stale value.
    EXPECT_EQ(0u, count);

    // The same helper and cache now hit a failing read of the same path, which turns into an
    // HRESULT rather than an exception.
    printer.Disk().Fail(kConsumableConfigDynUri, KvErrorCode::ServiceError_ResourceNotAccessible);
    count = 99;
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, helper.GetConsumableCountByType({17}, count, nullptr));
    EXPECT_EQ(0u, count);
}

// One accessor row: the document text and the qualified class name the accessor's exception must
// carry.
struct AccessCase {
    const char* name;
    std::string document;
    const char* thrown;  // null: the accessor answers
};

// Each accessor, given a document that lacks its element, throws CXmlNotAccessibleException whose
// what() is that element's qualified class name. Row 0 uses a ConsumableConfigDyn root under the
// cccap prefix, so no ConsumableConfigCap exists.
TEST(ConfigDataAdaptorHelper, AccessorsThrowTheirElementsName)
{
    const std::string dynWithout = ConfigDocument("ccdyn:ConsumableConfigDyn", "");
    const AccessCase cases[] = {
        {"ConsumableConfigCap", ConfigDocument("cccap:ConsumableConfigDyn", ""), "KvConfigXml::cccap::CConsumableConfigCap"},
        {"ConsumableInfo", dynWithout, "KvConfigXml::ccdyn::CConsumableInfo"},
        {"ProductConsumableInfo", dynWithout, "KvConfigXml::ccdyn::CProductConsumableInfo"},
        {"DiskClaimState", dynWithout, "KvConfigXml::rdd::CDiskClaimState"},
        {"DiskDriveCap", dynWithout, "KvConfigXml::rddcap::CDiskDriveCap"},
    };
    CConfigPrinter printer;
    CConfigDataAdaptorHelper helper(nullptr);
    // An index loop because the switch below picks the accessor by row number, so the row order
    // must match the case labels.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const AccessCase& c = cases[i];
        KvUtils::TDisposablePtr<IXmlDocument> document;
        // Every row is deserialized through the ConsumableConfigDyn resource type, whatever root
        // its text carries.
        ASSERT_EQ(S_OK, printer.Factories().DeserializeFromText(VedraResources::ConsumableConfigDyn.ResourceType,
                                                                c.document, document.Receive()))
            << c.name;
        try {
            switch (i) {
            case 0: helper.AccessConsumableConfigCap(document.Get()); break;
            case 1: helper.AccessConsumableInfoSequence(document.Get()); break;
            case 2: helper.AccessProductConsumableInfo(document.Get()); break;
            case 3: helper.AccessDiskDrive(document.Get()); break;
            // Row 4 and anything after it fall through to AccessDiskDriveCap.
            default: helper.AccessDiskDriveCap(document.Get()); break;
            }
            // Reached only when the accessor returned instead of throwing.
            ADD_FAILURE() << c.name;
        } catch (const CXmlNotAccessibleException& error) {
            EXPECT_STREQ(c.thrown, error.what()) << c.name;
        }
    }
}

// GetConfigDocument throws the same message for a document of another family (InternalPrintDyn)
// and for null. It accepts a configuration document and exposes its root.
TEST(ConfigDataAdaptorHelper, TheCastRefusesDeviceProtocolDocumentsAndNull)
{
    CConfigPrinter printer;
    KvUtils::TDisposablePtr<IXmlDocument> vedra;
    ASSERT_EQ(S_OK, printer.Factories().CreateEmptyDocument(VedraResources::InternalPrintDyn.ResourceType,
                                                            vedra.Receive()));
    // The null entry is cast so that the braced list deduces one pointer type.
    for (IXmlDocument* document : {vedra.Get(), static_cast<IXmlDocument*>(nullptr)}) {
        try {
            GetConfigDocument(document);
            ADD_FAILURE();
        } catch (const CXmlNotAccessibleException& error) {
            EXPECT_STREQ("IXmlDocument::GetDocument: document not of expected type", error.what());
        }
    }
    KvUtils::TDisposablePtr<IXmlDocument> config;
    ASSERT_EQ(S_OK, printer.Factories().CreateEmptyDocument(VedraResources::ConsumableConfigDyn.ResourceType,
                                                            config.Receive()));
    // An empty ConsumableConfigDyn document already has its root element.
    EXPECT_TRUE(GetConfigDocument(config.Get()).ConsumableConfigDyn.exists());
}

struct MarkerCase {
    const char* name;
    const char* state;
    int32_t color, marker;
};

TEST(ConfigDataAdaptorHelper, PersistentStatesGiveColourAndMarker)
{
    const MarkerCase cases[] = {
        {"K nonOrv", "<dd:ConsumableLabelCode>K</dd:ConsumableLabelCode><dd:PersistentMarkerState>nonOrv"
                     "</dd:PersistentMarkerState>", 10, 3},
        {"unsupported", "<dd:ConsumableLabelCode>C</dd:ConsumableLabelCode><dd:PersistentMarkerState>unsupported"
                        "</dd:PersistentMarkerState>", 5, 4},
        {"the first marker counts", "<dd:ConsumableLabelCode>M</dd:ConsumableLabelCode><dd:PersistentMarkerState>"
                                    "expired</dd:PersistentMarkerState><dd:PersistentMarkerState>nonOrv"
                                    "</dd:PersistentMarkerState>", 15, 1},
        {"unknown marker", "<dd:ConsumableLabelCode>Y</dd:ConsumableLabelCode><dd:PersistentMarkerState>rusty"
                           "</dd:PersistentMarkerState>", 23, 0},
        {"unknown label", "<dd:ConsumableLabelCode>Q</dd:ConsumableLabelCode>", 31, 0},
    };
    CConfigDataAdaptorHelper helper(nullptr);
    for (const MarkerCase& c : cases) {
        const cx::CKvConfigXml document = Parse(ConfigDocument(
            "ccdyn:ConsumableConfigDyn",
            ConsumableInfo(std::string("<ccdyn:ConsumablePersistentState>") + c.state + "</ccdyn:ConsumablePersistentState>")));
        int32_t color = -1, marker = -1;
        EXPECT_EQ(S_OK, helper.ParseConsumablePersistentState(FirstInfo(document).ConsumablePersistentState.first(),
                                                             color, marker))
            << c.name;
        EXPECT_EQ(c.color, color) << c.name;
        EXPECT_EQ(c.marker, marker) << c.name;
    }
}

TEST(ConfigDataAdaptorHelper, MarkerFlagsAreKeptPerColourAndOnlySet)
{
    CConfigDataAdaptorHelper helper(nullptr);
    InkSupplyInfo info;
    helper.UpdateInkSupplyInfo(info, true, 10, 3);
    helper.UpdateInkSupplyInfo(info, false, 10, 3);
    helper.UpdateInkSupplyInfo(info, true, 5, 4);
    helper.UpdateInkSupplyInfo(info, false, 5, 1);
    ASSERT_EQ(2u, info.PersistentStates.size());
    const PersistentMarkerFlags& black = info.PersistentStates[0];
    EXPECT_EQ(10, black.Color);
    EXPECT_TRUE(black.SupplyNonOrv && black.PrintheadNonOrv);
    EXPECT_FALSE(black.SupplyMarked || black.PrintheadMarked);
    const PersistentMarkerFlags& cyan = info.PersistentStates[1];
    EXPECT_EQ(5, cyan.Color);
    EXPECT_TRUE(cyan.SupplyMarked && cyan.PrintheadMarked);
    EXPECT_FALSE(cyan.SupplyNonOrv || cyan.PrintheadNonOrv);
    EXPECT_EQ(0.0, cyan.InkUsedMilliliters);
}

// A cache that answers every read with success and no document.
class CNoDocumentCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // Registration succeeds without storing anything.
    HRESULT RegisterResource(const std::wstring&, const std::wstring&, int32_t, const std::wstring&) override
    {
        return S_OK;
    }
    HRESULT OpenSession(KvUtils::CProgressAggregator*, DWORD) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    HRESULT GetLastRawXMLData(const std::wstring&, std::string&, KvUtils::CProgressAggregator*, bool) override
    {
        return S_OK;
    }
    HRESULT GetDocument(const std::wstring&, const std::wstring&, std::wstring&, IXmlDocument** document,
                        KvUtils::CProgressAggregator*, bool) override
    {
        // Every GetDocument overload reports success yet returns no document, so callers must
        // check the pointer as well as the HRESULT.
        return None(document);
    }
    HRESULT GetDocument(const std::wstring&, const std::wstring&, IXmlDocument** document,
                        KvUtils::CProgressAggregator*) override
    {
        return None(document);
    }
    HRESULT GetDocument(const std::wstring&, std::wstring&, IXmlDocument** document, KvUtils::CProgressAggregator*,
                        bool) override
    {
        return None(document);
    }
    HRESULT GetDocument(const std::wstring&, IXmlDocument** document, KvUtils::CProgressAggregator*, bool) override
    {
        return None(document);
    }
    HRESULT CreateEmptyDocument(const std::wstring&, IXmlDocument** document) override { return None(document); }
    HRESULT PurgeDocument(const std::wstring&, bool) override { return S_OK; }
    // Clears the URI instead of leaving the caller's text in place.
    HRESULT GetResourceURI(const std::wstring&, std::wstring& uri) override
    {
        uri.clear();
        return S_OK;
    }
    const char* GetTypeName() override { return "CNoDocumentCache"; }

private:
    // Writes null through the out pointer and reports success. It dereferences the pointer
    // unchecked, so callers must pass a valid one.
    static HRESULT None(IXmlDocument** document)
    {
        *document = nullptr;
        return S_OK;
    }
};

// Path under which the Nimbulo dynamic configuration is served.
const wchar_t kNimbuloUri[] = L"/Nimbulo/Config";

// One cloud-state row: the NimbuloConfigDyn body, the expected HRESULT, and the ConnectionState
// left in the info afterwards.
struct CloudStateCase {
    const char* name;
    const char* body;  // null: the type is not registered
    HRESULT result;
    const wchar_t* state;
};

// The XMPP connection state is copied only on success. A missing element gives
// ServiceError_ResourceNotAccessible and an unregistered type gives
// ServiceError_ResourceNotRegistered, and both leave ConnectionState at its preset value. The
// second constructor argument is null throughout.
TEST(NimbuloConfigDynDataAdaptorHelper, CloudConnectionStateIsReadLikeEveryOtherValue)
{
    const CloudStateCase cases[] = {
        {"connected", "<nimb:XMPPConnectionState>connected</nimb:XMPPConnectionState>", S_OK, L"connected"},
        {"no state element", "<nimb:PrinterID>p</nimb:PrinterID>", KvErrorCode::ServiceError_ResourceNotAccessible,
         L"before"},
        {"not registered", nullptr, KvErrorCode::ServiceError_ResourceNotRegistered, L"before"},
    };
    for (const CloudStateCase& c : cases) {
        CConfigPrinter printer;
        // Rows without a body leave the type unregistered in this printer's cache.
        if (c.body)
            printer.Serve(VedraResources::NimbuloResourceType_NimbuloConfigDyn.ResourceType, kNimbuloUri,
                          ConfigDocument("nimb:NimbuloConfigDyn", c.body));
        CNimbuloConfigDynDataAdaptorHelper helper(&printer.Cache(), nullptr);
        InkSubscriptionInfo info;
        // Preset so that any write by a failing read would show.
        info.ConnectionState = L"before";
        EXPECT_EQ(c.result, helper.GetCloudConnectioState(info, nullptr)) << c.name;
        EXPECT_EQ(std::wstring(c.state), info.ConnectionState) << c.name;
    }

    InkSubscriptionInfo info;
    info.ConnectionState = L"before";
    CNimbuloConfigDynDataAdaptorHelper withoutCache(nullptr, nullptr);
    // With no cache at all, the helper fails before any read.
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, withoutCache.GetCloudConnectioState(info, nullptr));
    // Reference counted by hand: AddRef before the helper borrows it, Dispose only after the inner
    // scope has destroyed that helper.
    auto* empty = new CNoDocumentCache();
    empty->AddRef();
    {
        CNimbuloConfigDynDataAdaptorHelper withoutDocument(empty, nullptr);
        // The cache reports S_OK but hands back no document, which the helper turns into
        // E_ACCESSDENIED.
        EXPECT_EQ(E_ACCESSDENIED, withoutDocument.GetCloudConnectioState(info, nullptr));
    }
    empty->Dispose();
    // None of the failing reads touched the connection state.
    EXPECT_EQ(L"before", info.ConnectionState);
}

} // namespace
