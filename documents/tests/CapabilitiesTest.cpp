// The capability readers over the document cache and the disk-cache stand-in.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/CapabilityHelpers.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;

// Tests the capability helpers that read the internal print capabilities and the product
// configuration capabilities through a document cache whose disk layer is CFakeFileCache. Each
// case serves one document under a resource type with CPrinterDocuments::Serve, builds a helper
// over that cache, then compares each getter's HRESULT and its output parameter. The outputs are
// filled with values beforehand, so the tables also show which getters clear, replace, append to
// or leave alone what the caller passed in.
const wchar_t* const kPrintCap = L"ipcap:InternalPrintCap";
const wchar_t* const kConfigCap = L"vedra:orvVedraProductConfigCap";

// Puts the body inside a ProductSettingsCap element under a ProductConfigCap root, so a case only
// has to supply the settings children.
std::string SettingsCap(const std::string& body)
{
    return Document("prdcfgcap2:ProductConfigCap",
                    "<prdcfgcap2:ProductSettingsCap>" + body + "</prdcfgcap2:ProductSettingsCap>");
}

class Capabilities : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

// The first case expects two ids from three DeviceManagedJobTypes entries, because posterPage adds
// none. calibrationPage sits only under JobTypesSupport, and the second case shows that this list
// alone yields an empty set.
TEST_F(Capabilities, PagesThePrinterManagesItself)
{
    struct Case {
        const char* proves;
        std::string text;
        HRESULT result;
        std::set<int32_t> pages;
    } const cases[] = {
        {"two managed pages, an unknown one skipped",
         Document("ipcap:InternalPrintCap",
                  "<ipcap:JobTypesSupport><ipdyn:JobType>calibrationPage</ipdyn:JobType></ipcap:JobTypesSupport>"
                  "<ipcap:DeviceManagedJobTypes><ipdyn:JobType>configurationPage</ipdyn:JobType><ipdyn:JobType>"
                  "networkSummary</ipdyn:JobType><ipdyn:JobType>posterPage</ipdyn:JobType></ipcap:DeviceManagedJobTypes>"),
         S_OK,
         {10, 28}},
        {"no managed pages", Document("ipcap:InternalPrintCap",
                                      "<ipcap:JobTypesSupport><ipdyn:JobType>calibrationPage</ipdyn:JobType>"
                                      "</ipcap:JobTypesSupport>"),
         S_OK,
         {}},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kPrintCap, L"/DevMgmt/InternalPrintCap.xml", c.text);
        CInternalPrintCapDataAdaptorHelper helper(&printer.Cache());
        std::set<int32_t> pages;
        // The second call starts with the set that the first call filled and with the document
        // already in the cache. Its result and its set must match the first call's.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(c.result, helper.GetSupportedFrontPanelPages(pages, nullptr)) << c.proves;
            EXPECT_EQ(c.pages, pages) << c.proves << ", call " << call;
        }
    }
    // A cache with nothing registered under the print-cap type fails with ResourceNotRegistered. A
    // helper built over a null cache fails earlier, with NotInitialized.
    CPrinterDocuments unannounced;
    CInternalPrintCapDataAdaptorHelper helper(&unannounced.Cache());
    std::set<int32_t> pages;
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, helper.GetSupportedFrontPanelPages(pages, nullptr));
    CInternalPrintCapDataAdaptorHelper unbound(nullptr);
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, unbound.GetSupportedFrontPanelPages(pages, nullptr));
}

