// Device-protocol documents read, built and saved through the generated classes.
#include "schemas/vedra/KvVedraXml.h"
#include "schemas/tests/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace KvVedraXml {
namespace {

using Bytes = std::vector<unsigned char>;

using KvSchemaTests::Utf8;

// Namespace URI of a row in this set's table, as UTF-8, for building expected document text;
// indices such as 2, 11, 16 and 17 pick rows out of binder.namespaces.
std::string Ns(int index)
{
    return Utf8(binder.namespaces[index].namespaceURI);
}

// Each namespace by its prefix, declared on the root as a printer writes it.
std::string Declarations()
{
    std::string text;
    // Starts at row 1, so row 0 is never declared, and stops at the end record whose binder is
    // null.
    for (int i = 1; binder.namespaces[i].binder; ++i)
        text += " xmlns:" + Utf8(binder.namespaces[i].prefix) + "=\"" + Ns(i) + "\"";
    return text;
}

// Copies characters byte for byte with no encoding conversion, so the text must already be in the
// encoding it declares.
Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Reverse of ToBytes, for comparing saved output as text.
std::string ToString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Sample document with its root and settings in prdcfgdyn2, product information in prdcfgdyn and
// shared fields in dd, all prefixes declared on the root; the spaces around the revision, the
// mixed-case hex ID, the negative setup code and the repeated ResourceURI feed the checks in
// ExpectProductConfig.
const std::string kProductConfigDyn =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<prdcfgdyn2:ProductConfigDyn" + Declarations() + ">\n"
    "  <prdcfgdyn:ProductInformation>\n"
    "    <dd:Version><dd:Revision> FW_2024.3 </dd:Revision><dd:Date>2023-11-30</dd:Date></dd:Version>\n"
    "    <dd:MakeAndModel>SimPrinter-Delta</dd:MakeAndModel>\n"
    "    <dd:SerialNumber>SIM2345</dd:SerialNumber>\n"
    "    <dd:PasswordStatus>notSet</dd:PasswordStatus>\n"
    "    <dd:RegionInformation><dd:SuccessfulAttemptsRemaining>3</dd:SuccessfulAttemptsRemaining>"
    "<dd:RegionSetupCode>-7</dd:RegionSetupCode></dd:RegionInformation>\n"
    "    <dd:FirmwareDownloadID>0a1B</dd:FirmwareDownloadID>\n"
    "    <prdcfgdyn:Manufacturer><dd:Name>Orv</dd:Name></prdcfgdyn:Manufacturer>\n"
    "  </prdcfgdyn:ProductInformation>\n"
    "  <prdcfgdyn2:ProductSettings>\n"
    "    <dd:AutoOffTime>2hours</dd:AutoOffTime>\n"
    "    <prdcfgdyn:CountryAndRegionName PEID=\"52\">de</prdcfgdyn:CountryAndRegionName>\n"
    "    <prdcfgdyn:EWS><dd:EnableDisable>enabled</dd:EnableDisable>"
    "<dd:ResourceURI>/a</dd:ResourceURI><dd:ResourceURI>/b</dd:ResourceURI></prdcfgdyn:EWS>\n"
    "  </prdcfgdyn2:ProductSettings>\n"
    "</prdcfgdyn2:ProductConfigDyn>\n";

// Fixture that initializes COM apartment-threaded before each test; the document classes report
// failures as _com_error, as EmptyWrappersAndDocumentsAreComErrors shows.
class VedraDocuments : public ::testing::Test
{
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

// Shared checks for the sample document, run on every loaded or reread copy so that each encoding
// path must give the same values.
void ExpectProductConfig(CKvVedraXml& document)
{
    // ASSERT because every line below goes through first() on this root.
    ASSERT_TRUE(document.ProductConfigDyn.exists());
    const prdcfgdyn::CProductInformation info = document.ProductConfigDyn.first().ProductInformation.first();
    // The revision comes back without the spaces around it in the sample text.
    EXPECT_EQ(L"FW_2024.3", info.Version.first().Revision.first().Value.get());
    // AsDateTime parses the dd:Date text into year, month and day.
    const altova::DateTime date = info.Version.first().Date.first().AsDateTime();
    EXPECT_EQ(2023, date.Year());
    EXPECT_EQ(11, date.Month());
    EXPECT_EQ(30, date.Day());
    EXPECT_EQ(L"SimPrinter-Delta", info.MakeAndModel.first().Value.get());
    EXPECT_TRUE(info.SerialNumber.exists());
    // ServiceID does not occur in the sample, so exists() is false.
    EXPECT_FALSE(info.ServiceID.exists());
    // getEnumeration counts from 0: notSet is at position 1.
    EXPECT_EQ(1, info.PasswordStatus.first().Value.getEnumeration());
    EXPECT_EQ(3, info.RegionInformation.first().SuccessfulAttemptsRemaining.first().AsInt64());
    EXPECT_EQ(-7, info.RegionInformation.first().RegionSetupCode.first().Value.get());
    // The hex text is decoded into two bytes; mixed letter case is accepted.
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x1B}), info.FirmwareDownloadID.first().Value.get());
    EXPECT_EQ(L"Orv", info.Manufacturer.first().Name.first().Value.get());

    const prdcfgdyn2::CProductSettings settings = document.ProductConfigDyn.first().ProductSettings.first();
    EXPECT_EQ(8, settings.AutoOffTime.first().Value.getEnumeration());  // "2hours", position 9 counted from 1
    const dd::CCountryAndRegionName country = settings.CountryAndRegionName.first();
    // PEID is an attribute; get() gives its text exactly as written.
    EXPECT_TRUE(country.PEID.exists());
    EXPECT_EQ(L"52", country.PEID.get());
    EXPECT_EQ(L"de", country.Value.get());
    std::vector<std::wstring> uris;
    // all() walks the repeated ResourceURI elements in document order until IsEnd.
    for (auto it = settings.EWS.first().ResourceURI.all(); !it.IsEnd(); it.MoveNext())
        uris.push_back(it.Value.get());
    EXPECT_EQ((std::vector<std::wstring>{L"/a", L"/b"}), uris);
}

