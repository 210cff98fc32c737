// The settings branch of ProductConfigDyn: reads over the disk-cache stand-in, writes through the
// real HTTP client to a loopback printer, compared byte for byte with the bindings' saved form.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include "documents/ProductInfo.h"
#include "documents/tests/LoopbackPrinter.h"
#include "foundation/utils/tests/UtilsTestSupport.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

// Type under which every document in this file is served and written.
const wchar_t* const kType = L"vedra:orvVedraProductConfigDyn";
// Not the default URI: writes must go where this printer announced the resource.
const wchar_t* const kUri = L"/Printer7/ProductConfigDyn.xml";

// Places `body` inside ProductSettings under a ProductConfigDyn root, the branch that all the
// readers and writers here use.
std::string Settings(const std::string& body)
{
    return Document("prdcfgdyn2:ProductConfigDyn", "<prdcfgdyn2:ProductSettings>" + body + "</prdcfgdyn2:ProductSettings>");
}

// A cache whose empty documents come without the root (or not at all): what a payload builder
// must refuse rather than send.
class CRootlessCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // Every call except `CreateEmptyDocument` is forwarded to the inner cache unchanged. The inner
    // cache is borrowed and must outlive this object.
    CRootlessCache(IXmlDocumentCache* inner, bool noDocument) : m_inner(inner), m_noDocument(noDocument) {}
    HRESULT RegisterResource(const std::wstring& t, const std::wstring& u, int32_t v, const std::wstring& r) override
    {
        return m_inner->RegisterResource(t, u, v, r);
    }
    HRESULT OpenSession(KvUtils::CProgressAggregator* p, DWORD t) override { return m_inner->OpenSession(p, t); }
    HRESULT CloseSession() override { return m_inner->CloseSession(); }
    HRESULT GetLastRawXMLData(const std::wstring& t, std::string& x, KvUtils::CProgressAggregator* p, bool r) override
    {
        return m_inner->GetLastRawXMLData(t, x, p, r);
    }
    HRESULT GetDocument(const std::wstring& t, const std::wstring& u, std::wstring& e, IXmlDocument** d,
                        KvUtils::CProgressAggregator* p, bool c) override
    {
        return m_inner->GetDocument(t, u, e, d, p, c);
    }
    HRESULT GetDocument(const std::wstring& t, const std::wstring& u, IXmlDocument** d,
                        KvUtils::CProgressAggregator* p) override
    {
        return m_inner->GetDocument(t, u, d, p);
    }
    HRESULT GetDocument(const std::wstring& t, std::wstring& e, IXmlDocument** d, KvUtils::CProgressAggregator* p,
                        bool c) override
    {
        return m_inner->GetDocument(t, e, d, p, c);
    }
    HRESULT GetDocument(const std::wstring& t, IXmlDocument** d, KvUtils::CProgressAggregator* p, bool c) override
    {
        return m_inner->GetDocument(t, d, p, c);
    }
    // With `m_noDocument` set, this reports success but hands back no document; the setters are
    // expected to answer E_POINTER. Otherwise it hands back a document whose root is not
    // ProductConfigDyn; the setters are expected to answer E_ACCESSDENIED.
    HRESULT CreateEmptyDocument(const std::wstring&, IXmlDocument** d) override
    {
        *d = nullptr;
        // Another writable type's document: a device-protocol document without ProductConfigDyn.
        return m_noDocument ? S_OK : m_inner->CreateEmptyDocument(L"ipdyn:InternalPrintDyn", d);
    }
    HRESULT PurgeDocument(const std::wstring& t, bool f) override { return m_inner->PurgeDocument(t, f); }
    HRESULT GetResourceURI(const std::wstring& t, std::wstring& u) override { return m_inner->GetResourceURI(t, u); }
    const char* GetTypeName() override { return "CRootlessCache"; }

private:
    IXmlDocumentCache* m_inner;
    bool m_noDocument;
};

