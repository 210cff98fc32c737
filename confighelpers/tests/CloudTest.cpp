// Cloud printing: the capabilities, the administrator's settings, the registration and its waits,
// and the bodies sent, byte for byte.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/NimbuloConfigCapDataAdaptorHelper.h"
#include "confighelpers/NimbuloConfigDynDataAdaptorHelper.h"
#include "foundation/utils/Progress.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;

using Answer = CFakeFileCache::Answer;

// These resource type strings are what the capability and dynamic helpers ask the cache for.
const wchar_t kCap[] = L"nimb:NimbuloResourceType/NimbuloConfigCap";
const wchar_t kDyn[] = L"nimb:NimbuloResourceType/NimbuloConfigDyn";
// The registration write goes to this path, as the write check in the registration test expects.
const wchar_t kDynUri[] = L"/Nimbulo/NimbuloConfigDyn";

// Builds one cache answer: a dynamic-configuration document with the given body.
Answer Dyn(const std::string& body)
{
    return CNetPrinter::Doc("nimb:NimbuloConfigDyn", body);
}

// The dynamic document with opt-in enabled and the given registration state. Any extra elements,
// such as the printer id, follow the state.
Answer Registration(const std::string& state, const std::string& more = "")
{
    return Dyn("<nimb:AllowedServices><nimb:OptIn>enabled</nimb:OptIn></nimb:AllowedServices><nimb:RegistrationState>" +
               state + "</nimb:RegistrationState>" + more);
}

// The printer id is handed out only together with an enabled beacon. With a disabled beacon, or
// with no id element, registration succeeds with an empty id.
const std::string kBeaconAndId = "<nimb:PrinterID>PRN-7731-0042</nimb:PrinterID><nimb:BeaconState>enabled</nimb:BeaconState>";

// A caller that cancels at the first progress report.
class CCancellingProgress : public KvUtils::CProgress {
public:
    // Returning false from a progress report asks the running operation to stop.
    bool OnProgress(double, int, va_list) override { return false; }
};

TEST(NimbuloConfigCap, RegistrationNeedsItsCapabilityAndOptInFollowsBoth)
{
    // Each row serves one capability body. It records what registration support, the opt-in flag
    // and the administrator opt-in query should then give.
    struct Case {
        const char* proves;
        std::string body;
        HRESULT registration;
        bool supported;
        bool optIn;
        // The administrator query depends only on AllowedServicesSupport. The opt-in flag from the
        // registration query is true only when both supports are present.
        HRESULT adminOptIn;
    } const cases[] = {
        {"both", "<nimbcap:AllowedServicesSupport/><nimbcap:RegistrationStateSupport/>", S_OK, true, true, S_OK},
        {"registration only", "<nimbcap:RegistrationStateSupport/>", S_OK, true, false,
         KvErrorCode::ServiceError_ResourceNotAccessible},
        {"opt-in only", "<nimbcap:AllowedServicesSupport/>", KvErrorCode::ServiceError_ResourceNotAccessible, false, false,
         S_OK},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(kCap, L"/Nimbulo/Cap", "nimbcap:NimbuloConfigCap", c.body);
        CNimbuloConfigCapDataAdaptorHelper helper(printer.Cache());
        bool supported = true;
        // The opposite presets from supported make both outputs prove they were written.
        bool optIn = false;
        EXPECT_EQ(c.registration, helper.IsCloudRegistrationSupported(supported, optIn, nullptr)) << c.proves;
        EXPECT_EQ(c.supported, supported) << c.proves;
        EXPECT_EQ(c.optIn, optIn) << c.proves;
        bool admin = true;
        EXPECT_EQ(c.adminOptIn, helper.IsAdminOptInSupported(admin, nullptr)) << c.proves;
        // The output is true exactly when the query succeeds.
        EXPECT_EQ(SUCCEEDED(c.adminOptIn), admin) << c.proves;
    }
    // A helper built without a cache fails with ServiceError_NotInitialized and clears the output.
    CNimbuloConfigCapDataAdaptorHelper none(nullptr);
    bool supported = true;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, none.IsAdminOptInSupported(supported, nullptr));
    EXPECT_FALSE(supported);
}