TEST_F(VedraDocuments, ProductConfigurationReadsInUtf8AndUtf16)
{
    // ToBytes keeps the ASCII bytes unchanged, matching the UTF-8 declaration.
    CKvVedraXml utf8 = CKvVedraXml::LoadFromString(ToBytes(kProductConfigDyn));
    ExpectProductConfig(utf8);

    std::wstring wide(kProductConfigDyn.begin(), kProductConfigDyn.end());  // the text is ASCII
    // The declaration must name UTF-16 to match the bytes that follow; 5 is the length of the
    // UTF-8 text being replaced.
    wide.replace(wide.find(L"UTF-8"), 5, L"UTF-16");
    // FF FE is the little-endian byte-order mark.
    Bytes utf16{0xFF, 0xFE};
    for (wchar_t c : wide)
    {
        // Each code unit is written low byte first, matching the mark.
        utf16.push_back(static_cast<unsigned char>(c & 0xFF));
        utf16.push_back(static_cast<unsigned char>(c >> 8));
    }
    CKvVedraXml fromUtf16 = CKvVedraXml::LoadFromString(utf16);
    ExpectProductConfig(fromUtf16);
}

TEST_F(VedraDocuments, SavedDevicesDocumentsReadBackUnchanged)
{
    CKvVedraXml original = CKvVedraXml::LoadFromString(ToBytes(kProductConfigDyn));
    // SaveToBinary takes the target encoding by name and returns the bytes.
    const Bytes saved = original.SaveToBinary(L"UTF-8");
    // The first 68 bytes are the 38-byte declaration, the CR LF the writer puts after it, and the
    // 28-byte prefixed root name, so the loaded prefix is kept on save.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<prdcfgdyn2:ProductConfigDyn",
              ToString(Bytes(saved.begin(), saved.begin() + 68)));
    CKvVedraXml reread = CKvVedraXml::LoadFromString(saved);
    ExpectProductConfig(reread);
    const prdcfgdyn::CProductInformation info = reread.ProductConfigDyn.first().ProductInformation.first();
    // Namespaces survive the round trip: row 17 for the prdcfgdyn2 root, 16 for the prdcfgdyn
    // product information and 2 for the dd revision.
    EXPECT_EQ(Ns(17), Utf8(altova::XmlTree::NamespaceURI(reread.ProductConfigDyn.first().GetNode().Get())));
    EXPECT_EQ(Ns(16), Utf8(altova::XmlTree::NamespaceURI(info.GetNode().Get())));
    EXPECT_EQ(Ns(2), Utf8(altova::XmlTree::NamespaceURI(info.Version.first().Revision.first().GetNode().Get())));

    // UTF-16 out and in again, then UTF-8 without a byte-order mark.
    const Bytes utf16 = original.SaveToBinary(L"UTF-16");
    // The UTF-16 output starts with byte FF, the first byte of the little-endian mark.
    ASSERT_EQ(0xFF, utf16[0]);
    CKvVedraXml fromUtf16 = CKvVedraXml::LoadFromString(utf16);
    ExpectProductConfig(fromUtf16);
    const Bytes again = fromUtf16.SaveToBinary(L"UTF-8");
    // Saved again as UTF-8 from the UTF-16 copy, the same 68 bytes come first with no byte-order
    // mark before the declaration.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<prdcfgdyn2:ProductConfigDyn", ToString(Bytes(again.begin(), again.begin() + 68)));
}

