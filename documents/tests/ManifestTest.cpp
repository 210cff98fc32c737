// Interface manifests and their resource maps, read through the document cache over the disk-cache
// stand-in.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/ManifestInformation.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;
namespace vx = KvVedraXml;

const wchar_t* const kManifestType = L"vedra:orvVedraIoMgmt";
const wchar_t* const kManifestUri = L"/IoMgmt/IoMgmtManifest.xml";
const char* const kIo = "http://example.test/iomgmt";

std::string Link(const std::string& uri, const std::string& base = "")
{
    // Builds one ResourceLink and leaves out the Base element when base is empty. For example,
    // Link("/A", "Root") yields a link whose ResourceURI is /A and whose Base is Root, while
    // Link("/b") has no Base at all.
    return "<map:ResourceLink><dd:ResourceURI>" + uri + "</dd:ResourceURI>" +
           (base.empty() ? "" : "<map:Base>" + base + "</map:Base>") + "</map:ResourceLink>";
}

std::string IoType(const std::string& value)
{
    // Declares the io prefix on the type element itself, so the value resolves to kIo wherever the
    // node sits; the tests expect such a node to be filed under "io:IoMgmtResourceType/" followed
    // by the value.
    return std::string("<map:ResourceType><io:IoMgmtResourceType xmlns:io=\"") + kIo + "\">" + value +
           "</io:IoMgmtResourceType></map:ResourceType>";
}

std::string Verbs(std::initializer_list<const char*> verbs)
{
    // Repeated verbs are written as given, so a test can check that duplicates collapse when
    // parsed.
    std::string text = "<map:Methods>";
    for (const char* verb : verbs)
        text += std::string("<map:Method><map:Verb>") + verb + "</map:Verb></map:Method>";
    return text + "</map:Methods>";
}

std::string Node(const std::string& body)
{
    return "<map:ResourceNode>" + body + "</map:ResourceNode>";
}

std::string Map(const std::string& body)
{
    return "<map:ResourceMap>" + body + "</map:ResourceMap>";
}

std::string Manifest(const std::string& map, const std::string& namespaces =
                                                 "<man:InterfaceNamespace>http://example.test/a</man:InterfaceNamespace>")
{
    // The manifest's children come in a fixed order: Version, then InterfaceNamespaces, then the
    // map. The tests below rely on the map following the two required children. Passing an empty
    // map gives a manifest with no map at all.
    return Document("man:Manifest", "<dd:Version><dd:Revision>1.0</dd:Revision></dd:Version><man:InterfaceNamespaces>" +
                                        namespaces + "</man:InterfaceNamespaces>" + map);
}

class Manifests : public ::testing::Test {
protected:
    // Initializes COM on the test thread before any document is loaded through the cache.
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    // The document of a manifest text, held for the test.
    vx::CManifestType Load(const std::string& text)
    {
        // Hands the printer the manifest text under the manifest type and URI, replacing whatever
        // an earlier Load served.
        m_printer.Serve(kManifestType, kManifestUri, text, 2);
        // Releases the previous document before Receive fills the pointer again. The element views
        // handed back below point into m_document, so it must stay held as long as a test uses
        // them.
        m_document.Reset();
        EXPECT_EQ(S_OK, m_printer.Cache().GetDocument(kManifestType, m_document.Receive(), nullptr, true));
        // Returns the first Manifest element of the loaded document.
        return IXmlDocument::GetDocument(m_document.Get()).Manifest.first();
    }
    // The map of a manifest whose map holds body.
    vx::map::CResourceMap LoadMap(const std::string& body) { return Load(Manifest(Map(body))).ResourceMap.first(); }

    CPrinterDocuments m_printer;
    TDisposablePtr<IXmlDocument> m_document;
};