// A new golden body starts as the file "golden-new-<name>" in the test's folder: read it, then move
// it to documents/tests/golden with the schema domain written as ${schema_domain}.
void DumpIfMissing(const std::wstring& name, const std::string& body)
{
    // A golden body that already exists is never overwritten. A missing one makes the comparison
    // in the writer test fail first, and this then saves the body sent so it can be inspected.
    if (!Golden(name).empty())
        return;
    // The file is created in the process's current folder, with the name prefixed so it cannot
    // collide with a golden file.
    HANDLE file = ::CreateFileW((L"golden-new-" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    ::CloseHandle(file);
}

// `m_scoped` routes `g_pKernelApi` to the scripted kernel API for the test's lifetime, so any
// local clock read by the code comes from `m_kernel`. `m_kernel` is declared first so it is built
// before the route is installed and destroyed after it is removed. `m_client` is declared last, so
// it is released before the loopback device.
class ProductSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_client = TDisposablePtr<KvIOStack::IHTTPClient>(m_device.NewClient());
        ASSERT_TRUE(m_client);
    }
    void Serve(const std::string& text) { m_printer.Serve(kType, kUri, text); }
    // Only the PUTs recorded by the loopback device so far. They accumulate over the whole test,
    // so a count taken before and after a call shows what that call sent.
    std::vector<RecordedRequest> Puts() { return m_device.Requests("PUT"); }

    KvUtilsTest::ScriptedKernelApi m_kernel;
    KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> m_scoped{g_pKernelApi, &m_kernel};
    CPrinterDocuments m_printer;
    CLoopbackPrinter m_device;
    TDisposablePtr<KvIOStack::IHTTPClient> m_client;
};

// The settings start out filled in (Fax true, URIs {"old"}, year 1999). This proves that Fax is
// overwritten even when its element is absent, that the URI list is replaced rather than extended,
// and that an absent or unreadable TimeStamp leaves the caller's value alone. An unknown panel
// text is kept verbatim and does not count as mostly restricted.
TEST_F(ProductSettingsTest, GeneralSettingsFromTheirElements)
{
    struct Case {
        const char* proves;
        std::string body;
        bool fax;
        const wchar_t* panel;
        bool mostlyRestricted;
        bool ewsPresent;
        bool ewsEnabled;
        std::vector<std::wstring> uris;
    } const cases[] = {
        {"fax No, restricted panel, no EWS", "<dd:Fax>No</dd:Fax><dd:ControlPanelAccess>restricted</dd:ControlPanelAccess>",
         false, L"restricted", false, false, false, {}},
        {"fax Yes, mostly restricted, EWS disabled with two URIs",
         "<dd:Fax>Yes</dd:Fax><dd:ControlPanelAccess>mostlyRestricted</dd:ControlPanelAccess><prdcfgdyn:EWS>"
         "<dd:EnableDisable>disabled</dd:EnableDisable><dd:ResourceURI>/a</dd:ResourceURI><dd:ResourceURI>/b"
         "</dd:ResourceURI></prdcfgdyn:EWS>",
         true, L"mostlyRestricted", true, true, false, {L"/a", L"/b"}},
        {"an unknown panel text and EWS enabled",
         "<dd:ControlPanelAccess>sealed</dd:ControlPanelAccess><prdcfgdyn:EWS><dd:EnableDisable>enabled"
         "</dd:EnableDisable></prdcfgdyn:EWS>",
         false, L"sealed", false, true, true, {}},
        {"a clock that cannot be read stays unknown; what follows it is read",
         "<dd:Fax>Yes</dd:Fax><dd:TimeStamp>yesterday</dd:TimeStamp><dd:ControlPanelAccess>mostlyRestricted"
         "</dd:ControlPanelAccess><prdcfgdyn:EWS><dd:EnableDisable>enabled</dd:EnableDisable></prdcfgdyn:EWS>",
         true, L"mostlyRestricted", true, true, true, {}},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, Settings(c.body));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        ProductSettings settings;
        settings.TimeStamp.wYear = 1999;
        settings.Fax = true;
        settings.EWSResourceURIs = {L"old"};
        ASSERT_EQ(S_OK, helper.GetProductSettings(settings, nullptr)) << c.proves;
        EXPECT_EQ(c.fax, settings.Fax) << c.proves;
        EXPECT_EQ(c.panel, settings.ControlPanelAccess) << c.proves;
        EXPECT_EQ(c.mostlyRestricted, settings.ControlPanelMostlyRestricted) << c.proves;
        EXPECT_EQ(c.ewsPresent, settings.EWSPresent) << c.proves;
        EXPECT_EQ(c.ewsEnabled, settings.EWSEnabled) << c.proves;
        EXPECT_EQ(c.uris, settings.EWSResourceURIs) << c.proves;
        EXPECT_EQ(1999, settings.TimeStamp.wYear) << "no readable TimeStamp leaves the caller's";
    }
    // A ProductConfigDyn root with no ProductSettings branch fails with
    // ServiceError_ResourceNotAccessible.
    Serve(Document("prdcfgdyn2:ProductConfigDyn", ""));
    CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    ProductSettings settings;
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, helper.GetProductSettings(settings, nullptr));
}