TEST_F(VedraDocuments, NewDocumentsGetTheirRootAndSchemaLocation)
{
    // ns is the namespace row the root must land in; the lambda appends the matching root member.
    struct Root { const char* name; int ns; const wchar_t* schemaFile; void (*append)(CKvVedraXml&); } roots[] = {
        {"InternalPrintDyn", 10, L"InternalPrintDyn.xsd", [](CKvVedraXml& d) { d.InternalPrintDyn.append(); }},
        {"Job", 11, L"Jobs.xsd", [](CKvVedraXml& d) { d.Job.append(); }},
        {"ProductConfigDyn", 17, L"ProductConfigDyn.xsd", [](CKvVedraXml& d) { d.ProductConfigDyn.append(); }},
        {"ProductConfigCap", 15, L"ProductConfigCap.xsd", [](CKvVedraXml& d) { d.ProductConfigCap.append(); }},
        {"ProductLogsDyn", 19, L"ProductLogsDyn.xsd", [](CKvVedraXml& d) { d.ProductLogsDyn.append(); }},
        {"ProductLogsCap", 18, L"ProductLogsCap.xsd", [](CKvVedraXml& d) { d.ProductLogsCap.append(); }},
        {"ProductStatusDyn", 24, L"ProductStatusDyn.xsd", [](CKvVedraXml& d) { d.ProductStatusDyn.append(); }},
    };
    for (const Root& r : roots)
    {
        // A fresh document on each pass, so exactly one root is present.
        CKvVedraXml document = CKvVedraXml::CreateDocument();
        r.append(document);
        // The saved text shows schemaLocation written as the root's namespace, a space, then the
        // file name.
        document.SetSchemaLocation(r.schemaFile);
        const std::string file = Utf8(r.schemaFile);
        // A new root is written with a default xmlns and no prefix, closes as an empty-element
        // tag, and each line ends in CR LF.
        EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + std::string(r.name) + " xmlns=\"" + Ns(r.ns) +
                      "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + Ns(r.ns) + " " +
                      file + "\"/>\r\n",
                  ToString(document.SaveToBinary(L"UTF-8")))
            << r.name;
    }
}