TEST_F(Manifests, ResourceMapPathsKeysAndMethods)
{
    // One filed key, with the ResourceURI of each description under that key in the order they
    // were filed.
    struct Expected {
        std::wstring key;
        std::vector<std::wstring> uris;  // of the key's descriptions, in order
    };
    // Each case pairs a map body with the result it expects and every key that must be filed,
    // including on failure. In "a verb outside the four", /A is filed before the Patch node fails,
    // and /C is never reached. In "a failing node's nested map decides its result", the Child link
    // /x under /B becomes /B/x, the result is S_OK, and After is still filed.
    struct Case {
        const char* proves;
        std::string map;
        HRESULT result;
        std::vector<Expected> filed;  // every key filed
    } const cases[] = {
        {"a Child link extends its map's Root link; a Root link keeps its own URI",
         Link("/IoMgmt", "Root") + Node(Link("/Adapters") + IoType("Adapters")) +
             Node(Link("/Other/Profiles", "Root") + IoType("Profiles")),
         S_OK,
         {{L"io:IoMgmtResourceType/Adapters", {L"/IoMgmt/Adapters"}},
          {L"io:IoMgmtResourceType/Profiles", {L"/Other/Profiles"}}}},
        {"an empty resource-type element with an ElementName is filed under the name",
         Node(Link("/Jobs/JobList", "Root") +
              "<map:ResourceType><job:JobType/></map:ResourceType><map:XmlElement><map:ElementName>Job"
              "</map:ElementName></map:XmlElement>"),
         S_OK,
         {{L"Job", {L"/Jobs/JobList"}}}},
        {"a node without a key is not filed, its nested map is walked",
         Node(Link("/IoMgmt", "Root") + Map(Node(Link("/Protocols") + IoType("Protocols")))), S_OK,
         {{L"io:IoMgmtResourceType/Protocols", {L"/IoMgmt/Protocols"}}}},
        {"two nodes of one key in document order",
         Node(Link("/A", "Root") + IoType("Adapter")) + Node(Link("/B", "Root") + IoType("Adapter")), S_OK,
         {{L"io:IoMgmtResourceType/Adapter", {L"/A", L"/B"}}}},
        {"a verb outside the four: the node is not filed and the map's walk ends",
         Node(Link("/A", "Root") + IoType("First")) + Node(Link("/B", "Root") + IoType("Bad") + Verbs({"Patch"})) +
             Node(Link("/C", "Root") + IoType("Never")),
         E_INVALIDARG,
         {{L"io:IoMgmtResourceType/First", {L"/A"}}}},
        {"a failing node's nested map decides its result",
         Node(Link("/B", "Root") + IoType("Bad") + Verbs({"Patch"}) + Map(Node(Link("/x") + IoType("Inner")))) +
             Node(Link("/C", "Root") + IoType("After")),
         S_OK,
         {{L"io:IoMgmtResourceType/After", {L"/C"}}, {L"io:IoMgmtResourceType/Inner", {L"/B/x"}}}},
        {"a link without URI", Node("<map:ResourceLink/>" + IoType("A")), KvErrorCode::VedraError_ResourceLinkWithoutURI,
         {}},
        {"a Base outside the enumeration", Node(Link("/A", "Parent") + IoType("A")), E_INVALIDARG, {}},
        {"a map without nodes", Node(Link("/A", "Root") + IoType("A") + Map(Link("/x"))),
         KvErrorCode::VedraError_ResourceMapEmpty, {{L"io:IoMgmtResourceType/A", {L"/A"}}}},
        {"a node without link", Node(IoType("A")), KvErrorCode::VedraError_ResourceNodeFailed, {}},
        {"a link with a line break is no request target", Node(Link("/A&#13;&#10;X-Evil: 1", "Root") + IoType("A")),
         E_INVALIDARG, {}},
        {"a link with a blank is no request target", Node(Link("/A B", "Root") + IoType("A")), E_INVALIDARG, {}},
    };
    // Each case gets a fresh helper and a fresh map, so nothing filed by one case can count toward
    // the next.
    for (const Case& c : cases) {
        CResourceMapDataAdaptorHelper helper;
        ResourceDescriptionMap resources;
        EXPECT_EQ(c.result, helper.ParseResourceMap(LoadMap(c.map), L"", resources)) << c.proves;
        // Checking the size first means no extra key can hide behind the expected ones.
        ASSERT_EQ(c.filed.size(), resources.size()) << c.proves;
        for (const Expected& e : c.filed) {
            // count is checked before operator[], which would otherwise insert an empty entry for
            // a missing key and pass.
            ASSERT_EQ(1u, resources.count(e.key)) << c.proves;
            const std::vector<ResourceDescription>& found = resources[e.key];
            ASSERT_EQ(e.uris.size(), found.size()) << c.proves;
            for (size_t i = 0; i < found.size(); ++i)
                EXPECT_EQ(e.uris[i], found[i].ResourceURI) << c.proves;
        }
    }
}