// The offset's sign is kept even when its hours are zero: "-00:30" gives -30 minutes. "Z" counts
// as a zone of 0 minutes and is returned as "+00:00".
TEST_F(ProductSettingsTest, ZoneOffsetsAreReadAndWrittenWithTheirSign)
{
    struct Case {
        const char* stamp;
        bool hasZone;
        int16_t minutes;
        const wchar_t* text;
    } const cases[] = {
        {"2021-03-04T05:06:07+01:30", true, 90, L"2021-03-04T05:06:07+01:30"},
        {"2021-03-04T05:06:07", false, 0, L"2021-03-04T05:06:07"},
        {"2021-03-04T05:06:07-05:30", true, -330, L"2021-03-04T05:06:07-05:30"},
        {"2021-03-04T05:06:07-00:30", true, -30, L"2021-03-04T05:06:07-00:30"},
        {"2021-03-04T05:06:07Z", true, 0, L"2021-03-04T05:06:07+00:00"},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, Settings(std::string("<dd:TimeStamp>") + c.stamp + "</dd:TimeStamp>"));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        ProductSettings settings;
        ASSERT_EQ(S_OK, helper.GetProductSettings(settings, nullptr)) << c.stamp;
        EXPECT_EQ(2021, settings.TimeStamp.wYear);
        EXPECT_EQ(7, settings.TimeStamp.wSecond);
        EXPECT_EQ(c.hasZone, settings.HasTimeZone) << c.stamp;
        EXPECT_EQ(c.minutes, settings.TimeZoneMinutes) << c.stamp;
        std::wstring text;
        ASSERT_EQ(S_OK, helper.GetProductTime(text, nullptr));
        EXPECT_EQ(c.text, text) << c.stamp;

        // What is read is written back unchanged.
        TDisposablePtr<IXmlDocument> document;
        ASSERT_EQ(S_OK, helper.GetProductTimePayload(text, document.Receive())) << c.stamp;
        std::string saved;
        document->Serialize(saved);
        // The form written back keeps a non-zero offset as read. With no zone, or a zero offset,
        // it is the first 19 characters plus "Z". For example, "…07Z" has length 20 but 0 minutes,
        // so "2021-03-04T05:06:07Z" is expected, and "+01:30" stays "+01:30".
        const std::string expected = std::string(c.stamp).size() > 19 && c.minutes != 0 ? c.stamp
                                                                                         : std::string(c.stamp).substr(0, 19) + "Z";
        EXPECT_NE(std::string::npos, saved.find(">" + expected + "<")) << c.stamp << "\n" << saved;
    }
}