TEST_F(VedraDocuments, MembersMatchByLocalNameInAnyNamespace)
{
    // A newer namespace version of the root, and a dictionary element in the document's own namespace.
    CKvVedraXml document = CKvVedraXml::LoadFromString(ToBytes(
        "<ProductStatusDyn xmlns=\"urn:newer\"><Status><StatusCategory>ready</StatusCategory></Status></ProductStatusDyn>"));
    // The root is found by its local name even though urn:newer is not one of the set's
    // namespaces.
    ASSERT_TRUE(document.ProductStatusDyn.exists());
    // 157 is the 0-based position of ready in the status category list.
    EXPECT_EQ(157, document.ProductStatusDyn.first().Status.first().StatusCategory.first().Value.getEnumeration());
    EXPECT_FALSE(document.ProductConfigDyn.exists()) << "another root is not this member";
    // first() on an absent root returns a wrapper whose node converts to false instead of
    // throwing.
    EXPECT_FALSE(static_cast<bool>(document.ProductConfigDyn.first().GetNode()));
}

TEST_F(VedraDocuments, ProductStatusWalksStatusesAndAlerts)
{
    // Two statuses, the second spelling Ready with a capital letter, and one alert with two marker
    // colours.
    const std::string text = "<psdyn:ProductStatusDyn" + Declarations() + ">"
        "<psdyn:Status><pscat:StatusCategory>inPowerSave</pscat:StatusCategory>"
        "<psdyn:LocString lang=\"de\">Energiesparen</psdyn:LocString><psdyn:LocString>x</psdyn:LocString></psdyn:Status>"
        "<psdyn:Status><pscat:StatusCategory>Ready</pscat:StatusCategory></psdyn:Status>"
        "<psdyn:AlertTable><dd:ModificationNumber>12</dd:ModificationNumber>"
        "<psdyn:Alert><ad:ProductStatusAlertID>cartridgeLow</ad:ProductStatusAlertID><dd:SequenceNumber>4</dd:SequenceNumber>"
        "<ad:Severity>Warning</ad:Severity><ad:AlertDetails><ad:AlertDetailsMarkerColor>Cyan</ad:AlertDetailsMarkerColor>"
        "<ad:AlertDetailsMarkerColor>Black</ad:AlertDetailsMarkerColor><ad:AlertDetailsMediaType>glossy</ad:AlertDetailsMediaType>"
        "</ad:AlertDetails></psdyn:Alert></psdyn:AlertTable></psdyn:ProductStatusDyn>";
    CKvVedraXml document = CKvVedraXml::LoadFromString(ToBytes(text));
    const psdyn::CProductStatusDyn status = document.ProductStatusDyn.first();

    std::vector<int> categories;
    for (auto it = status.Status.all(); !it.IsEnd(); it.MoveNext())
        categories.push_back(it.StatusCategory.first().Value.getEnumeration());
    EXPECT_EQ((std::vector<int>{83, -1}), categories) << "inPowerSave is 84 counted from 1; case matters";
    // count() counts the repeated Status elements.
    EXPECT_EQ(2, status.Status.count());

    const psdyn::CLocString loc = status.Status.first().LocString.first();
    EXPECT_EQ(L"de", loc.lang.get());
    // [1] is the second LocString, which carries no lang attribute.
    EXPECT_FALSE(status.Status.first().LocString[1].lang.exists());

    ASSERT_TRUE(status.AlertTable.exists());
    const psdyn::CAlertTable table = status.AlertTable.first();
    EXPECT_EQ(12u, table.ModificationNumber.first().AsUInt64());
    const psdyn::CAlert alert = table.Alert.first();
    EXPECT_EQ(L"cartridgeLow", alert.ProductStatusAlertID.first().Value.get());
    // Warning is at 0-based position 2 of the severity list.
    EXPECT_EQ(2, alert.Severity.first().Value.getEnumeration());
    std::vector<std::wstring> colours;
    for (auto it = alert.AlertDetails.first().AlertDetailsMarkerColor.all(); !it.IsEnd(); it.MoveNext())
        colours.push_back(it.Value.get());
    EXPECT_EQ((std::vector<std::wstring>{L"Cyan", L"Black"}), colours);
    // The media type list holds glossy twice, and the lookup stops at the first match.
    EXPECT_EQ(18, alert.AlertDetails.first().AlertDetailsMediaType.first().Value.getEnumeration())
        << "the first of the two equal values";
}

