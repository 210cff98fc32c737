// The document cache over a disk-cache stand-in, and the discovery-tree walk that fills it.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/ParseTurns.h"
#include "documents/VedraResourceTable.h"

#include <thread>

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;
namespace VedraResources = KvDeviceModel::VedraResources;

// Tests CXmlDocumentCache over CFakeFileCache through CPrinterDocuments. It covers registration,
// which volatilities may be read from the disk copy, ETag revalidation, keeping of the raw text,
// purging, and the discovery-tree walk that CDataAdaptorImpl::Initialize runs to register a
// printer's resources. Every test gets a new fixture and so a new cache. Privacy flags live on the
// process-wide VedraResources descriptors, however, and stay set across tests. A second group
// checks the per-thread asking of CParseTurns.
const wchar_t* const kTree = L"vedra:orvVedraDiscoveryTree";
const wchar_t* const kConfigDyn = L"vedra:orvVedraProductConfigDyn";
const wchar_t* const kConfigCap = L"vedra:orvVedraProductConfigCap";

// These are the smallest documents whose roots the factories accept for the config types. They are
// used where a test cares about requests, not content.
const std::string kConfigDynText = Document("prdcfgdyn2:ProductConfigDyn", "<prdcfgdyn:ProductInformation/>");
const std::string kConfigCapText = Document("prdcfgcap2:ProductConfigCap", "<prdcfgcap2:ProductSettingsCap/>");

// Builds one SupportedTree entry. Passing revision false leaves out Revision, which makes the walk
// skip the entry. extra is placed inside the entry, for example a PrivacySupported list.
std::string Entry(const std::string& type, const std::string& uri, const std::string& extra = "",
                  bool revision = true)
{
    return "<vedra:SupportedTree><dd:ResourceURI>" + uri + "</dd:ResourceURI><dd:ResourceType>" + type +
           "</dd:ResourceType>" + (revision ? "<dd:Revision>1.0</dd:Revision>" : "") + extra + "</vedra:SupportedTree>";
}

// Builds a SupportedIfc entry, which names a ManifestURI instead of a ResourceURI and always
// carries Revision 2.0.
std::string Interface(const std::string& type, const std::string& uri)
{
    return "<vedra:SupportedIfc><vedra:ManifestURI>" + uri + "</vedra:ManifestURI><dd:ResourceType>" + type +
           "</dd:ResourceType><dd:Revision>2.0</dd:Revision></vedra:SupportedIfc>";
}

class DocumentCache : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    // Reads by type through the cache. The check holds the cache to its rule: a document comes
    // back exactly when the HRESULT succeeds.
    HRESULT Get(const std::wstring& type)
    {
        TDisposablePtr<IXmlDocument> document;
        const HRESULT hr = m_printer.Cache().GetDocument(type, document.Receive(), nullptr, true);
        EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(document));
        return hr;
    }

    // The HRESULT is ignored, so a type the cache does not know shows up as whatever
    // GetResourceURI leaves in a string that starts empty.
    std::wstring UriOf(const std::wstring& type)
    {
        std::wstring uri;
        m_printer.Cache().GetResourceURI(type, uri);
        return uri;
    }

    // Serves the tree at the discovery URI and runs the walk through a new adaptor. The adaptor is
    // released when the method returns, but its registrations stay in m_printer's cache.
    HRESULT Walk(const std::string& tree)
    {
        m_printer.Disk().Serve(L"/DevMgmt/DiscoveryTree.xml", Document("vedra:DiscoveryTree", tree));
        TDisposablePtr<IDataAdaptor> adaptor = TDisposablePtr<IDataAdaptor>::Share(
            new CDataAdaptorImpl(&m_printer.Cache(), nullptr));
        return adaptor->Initialize(nullptr);
    }

    CPrinterDocuments m_printer;
};