// Each writer must send exactly one PUT. It goes to the URI this printer registered, not the
// default one, and its body must match the saved golden form byte for byte.
TEST_F(ProductSettingsTest, WritersPutThisPrintersResourceByteForByte)
{
    Serve(Settings(""));
    QuietModeInfo quiet;
    quiet.QuietModeEnabled = true;
    quiet.ScheduleEnabled = true;
    // A copy of `quiet`, then given schedule support and a window from 22:00 to 07:30 on the same
    // date.
    QuietModeInfo scheduled = quiet;
    scheduled.ScheduleSupported = 1;
    scheduled.StartTime.wYear = 2026;
    scheduled.StartTime.wMonth = 5;
    scheduled.StartTime.wDay = 13;
    scheduled.StartTime.wHour = 22;
    scheduled.StopTime = scheduled.StartTime;
    scheduled.StopTime.wHour = 7;
    scheduled.StopTime.wMinute = 30;
    struct Case {
        const wchar_t* golden;
        std::function<HRESULT(CProductConfigDynDataAdaptorHelper&, KvIOStack::IHTTPClient*)> write;
    } const cases[] = {
        {L"TimeStamp.xml",
         [&](CProductConfigDynDataAdaptorHelper&, KvIOStack::IHTTPClient*) {
             // The product-time write goes through the `CProductSettings` facade rather than the
             // helper. It is built over the same cache and client, and ignores the lambda's own
             // arguments.
             TDisposablePtr<CProductSettings> facade = TDisposablePtr<CProductSettings>::Share(new CProductSettings());
             TDisposablePtr<IDataAdaptor> adaptor =
                 TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&m_printer.Cache(), m_client.Get()));
             facade->Initialize(m_client.Get(), adaptor.Get(), &m_printer.Cache());
             return facade->SetProductTime(L"2021-03-04T05:06:07", nullptr);
         }},
        {L"AutoOffNever.xml", [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetAutoOff(c, 1, nullptr); }},
        {L"Country.xml",
         [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) {
             return h.SetCountryAndRegionName(c, L"germany", nullptr);
         }},
        {L"CountryNoReboot.xml",
         [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) {
             return h.SetCountryAndRegionNameNoReboot(c, L"germany", nullptr);
         }},
        {L"Language.xml",
         [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetDeviceLanguage(c, L"de", nullptr); }},
        {L"WOOBEState.xml", [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetWOOBEState(c, nullptr); }},
        {L"QuietMode.xml",
         [&](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.SetQuietModeInfo(c, quiet, nullptr); }},
        {L"QuietModeSchedule.xml",
         [&](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) {
             return h.SetQuietModeInfo(c, scheduled, nullptr);
         }},
        {L"Region.xml", [](CProductConfigDynDataAdaptorHelper& h, KvIOStack::IHTTPClient* c) { return h.ResetRegion(c, L"3", nullptr); }},
    };
    // Counts the PUTs expected so far. Comparing it with the accumulated list proves that each
    // writer adds exactly one.
    size_t sent = 0;
    for (const Case& c : cases) {
        CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        ASSERT_EQ(S_OK, c.write(helper, m_client.Get())) << c.golden;
        const std::vector<RecordedRequest> puts = Puts();
        ASSERT_EQ(++sent, puts.size()) << c.golden;
        EXPECT_EQ("/Printer7/ProductConfigDyn.xml", puts.back().path) << c.golden;
        EXPECT_EQ(Golden(c.golden), puts.back().body) << c.golden;
        // Runs after the comparison, so a missing golden file still fails this case but leaves the
        // body behind.
        DumpIfMissing(c.golden, puts.back().body);
    }
}

