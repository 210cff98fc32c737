// Document factories: parse by type with the root test, create empty documents, serialise, and the
// aggregator's registration rules.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/VedraXmlDocumentFactories.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

// The root uses the prefix prdcfgdyn2 while its child uses prdcfgdyn; Document declares both on
// the root. The serial number SIM1 is what the UTF-16 test looks for after the round trip.
const std::string kProductConfig =
    Document("prdcfgdyn2:ProductConfigDyn",
             "<prdcfgdyn:ProductInformation><dd:SerialNumber>SIM1</dd:SerialNumber></prdcfgdyn:ProductInformation>");
// kJobList wraps a Job entry in a JobList root, while kJob has the JobUrl directly under a Job
// root; the cases use the two to show which root each job type accepts.
const std::string kJobList = Document("jobs:JobList", "<jobs:Job><jobs:JobUrl>/Jobs/JobList/1</jobs:JobUrl></jobs:Job>");
const std::string kJob = Document("jobs:Job", "<jobs:JobUrl>/Jobs/JobList/1</jobs:JobUrl>");

// The same text with one prefix bound to a namespace of another vocabulary.
std::string Rebound(std::string text, const std::string& prefix, const std::string& uri)
{
    // The trailing =" keeps a shorter prefix from matching a longer one: searching for
    // xmlns:prdcfgdyn=" cannot hit xmlns:prdcfgdyn2=".
    const std::string declaration = " xmlns:" + prefix + "=\"";
    // start is the first character of the namespace value, just past the opening quote.
    const size_t start = text.find(declaration) + declaration.size();
    // Replaces everything up to the closing quote, so in xmlns:jobs="U" only U becomes uri. Only
    // the first declaration of the prefix is changed.
    return text.replace(start, text.find('"', start) - start, uri);
}

class Factories : public ::testing::Test {
protected:
    // The manifest type is added before Initialize; the manifest test parses under that type.
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_factories = TDisposablePtr<CVedraXmlDocumentFactoryAggregator>::Share(new CVedraXmlDocumentFactoryAggregator());
        m_factories->AddManifestType(L"vedra:orvVedraIoMgmt");
        ASSERT_EQ(S_OK, m_factories->Initialize());
    }
    TDisposablePtr<CVedraXmlDocumentFactoryAggregator> m_factories;
};

// Each case parses the text under the given type. On success, the document must report the type it
// was asked for, even when its root is another element.
TEST_F(Factories, ParsingChecksTheRootOfTheType)
{
    struct Case {
        const char* name;
        const wchar_t* type;
        std::string text;
        HRESULT result;
    } cases[] = {
        {"product configuration", L"vedra:orvVedraProductConfigDyn", kProductConfig, S_OK},
        {"another type's document", L"ipcap:InternalPrintCap", kProductConfig, KvErrorCode::VedraError_UnexpectedRootElement},
        {"the right root name in another namespace version", L"vedra:orvVedraProductConfigDyn",
         Rebound(kProductConfig, "prdcfgdyn2", "http://other.example/ProductConfigDyn"), S_OK},
        {"a job list in another namespace version", L"job:Job", Rebound(kJobList, "jobs", "http://other.example/Jobs"),
         S_OK},
        {"a job resource answering with its list", L"job:Job", kJobList, S_OK},
        {"a single job where the list is expected", L"job:Jobs", kJob, KvErrorCode::VedraError_UnexpectedRootElement},
        {"text that is not XML", L"vedra:orvVedraProductConfigDyn", "<prdcfgdyn2:ProductConfigDyn><a>",
         KvErrorCode::VedraError_XmlLoadFailed},
        {"empty text", L"vedra:orvVedraProductConfigDyn", "", KvErrorCode::VedraError_XmlLoadFailed},
        {"a type without a factory", L"vedra:orvVedraMediaDyn", kProductConfig, KvErrorCode::ServiceError_NoXsdFactory},
    };
    // A success must always come with a document, and a failure must leave none.
    for (const Case& c : cases) {
        TDisposablePtr<IXmlDocument> document;
        EXPECT_EQ(c.result, m_factories->DeserializeFromText(c.type, c.text, document.Receive())) << c.name;
        EXPECT_EQ(SUCCEEDED(c.result), static_cast<bool>(document)) << c.name;
        if (document) {
            std::wstring type;
            document->GetResourceType(type);
            // For "a job resource answering with its list", the root is JobList, but the document
            // still reports job:Job.
            EXPECT_EQ(c.type, type) << c.name;
        }
    }
}

TEST_F(Factories, AManifestDocumentCarriesTheTypeItsFactoryWasMadeFor)
{
    const std::string manifest = Document("man:Manifest", "<man:InterfaceNamespaces/>");
    TDisposablePtr<IXmlDocument> document;
    // The root is man:Manifest, yet the document reports the manifest type registered in SetUp.
    ASSERT_EQ(S_OK, m_factories->DeserializeFromText(L"vedra:orvVedraIoMgmt", manifest, document.Receive()));
    std::wstring type;
    document->GetResourceType(type);
    EXPECT_EQ(L"vedra:orvVedraIoMgmt", type);
}

