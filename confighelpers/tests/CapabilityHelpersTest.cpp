// What a printer's consumables and media handling can do, whether it calibrates by scanning, and
// its supplies-ordering request, each over a document written as printers write it.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/CalibrationCapabilitiesDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigCapDataAdaptorHelper.h"
#include "confighelpers/MediaHandlingCapDataAdaptorHelper.h"
#include "confighelpers/ShopForSuppliesDataAdaptorHelper.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
using KvErrorCode::ServiceError_ResourceNotAccessible;

namespace {

// Wraps the body in a document whose root is cccap:ConsumableConfigCap. The consumable helper
// accepts this root; the last row of the first test uses a different root to show it is refused.
std::string Cap(const std::string& body)
{
    return ConfigDocument("cccap:ConsumableConfigCap", body);
}

std::string ProductCap(const std::string& body)
{
    // This is the product-level section. It holds the alignment modes, the slot direction and the
    // anti-theft element that the helper reads.
    return "<cccap:ProductConsumableInfoCap>" + body + "</cccap:ProductConsumableInfoCap>";
}

std::string InfoCap(const std::string& body)
{
    // This is the section for the consumable type list and reserve support. Row 2 puts an empty
    // one before a filled one and expects no categories, so only the first such section is
    // consulted.
    return "<cccap:ConsumableInfoCap>" + body + "</cccap:ConsumableInfoCap>";
}

std::string Types(const std::string& values)
{
    return "<cccap:ConsumableTypeEnumSupport>" + values + "</cccap:ConsumableTypeEnumSupport>";
}

std::string Type(const char* value)
{
    return std::string("<dd:ConsumableTypeEnum>") + value + "</dd:ConsumableTypeEnum>";
}

// This is the result every query gives when the served document has the wrong root element.
const HRESULT kRefused = KvErrorCode::VedraError_UnexpectedRootElement;

// Each row is one served document, with the result and output value expected from each of the
// helper's five queries.
struct CapCase {
    const char* name;
    std::string document;
    HRESULT alignmentResult;
    // This is 0 whenever the query fails or the text is unknown. Row 1 expects 3 from
    // semiAutomatic, the first of the two modes listed.
    int32_t alignment;
    HRESULT directionResult;
    int32_t direction;
    HRESULT categoriesResult;
    std::set<int32_t> categories;  // added to {99}
    // Anti-theft succeeds whenever the element is present. The value is true only for
    // access="readWrite"; it is false for readOnly or when access is missing.
    HRESULT antiTheftResult;
    bool antiTheft;
    bool reserve;  // preset true
};

TEST(ConsumableConfigCapHelper, CapabilityEdges)
{
    // Row 1 lists four types but expects three new categories, and row 3's two printhead types
    // collapse into the single category 3. This means several type names can share one category
    // number.
    const CapCase cases[] = {
        {"only the first alignment mode counts; readWrite anti-theft",
         Cap(ProductCap("<cccap:AlignmentModeSupport><dd:AlignmentMode>semiAutomatic</dd:AlignmentMode>"
                        "<dd:AlignmentMode>automatic</dd:AlignmentMode></cccap:AlignmentModeSupport>"
                        "<cccap:ConsumableSlotDirectionSupport><dd:ConsumableSlotDirection>rightToLeft"
                        "</dd:ConsumableSlotDirection></cccap:ConsumableSlotDirectionSupport>"
                        "<cccap:AntiTheftModeSupport access=\"readWrite\"/>") +
             InfoCap(Types(Type("ink") + Type("introInkCartridge") + Type("toner") + Type("stapler")) +
                     "<cccap:ConsumableReserveInfoSupport/>")),
         S_OK, 3, S_OK, 2, S_OK, {1, 2, 4, 99}, S_OK, true, true},
        {"unknown texts still succeed with 0; readOnly anti-theft",
         Cap(ProductCap("<cccap:AlignmentModeSupport><dd:AlignmentMode>Automatic</dd:AlignmentMode>"
                        "</cccap:AlignmentModeSupport><cccap:ConsumableSlotDirectionSupport><dd:ConsumableSlotDirection>"
                        "sideways</dd:ConsumableSlotDirection></cccap:ConsumableSlotDirectionSupport>"
                        "<cccap:AntiTheftModeSupport access=\"readOnly\"/>") +
             InfoCap("") + InfoCap(Types(Type("printhead")))),
         S_OK, 0, S_OK, 0, ServiceError_ResourceNotAccessible, {99}, S_OK, false, false},
        {"anti-theft without access; printheads",
         Cap(ProductCap("<cccap:AntiTheftModeSupport/>") + InfoCap(Types(Type("introPrinthead") + Type("printhead")))),
         ServiceError_ResourceNotAccessible, 0, ServiceError_ResourceNotAccessible, 0, S_OK, {3, 99}, S_OK, false, false},
        {"nothing at all", Cap(""), ServiceError_ResourceNotAccessible, 0, ServiceError_ResourceNotAccessible, 0,
         ServiceError_ResourceNotAccessible, {99}, ServiceError_ResourceNotAccessible, false, true},
        {"another root: the factory refuses it", ConfigDocument("cccap:ConsumableConfigDyn", ""), kRefused, 0, kRefused,
         0, kRefused, {99}, kRefused, false, true},
    };
    // A fresh printer and helper per row keep one row's cached document out of the next.
    for (const CapCase& c : cases) {
        CConfigPrinter printer;
        printer.Serve(VedraResources::ConsumableConfigCap.ResourceType, L"/DevMgmt/ConsumableConfigCap.xml", c.document);
        CConsumableConfigCapDataAdaptorHelper helper(&printer.Cache());
        // The preset 7 matches no expected value. Every row therefore proves the helper wrote the
        // output, including the 0 it writes when it fails.
        int32_t alignment = 7, direction = 7;
        EXPECT_EQ(c.alignmentResult, helper.GetPenAlignmentMode(alignment, nullptr)) << c.name;
        EXPECT_EQ(c.alignment, alignment) << c.name;
        EXPECT_EQ(c.directionResult, helper.GetPenSlotDirectionality(direction, nullptr)) << c.name;
        EXPECT_EQ(c.direction, direction) << c.name;
        // The helper inserts into the caller's set without clearing it. That is why 99 survives in
        // every expected set, even when the query fails.
        std::set<int32_t> categories = {99};
        EXPECT_EQ(c.categoriesResult, helper.GetSupportedConsumableCategories(categories, nullptr)) << c.name;
        EXPECT_EQ(c.categories, categories) << c.name;
        // Starting from the opposite of the expected value makes an untouched output fail the
        // check.
        bool antiTheft = !c.antiTheft;
        EXPECT_EQ(c.antiTheftResult, helper.IsAntiTheftSupported(antiTheft, nullptr)) << c.name;
        EXPECT_EQ(c.antiTheft, antiTheft) << c.name;
        bool reserve = true;
        const HRESULT reserveResult = helper.IsConsumableReserveInfoSupported(reserve, nullptr);
        // The reserve query succeeds for every accepted document, even one with no info section.
        // It fails only for the refused root. In those two rows the output stays at its preset
        // true; it is written only when an info section exists.
        EXPECT_EQ(c.alignmentResult == kRefused ? kRefused : S_OK, reserveResult) << c.name;
        EXPECT_EQ(c.reserve, reserve) << c.name;
    }
}

std::string MediaCap(const std::string& body)
{
    // The current root namespace. The older mhcap root is accepted too, as the "older namespace"
    // row shows.
    return ConfigDocument("mhcap2:MediaHandlingCap", body);
}

std::string Accessories(const std::string& functions)
{
    // Accessories are listed as function types inside the accessories section; the helper looks
    // for adf and autoDuplexor among them.
    return "<mhcap:AccessoriesCap><mhcap:MediaHandlingDeviceFunctionTypeSupport>" + functions +
           "</mhcap:MediaHandlingDeviceFunctionTypeSupport></mhcap:AccessoriesCap>";
}

std::string Function(const char* value)
{
    return std::string("<dd:MediaHandlingDeviceFunctionType>") + value + "</dd:MediaHandlingDeviceFunctionType>";
}

struct MediaCase {
    const char* name;
    std::string document;  // empty: the type is not registered
    HRESULT result;
    // Both outputs are set false in every failing row. They are also false when the document has
    // no accessories section, which still succeeds.
    bool adf, duplexer;
};

TEST(MediaHandlingCapHelper, AdfAndDuplexerAmongTheAccessories)
{
    // A list naming neither adf nor autoDuplexor fails with ServiceError_ResourceNotAccessible,
    // while a missing accessories section succeeds. Matching is case-sensitive, so "ADF" counts as
    // neither.
    const MediaCase cases[] = {
        {"adf only", MediaCap(Accessories(Function("adf"))), S_OK, true, false},
        {"both", MediaCap(Accessories(Function("staple") + Function("autoDuplexor") + Function("adf"))), S_OK, true, true},
        {"staple and punch only", MediaCap(Accessories(Function("staple") + Function("punch"))),
         ServiceError_ResourceNotAccessible, false, false},
        {"no accessories", MediaCap(""), S_OK, false, false},
        {"capitals are not recognised", MediaCap(Accessories(Function("ADF"))), ServiceError_ResourceNotAccessible, false,
         false},
        {"the older namespace", ConfigDocument("mhcap:MediaHandlingCap", Accessories(Function("autoDuplexor"))), S_OK,
         false, true},
        {"not offered", "", E_ACCESSDENIED, false, false},
    };
    for (const MediaCase& c : cases) {
        CConfigPrinter printer;
        // The "not offered" row serves nothing, so the cache has no such resource, and the query
        // yields E_ACCESSDENIED.
        if (!c.document.empty())
            printer.Serve(VedraResources::MediaHandlingCap.ResourceType, L"/DevMgmt/MediaHandlingCap.xml", c.document);
        CMediaHandlingCapDataAdaptorHelper helper(&printer.Cache());
        // Both outputs start true, so the false values expected on failure prove the helper clears
        // them.
        bool adf = true, duplexer = true;
        EXPECT_EQ(c.result, helper.IsAdfandDuplexorSupported(adf, duplexer, nullptr)) << c.name;
        EXPECT_EQ(c.adf, adf) << c.name;
        EXPECT_EQ(c.duplexer, duplexer) << c.name;
    }
    // With no cache the helper reports ServiceError_NotInitialized and still clears both outputs.
    CMediaHandlingCapDataAdaptorHelper withoutCache(nullptr);
    bool adf = true, duplexer = true;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, withoutCache.IsAdfandDuplexorSupported(adf, duplexer, nullptr));
    EXPECT_FALSE(adf || duplexer);
}