// Every refusal here must happen before anything is sent; the final check proves that no PUT
// reached the device during the whole test.
TEST_F(ProductSettingsTest, NothingIsSentForARefusedValueOrAnEmptyDocument)
{
    Serve(Settings(""));
    CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    // Auto-off positions 0 and 32 are refused.
    EXPECT_EQ(E_INVALIDARG, helper.SetAutoOff(m_client.Get(), 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, helper.SetAutoOff(m_client.Get(), 32, nullptr));
    TDisposablePtr<CProductSettings> facade = TDisposablePtr<CProductSettings>::Share(new CProductSettings());
    // The facade refuses to write until it has been initialised.
    EXPECT_EQ(E_INVALIDARG, facade->SetProductTime(L"2021-03-04T05:06:07", nullptr)) << "before Initialize";
    TDisposablePtr<IDataAdaptor> adaptor =
        TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&m_printer.Cache(), m_client.Get()));
    ASSERT_EQ(S_OK, facade->Initialize(m_client.Get(), adaptor.Get(), &m_printer.Cache()));
    // A blank in place of the "T" separator is refused.
    EXPECT_EQ(E_INVALIDARG, facade->SetProductTime(L"2021-03-04 05:06:07", nullptr));
    bool supported = false;
    // Before any read, the facade reports ServiceError_NotInitialized but still sets `supported`
    // to true.
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, facade->ProductSupportsTimezone(supported));
    EXPECT_TRUE(supported);

    // First a cache whose empty document has the wrong root, then one that gives no document.
    // Every setter must refuse with the matching code and send nothing.
    for (bool noDocument : {false, true}) {
        TDisposablePtr<CRootlessCache> rootless =
            TDisposablePtr<CRootlessCache>::Share(new CRootlessCache(&m_printer.Cache(), noDocument));
        CProductConfigDynDataAdaptorHelper empty(rootless.Get());
        const HRESULT refused = noDocument ? E_POINTER : E_ACCESSDENIED;
        QuietModeInfo quiet;
        EXPECT_EQ(refused, empty.SetAutoOff(m_client.Get(), 1, nullptr));
        EXPECT_EQ(refused, empty.SetCountryAndRegionName(m_client.Get(), L"germany", nullptr));
        EXPECT_EQ(refused, empty.SetCountryAndRegionNameNoReboot(m_client.Get(), L"germany", nullptr));
        EXPECT_EQ(refused, empty.SetDeviceLanguage(m_client.Get(), L"de", nullptr));
        EXPECT_EQ(refused, empty.SetWOOBEState(m_client.Get(), nullptr));
        EXPECT_EQ(refused, empty.SetQuietModeInfo(m_client.Get(), quiet, nullptr));
        EXPECT_EQ(refused, empty.ResetRegion(m_client.Get(), L"3", nullptr));
        // Building the time payload is expected to give E_ACCESSDENIED for both caches.
        TDisposablePtr<IXmlDocument> document;
        EXPECT_EQ(noDocument ? E_ACCESSDENIED : E_ACCESSDENIED, empty.GetProductTimePayload(L"2021-03-04T05:06:07",
                                                                                            document.Receive()));
    }
    EXPECT_TRUE(Puts().empty());
}