TEST_F(Factories, EmptyDocumentsOnlyForWritableTypes)
{
    TDisposablePtr<IXmlDocument> tree;
    // Discovery trees have a factory but give no empty document. The call must also leave the
    // pointer empty.
    EXPECT_EQ(E_FAIL, m_factories->CreateEmptyDocument(L"vedra:orvVedraDiscoveryTree", tree.Receive()));
    EXPECT_FALSE(tree);

    // This value is only compared and never dereferenced. It shows whether a failing call writes
    // to its out parameter.
    IXmlDocument* untouched = reinterpret_cast<IXmlDocument*>(0x1234);
    EXPECT_EQ(KvErrorCode::ServiceError_NoXsdFactory, m_factories->CreateEmptyDocument(L"vedra:orvNone", &untouched));
    EXPECT_EQ(reinterpret_cast<IXmlDocument*>(0x1234), untouched);

    TDisposablePtr<IXmlDocument> config;
    ASSERT_EQ(S_OK, m_factories->CreateEmptyDocument(L"vedra:orvVedraProductConfigDyn", config.Receive()));
    std::string text;
    ASSERT_EQ(S_OK, config->Serialize(text));
    EXPECT_NE(std::string::npos, text.find("encoding=\"UTF-8\"")) << text;
    // The root element is the first '<' after the XML declaration's closing "?>".
    const size_t root = text.find('<', text.find("?>"));
    EXPECT_NE(std::string::npos, text.find("ProductConfigDyn", root)) << text;
    // No '<' after the root's own means no children and no closing tag, so the root must be
    // written as an empty element.
    EXPECT_EQ(std::string::npos, text.find('<', root + 1)) << "only the root: " << text;
    EXPECT_NE(std::string::npos, text.find("ProductConfigDyn.xsd")) << text;
}

TEST_F(Factories, Utf16TextIsSavedAsUtf8)
{
    // The widening copies each byte as it is, which keeps the ASCII test text unchanged.
    std::wstring wide(kProductConfig.begin(), kProductConfig.end());
    // The first "UTF-8" is expected in the declaration, so that the text declares the encoding it
    // will be written in.
    wide.replace(wide.find(L"UTF-8"), 5, L"UTF-16");
    std::string bytes = "\xFF\xFE";
    // Writes little-endian after the FF FE byte order mark, low byte first; for example, '<'
    // (0x003C) becomes 3C 00.
    for (wchar_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    TDisposablePtr<IXmlDocument> document;
    ASSERT_EQ(S_OK, m_factories->DeserializeFromText(L"vedra:orvVedraProductConfigDyn", bytes, document.Receive()));
    std::string text;
    ASSERT_EQ(S_OK, document->Serialize(text));
    // Serialising writes the declaration at offset 0 and converts the text back to UTF-8.
    EXPECT_EQ(0u, text.find("<?xml")) << text;
    EXPECT_NE(std::string::npos, text.find("UTF-8"));
    EXPECT_NE(std::string::npos, text.find("SIM1"));
}

TEST_F(Factories, ASecondFactoryForATypeReplacesAndReleasesTheFirst)
{
    auto* first = new CProductConfigDynXmlDocumentFactory();
    first->AddRef();
    ASSERT_EQ(S_OK, m_factories->RegisterXsdFactory(first));
    // The counts show that a new factory starts at zero references: the test's AddRef makes 1 and
    // registration makes 2.
    EXPECT_EQ(2, first->GetRefCount());
    auto* second = new CProductConfigDynXmlDocumentFactory();
    ASSERT_EQ(S_OK, m_factories->RegisterXsdFactory(second));
    // Registering a second factory for the same type drops the aggregator's reference to the
    // first. The test's own reference and the second factory's single one are left.
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(1, second->GetRefCount());
    // Releases the reference the test took with AddRef.
    first->Dispose();
    EXPECT_EQ(E_INVALIDARG, m_factories->RegisterXsdFactory(nullptr));
}

// An IXmlDocument of another kind (a configuration document, say).
class COtherDocument : public IDisposableImpl, public IXmlDocument {
public:
    HRESULT GetResourceType(std::wstring& type) override
    {
        type = L"other";
        return S_OK;
    }
    HRESULT Serialize(std::string& text) override
    {
        text.clear();
        return S_OK;
    }
};

TEST_F(Factories, TypedAccessRefusesOtherDocuments)
{
    COtherDocument other;
    other.SetKeep(true);
    try {
        // GetDocument must throw; reaching FAIL means it returned normally.
        IXmlDocument::GetDocument(&other);
        FAIL() << "no exception";
    } catch (const CXmlNotAccessibleException& error) {
        EXPECT_STREQ("IXmlDocument::GetDocument: document not of expected type", error.what());
    }
}

} // namespace