// A new cache knows only the discovery tree. Asking for another type fails before any request
// reaches the disk layer.
TEST_F(DocumentCache, ANewCacheKnowsOnlyTheDiscoveryTree)
{
    EXPECT_EQ(L"/DevMgmt/DiscoveryTree.xml", UriOf(kTree));
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, Get(kConfigDyn));
    EXPECT_TRUE(m_printer.Disk().Requests().empty());
}

// The second call, with a different URI, volatility and revision, changes nothing in the entry.
TEST_F(DocumentCache, TheFirstRegistrationOfATypeWins)
{
    m_printer.Cache().RegisterResource(kConfigDyn, L"/first", 0, L"1");
    m_printer.Cache().RegisterResource(kConfigDyn, L"/second", 2, L"2");
    auto entry = m_printer.Cache().CloneEntry(kConfigDyn);
    ASSERT_TRUE(entry);
    EXPECT_EQ(L"/first", entry->ResourceURI());
    EXPECT_EQ(0, entry->Volatile());
    EXPECT_EQ(L"1", entry->Revision());
}

// Volatility 0 is fetched with bypassCache set, while volatility 2 may use the disk copy. A read
// by type sends no ETag.
TEST_F(DocumentCache, OnlyVolatility2MayComeFromTheDiskCopy)
{
    m_printer.Serve(kConfigDyn, L"/DevMgmt/ProductConfigDyn.xml", kConfigDynText, 0);
    m_printer.Serve(kConfigCap, L"/DevMgmt/ProductConfigCap.xml", kConfigCapText, 2);
    EXPECT_EQ(S_OK, Get(kConfigDyn));
    EXPECT_EQ(S_OK, Get(kConfigCap));
    const auto& requests = m_printer.Disk().Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_TRUE(requests[0].bypassCache);
    EXPECT_FALSE(requests[1].bypassCache);
    EXPECT_TRUE(requests[0].eTagSent.empty());
}

// The first read returns the fake's ETag. The second sends it back, gets HttpNotModified and no
// document, and the entry keeps the ETag it had.
TEST_F(DocumentCache, RevalidationWithAnETagLeavesTheEntryAloneWhenNotModified)
{
    m_printer.Cache().RegisterResource(L"job:Jobs", L"/Jobs/JobList", 0, L"");
    m_printer.Disk().Serve(L"/Jobs/JobList", Document("jobs:JobList", "<jobs:Job/>"), L"\"v1\"");
    std::wstring eTag;
    TDisposablePtr<IXmlDocument> first;
    ASSERT_EQ(S_OK, m_printer.Cache().GetDocument(L"job:Jobs", eTag, first.Receive(), nullptr, true));
    EXPECT_EQ(L"\"v1\"", eTag);
    TDisposablePtr<IXmlDocument> second;
    EXPECT_EQ(KvErrorCode::VedraError_HttpNotModified,
              m_printer.Cache().GetDocument(L"job:Jobs", eTag, second.Receive(), nullptr, true));
    EXPECT_FALSE(second);
    EXPECT_EQ(L"\"v1\"", m_printer.Disk().Requests().back().eTagSent);
    EXPECT_EQ(L"\"v1\"", m_printer.Cache().CloneEntry(L"job:Jobs")->ETag());
    EXPECT_EQ(S_OK, Get(L"job:Jobs"));  // by type: no If-None-Match, a full answer
    EXPECT_TRUE(m_printer.Disk().Requests().back().eTagSent.empty());
}