TEST_F(Capabilities, ProductConfigurationCapabilities)
{
    // Each getter reports an absent branch with this code. A document with the wrong root fails
    // every getter with UnexpectedRootElement instead.
    const HRESULT missing = KvErrorCode::ServiceError_ResourceNotAccessible;
    struct Case {
        const char* proves;
        std::string text;
        HRESULT autoOffResult;
        bool autoOff;
        HRESULT intervalsResult;
        std::set<int32_t> intervals;
        HRESULT countriesResult;
        std::vector<std::wstring> countries;  // after the caller's "kept"
        HRESULT languagesResult;
        std::vector<std::wstring> languages;  // the caller's "kept" when not replaced
        HRESULT quietResult;
        bool quiet;
        bool schedule;
    } const cases[] = {
        {"everything",
         SettingsCap("<prdcfgcap:AutoOffTimeSupport><dd:AutoOffTime>never</dd:AutoOffTime><dd:AutoOffTime>90_minutes"
                     "</dd:AutoOffTime><dd:AutoOffTime>24hours</dd:AutoOffTime></prdcfgcap:AutoOffTimeSupport>"
                     "<prdcfgcap:LanguageSupport><dd:Language>de</dd:Language><dd:Language></dd:Language><dd:Language>fr"
                     "</dd:Language></prdcfgcap:LanguageSupport><prdcfgcap:CountryAndRegionNameSupport>"
                     "<prdcfgdyn:CountryAndRegionName>germany</prdcfgdyn:CountryAndRegionName>"
                     "<prdcfgdyn:CountryAndRegionName>france</prdcfgdyn:CountryAndRegionName>"
                     "</prdcfgcap:CountryAndRegionNameSupport><prdcfgcap2:QuietPrintModeSupport/>"
                     "<prdcfgcap2:QuietPrintModeSchedule/>"),
         S_OK, true, S_OK, {1, 31}, S_OK, {L"kept", L"germany", L"france"}, S_OK, {L"de", L"fr"}, S_OK, true, true},
        {"settings without auto-off; a schedule without quiet mode",
         SettingsCap("<prdcfgcap:LanguageSupport><dd:Language></dd:Language></prdcfgcap:LanguageSupport>"
                     "<prdcfgcap2:QuietPrintModeSchedule/>"),
         S_OK, false, missing, {}, missing, {L"kept"}, S_OK, {}, S_OK, false, false},
        {"no settings branch", Document("prdcfgcap2:ProductConfigCap", ""), S_OK, false, missing, {}, missing, {L"kept"},
         missing, {L"kept"}, missing, false, false},
        {"another root", Document("prdcfgdyn2:ProductConfigDyn", ""), KvErrorCode::VedraError_UnexpectedRootElement, false,
         KvErrorCode::VedraError_UnexpectedRootElement, {}, KvErrorCode::VedraError_UnexpectedRootElement, {L"kept"},
         KvErrorCode::VedraError_UnexpectedRootElement, {L"kept"}, KvErrorCode::VedraError_UnexpectedRootElement, false,
         false},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kConfigCap, L"/DevMgmt/ProductConfigCap.xml", c.text);
        CProductConfigCapDataAdaptorHelper helper(&printer.Cache());
        // autoOff starts true, so a false in the table proves the getter wrote it, even in the
        // failing root case.
        bool autoOff = true;
        EXPECT_EQ(c.autoOffResult, helper.IsAutoOffSupported(autoOff, nullptr)) << c.proves;
        EXPECT_EQ(c.autoOff, autoOff) << c.proves;
        // The 7 is never kept: intervals come back empty whenever the getter fails. In the first
        // case, the three auto-off entries give two intervals.
        std::set<int32_t> intervals{7};
        EXPECT_EQ(c.intervalsResult, helper.GetSupportedIntervals(intervals, nullptr)) << c.proves;
        EXPECT_EQ(c.intervals, intervals) << c.proves;
        // Countries are appended after "kept", and "kept" survives a failure. Languages replace
        // "kept" on success, and empty Language entries are dropped: de, empty, fr gives de and
        // fr, and a list with only an empty entry gives an empty vector with S_OK.
        std::vector<std::wstring> countries{L"kept"}, languages{L"kept"};
        EXPECT_EQ(c.countriesResult, helper.GetSupportedCountryAndRegionNames(countries, nullptr)) << c.proves;
        EXPECT_EQ(c.countries, countries) << c.proves;
        EXPECT_EQ(c.languagesResult, helper.GetSupportedLanguages(languages, nullptr)) << c.proves;
        EXPECT_EQ(c.languages, languages) << c.proves;
        // The second case shows that a schedule element without QuietPrintModeSupport leaves both
        // flags false. The first case needs both elements for both flags.
        QuietModeCapabilities quiet = {false, false};
        EXPECT_EQ(c.quietResult, helper.GetQuietModeCapabilities(quiet, nullptr)) << c.proves;
        EXPECT_EQ(c.quiet, quiet.QuietModeSupported) << c.proves;
        EXPECT_EQ(c.schedule, quiet.QuietScheduleSupported) << c.proves;
    }
}

} // namespace