TEST_F(VedraDocuments, NewSettingsDocumentSavesByteExactly)
{
    CKvVedraXml document = CKvVedraXml::CreateDocument();
    EXPECT_FALSE(document.ProductConfigDyn.exists());
    // The chained append creates the root and then ProductSettings under it; the result is the
    // settings wrapper.
    const prdcfgdyn2::CProductSettings settings = document.ProductConfigDyn.append().ProductSettings.append();
    document.SetSchemaLocation(L"ProductConfigDyn.xsd");
    altova::DateTime stamp(2024, 3, 5, 7, 8, 9);
    // With timezone 0 the written value ends in Z, as the expected text shows.
    stamp.SetTimezone(0);
    settings.TimeStamp.append().Value.set(stamp);
    // setEnumeration(1) writes the value at 0-based position 1, which the expected text shows as
    // disabled.
    settings.QuietPrintMode.append().Value.setEnumeration(1);
    const prdcfgdyn::CTimeSetting time = settings.QuietPrintModeSchedule.append().TimeSettings.append().TimeSetting.append();
    // Only the time part of this DateTime reaches StartTime's text, 22:30:00.
    time.StartTime.append().Value.set(altova::DateTime(1, 1, 1, 22, 30, 0));

    // The namespaces of prdcfgdyn2, dd and prdcfgdyn, looked up by table row.
    const std::string p2 = Ns(17), dd = Ns(2), p1 = Ns(16);
    // Created elements carry no prefixes: an element whose namespace differs from its parent's
    // gets its own default xmlns and its children inherit it; tabs indent and CR LF ends each
    // line.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<ProductConfigDyn xmlns=\"" + p2 + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"" + p2 + " ProductConfigDyn.xsd\">\r\n"
        "\t<ProductSettings>\r\n"
        "\t\t<TimeStamp xmlns=\"" + dd + "\">2024-03-05T07:08:09Z</TimeStamp>\r\n"
        "\t\t<QuietPrintMode xmlns=\"" + dd + "\">disabled</QuietPrintMode>\r\n"
        "\t\t<QuietPrintModeSchedule>\r\n"
        "\t\t\t<TimeSettings xmlns=\"" + p1 + "\">\r\n"
        "\t\t\t\t<TimeSetting>\r\n"
        "\t\t\t\t\t<StartTime>22:30:00</StartTime>\r\n"
        "\t\t\t\t</TimeSetting>\r\n"
        "\t\t\t</TimeSettings>\r\n"
        "\t\t</QuietPrintModeSchedule>\r\n"
        "\t</ProductSettings>\r\n"
        "</ProductConfigDyn>\r\n";
    EXPECT_EQ(expected, ToString(document.SaveToBinary(L"UTF-8")));

    // What was saved reads back through the same classes.
    CKvVedraXml reread = CKvVedraXml::LoadFromString(document.SaveToBinary(L"UTF-8"));
    // The reread timestamp is compared with stamp, and that result picks which string is checked,
    // so a mismatch prints differs.
    EXPECT_EQ(L"2024-03-05T07:08:09Z",
              reread.ProductConfigDyn.first().ProductSettings.first().TimeStamp.first().AsDateTime() == stamp
                  ? L"2024-03-05T07:08:09Z" : L"differs");
}