// The unparsable text is stored anyway. Asking again with false answers from the stored text with
// no new request, and true forces exactly one more request.
TEST_F(DocumentCache, TheLastRawTextIsKeptEvenWhenItFailsToParse)
{
    m_printer.Serve(kConfigDyn, L"/DevMgmt/ProductConfigDyn.xml", "<broken", 0);
    std::string text;
    EXPECT_EQ(KvErrorCode::VedraError_XmlLoadFailed, m_printer.Cache().GetLastRawXMLData(kConfigDyn, text, nullptr, false));
    EXPECT_EQ("<broken", text);
    const size_t before = m_printer.Disk().Requests().size();
    EXPECT_EQ(S_OK, m_printer.Cache().GetLastRawXMLData(kConfigDyn, text, nullptr, false));
    EXPECT_EQ(before, m_printer.Disk().Requests().size());
    m_printer.Disk().Serve(L"/DevMgmt/ProductConfigDyn.xml", kConfigDynText);
    EXPECT_EQ(S_OK, m_printer.Cache().GetLastRawXMLData(kConfigDyn, text, nullptr, true));
    EXPECT_EQ(kConfigDynText, text);
    EXPECT_EQ(before + 1, m_printer.Disk().Requests().size());
}

// PurgeDocument reaches the disk layer's PurgeFile once for a registered type, even though nothing
// was ever written. An empty type and an unregistered type fail before that call.
TEST_F(DocumentCache, PurgingADocumentNeverWrittenSucceeds)
{
    m_printer.Cache().RegisterResource(kConfigCap, L"/DevMgmt/ProductConfigCap.xml", 2, L"");
    EXPECT_EQ(S_OK, m_printer.Cache().PurgeDocument(kConfigCap, true));
    EXPECT_EQ(1u, m_printer.Disk().m_Purged.size());
    EXPECT_EQ(E_INVALIDARG, m_printer.Cache().PurgeDocument(L"", true));
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotRegistered, m_printer.Cache().PurgeDocument(kConfigDyn, true));
}

TEST_F(DocumentCache, TheWalkRegistersThePrintersResourcesWithTheirVolatility)
{
    // The tree moves ConfigDyn to its own URI, adds a type no table knows, omits a revision, and
    // lists one manifest type that CPrinterDocuments declared and one that it did not.
    const std::string tree = Entry("vedra:orvVedraProductConfigDyn", "/Mine/Config.xml") +
                             Entry("vedra:orvVedraProductConfigCap", "/DevMgmt/ProductConfigCap.xml") +
                             Entry("vedra:orvSomethingNew", "/New.xml") +
                             Entry("vedra:orvVedraProductStatusDyn", "/Status.xml", "", false) +
                             Interface("vedra:orvVedraIoMgmt", "/IoMgmt/Manifest.xml") +
                             Interface("vedra:orvVedraNetAppsDyn", "/NetApps/Manifest.xml");
    EXPECT_EQ(S_OK, Walk(tree));
    struct Case {
        const wchar_t* type;
        bool registered;
        const wchar_t* uri;
        int32_t volatility;
    } cases[] = {
        {kConfigDyn, true, L"/Mine/Config.xml", 0},
        {kConfigCap, true, L"/DevMgmt/ProductConfigCap.xml", 2},
        {L"vedra:orvSomethingNew", true, L"/New.xml", 0},
        {L"vedra:orvVedraProductStatusDyn", false, L"", 0},  // no revision: skipped
        {L"vedra:orvVedraIoMgmt", true, L"/IoMgmt/Manifest.xml", 2},
        {L"vedra:orvVedraNetAppsDyn", true, L"/NetApps/Manifest.xml", 2},  // a manifest, whatever the table says
        {kTree, true, L"/DevMgmt/DiscoveryTree.xml", 2},
    };
    for (const Case& c : cases) {
        auto entry = m_printer.Cache().CloneEntry(c.type);
        ASSERT_EQ(c.registered, static_cast<bool>(entry));
        if (!entry)
            continue;
        EXPECT_EQ(c.uri, entry->ResourceURI());
        EXPECT_EQ(c.volatility, entry->Volatile());
    }
    // The printer's URI stays with its own cache; the process-wide descriptor keeps the default.
    EXPECT_EQ(L"/DevMgmt/ProductConfigDyn.xml", VedraResources::ProductConfigDyn.GetResourceURI());
    EXPECT_EQ(nullptr, CVedraResourceRegistry::Instance().Find(L"vedra:orvSomethingNew"));
}