TEST_F(Manifests, ADescriptionCarriesTypeNamespaceMethodsAndIanaTypes)
{
    CResourceMapDataAdaptorHelper helper;
    ResourceDescriptionMap resources;
    // Get appears twice among the verbs, but Methods is a set, so it holds only Get and Put.
    ASSERT_EQ(S_OK, helper.ParseResourceMap(LoadMap(Node(Link("/IoMgmt/Adapters", "Root") + IoType("Adapters") +
                                                          Verbs({"Get", "Put", "Get"}) +
                                                          "<map:IanaTypes><map:IanaType>text/xml</map:IanaType>"
                                                          "<map:IanaType>application/xml</map:IanaType></map:IanaTypes>"
                                                          "<map:XmlElement><io:Adapters xmlns:io=\"" +
                                                          kIo + "\"/></map:XmlElement>")),
                                            L"", resources));
    // at() throws on a missing key or an empty list, so the test fails instead of reading a
    // default description.
    const ResourceDescription& d = resources.at(L"io:IoMgmtResourceType/Adapters").at(0);
    EXPECT_EQ(L"io:IoMgmtResourceType", d.ResourceTypeName);
    EXPECT_EQ(L"Adapters", d.ResourceTypeValue);
    EXPECT_EQ(L"http://example.test/iomgmt", d.Namespace);
    // ElementName is the qualified name of the XmlElement's child, io:Adapters. The prefix is
    // kept.
    EXPECT_EQ(L"io:Adapters", d.ElementName);
    EXPECT_EQ((std::set<int32_t>{ResourceVerb_Get, ResourceVerb_Put}), d.Methods);
    EXPECT_EQ((std::vector<std::wstring>{L"text/xml", L"application/xml"}), d.IanaTypes);
}

TEST_F(Manifests, TheUriListFormListsLeavesAndARootLinkBecomesTheBaseOfLaterSiblings)
{
    CResourceMapDataAdaptorHelper helper;
    std::vector<std::wstring> uris;
    // /A is a Root link and is listed as it stands. /b has no Base and follows it, so it becomes
    // /A/b. /n has a nested map, so only its leaf /n/leaf is listed, not /n itself.
    EXPECT_EQ(S_OK, helper.ParseResourceMap(LoadMap(Node(Link("/A", "Root")) + Node(Link("/b")) +
                                                    Node(Link("/n", "Root") + Map(Node(Link("/leaf"))))),
                                            L"", uris));
    EXPECT_EQ((std::vector<std::wstring>{L"/A", L"/A/b", L"/n/leaf"}), uris);
}

TEST_F(Manifests, OpenChildrenOfAnXmlElementSkipTheDeclaredOneAndCountEveryNode)
{
    const vx::map::CResourceMap map = LoadMap(Node(Link("/A", "Root") +
                                                   "<map:XmlElement>text<map:ElementName>E</map:ElementName><!--c-->"
                                                   "<io:Carried xmlns:io=\"" +
                                                   kIo + "\">v</io:Carried></map:XmlElement>"));
    // Wraps the XmlElement so that the children it does not declare can be read as open children.
    CElementWithUnknownWildcard<vx::map::CXmlElement> element(map.ResourceNode.first().XmlElement.first());
    // The vector starts with three entries, and the size check below shows it is replaced rather
    // than appended to.
    std::vector<UnknownElementInfo> open(3);
    ASSERT_EQ(S_OK, element.GetUnknownElements(open));
    ASSERT_EQ(1u, open.size());
    // Position counts every node: the text is 0, ElementName is 1, the comment is 2, and
    // io:Carried is 3. ElementName, the declared child, is not reported.
    EXPECT_EQ(3, open[0].Position);
    EXPECT_EQ(L"io:Carried", open[0].Name);
    EXPECT_EQ(L"http://example.test/iomgmt", open[0].NamespaceURI);
    // The single child counted is the text node "v".
    EXPECT_EQ(1, open[0].ChildCount);
    EXPECT_EQ(L"v", open[0].Value);
}