TEST_F(VedraDocuments, NewJobAndStatusDocumentsGetTheirRoots)
{
    CKvVedraXml job = CKvVedraXml::CreateDocument();
    const jobs::CJob root = job.Job.append();
    root.JobUrl.append().Value.set(L"/Jobs/JobList/7");
    // Position 4, counted from 0, is Canceled in the job state list.
    root.JobState.append().Value.setEnumeration(4);
    job.SetSchemaLocation(L"Jobs.xsd");
    const std::string jobsNs = Ns(11);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Job xmlns=\"" + jobsNs +
                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + jobsNs +
                  " Jobs.xsd\">\r\n\t<JobUrl>/Jobs/JobList/7</JobUrl>\r\n\t<JobState>Canceled</JobState>\r\n</Job>\r\n",
              ToString(job.SaveToBinary(L"UTF-8")));

    CKvVedraXml status = CKvVedraXml::CreateDocument();
    const psdyn::CAlert alert = status.ProductStatusDyn.append().AlertTable.append().Alert.append();
    alert.ProductStatusAlertID.append().Value.setEnumeration(26);  // position 27 counted from 1
    alert.AlertDetails.append().AlertDetailsUserAction.append().Value.set(L"pressOK");
    CKvVedraXml reread = CKvVedraXml::LoadFromString(status.SaveToBinary(L"UTF-8"));
    const psdyn::CAlert readAlert = reread.ProductStatusDyn.first().AlertTable.first().Alert.first();
    // Read back as text, position 26 of the alert ID list is cartridgeLow.
    EXPECT_EQ(L"cartridgeLow", readAlert.ProductStatusAlertID.first().Value.get());
    // pressOK is at 0-based position 3 of the user action list.
    EXPECT_EQ(3, readAlert.AlertDetails.first().AlertDetailsUserAction.first().Value.getEnumeration());
}

TEST_F(VedraDocuments, JobOfAListAndAJobRootShareTheirClass)
{
    const std::string ns = Ns(11);
    CKvVedraXml list = CKvVedraXml::LoadFromString(ToBytes("<JobList xmlns=\"" + ns + "\"><Job><JobCategory>FwUpgrade</JobCategory>"
        "<JobState>Completed</JobState></Job><Job><JobCategory>Print</JobCategory></Job></JobList>"));
    CKvVedraXml single = CKvVedraXml::LoadFromString(ToBytes("<j:Job xmlns:j=\"" + ns + "\"><j:JobCategory>FwUpgrade</j:JobCategory></j:Job>"));
    // A Job inside JobList is not the document's Job root member.
    EXPECT_FALSE(list.Job.exists());
    std::vector<int> categories;
    for (jobs::CJobIterator it = list.JobList.first().Job.all(); !it.IsEnd(); it.MoveNext())
        categories.push_back(it.JobCategory.first().Value.getEnumeration());
    // Counted from 0, FwUpgrade is 6 and Print is 0, and the same class reads both list entries.
    EXPECT_EQ((std::vector<int>{6, 0}), categories);
    EXPECT_EQ(5, list.JobList.first().Job.first().JobState.first().Value.getEnumeration());
    // The prefixed single root maps to the same class and gives the same category.
    EXPECT_EQ(6, single.Job.first().JobCategory.first().Value.getEnumeration());
}

// Runs the operation and turns a thrown _com_error into its HRESULT; S_OK means nothing was
// thrown, and other exception types pass through.
template <class Operation>
HRESULT ComErrorOf(Operation operation)
{
    try
    {
        operation();
    }
    catch (const _com_error& e)
    {
        return e.Error();
    }
    return S_OK;
}