struct CalibrationCase {
    const char* name;
    std::string document;
    HRESULT result;
    bool supported;
};

TEST(CalibrationCapabilitiesHelper, ScanCalibrationAnswers)
{
    // Builds a capabilities document whose ScanCalibration element holds exactly the given text.
    auto caps = [](const char* value) {
        return ConfigDocument("cal:Capabilities", std::string("<cal:ScanCalibration>") + value + "</cal:ScanCalibration>");
    };
    // Both "true" and "1" mean supported, and "false" and "0" do not. A missing element is a
    // successful false, not a failure.
    const CalibrationCase cases[] = {
        {"true", caps("true"), S_OK, true},
        {"1", caps("1"), S_OK, true},
        {"false", caps("false"), S_OK, false},
        {"0", caps("0"), S_OK, false},
        {"no answer", ConfigDocument("cal:Capabilities", ""), S_OK, false},
    };
    // One default manifest is shared by every helper in this test.
    const CManifestInformation manifest;
    for (const CalibrationCase& c : cases) {
        CConfigPrinter printer;
        printer.Serve(VedraResources::CalibrationType_Capabilities.ResourceType, L"/Calibration/Capabilities", c.document);
        CCalibrationCapabilitiesDataAdaptorHelper helper(&printer.Cache(), manifest);
        bool supported = !c.supported;
        EXPECT_EQ(c.result, helper.IsScanCalibrationSupported(supported, nullptr)) << c.name;
        EXPECT_EQ(c.supported, supported) << c.name;
    }
    // Here the printer serves no capabilities document, so the result is
    // ServiceError_ResourceNotRegistered and the output is still cleared.
    CConfigPrinter printer;
    CCalibrationCapabilitiesDataAdaptorHelper unregistered(&printer.Cache(), manifest);
    bool supported = true;
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, unregistered.IsScanCalibrationSupported(supported, nullptr));
    EXPECT_FALSE(supported);
}

