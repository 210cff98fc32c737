// The configuration document factories and the helpers' static tables. The roots and namespaces
// below are written from the wire format, not from the schema data file, so a wrong binding shows.
#include "confighelpers/ConfigXmlDocumentFactories.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "confighelpers/ConfigStaticTables.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

namespace {

// One row per factory. make constructs it; type is the resource type it reports; root is the
// root's local name; nsPath follows the schema domain in the namespace. xsd is the schema file
// name an empty document must mention, and writable says whether CreateEmptyDocument succeeds.
struct FactoryCase {
    const char* name;
    std::function<CConfigXsdFactory*()> make;
    const wchar_t* type;
    const char* root;       // local name
    const char* nsPath;     // after the schema domain
    const char* xsd;
    bool writable;
};

// FIXED builds factories whose resource type is fixed. GIVEN passes the type to the constructor,
// for classes that serve several types, such as the adapter, profile and web firmware update
// factories.
#define FIXED(Class) [] { return static_cast<CConfigXsdFactory*>(new Class()); }
#define GIVEN(Class, Type) [] { return static_cast<CConfigXsdFactory*>(new Class(Type)); }

// Namespace paths shared by rows that come from one schema.
const char kCal[] = "/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08";
const char kIo[] = "/schemas/imaging/con/vedra/iomgmt/2008/11/30";
const char kNimb[] = "/schemas/imaging/con/nimbulo/2010/04/30";
const char kFwudyn[] = "/schemas/imaging/con/vedra/firmwareupdatedyn/2010/12/12";
const char kCs[] = "/schemas/imaging/con/vedra/consumablesubscription/2012/06/18";

// Row order matters. NullOutParameters takes row 1 as ConsumableConfigDyn. The other-root test
// walks to the next row with a different root, skipping neighbours that share one: EthernetAdapter
// and WifiAdapter ("Adapter"), Profile and ActiveProfile, and the two web firmware update rows.
const FactoryCase kFactories[] = {
    {"ConsumableConfigCap", FIXED(CConsumableConfigCapXmlDocumentFactory), L"vedra:orvVedraConsumableConfigCap",
     "ConsumableConfigCap", "/schemas/imaging/con/vedra/consumableconfigcap/2007/11/19", "ConsumableConfigCap.xsd", false},
    {"ConsumableConfigDyn", FIXED(CConsumableConfigDynXmlDocumentFactory), L"vedra:orvVedraConsumableConfigDyn",
     "ConsumableConfigDyn", "/schemas/imaging/con/vedra/consumableconfigdyn/2007/11/19", "ConsumableConfigDyn.xsd", true},
    {"CalibrationState", FIXED(CCalibrationStateXmlDocumentFactory), L"cal:CalibrationType/CalibrationState",
     "CalibrationState", kCal, "MarkingAgentCalibration_025.xsd", true},
    {"CalibrationCapabilities", FIXED(CCalibrationCapabilitiesXmlDocumentFactory), L"cal:CalibrationType/Capabilities",
     "Capabilities", kCal, "MarkingAgentCalibration_025.xsd", true},
    {"ShopForSupplies", FIXED(CShopForSuppliesXmlDocumentFactory), L"vedra:orvVedraShopForSupplies",
     "ShopForSuppliesRequest", "/schemas/imaging/tns/shopforsuppliesrequest/2007/11/07", "ShopForSupplies.xsd", false},
    {"Adapters", FIXED(CAdaptersXmlDocumentFactory), L"io:IoMgmtResourceType/Adapters", "Adapters", kIo, "IoMgmt.xsd", false},
    {"EthernetAdapter", GIVEN(CAdapterXmlDocumentFactory, L"io:IoMgmtResourceType/EthernetAdapter"),
     L"io:IoMgmtResourceType/EthernetAdapter", "Adapter", kIo, "IoMgmt.xsd", true},
    {"WifiAdapter", GIVEN(CAdapterXmlDocumentFactory, L"io:IoMgmtResourceType/WifiAdapter"),
     L"io:IoMgmtResourceType/WifiAdapter", "Adapter", kIo, "IoMgmt.xsd", true},
    {"WifiNetworks", FIXED(CWifiNetworksXmlDocumentFactory), L"io:IoMgmtResourceType/WifiNetworks", "WifiNetworks", kIo,
     "IoMgmt.xsd", false},
    {"Profiles", FIXED(CProfilesXmlDocumentFactory), L"io:IoMgmtResourceType/Profiles", "Profiles", kIo, "IoMgmt.xsd", false},
    {"Profile", GIVEN(CProfileXmlDocumentFactory, L"io:IoMgmtResourceType/Profile"), L"io:IoMgmtResourceType/Profile",
     "Profile", kIo, "IoMgmt.xsd", true},
    {"ActiveProfile", GIVEN(CProfileXmlDocumentFactory, L"io:IoMgmtResourceType/ActiveProfile"),
     L"io:IoMgmtResourceType/ActiveProfile", "Profile", kIo, "IoMgmt.xsd", true},
    {"Protocols", FIXED(CProtocolsXmlDocumentFactory), L"io:IoMgmtResourceType/Protocols", "Protocols", kIo, "IoMgmt.xsd", false},
    {"ManualSupportedPatterns", FIXED(CManualSupportedPatternsXmlDocumentFactory),
     L"cal:CalibrationType/ManualSupportedPatterns", "ManualSupportedPatterns", kCal, "MarkingAgentCalibration_025.xsd", false},
    {"ManualSelectedPatterns", FIXED(CManualSelectedPatternsXmlDocumentFactory),
     L"cal:CalibrationType/ManualSelectedPatterns", "ManualSelectedPatterns", kCal, "MarkingAgentCalibration_025.xsd", true},
    {"ProductUsageDyn", FIXED(CProductUsageDynXmlDocumentFactory_Config), L"vedra:orvVedraProductUsageDyn",
     "ProductUsageDyn", "/schemas/imaging/con/vedra/productusagedyn/2007/12/11", "ProductUsageDyn.xsd", false},
    {"NetAppsDyn", FIXED(CNetAppsDynXmlDocumentFactory), L"vedra:orvVedraNetAppsDyn", "NetAppsDyn",
     "/schemas/imaging/con/vedra/netappdyn/2009/06/24", "NetAppsDyn.xsd", true},
    {"NetAppsCap", FIXED(CNetAppsCapXmlDocumentFactory), L"vedra:orvVedraNetAppsCap", "NetAppsCap",
     "/schemas/imaging/con/vedra/netappcap/2009/06/24", "NetAppsCap.xsd", false},
    {"NimbuloConfigCap", FIXED(CNimbuloConfigCapXmlDocumentFactory), L"nimb:NimbuloResourceType/NimbuloConfigCap",
     "NimbuloConfigCap", "/schemas/imaging/con/vedra/NimbuloConfigCap/2010/04/30", "NimbuloConfigCap.xsd", true},
    {"NimbuloConfigDyn", FIXED(CNimbuloConfigDynXmlDocumentFactory), L"nimb:NimbuloResourceType/NimbuloConfigDyn",
     "NimbuloConfigDyn", kNimb, "NimbuloConfigDyn.xsd", true},
    {"UsageDataCollectionSetting", FIXED(CUsageDataCollectionSettingXmlDocumentFactory),
     L"nimb:NimbuloResourceType/UsageDataCollectionSetting", "UsageDataCollectionSetting", kNimb, "nimbulo/nimbulo.xsd", true},
    {"WebFirmwareUpdateState",
     GIVEN(CWebFirmwareUpdateStateXmlDocumentFactory, L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"),
     L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", "WebFirmwareUpdateState",
     "/schemas/imaging/con/webfirmwareupdatedyn/2010/09/29", "WebFirmwareUpdateDyn.xsd", true},
    {"WebFirmwareUpdateSession",
     GIVEN(CWebFirmwareUpdateStateXmlDocumentFactory, L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"),
     L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", "WebFirmwareUpdateState",
     "/schemas/imaging/con/webfirmwareupdatedyn/2010/09/29", "WebFirmwareUpdateDyn.xsd", true},
    {"FirmwareUpdateState",
     GIVEN(CWebFWUpdateVedraStateXmlDocumentFactory, L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"),
     L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", "FirmwareUpdateState", kFwudyn, "FirmwareUpdateDyn.xsd", true},
    {"MediaHandlingCap", FIXED(CMediaHandlingCapXmlDocumentFactory), L"vedra:orvVedraMediaHandlingCap", "MediaHandlingCap",
     "/schemas/imaging/con/vedra/mediahandlingcap/2007/11/26", "MediaHandlingCap.xsd", false},
    {"MediaHandlingDyn", FIXED(CMediaHandlingDynXmlDocumentFactory), L"vedra:orvVedraMediaHandlingDyn", "MediaHandlingDyn",
     "/schemas/imaging/con/vedra/mediahandlingdyn/2007/11/21", "MediaHandlingDyn.xsd", false},
    {"VsaCodes", FIXED(CVsaCodesXmlDocumentFactory), L"io:IoMgmtResourceType/VsaCodes", "VsaCodes", kIo, "IoMgmt.xsd", false},
    {"ConsumableSubscriptionInfo", FIXED(CConsumableSubscriptionInfoXmlDocumentFactory),
     L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", "ConsumableSubscriptionInfo", kCs,
     "ConsumableSubscription.xsd", true},
    {"ConsumableSubscriptionConfig", FIXED(CConsumableSubscriptionConfigXmlDocumentFactory),
     L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", "ConsumableSubscriptionConfig", kCs,
     "ConsumableSubscription.xsd", true},
    {"ConsumableSubscriptionUnsecureConfig", FIXED(CConsumableSubscriptionUnsecureConfigXmlDocumentFactory),
     L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionUnsecureConfig", "ConsumableSubscriptionUnsecureConfig",
     kCs, "ConsumableSubscription.xsd", true},
    {"DiskDriveCap", FIXED(CDiskDriveCapXmlDocumentFactory), L"rdd:DiskDriveResourceType/DiskDriveCap", "DiskDriveCap",
     "/schemas/imaging/con/vedra/diskdrivecap/2013/08/03", "DiskDriveCap.xsd", false},
    {"DiskClaimState", FIXED(CDiskDriveXmlDocumentFactory), L"rdd:DiskDriveResourceType/DiskClaimState", "DiskClaimState",
     "/schemas/imaging/con/vedra/diskdrive/2013/08/03", "DiskDrive.xsd", true},
    {"FirmwareUpdateConfig",
     GIVEN(CFirmwareUpdateConfigXmlDocumentFactory, L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig"),
     L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", "FirmwareUpdateConfig", kFwudyn, "FirmwareUpdateDyn.xsd", true},
    {"NetAppsSecureCap", FIXED(CNetAppsSecureCapXmlDocumentFactory), L"nasdyn:NetAppsSecureResourceType/NetAppsSecureCap",
     "NetAppsSecureCap", "/schemas/imaging/con/vedra/netappseccap/2012/11/15", "NetAppsSecureCap.xsd", false},
    {"NetAppsSecureDyn", FIXED(CNetAppsSecureDynXmlDocumentFactory), L"nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn",
     "NetAppsSecureDyn", "/schemas/imaging/con/vedra/netappsecdyn/2012/11/15", "NetAppsSecureDyn.xsd", true},
    {"claimPostcard", FIXED(CGen2CloudServiceXmlDocumentFactory), L"gc:Gen2CloudServiceResourceType/claimPostcard",
     "Postcard", "/schemas/imaging/con/gen2cloudservice/2015/07/27", "Gen2CloudService.xsd", true},
    {"OOBEStatus", FIXED(COOBEStatusXmlDocumentFactory), L"ob:OOBEResourceType/Status", "OOBEStatus",
     "/schemas/imaging/con/vedra/oobe/2015/12/14", "OOBE.xsd", true},
};

#undef FIXED
#undef GIVEN

std::string Namespace(const char* path)
{
    return std::string("http://") + KV_SCHEMA_DOMAIN_A + path;
}

// Builds a document consisting of the XML declaration and one empty root, with prefix p bound to
// ns.
std::string RootDocument(const char* root, const std::string& ns)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:") + root + " xmlns:p=\"" + ns + "\"/>";
}

// Adds a reference on construction and disposes it on destruction. The factory made in each
// iteration is therefore released even when an ASSERT leaves the test early.
struct Held {
    explicit Held(CConfigXsdFactory* f) : factory(f) { factory->AddRef(); }
    ~Held() { factory->Dispose(); }
    CConfigXsdFactory* factory;
};

} // namespace

// Each factory reports its row's type, and a document it deserializes from the row's root carries
// that same type.
TEST(ConfigFactories, RightRootIsAcceptedAndCarriesTheFactorysType)
{
    for (const FactoryCase& c : kFactories) {
        Held held(c.make());
        EXPECT_EQ(std::wstring(c.type), held.factory->GetResourceType()) << c.name;
        TDisposablePtr<IXmlDocument> document;
        ASSERT_EQ(S_OK, held.factory->DeserializeFromText(RootDocument(c.root, Namespace(c.nsPath)), document.Receive()))
            << c.name;
        std::wstring type;
        document->GetResourceType(type);
        EXPECT_EQ(std::wstring(c.type), type) << c.name;
    }
}

// A root is known by its local name, as the binding's members find elements: a printer may write
// it in another version of its namespace (the two media handling namespaces) or in none.
TEST(ConfigFactories, AnotherRootIsRefusedAndTheRightNameIsAcceptedInAnyNamespace)
{
    const size_t count = sizeof(kFactories) / sizeof(kFactories[0]);
    for (size_t i = 0; i < count; ++i) {
        const FactoryCase& c = kFactories[i];
        Held held(c.make());
        // The next row whose root differs: a well-formed document of another resource.
        const FactoryCase* other = nullptr;
        // k starts at 1 and wraps with modulo, so the search never picks row i itself. For
        // EthernetAdapter (row 6), row 7 shares "Adapter" and is skipped, so WifiNetworks (row 8)
        // is chosen.
        for (size_t k = 1; k < count && other == nullptr; ++k) {
            const FactoryCase& candidate = kFactories[(i + k) % count];
            if (std::string(candidate.root) != c.root)
                other = &candidate;
        }
        // Null only if every row had the same root as c.
        ASSERT_NE(nullptr, other);
        // Each check pairs a text with its expected HRESULT. Another root is refused with
        // VedraError_UnexpectedRootElement, while the right local name passes under a changed
        // namespace or none.
        struct Root {
            const char* what;
            std::string text;
            HRESULT result;
        } roots[] = {
            {"another resource's root", RootDocument(other->root, Namespace(other->nsPath)),
             KvErrorCode::VedraError_UnexpectedRootElement},
            {"right name, another namespace", RootDocument(c.root, Namespace(c.nsPath) + "/other"), S_OK},
            {"right name, no namespace", std::string("<") + c.root + "/>", S_OK},
        };
        for (const Root& r : roots) {
            TDisposablePtr<IXmlDocument> document;
            EXPECT_EQ(r.result, held.factory->DeserializeFromText(r.text, document.Receive())) << c.name << ": " << r.what;
            // The out document must be set exactly when the call succeeded, and left empty on
            // refusal.
            EXPECT_EQ(SUCCEEDED(r.result), static_cast<bool>(document)) << c.name << ": " << r.what;
        }
    }
}

// MediaHandlingCap roots pass under both namespace versions printers write.
TEST(ConfigFactories, AMediaHandlingCapRootOfEitherNamespacePasses)
{
    const char* const namespaces[] = {"/schemas/imaging/con/vedra/mediahandlingcap/2007/11/26",
                                      "/schemas/imaging/con/vedra/mediahandlingcap/2009/06/25"};
    for (const char* ns : namespaces) {
        Held held(new CMediaHandlingCapXmlDocumentFactory());
        TDisposablePtr<IXmlDocument> document;
        EXPECT_EQ(S_OK, held.factory->DeserializeFromText(RootDocument("MediaHandlingCap", Namespace(ns)),
                                                          document.Receive()))
            << ns;
    }
}

// Empty, truncated, non-XML and mismatched-tag texts all give VedraError_XmlLoadFailed from every
// factory, and leave the out pointer null.
TEST(ConfigFactories, MalformedTextIsALoadFailure)
{
    const char* texts[] = {"", "<unclosed", "not xml at all", "<a><b></a>"};
    for (const FactoryCase& c : kFactories) {
        Held held(c.make());
        for (const char* text : texts) {
            // Preset to null so that a factory writing anything on failure shows.
            IXmlDocument* document = nullptr;
            EXPECT_EQ(KvErrorCode::VedraError_XmlLoadFailed, held.factory->DeserializeFromText(text, &document))
                << c.name << ": " << text;
            EXPECT_EQ(nullptr, document);
        }
    }
}

// Read-only resources refuse empty documents with E_FAIL and leave the pointer null. A writable
// resource serializes its empty document with the row's namespace and schema file name, and reads
// that text back as its own resource.
TEST(ConfigFactories, EmptyDocumentsExistOnlyForWritableResources)
{
    for (const FactoryCase& c : kFactories) {
        Held held(c.make());
        IXmlDocument* raw = nullptr;
        const HRESULT hr = held.factory->CreateEmptyDocument(&raw);
        TDisposablePtr<IXmlDocument> document(raw);
        if (!c.writable) {
            EXPECT_EQ(E_FAIL, hr) << c.name;
            EXPECT_EQ(nullptr, raw) << c.name;
            continue;
        }
        ASSERT_EQ(S_OK, hr) << c.name;
        std::string text;
        ASSERT_EQ(S_OK, document->Serialize(text)) << c.name;
        EXPECT_NE(std::string::npos, text.find(Namespace(c.nsPath))) << c.name << ": " << text;
        EXPECT_NE(std::string::npos, text.find(c.xsd)) << c.name << ": schema location missing: " << text;
        // What the factory writes it also reads back as its own resource.
        TDisposablePtr<IXmlDocument> reparsed;
        // Round trip: the serialized empty document must pass this factory's own root check.
        EXPECT_EQ(S_OK, held.factory->DeserializeFromText(text, reparsed.Receive())) << c.name << ": " << text;
    }
}

// The two methods report a null out parameter differently: DeserializeFromText gives E_INVALIDARG
// and CreateEmptyDocument gives E_ACCESSDENIED. kFactories[1] supplies the ConsumableConfigDyn
// namespace.
TEST(ConfigFactories, NullOutParameters)
{
    Held held(new CConsumableConfigDynXmlDocumentFactory());
    EXPECT_EQ(E_INVALIDARG, held.factory->DeserializeFromText(RootDocument("ConsumableConfigDyn",
                                                                           Namespace(kFactories[1].nsPath)),
                                                              nullptr));
    EXPECT_EQ(E_ACCESSDENIED, held.factory->CreateEmptyDocument(nullptr));
}

// IndexOf returns a value's position in its own list. The same text can sit at different positions
// in different lists: WPA_PSK is 5 among authentication modes and 6 among encryption types. The
// comparison is case sensitive, so "On" is not found.
TEST(ConfigStaticTables, EnumerationPositionsMatchTheSchemas)
{
    struct Case {
        const char* name;
        const CSchemaEnumeration& list;
        const wchar_t* value;
        int32_t position;
    } cases[] = {
        {"WPA_PSK authentication", s_AuthenticationModeValues, L"WPA_PSK", 5},
        {"WPA_PSK encryption", s_EncryptionTypeValues, L"WPA_PSK", 6},
        {"port type with a dot", s_DeviceConnectivityPortTypeValues, L"1284.4", 8},
        {"last resource type", s_IoMgmtResourceTypeValues, L"AllowedClientList", 22},
        {"last function type", s_MediaHandlingDeviceFunctionTypesValues, L"zfold", 27},
        {"config method", s_ConfigMethodValues, L"autoIP", 8},
        {"severity", s_SeverityValues, L"Debug", 6},
        {"WEP key index", s_WEPKeyIndexValues, L"index4", 5},
        {"case matters", s_OnOffValues, L"On", 0},
    };
    for (const Case& c : cases) {
        int32_t position = -1;
        const HRESULT hr = c.list.IndexOf(c.value, position);
        // A position of 0 in this table stands for "not found". IndexOf then returns E_INVALIDARG
        // and still writes 0 over the preset -1.
        EXPECT_EQ(c.position == 0 ? E_INVALIDARG : S_OK, hr) << c.name;
        EXPECT_EQ(c.position, position) << c.name;
    }
}

// One usage code can map to different entries in the two firmware-generation tables. Code 61 is
// business in both, but with bounds 100 and 499 in one and 10 and -1 in the other. Code 32 has a
// different purpose in each. An unknown code returns false and fills "undefined" with -1 for both
// bounds.
TEST(ConfigStaticTables, UsageTypeMapsByFirmwareGeneration)
{
    struct Case {
        const char* name;
        const UsageInfo* map;
        int32_t code;
        const wchar_t* purpose;
        int32_t min;
        int32_t max;
        bool found;
    } cases[] = {
        {"61 current", s_UsageTypeMap, 61, L"business", 100, 499, true},
        {"61 older", s_UsageTypeMapOlderFW, 61, L"business", 10, -1, true},
        {"32 current", s_UsageTypeMap, 32, L"homeWorkUse", -1, -1, true},
        {"32 older", s_UsageTypeMapOlderFW, 32, L"homeBusiness", -1, -1, true},
        {"unknown code", s_UsageTypeMap, 7, L"undefined", -1, -1, false},
    };
    for (const Case& c : cases) {
        // Zeroed so that the -1 bounds and "undefined" in the unknown-code row must come from
        // FindUsageInfo itself.
        UsageInfo info = {};
        EXPECT_EQ(c.found, FindUsageInfo(c.map, c.code, info)) << c.name;
        EXPECT_EQ(std::wstring(c.purpose), info.DevicePurpose) << c.name;
        EXPECT_EQ(c.min, info.MinEmployees) << c.name;
        EXPECT_EQ(c.max, info.MaxEmployees) << c.name;
    }
}