// Each case serves its own body to a fresh printer, and its check lambda calls the getters
// directly.
TEST_F(ProductSettingsTest, ConfigurationSettingsAreRead)
{
    struct Case {
        const char* proves;
        std::string body;
        std::function<void(CProductConfigDynDataAdaptorHelper&)> check;
    } const cases[] = {
        {"auto-off 2hours", "<dd:AutoOffTime>2hours</dd:AutoOffTime>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t index = -1;
             EXPECT_EQ(S_OK, h.GetAutoOff(index, nullptr));
             EXPECT_EQ(9, index);
         }},
        {"auto-off outside the list", "<dd:AutoOffTime>90_minutes</dd:AutoOffTime>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t index = -1;
             EXPECT_EQ(E_INVALIDARG, h.GetAutoOff(index, nullptr));
             // An auto-off text outside the list fails and zeroes the index.
             EXPECT_EQ(0, index);
         }},
        {"no auto-off, no OOBE phase", "",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t index = -1;
             EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, h.GetAutoOff(index, nullptr));
             EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, h.GetOobePhase(index, nullptr));
         }},
        {"country with PEID 0", "<prdcfgdyn:CountryAndRegionName PEID=\"0\">germany</prdcfgdyn:CountryAndRegionName>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t peid = -1;
             std::wstring name;
             EXPECT_EQ(S_OK, h.GetCountryAndRegionName(peid, name, nullptr));
             EXPECT_EQ(L"germany", name);
             EXPECT_EQ(0, peid);
         }},
        {"country with PEID 49", "<prdcfgdyn:CountryAndRegionName PEID=\"49\">germany</prdcfgdyn:CountryAndRegionName>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t peid = -1;
             std::wstring name;
             EXPECT_EQ(S_OK, h.GetCountryAndRegionName(peid, name, nullptr));
             EXPECT_EQ(49, peid);
         }},
        {"no country, no language", "<prdcfgdyn:ProductLanguage/>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             int32_t peid = -1;
             std::wstring name = L"old", language = L"old";
             // An empty ProductLanguage and a missing country both count as absent, and both
             // outputs are cleared to empty.
             EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, h.GetCountryAndRegionName(peid, name, nullptr));
             EXPECT_EQ(L"", name);
             EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, h.GetDeviceLanguage(language, nullptr));
             EXPECT_EQ(L"", language);
         }},
        {"language and an OOBE phase inside the list",
         "<prdcfgdyn:ProductLanguage><dd:DeviceLanguage>fr</dd:DeviceLanguage></prdcfgdyn:ProductLanguage>"
         "<dd:OobePhase>setupComplete</dd:OobePhase>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             std::wstring language;
             EXPECT_EQ(S_OK, h.GetDeviceLanguage(language, nullptr));
             EXPECT_EQ(L"fr", language);
             int32_t index = -1;
             EXPECT_EQ(S_OK, h.GetOobePhase(index, nullptr));
             EXPECT_EQ(17, index);
         }},
        {"quiet mode off with an enabled schedule",
         "<dd:QuietPrintMode>disabled</dd:QuietPrintMode><prdcfgdyn2:QuietPrintModeSchedule><prdcfgdyn:State>Enabled"
         "</prdcfgdyn:State><prdcfgdyn:TimeSettings><prdcfgdyn:TimeSetting><prdcfgdyn:StartTime>22:00:00"
         "</prdcfgdyn:StartTime><prdcfgdyn:StopTime>07:00:00</prdcfgdyn:StopTime></prdcfgdyn:TimeSetting>"
         "</prdcfgdyn:TimeSettings></prdcfgdyn2:QuietPrintModeSchedule>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             // Pre-set to true, so the read must clear it when QuietPrintMode is "disabled". The
             // schedule's state "Enabled" counts as enabled despite its capital letter.
             QuietModeInfo info;
             info.QuietModeEnabled = true;
             EXPECT_EQ(S_OK, h.GetQuietModeInfo(info, nullptr));
             EXPECT_FALSE(info.QuietModeEnabled);
             EXPECT_TRUE(info.ScheduleEnabled);
             // The schedule gives only hours and minutes. The date and the seconds come from the
             // local clock, here the scripted kernel API, so the seconds are 27 rather than the
             // text's 00.
             EXPECT_EQ(2026, info.StartTime.wYear);
             EXPECT_EQ(13, info.StartTime.wDay);
             EXPECT_EQ(22, info.StartTime.wHour);
             EXPECT_EQ(0, info.StartTime.wMinute);
             EXPECT_EQ(27, info.StartTime.wSecond) << "the local clock's seconds stay";
             EXPECT_EQ(7, info.StopTime.wHour);
         }},
        {"a schedule without quiet mode",
         "<prdcfgdyn2:QuietPrintModeSchedule><prdcfgdyn:State>disabled</prdcfgdyn:State><prdcfgdyn:TimeSettings>"
         "<prdcfgdyn:TimeSetting><prdcfgdyn:StartTime>21:15:00</prdcfgdyn:StartTime><prdcfgdyn:StopTime>06:00:00"
         "</prdcfgdyn:StopTime></prdcfgdyn:TimeSetting></prdcfgdyn:TimeSettings></prdcfgdyn2:QuietPrintModeSchedule>",
         [](CProductConfigDynDataAdaptorHelper& h) {
             QuietModeInfo info;
             // With no QuietPrintMode the read fails, yet the schedule's state and times are still
             // filled in.
             EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, h.GetQuietModeInfo(info, nullptr));
             EXPECT_FALSE(info.ScheduleEnabled);
             EXPECT_EQ(21, info.StartTime.wHour);
             EXPECT_EQ(15, info.StartTime.wMinute);
         }},
    };
    for (const Case& c : cases) {
        // Labels failures raised inside the check lambdas with the case they belong to.
        SCOPED_TRACE(c.proves);
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, Settings(c.body));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        c.check(helper);
    }
}