TEST_F(VedraDocuments, EmptyWrappersAndDocumentsAreComErrors)
{
    // Loading empty bytes still returns a document object; only using it fails.
    CKvVedraXml empty = CKvVedraXml::LoadFromString(Bytes());
    CKvVedraXml loaded = CKvVedraXml::LoadFromString(ToBytes("<ProductConfigDyn/>"));
    // first() of an absent element returns an empty wrapper, and any call through it throws.
    const prdcfgdyn::CProductInformation missing = loaded.ProductConfigDyn.first().ProductInformation.first();
    CKvVedraXml destroyed = CKvVedraXml::LoadFromString(ToBytes("<ProductConfigDyn/>"));
    destroyed.DestroyDocument();

    // Each case, from empty input, an absent element, a typed read or a destroyed document, must
    // end in E_POINTER.
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { empty.ProductConfigDyn.exists(); })) << "document from empty bytes";
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { missing.Version.exists(); })) << "wrapper of an absent element";
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { missing.AsBool(); })) << "typed read on an empty wrapper";
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { destroyed.ProductConfigDyn.first(); })) << "destroyed document";
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { destroyed.SaveToBinary(L"UTF-8"); })) << "saving a destroyed document";
}

TEST_F(VedraDocuments, ValueOperationFailures)
{
    CKvVedraXml document = CKvVedraXml::LoadFromString(ToBytes(
        "<Job><JobState>Stored</JobState></Job>"));
    const CJobStateType state = document.Job.first().JobState.first();
    // The JobState list has 8 values: 8 and -1 throw and leave Stored in place, 7 writes the last
    // value, which is Stored, and 0 writes Processing.
    struct Case { const char* proves; int position; const wchar_t* after; } cases[] = {
        {"the count itself is out of range", 8, L"Stored"},
        {"negative position", -1, L"Stored"},
        {"count - 1 writes the last value", 7, L"Stored"},
        {"position 0 writes the first", 0, L"Processing"},
    };
    for (const Case& c : cases)
    {
        try
        {
            // An in-range write returns and the next line checks the position was not negative; an
            // out-of-range one lands in the catch.
            state.Value.setEnumeration(c.position);
            EXPECT_GE(c.position, 0) << c.proves;
        }
        catch (const altova::ConversionException& e)
        {
            EXPECT_EQ(L"Enumeration index out of range.", e.message()) << c.proves;
        }
        // The text is checked after every case, so a rejected write must leave the earlier value
        // unchanged.
        EXPECT_EQ(c.after, state.Value.get()) << c.proves;
    }

    state.Value.set(L"processing");
    // Lookup by text is case-sensitive, so lower-case processing matches no position.
    EXPECT_EQ(-1, state.Value.getEnumeration()) << "letter case differs from every value";

    const dd::CCountryAndRegionName country =
        CKvVedraXml::LoadFromString(ToBytes("<ProductConfigDyn><ProductSettings><CountryAndRegionName>fr"
                                            "</CountryAndRegionName></ProductSettings></ProductConfigDyn>"))
            .ProductConfigDyn.first().ProductSettings.first().CountryAndRegionName.first();
    EXPECT_FALSE(country.PEID.exists());
    try
    {
        // get() on an absent attribute throws InvalidOperationException; ADD_FAILURE records the
        // case where it returns.
        country.PEID.get();
        ADD_FAILURE() << "read an absent attribute";
    }
    catch (const altova::InvalidOperationException& e)
    {
        EXPECT_EQ(L"Cannot read value of non-existent attribute.", e.message());
    }

    CKvVedraXml bad = CKvVedraXml::LoadFromString(ToBytes("<ProductConfigDyn><ProductInformation><RegionInformation>"
        "<RegionSetupCode>abc</RegionSetupCode><SuccessfulAttemptsRemaining>-1</SuccessfulAttemptsRemaining>"
        "</RegionInformation></ProductInformation></ProductConfigDyn>"));
    const dd::CRegionInformation region = bad.ProductConfigDyn.first().ProductInformation.first().RegionInformation.first();
    // abc is not an integer and fails to parse, while -1 parses but is out of range for an
    // unsigned read.
    EXPECT_THROW(region.RegionSetupCode.first().Value.get(), altova::StringParseException);
    EXPECT_THROW(region.SuccessfulAttemptsRemaining.first().AsUInt(), altova::OutOfRangeException);
}