// Each URI of the tree becomes the target of the resource's GETs (and of its settings PUT): one that
// could break the request line is not registered, the others are.
TEST_F(DocumentCache, TheWalkRegistersNoUriThatCouldBreakTheRequestLine)
{
    // The character references and escaped byte sequences reach the walk as parsed characters, so
    // the URI check sees the decoded text, not the markup. The two clean entries prove that one
    // bad entry does not stop the others.
    const std::string tree = Entry("vedra:orvVedraProductConfigDyn", "/Config.xml HTTP/1.0") +
                             Entry("vedra:orvVedraProductConfigCap", "/Cap.xml&#13;&#10;X-Evil: 1") +
                             Entry("vedra:orvVedraProductStatusDyn", "/Status.xml\xE2\x80\x83HTTP/1.0") +
                             Entry("vedra:orvVedraProductUsageDyn", "/Usage.xml") +
                             Interface("vedra:orvVedraIoMgmt", "/IoMgmt/Manifest.xml&#9;x") +
                             Interface("vedra:orvVedraNetAppsDyn", "/NetApps/Manifest.xml\xE3\x80\x80x") +
                             Interface("vedra:orvVedraNetAppsSecureManifest", "/NetAppsSecure/Manifest.xml");
    EXPECT_EQ(S_OK, Walk(tree));
    const struct {
        const wchar_t* type;
        const wchar_t* uri;  // nullptr: not registered
    } cases[] = {
        {kConfigDyn, nullptr},
        {kConfigCap, nullptr},
        {L"vedra:orvVedraProductStatusDyn", nullptr},
        {L"vedra:orvVedraProductUsageDyn", L"/Usage.xml"},
        {L"vedra:orvVedraIoMgmt", nullptr},
        {L"vedra:orvVedraNetAppsDyn", nullptr},
        {L"vedra:orvVedraNetAppsSecureManifest", L"/NetAppsSecure/Manifest.xml"},
    };
    for (const auto& c : cases) {
        auto entry = m_printer.Cache().CloneEntry(c.type);
        EXPECT_EQ(c.uri != nullptr, static_cast<bool>(entry)) << Utf8(c.type);
        if (entry && c.uri) {
            EXPECT_EQ(c.uri, entry->ResourceURI()) << Utf8(c.type);
        }
    }
}

// Each printer's cache keeps the URI from its own tree. The first walk does not change the second
// printer's entry, and the second walk does not change the first's.
TEST_F(DocumentCache, TwoPrintersKeepTheirOwnUris)
{
    EXPECT_EQ(S_OK, Walk(Entry("vedra:orvVedraProductConfigDyn", "/A/Config.xml")));
    CPrinterDocuments other;
    other.Disk().Serve(L"/DevMgmt/DiscoveryTree.xml",
                       Document("vedra:DiscoveryTree", Entry("vedra:orvVedraProductConfigDyn", "/B/Config.xml")));
    TDisposablePtr<IDataAdaptor> adaptor = TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&other.Cache(), nullptr));
    EXPECT_EQ(S_OK, adaptor->Initialize(nullptr));
    std::wstring second;
    other.Cache().GetResourceURI(kConfigDyn, second);
    EXPECT_EQ(L"/A/Config.xml", UriOf(kConfigDyn));
    EXPECT_EQ(L"/B/Config.xml", second);
}