// The run-time library's wcstol and _wtoi read other scripts' digits as numbers too; a printer's
// document and the time text read them as no digits, as they read letters.
TEST_F(ProductSettingsTest, OtherScriptsDigitsAreNoDigits)
{
    // The PEID attribute skips leading blanks, stops at the first character that is not an ASCII
    // digit, and reads as 0 when no ASCII digit leads.
    struct PeidCase {
        const char* proves;
        const char* peid;  // UTF-8
        int32_t read;
    } const peids[] = {
        {"ASCII digits", "49", 49},
        {"a leading blank", " 49", 49},
        {"full-width digits", u8"\uff14\uff19", 0},
        {"Arabic-Indic digits", u8"\u0664\u0669", 0},
        {"Devanagari digits", u8"\u096a\u096f", 0},
        {"the number ends at a full-width digit", u8"4\uff19", 4},
    };
    for (const PeidCase& c : peids) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri,
                      Settings(std::string("<prdcfgdyn:CountryAndRegionName PEID=\"") + c.peid +
                               "\">germany</prdcfgdyn:CountryAndRegionName>"));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        int32_t peid = -1;
        std::wstring name;
        EXPECT_EQ(S_OK, helper.GetCountryAndRegionName(peid, name, nullptr)) << c.proves;
        EXPECT_EQ(c.read, peid) << c.proves;
    }

    // A schedule's hour in full-width digits is no hour: the times stay unset.
    {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri,
                      Settings(u8"<prdcfgdyn2:QuietPrintModeSchedule><prdcfgdyn:State>enabled</prdcfgdyn:State>"
                               u8"<prdcfgdyn:TimeSettings><prdcfgdyn:TimeSetting><prdcfgdyn:StartTime>"
                               u8"\uff12\uff12:00:00</prdcfgdyn:StartTime><prdcfgdyn:StopTime>07:\uff13\uff10:00"
                               u8"</prdcfgdyn:StopTime></prdcfgdyn:TimeSetting></prdcfgdyn:TimeSettings>"
                               u8"</prdcfgdyn2:QuietPrintModeSchedule>"));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        QuietModeInfo info;
        helper.GetQuietModeInfo(info, nullptr);
        EXPECT_TRUE(info.ScheduleEnabled);
        // Unset: the origin of file times, 1601-01-01 00:00.
        EXPECT_EQ(1601, info.StartTime.wYear) << "a full-width hour";
        EXPECT_EQ(1601, info.StopTime.wYear) << "full-width minutes";
    }

    // The time text goes out in ASCII digits: other scripts' digits must not become a time that
    // nobody wrote. Each part reads as atoi reads it, so such a part is 0, as letters are.
    TDisposablePtr<CProductSettings> facade = TDisposablePtr<CProductSettings>::Share(new CProductSettings());
    TDisposablePtr<IDataAdaptor> adaptor =
        TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&m_printer.Cache(), m_client.Get()));
    Serve(Settings(""));
    ASSERT_EQ(S_OK, facade->Initialize(m_client.Get(), adaptor.Get(), &m_printer.Cache()));
    // Each call must send exactly one PUT. The result is the text between the last ">" before
    // "</TimeStamp>" and that closing tag, or the whole body when either is missing.
    auto put = [&](const std::wstring& time) {
        const size_t before = Puts().size();
        EXPECT_EQ(S_OK, facade->SetProductTime(time, nullptr));
        const std::vector<RecordedRequest> puts = Puts();
        EXPECT_EQ(before + 1, puts.size());
        const std::string& body = puts.empty() ? std::string() : puts.back().body;
        const size_t close = body.find("</TimeStamp>");
        const size_t open = body.rfind('>', close);
        return close == std::string::npos || open == std::string::npos ? body : body.substr(open + 1, close - open - 1);
    };
    // A time made only of letters gives the baseline: each part reads as 0. Whatever the facade
    // writes for that is what digits from other scripts must also produce.
    const std::string letters = put(L"abcd-ef-ghTij:kl:mn");
    struct TimeCase {
        const char* proves;
        std::wstring time;
        std::string sent;  // empty: what the letters give
    } const times[] = {
        {"ASCII digits", L"2021-03-04T05:06:07", "2021-03-04T05:06:07Z"},
        {"full-width digits",
         L"\uff12\uff10\uff12\uff11-\uff10\uff13-\uff10\uff14T\uff10\uff15:\uff10\uff16:\uff10\uff17", ""},
        {"Arabic-Indic digits",
         L"\u0662\u0660\u0662\u0661-\u0660\u0663-\u0660\u0664T\u0660\u0665:\u0660\u0666:\u0660\u0667", ""},
        {"Devanagari digits",
         L"\u0968\u0966\u0968\u0967-\u0966\u0969-\u0966\u096aT\u0966\u096b:\u0966\u096c:\u0966\u096d", ""},
        {"full-width seconds", L"2021-03-04T05:06:\uff10\uff17", "2021-03-04T05:06:00Z"},
        {"full-width offset hours", L"2021-03-04T05:06:07+\uff10\uff11:30", "2021-03-04T05:06:07+00:30"},
    };
    // Digits from other scripts must give exactly the letters' result and must not contain "2021".
    // Partial cases change only their own part: full-width seconds become 00, and full-width
    // offset hours become 00 while the ASCII minutes 30 stay.
    for (const TimeCase& c : times) {
        const std::string sent = put(c.time);
        EXPECT_EQ(c.sent.empty() ? letters : c.sent, sent) << c.proves;
        if (c.sent.empty()) {
            EXPECT_EQ(std::string::npos, sent.find("2021")) << c.proves << ": " << sent;
        }
    }
}