TEST(NimbuloConfigDyn, RegistrationWaitsForThePrinterOnTheKernelClock)
{
    // Each row lists the successive answers the printer gives while registration is polled. It
    // also gives the expected result, the number of 4000 ms waits and the id handed back.
    struct Case {
        const char* proves;
        std::vector<Answer> states;
        HRESULT result;
        size_t waits;
        const wchar_t* printerId;
    } const cases[] = {
        {"registered at once: no wait", {Registration("registered", kBeaconAndId)}, S_OK, 0, L"PRN-7731-0042"},
        {"unregistered, registering, registered",
         {Registration("unregistered"), Registration("registering"), Registration("registered", kBeaconAndId)}, S_OK, 1,
         L"PRN-7731-0042"},
        {"registering for a while", {Registration("registering"), Registration("registering"), Registration("registered")},
         S_OK, 1, L""},
        {"a disabled beacon hands out no printer id",
         {Registration("registered", "<nimb:PrinterID>PRN-1</nimb:PrinterID><nimb:BeaconState>disabled</nimb:BeaconState>")},
         S_OK, 0, L""},
        {"an error ends the wait at once", {Registration("registering"), Registration("error")},
         KvErrorCode::Error_OperationTimeout, 0, L""},
        {"unregistered for 120 s", {Registration("unregistered")}, KvErrorCode::Error_OperationTimeout, 30, L""},
        {"registering for 120 s", {Registration("registering")}, KvErrorCode::Error_OperationTimeout, 30, L""},
        {"the printer stops answering", {Registration("unregistered"), CFakeFileCache::Failure(E_ACCESSDENIED)},
         E_ACCESSDENIED, 1, L""},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        // The printer returns the listed answers in order on successive fetches of the dynamic
        // document.
        printer.ServeSequence(kDyn, kDynUri, c.states);
        CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        std::wstring printerId;
        EXPECT_EQ(c.result, helper.RegisterForCloudServices(printerId, nullptr)) << c.proves;
        // Only waits of 4000 ms on the printer's clock are counted, so the row checks the poll
        // interval as well as the count.
        EXPECT_EQ(c.waits, printer.Clock().WaitsOf(4000)) << c.proves;
        EXPECT_EQ(c.printerId, printerId) << c.proves;
        const std::vector<RecordedRequest> writes = printer.Writes();
        // Every row makes exactly one write to the dynamic path. Its body is the same stored
        // registration document whatever states follow.
        ASSERT_EQ(1u, writes.size()) << c.proves;
        EXPECT_EQ("/Nimbulo/NimbuloConfigDyn", writes[0].path) << c.proves;
        EXPECT_EQ(GoldenOrDump(L"CloudRegistration.xml", writes[0].body), writes[0].body) << c.proves;
    }
}

TEST(NimbuloConfigDyn, ACancelEndsTheRegistrationWait)
{
    CNetPrinter printer;
    printer.ServeSequence(kDyn, kDynUri, {Registration("unregistered")});
    CCancellingProgress cancelling;
    // The aggregator forwards progress to the cancelling caller. Its first report therefore turns
    // into a request to stop.
    KvUtils::CProgressAggregator caller(&cancelling, 1);
    CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
    std::wstring printerId;
    EXPECT_EQ(KvErrorCode::Error_Cancelled, helper.RegisterForCloudServices(printerId, &caller));
    // A cancel at the first report allows at most one poll wait before the helper returns
    // Error_Cancelled.
    EXPECT_LE(printer.Clock().WaitsOf(4000), 1u);
}