// Neither "Anonymous" with a capital letter nor "anonymous" in second place sets the flag. Only
// when "anonymous" is the first Privacy text does the usage descriptor become 1. The flag is read
// from the shared descriptor, not from this cache.
TEST_F(DocumentCache, PrivacyIsAnonymousOnlyForTheExactFirstText)
{
    const auto& usage = VedraResources::ProductUsageDyn;
    const auto& logs = VedraResources::ProductLogsDyn;
    const std::string tree =
        Entry("vedra:orvVedraProductUsageDyn", "/U.xml",
              "<vedra:PrivacySupported><vedra:Privacy>Anonymous</vedra:Privacy></vedra:PrivacySupported>") +
        Entry("vedra:orvVedraProductLogsDyn", "/L.xml",
              "<vedra:PrivacySupported><vedra:Privacy>personal</vedra:Privacy><vedra:Privacy>anonymous</vedra:Privacy>"
              "</vedra:PrivacySupported>");
    EXPECT_EQ(S_OK, Walk(tree));
    EXPECT_EQ(0, usage.PrivacyAnonymous);
    EXPECT_EQ(0, logs.PrivacyAnonymous);
    EXPECT_EQ(S_OK, Walk(Entry("vedra:orvVedraProductUsageDyn", "/U.xml",
                               "<vedra:PrivacySupported><vedra:Privacy>anonymous</vedra:Privacy></vedra:PrivacySupported>")));
    EXPECT_EQ(1, usage.PrivacyAnonymous);
}

// A tree whose entries all lack revisions still succeeds with nothing registered. Only the wrong
// root or text that fails to parse makes Initialize fail.
TEST_F(DocumentCache, TheWalkFailsOnlyWhenTheTreeCannotBeRead)
{
    struct Case {
        const char* name;
        std::string text;
        HRESULT result;
    } cases[] = {
        {"entries without revisions register nothing", Document("vedra:DiscoveryTree", Entry("a:b", "/x", "", false)), S_OK},
        {"another root", Document("prdcfgdyn2:ProductConfigDyn", ""), KvErrorCode::VedraError_UnexpectedRootElement},
        {"not XML", "<vedra:DiscoveryTree", KvErrorCode::VedraError_XmlLoadFailed},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Disk().Serve(L"/DevMgmt/DiscoveryTree.xml", c.text);
        TDisposablePtr<IDataAdaptor> adaptor =
            TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&printer.Cache(), nullptr));
        EXPECT_EQ(c.result, adaptor->Initialize(nullptr)) << c.name;
    }
    // An adaptor with no cache refuses Initialize, OpenSession and CloseSession alike with
    // E_UNEXPECTED.
    TDisposablePtr<IDataAdaptor> none = TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(nullptr, nullptr));
    EXPECT_EQ(E_UNEXPECTED, none->Initialize(nullptr));
    EXPECT_EQ(E_UNEXPECTED, none->OpenSession(nullptr, 100));
    EXPECT_EQ(E_UNEXPECTED, none->CloseSession());
}

} // namespace

namespace {

// Only a thread that asked for turns takes a place: an update's worker never waits for one.
TEST(ParseTurns, OnlyAThreadThatAskedTakesAPlace)
{
    // The test thread has not asked for turns before this scope, so Wanted starts false.
    EXPECT_FALSE(CParseTurns::Wanted());
    KvUtils::CConcurrencyGate& gate = CParseTurns::Gate();
    ASSERT_GE(gate.Limit(), 2u);
    {
        // A turn taken without asking occupies no place in the gate.
        const CParseTurn unasked;
        EXPECT_EQ(0u, gate.Inside());
    }

    {
        const CParseTurns outer;
        EXPECT_TRUE(CParseTurns::Wanted());
        {
            const CParseTurns inner;
            EXPECT_TRUE(CParseTurns::Wanted());
        }
        EXPECT_TRUE(CParseTurns::Wanted()) << "an inner scope restores, not clears";
        std::thread other([] { EXPECT_FALSE(CParseTurns::Wanted()) << "asking is per thread"; });
        other.join();
        {
            // Inside an asking scope, a turn occupies one place, and it frees that place when it
            // is destroyed.
            const CParseTurn asked;
            EXPECT_EQ(1u, gate.Inside());
        }
        EXPECT_EQ(0u, gate.Inside());
    }
    EXPECT_FALSE(CParseTurns::Wanted());
}

} // namespace