// The phase is its 1-based position among 23 values: the first is 1 and the last is 23. A text
// outside the list fails and gives 0.
TEST_F(ProductSettingsTest, OobePhaseIsItsPositionAmongTheTwentyThreeValues)
{
    struct Case {
        const char* phase;
        HRESULT result;
        int32_t index;
    } const cases[] = {
        {"acquiringEmailAddress", S_OK, 1},
        {"setupComplete", S_OK, 17},
        {"wirelessSetupSucceeded", S_OK, 23},
        {"notStarted", E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, Settings(std::string("<dd:OobePhase>") + c.phase + "</dd:OobePhase>"));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        int32_t index = -1;
        EXPECT_EQ(c.result, helper.GetOobePhase(index, nullptr)) << c.phase;
        EXPECT_EQ(c.index, index) << c.phase;
    }
}

// Only ProductInformation is served. The serial number is read, and the region fields are reset to
// -1 and 0 because no region information exists.
TEST_F(ProductSettingsTest, RegionResetInformationWithoutRegionInformation)
{
    Serve(Document("prdcfgdyn2:ProductConfigDyn",
                   "<prdcfgdyn:ProductInformation><dd:SerialNumber>SIM9</dd:SerialNumber></prdcfgdyn:ProductInformation>"));
    CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    RegionResetInfo info;
    info.RegionSetupCode = 5;
    info.SuccessfulAttemptsRemaining = 3;
    info.PageCount = 12;
    ASSERT_EQ(S_OK, helper.GetRegionResetInfo(info, nullptr));
    EXPECT_EQ(L"SIM9", info.SerialNumber);
    EXPECT_EQ(-1, info.RegionSetupCode);
    EXPECT_EQ(0, info.SuccessfulAttemptsRemaining);
    EXPECT_EQ(0, info.FailedAttemptsRemaining);
    EXPECT_EQ(12, info.PageCount) << "the adaptor's fields are not touched";
}

} // namespace