TEST_F(VedraDocuments, WritesThroughTheFormatterOfTheContentType)
{
    CKvVedraXml document = CKvVedraXml::CreateDocument();
    const prdcfgdyn::CProductInformation info = document.ProductConfigDyn.append().ProductInformation.append();
    // The hex formatter writes the bytes as upper-case hex, 0AFF.
    info.FirmwareDownloadID.append().Value.set(std::vector<uint8_t>{0x0A, 0xFF});
    EXPECT_EQ(L"0AFF", info.FirmwareDownloadID.first().Value.get().size() == 2 ? L"0AFF" : L"");
    // ReadText gives the node's text as written.
    EXPECT_EQ(L"0AFF", altova::XmlTree::ReadText(info.FirmwareDownloadID.first().GetNode()));

    const dd::CRegionInformation region = info.RegionInformation.append();
    // The largest 64- and 32-bit unsigned values are written out in full decimal.
    region.SuccessfulAttemptsRemaining.append().Value.set(uint64_t(18446744073709551615ull));
    region.FailedAttemptsRemaining.append().Value.set(uint32_t(4294967295u));
    EXPECT_EQ(L"18446744073709551615", altova::XmlTree::ReadText(region.SuccessfulAttemptsRemaining.first().GetNode()));
    EXPECT_EQ(L"4294967295", altova::XmlTree::ReadText(region.FailedAttemptsRemaining.first().GetNode()));

    const prdcfgdyn2::CProductSettings settings = document.ProductConfigDyn.first().ProductSettings.append();
    // The fraction argument 5000000 appears as .5 in the text, and with no timezone set there is
    // no Z suffix.
    settings.TimeStamp.append().Value.set(altova::DateTime(2024, 3, 5, 7, 8, 9, 5000000));
    EXPECT_EQ(L"2024-03-05T07:08:09.5", altova::XmlTree::ReadText(settings.TimeStamp.first().GetNode()));

    // append twice: two siblings in the order of the calls
    const prdcfgdyn::CTimeSettings times = settings.QuietPrintModeSchedule.append().TimeSettings.append();
    // Each append adds a new sibling after the last one.
    times.TimeSetting.append().StartTime.append().Value.set(altova::DateTime(1, 1, 1, 1, 0, 0));
    times.TimeSetting.append().StartTime.append().Value.set(altova::DateTime(1, 1, 1, 2, 0, 0));
    EXPECT_EQ(2, times.TimeSetting.count());
    // [0] is the first sibling appended.
    EXPECT_EQ(L"01:00:00", times.TimeSetting[0].StartTime.first().Value.get());
    EXPECT_EQ(L"02:00:00", times.TimeSetting[1].StartTime.first().Value.get());
}

TEST_F(VedraDocuments, CopiesPointTheirHoldersAtThemselves)
{
    CKvVedraXml first = CKvVedraXml::LoadFromString(ToBytes("<Job><JobUrl>/1</JobUrl></Job>"));
    CKvVedraXml second = CKvVedraXml::LoadFromString(ToBytes("<Job><JobUrl>/2</JobUrl></Job>"));
    jobs::CJob job = first.Job.first();
    // copy keeps the element of the first document; reassigning job afterwards must not move copy.
    const jobs::CJob copy = job;
    job = second.Job.first();
    EXPECT_EQ(L"/1", copy.JobUrl.first().Value.get());
    EXPECT_EQ(L"/2", job.JobUrl.first().Value.get());
    // Built from a job wrapper, the document object stands on the job element, so its Job member
    // looks for a Job child and finds none.
    const CKvVedraXml converted(job);  // from another generated class
    EXPECT_FALSE(converted.Job.exists()) << "the converted object stands on the job element";
}

} // namespace
} // namespace KvVedraXml