TEST_F(Manifests, ParsingAManifestThroughTheCache)
{
    const std::string node = Node(Link("/IoMgmt/Adapters", "Root") + IoType("Adapters"));
    // Binds the prefix m2 to the namespace URI the binder records for the map types. The map is
    // therefore the same element under a different prefix, and must be found by its local name.
    const std::string otherPrefix =
        "<m2:ResourceMap xmlns:m2=\"" + Utf8(vx::binder.namespaces[vx::binder.types[vx::TypeIndex::map_Base].namespaceIndex]
                                                  .namespaceURI) +
        "\"><m2:ResourceNode><m2:ResourceLink><dd:ResourceURI>/IoMgmt/Adapters</dd:ResourceURI><m2:Base>Root"
        "</m2:Base></m2:ResourceLink>" +
        IoType("Adapters") + "</m2:ResourceNode></m2:ResourceMap>";
    // announced says whether the printer serves the manifest at all. namespaces is the expected
    // count of SchemaNamespaces. adapters says whether the Adapters key must be filed.
    struct Case {
        const char* proves;
        std::string text;
        bool announced;
        HRESULT result;
        size_t namespaces;
        bool adapters;
    } const cases[] = {
        {"the map under another prefix is found by its local name", Manifest(otherPrefix), true, S_OK, 1, true},
        {"two namespaces in document order and the map",
         Manifest(Map(node), "<man:InterfaceNamespace>http://example.test/a</man:InterfaceNamespace>"
                             "<man:InterfaceNamespace>http://example.test/b</man:InterfaceNamespace>"),
         true, S_OK, 2, true},
        {"no interface namespaces", Manifest(Map(node), ""), true, S_OK, 0, true},
        {"pretty-printed",
         Document("man:Manifest", "\n  <dd:Version>\n    <dd:Revision>1.0</dd:Revision>\n  </dd:Version>\n"
                                  "  <man:InterfaceNamespaces>\n    <man:InterfaceNamespace>http://example.test/a"
                                  "</man:InterfaceNamespace>\n  </man:InterfaceNamespaces>\n  " +
                                      Map("\n    " + node + "\n  ") + "\n"),
         true, S_OK, 1, true},
        {"the map before the interface namespaces is not the open child",
         Document("man:Manifest", "<dd:Version><dd:Revision>1.0</dd:Revision></dd:Version>" + Map(node) +
                                      "<man:InterfaceNamespaces><man:InterfaceNamespace>http://example.test/a"
                                      "</man:InterfaceNamespace></man:InterfaceNamespaces>"),
         true, KvErrorCode::VedraError_NoResourceMap, 0, false},
        {"the map before the interface namespaces, pretty-printed",
         Document("man:Manifest", "\n <dd:Version><dd:Revision>1.0</dd:Revision></dd:Version>\n " + Map(node) +
                                      "\n <man:InterfaceNamespaces><man:InterfaceNamespace>http://example.test/a"
                                      "</man:InterfaceNamespace></man:InterfaceNamespaces>\n"),
         true, KvErrorCode::VedraError_NoResourceMap, 0, false},
        {"an empty map", Manifest("<map:ResourceMap/>"), true, KvErrorCode::VedraError_ResourceMapEmpty, 0, false},
        {"a type the printer did not announce", Manifest(Map(node)), false, KvErrorCode::ServiceError_ResourceNotRegistered,
         0, false},
        {"another root than Manifest is refused by the factory", Document("jobs:JobList", "<jobs:Job/>"), true,
         KvErrorCode::VedraError_UnexpectedRootElement, 0, false},
    };
    for (const Case& c : cases) {
        // A new printer for each case, so an announcement from one case never reaches another.
        CPrinterDocuments printer;
        // Without Serve the cache has no such type, and the parse ends with
        // ServiceError_ResourceNotRegistered.
        if (c.announced)
            printer.Serve(kManifestType, kManifestUri, c.text, 2);
        CManifestDataAdaptorHelper helper(&printer.Cache());
        CManifestInformation info;
        EXPECT_EQ(c.result, helper.ParseManifest(kManifestType, info, nullptr)) << c.proves;
        EXPECT_EQ(c.namespaces, info.SchemaNamespaces.size()) << c.proves;
        // IsResourceSupported answers S_OK for a filed key and S_FALSE otherwise. A failed parse
        // must leave Adapters unfiled.
        EXPECT_EQ(c.adapters ? S_OK : S_FALSE, info.IsResourceSupported(L"io:IoMgmtResourceType/Adapters")) << c.proves;
        // Document order is checked only in the case with two namespaces, where the order can
        // actually differ.
        if (c.namespaces == 2)
            EXPECT_EQ((std::vector<std::wstring>{L"http://example.test/a", L"http://example.test/b"}),
                      info.SchemaNamespaces);
        if (c.adapters) {
            std::vector<ResourceDescription> descriptions;
            ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/Adapters", descriptions)) << c.proves;
            ASSERT_EQ(1u, descriptions.size()) << c.proves;
            EXPECT_EQ(L"/IoMgmt/Adapters", descriptions[0].ResourceURI) << c.proves;
        }
    }
}