TEST(NimbuloConfigDyn, AdministratorSettingsAreFalseUntilThePrinterSaysEnabled)
{
    // The boolean output is always cleared on failure, while the text output keeps its old value.
    // Unknown or empty text gives E_INVALIDARG, and a missing OptIn gives
    // ServiceError_ResourceNotAccessible.
    struct Case {
        const char* proves;
        std::string services;
        HRESULT result;
        bool enabled;
        const wchar_t* text;
    } const cases[] = {
        {"enabled", "<nimb:OptIn>enabled</nimb:OptIn>", S_OK, true, L"Feature_Enabled"},
        {"disabled", "<nimb:OptIn>disabled</nimb:OptIn>", S_OK, false, L"Feature_Disabled"},
        {"an unknown text", "<nimb:OptIn>maybe</nimb:OptIn>", E_INVALIDARG, false, L"keep"},
        {"an empty text", "<nimb:OptIn></nimb:OptIn>", E_INVALIDARG, false, L"keep"},
        {"no OptIn element", "<nimb:EmailService>enabled</nimb:EmailService>", KvErrorCode::ServiceError_ResourceNotAccessible,
         false, L"keep"},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(kDyn, kDynUri, "nimb:NimbuloConfigDyn", "<nimb:AllowedServices>" + c.services + "</nimb:AllowedServices>");
        CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // Starting true lets every failing row prove the boolean is reset to false.
        bool enabled = true;
        EXPECT_EQ(c.result, helper.IsAdminOptInEnabled(enabled, nullptr)) << c.proves;
        EXPECT_EQ(c.enabled, enabled) << c.proves;
        // The preset "keep" shows that failing rows leave the text untouched.
        std::wstring text = L"keep";
        EXPECT_EQ(c.result, helper.GetwstrAdminOptedIn(text, nullptr)) << c.proves;
        EXPECT_EQ(c.text, text) << c.proves;
    }
    CNetPrinter printer;
    printer.Serve(kDyn, kDynUri, "nimb:NimbuloConfigDyn",
                  "<nimb:AllowedServices><nimb:ConsumableSubscription>sometimes</nimb:ConsumableSubscription>"
                  "<nimb:SipService>disabled</nimb:SipService></nimb:AllowedServices>");
    CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
    bool refilla = true;
    // The consumable-subscription setting follows the same rule as opt-in. An unknown text like
    // "sometimes" is rejected with the flag set false.
    EXPECT_EQ(E_INVALIDARG, helper.IsAdminRefillaEnabled(refilla, nullptr));
    EXPECT_FALSE(refilla);
    std::wstring sip;
    // Other services map their state to the same Feature_Enabled and Feature_Disabled texts.
    EXPECT_EQ(S_OK, helper.GetwstrSipService(sip, nullptr));
    EXPECT_EQ(L"Feature_Disabled", sip);
}

TEST(NimbuloConfigDyn, RegistrationDetailsAndTheClaimPostcard)
{
    struct Case {
        const char* trigger;
        const wchar_t* text;
    } const cases[] = {{"software", L"software"}, {"printerUI", L"Invalid"}, {"EWS", L"Invalid"}};
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(kDyn, kDynUri, "nimb:NimbuloConfigDyn",
                      std::string("<nimb:RegistrationState>registered</nimb:RegistrationState><nimb:RegistrationDetails>"
                                  "<nimb:RegistrationTriggeredBy>") +
                          c.trigger + "</nimb:RegistrationTriggeredBy><nimb:PlatformIdentifier>gen2</nimb:PlatformIdentifier>"
                                      "</nimb:RegistrationDetails>");
        CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
        // One string is reused across the three queries. Each successful call replaces its whole
        // content.
        std::wstring text;
        EXPECT_EQ(S_OK, helper.GetwstrRegistrationTriggeredBy(text, nullptr)) << c.trigger;
        EXPECT_EQ(c.text, text) << c.trigger;
        // The platform id and the registration state come back exactly as the printer wrote them.
        EXPECT_EQ(S_OK, helper.GetwstrPlatformIdentifier(text, nullptr));
        EXPECT_EQ(L"gen2", text);
        EXPECT_EQ(S_OK, helper.GetwstrRegistrationState(text, nullptr));
        EXPECT_EQ(L"registered", text);
    }
    CNetPrinter printer;
    // The claim postcard lives in a separate resource. It is served from the printer's disk and
    // then registered under its own type and path.
    printer.Disk().Serve(L"/Gen2CloudService/Claim/Postcard", ConfigDocument("ns3:Postcard", "c2VjcmV0LXBvc3RjYXJk"));
    printer.Register(L"gc:Gen2CloudServiceResourceType/claimPostcard", L"/Gen2CloudService/Claim/Postcard");
    CNimbuloConfigDynDataAdaptorHelper helper(printer.Cache(), printer.Client());
    std::wstring postcard;
    // The helper hands back the postcard element's text unchanged.
    EXPECT_EQ(S_OK, helper.GetwstrClaimPostcard(postcard, nullptr));
    EXPECT_EQ(L"c2VjcmV0LXBvc3RjYXJk", postcard);
}

} // namespace