TEST(ShopForSuppliesHelper, TheRequestAsGivenOrWithAReferrer)
{
    // The printer's own request already carries one referrer of type app, which the checks below
    // locate by its text.
    const std::string request = ConfigDocument(
        "ss:ShopForSuppliesRequest", "<ss:Referrer type=\"app\">first</ss:Referrer>");
    CConfigPrinter printer;
    printer.Serve(VedraResources::ShopForSupplies.ResourceType, L"/DevMgmt/ShopForSupplies.xml", request);
    CShopForSuppliesDataAdaptorHelper helper(&printer.Cache());
    std::string plain;
    ASSERT_EQ(S_OK, helper.GetShopForSuppliesXml(plain, nullptr));
    EXPECT_NE(std::string::npos, plain.find(">first</"));

    std::string same;
    // If either the type or the text is empty, no referrer is added and the result equals the
    // plain fetch.
    EXPECT_EQ(S_OK, helper.GetShopForSuppliesXml(L"", L"text", same, nullptr));
    EXPECT_EQ(plain, same) << "an empty type leaves the request as it is";
    EXPECT_EQ(S_OK, helper.GetShopForSuppliesXml(L"web", L"", same, nullptr));
    EXPECT_EQ(plain, same) << "an empty text too";

    std::string referred;
    // When both are given, a second Referrer with type "web" is placed after the printer's one.
    ASSERT_EQ(S_OK, helper.GetShopForSuppliesXml(L"web", L"second", referred, nullptr));
    const size_t first = referred.find(">first</");
    const size_t second = referred.find(">second</");
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second) << "appended after the printer's own";
    EXPECT_NE(std::string::npos, referred.find("type=\"web\""));
    std::string again;
    // The added referrer does not change the cached document, so a later plain fetch returns the
    // original request.
    ASSERT_EQ(S_OK, helper.GetShopForSuppliesXml(again, nullptr));
    EXPECT_EQ(plain, again) << "the next fetch is the printer's request again";

    CConfigPrinter broken;
    broken.Serve(VedraResources::ShopForSupplies.ResourceType, L"/DevMgmt/ShopForSupplies.xml", "<nonsense");
    CShopForSuppliesDataAdaptorHelper failing(&broken.Cache());
    // A malformed document gives VedraError_XmlLoadFailed, and the output string is emptied rather
    // than left stale.
    std::string none = "stale";
    EXPECT_EQ(KvErrorCode::VedraError_XmlLoadFailed, failing.GetShopForSuppliesXml(L"web", L"x", none, nullptr));
    EXPECT_TRUE(none.empty());
}

} // namespace