TEST_F(Manifests, AFailedParseKeepsWhatWasThereAndARetryDoesNotDuplicate)
{
    // good is a manifest with one filed node, /A. In half, node B parses and node C fails on
    // Patch, so the whole parse fails.
    const std::string good = Manifest(Map(Node(Link("/A", "Root") + IoType("A"))));
    const std::string half =
        Manifest(Map(Node(Link("/B", "Root") + IoType("B")) + Node(Link("/C", "Root") + IoType("C") + Verbs({"Patch"}))));
    CPrinterDocuments printer;
    printer.Serve(kManifestType, kManifestUri, half, 0);
    CManifestDataAdaptorHelper helper(&printer.Cache());
    CManifestInformation info;
    EXPECT_EQ(E_INVALIDARG, helper.ParseManifest(kManifestType, info, nullptr));
    // B was parsed before C failed, yet nothing from the failed parse is kept in info.
    EXPECT_TRUE(info.Resources.empty()) << "half a manifest is not kept";
    EXPECT_TRUE(info.SchemaNamespaces.empty());

    // Later parses through the same helper read the new text for the manifest URI.
    printer.Disk().Serve(kManifestUri, good);
    // A second parse of the same manifest must replace, not add: each attempt finds exactly one
    // description and one namespace.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(S_OK, helper.ParseManifest(kManifestType, info, nullptr));
        // Starts with one default entry, so a size of 1 afterwards shows the vector was replaced,
        // not appended to.
        std::vector<ResourceDescription> descriptions{ResourceDescription()};
        ASSERT_EQ(S_OK, info.GetResourceDescription(L"io:IoMgmtResourceType/A", descriptions));
        EXPECT_EQ(1u, descriptions.size()) << "attempt " << attempt;
        EXPECT_EQ(1u, info.SchemaNamespaces.size()) << "attempt " << attempt;
    }
    printer.Disk().Serve(kManifestUri, half);
    // A failed parse after a good one leaves the good one in place: A is still supported, and B
    // from the failed text is not.
    EXPECT_EQ(E_INVALIDARG, helper.ParseManifest(kManifestType, info, nullptr));
    EXPECT_EQ(S_OK, info.IsResourceSupported(L"io:IoMgmtResourceType/A")) << "the last whole manifest stays";
    EXPECT_EQ(S_FALSE, info.IsResourceSupported(L"io:IoMgmtResourceType/B"));

    // For an unknown key, GetResourceDescription returns E_FAIL and leaves the caller's vector as
    // it was, still two entries.
    std::vector<ResourceDescription> untouched(2);
    EXPECT_EQ(E_FAIL, info.GetResourceDescription(L"io:IoMgmtResourceType/Z", untouched));
    EXPECT_EQ(2u, untouched.size());
}

TEST_F(Manifests, TheOpenChildIsFoundOnlyAfterTheRequiredChildren)
{
    CManifestWithResourceMapElement compact(Load(Manifest(Map(Node(Link("/A", "Root"))))));
    // Version and InterfaceNamespaces are the two required children, so the open child is looked
    // for from index 2.
    EXPECT_EQ(2, compact.StartIndex());
    EXPECT_EQ(S_OK, compact.IsPresent());
    EXPECT_TRUE(compact.GetElement().ResourceNode.exists());

    // A manifest with no map: IsPresent reports E_FAIL, and GetElement throws instead of returning
    // an empty element.
    CManifestWithResourceMapElement without(Load(Manifest("")));
    EXPECT_EQ(E_FAIL, without.IsPresent());
    try {
        without.GetElement();
        ADD_FAILURE() << "no exception";
    } catch (const altova::DataSourceUnavailableException& error) {
        EXPECT_EQ(L"Unable to access xs:any element named \"ResourceMap\"", error.message());
    }
}

// The required children are counted as elements: comments and the blanks of a pretty-printed text
// before them do not shorten the skip, so a required child with the wildcard's name is never taken
// for it.
TEST_F(Manifests, OnlyElementChildrenCountTowardsTheRequiredOnes)
{
    const std::string version = "<dd:Version><dd:Revision>1.0</dd:Revision></dd:Version>";
    const std::string namespaces =
        "<man:InterfaceNamespaces><man:InterfaceNamespace>http://example.test/a</man:InterfaceNamespace>"
        "</man:InterfaceNamespaces>";
    // decoy is a map placed where a required child belongs. It has one node. real has two, so the
    // node count shows which map was found.
    const std::string decoy = Map(Node(Link("/Decoy", "Root")));
    const std::string real = Map(Node(Link("/A", "Root")) + Node(Link("/B", "Root")));
    // present is the expected IsPresent result, and nodes is how many ResourceNodes the found map
    // has.
    struct Case {
        const char* proves;
        std::string body;
        HRESULT present;
        int nodes;  // of the map found
    } const cases[] = {
        {"pretty-printed with comments", "\n  <!-- written by the printer -->\n  " + version + "\n  <!-- names -->\n  " +
                                             namespaces + "\n  " + real + "\n",
         S_OK, 2},
        {"a map among the required children is passed over",
         "<!-- a --><!-- b -->\n" + decoy + "\n" + namespaces + "\n" + real, S_OK, 2},
        {"a map only among the required children is none", "<!-- a -->\n<!-- b -->\n" + decoy + "\n" + namespaces,
         E_FAIL, 0},
    };
    for (const Case& c : cases) {
        CManifestWithResourceMapElement wildcard(Load(Document("man:Manifest", c.body)));
        // Comments and whitespace never change the start index, which stays at the two required
        // children.
        EXPECT_EQ(2, wildcard.StartIndex()) << c.proves;
        ASSERT_EQ(c.present, wildcard.IsPresent()) << c.proves;
        // There is no map to count in when the wildcard is absent.
        if (FAILED(c.present))
            continue;
        int nodes = 0;
        // Counts the ResourceNodes of the map that was found. A count of 2 means real, and 1 would
        // mean decoy.
        for (auto it = wildcard.GetElement().ResourceNode.all(); !it.IsEnd(); it.MoveNext())
            ++nodes;
        EXPECT_EQ(c.nodes, nodes) << c.proves;
    }
}

// Only the first colon counts: "a:b:c" becomes "b:c", ":x" becomes "x", and a name without a
// colon, or an empty one, is left unchanged.
TEST(StripNamespacePrefix, RemovesUpToTheFirstColon)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    } const cases[] = {{L"map:ResourceMap", L"ResourceMap"}, {L"ResourceMap", L"ResourceMap"}, {L"a:b:c", L"b:c"},
                       {L":x", L"x"}, {L"", L""}};
    for (const Case& c : cases) {
        std::wstring name = c.in;
        StripNamespacePrefix(name);
        EXPECT_EQ(c.out, name);
    }
}

} // namespace
