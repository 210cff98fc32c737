// Loading, refusing, creating and saving whole documents.
#include "foundation/winapi/ComApi.h"  // brings winsock2.h before windows.h

#include "platform/databinding/Exceptions.h"
#include "platform/databinding/InputScreen.h"
#include "platform/databinding/MsXmlGuids.h"
#include "platform/databinding/XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace altova {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies each char's byte value unchanged, with no encoding conversion, so the \x escapes in the
// tests reach the parser byte for byte.
Bytes Narrow(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Writes the low 16 bits of each wchar_t as two bytes, after an optional mark. For example, '<'
// (0x3C) becomes 3C 00 in little-endian and 00 3C in big-endian.
Bytes Utf16(const std::wstring& text, bool bigEndian, bool mark)
{
    Bytes bytes;
    if (mark)
        bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (wchar_t c : text)
    {
        const uint8_t low = static_cast<uint8_t>(c & 0xFF), high = static_cast<uint8_t>(c >> 8);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}

// Escapes line ends, tabs and bytes outside printable ASCII, so failure messages show saved output
// exactly. A byte 0xEF, for example, prints as \xEF.
std::string Printable(const Bytes& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
    {
        if (b == '\r')
            text += "\\r";
        else if (b == '\n')
            text += "\\n";
        else if (b == '\t')
            text += "\\t";
        else if (b < 32 || b > 126)
        {
            // "\xFF" plus its terminator needs five chars, so eight leaves room.
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
        else
            text += static_cast<char>(b);
    }
    return text;
}

NodePtr Load(const std::string& text)
{
    return XmlDocument::LoadFromBytes(Narrow(text));
}

std::wstring RootText(const NodePtr& document)
{
    return XmlTree::ReadText(XmlDocument::RootElement(document));
}

// Returns the message of a DataSourceUnavailableException, or "(loaded)" if loading succeeds; any
// other exception escapes and fails the test.
std::wstring LoadError(const Bytes& bytes)
{
    try
    {
        XmlDocument::LoadFromBytes(bytes);
    }
    catch (const DataSourceUnavailableException& e)
    {
        return e.message();
    }
    return L"(loaded)";
}

class XmlDocumentTest : public ::testing::Test
{
protected:
    // Each test on the fixture initialises a single-threaded apartment on the test thread before
    // it touches the DOM.
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

// Every input must give the same two characters. The mark-less little-endian case relies on its
// UTF-16 declaration, while the big-endian case has a mark but no declaration.
TEST_F(XmlDocumentTest, LoadsEveryEncodingTheDeclarationOrMarkNames)
{
    const std::wstring declared16 = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\x00E9\x20AC</a>";
    struct Case { const char* proves; Bytes bytes; } cases[] = {
        {"UTF-8 without mark", Narrow("<a>\xC3\xA9\xE2\x82\xAC</a>")},
        {"UTF-8 with mark", Narrow("\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC</a>")},
        {"UTF-8 declared", Narrow("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9\xE2\x82\xAC</a>")},
        {"UTF-16 little-endian with mark", Utf16(declared16, false, true)},
        {"UTF-16 little-endian without mark", Utf16(declared16, false, false)},
        {"UTF-16 big-endian with mark", Utf16(L"<a>\x00E9\x20AC</a>", true, true)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proves);
        const NodePtr document = XmlDocument::LoadFromBytes(c.bytes);
        EXPECT_EQ(L"\x00E9\x20AC", RootText(document));
    }
    // A code-page declaration maps the single byte 0xE9 to the wide character 0x00E9.
    EXPECT_EQ(L"\x00E9", RootText(Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>")));
}

// Not a fixture test, so the worker thread never initialises COM itself, and LoadFromBytes has to
// do it.
TEST(XmlDocumentThreads, ComIsInitialisedOnAThreadThatHasNotDoneSo)
{
    bool created = false;
    std::thread worker([&created] {
        // Catching everything keeps an exception from ending the thread, which would terminate the
        // process; created stays false and the expectation fails instead.
        try
        {
            created = static_cast<bool>(XmlDocument::LoadFromBytes(Narrow("<a/>")));
        }
        catch (...)
        {
        }
        ::CoUninitialize();
    });
    worker.join();
    EXPECT_TRUE(created);
}

TEST_F(XmlDocumentTest, NestingIsBoundedByTheParser)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return Narrow(text);
    };
    EXPECT_EQ(L"(loaded)", LoadError(nested(200)));
    // find returning 0 means the message starts with the prefix, so the parser's limit lies
    // between 200 and 300 levels.
    EXPECT_EQ(0u, LoadError(nested(300)).find(L"Parse error while loading: "));
}

TEST_F(XmlDocumentTest, EmptyBytesGiveANullDocument)
{
    // Empty input gives a null document rather than an exception.
    EXPECT_FALSE(XmlDocument::LoadFromBytes(Bytes()));
}

TEST_F(XmlDocumentTest, RefusesHostileAndMalformedDocumentsWithAClearError)
{
    // 100000 opening tags that are never closed.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // Each row must produce this whole message exactly. A DTD is caught after a declaration,
    // comment and processing instruction, in UTF-16, and in lower case, not only at the first
    // byte.
    struct Case { const char* proves; Bytes bytes; std::wstring message; } cases[] = {
        {"internal DTD with entities", Narrow("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"),
         L"Parse error while loading: DTD is prohibited."},
        {"external DTD on the network", Narrow("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>"),
         L"Parse error while loading: DTD is prohibited."},
        {"DTD after declaration and comment",
         Narrow("<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n<!DOCTYPE a><a/>"), L"Parse error while loading: DTD is prohibited."},
        {"DTD in UTF-16", Utf16(L"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false, true),
         L"Parse error while loading: DTD is prohibited."},
        {"lower-case doctype", Narrow("<!doctype a><a/>"), L"Parse error while loading: DTD is prohibited."},
        {"encoding the screen cannot read", Narrow("<?xml version=\"1.0\" encoding=\"UTF-7\"?><a/>"),
         L"Parse error while loading: The encoding 'UTF-7' is not supported."},
        {"a version text long enough to overrun the DOM's buffer",
         Narrow("<?xml version=\"1.340282366920938463463374607431768211456\" encoding=\"UTF-8\"?><a/>"),
         L"Parse error while loading: The XML version '1.340282366920938463463374607431768211456' is not supported."},
        {"any version but 1.0, in single quotes", Narrow("<?xml  version = '1.1'?><a/>"),
         L"Parse error while loading: The XML version '1.1' is not supported."},
        {"UCS-4", Narrow(std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16)),
         L"Parse error while loading: The document's encoding is not supported."},
        {"16-bit text without mark behind white space", Utf16(L" <!DOCTYPE a><a/>", false, false),
         L"Parse error while loading: The document's encoding is not supported."},
        {"larger than any device resource", Bytes(InputScreen::kMaxDocumentBytes + 1, ' '),
         L"Parse error while loading: The document is larger than 33554432 bytes."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, LoadError(c.bytes)) << c.proves;

    // The DOM's own refusals keep its reason; only the prefix is fixed.
    const std::wstring prefix = L"Parse error while loading: ";
    // For the parser's own refusals only the prefix is fixed, and the reason after it must not be
    // empty.
    const Case parserCases[] = {
        {"not well-formed", Narrow("<a><b></a>"), L""},
        {"deep nesting", Narrow(deep), L""},
        {"text only", Narrow("hello"), L""},
    };
    for (const Case& c : parserCases)
    {
        const std::wstring message = LoadError(c.bytes);
        EXPECT_EQ(prefix, message.substr(0, prefix.size())) << c.proves;
        EXPECT_GT(message.size(), prefix.size()) << c.proves;
    }
}

// A loopback listener that records whether anything connected while a document was parsed.
class LoopbackListener
{
public:
    // Binds to port 0 on loopback so the system picks a free port, then reads that port back with
    // getsockname.
    LoopbackListener()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Passed in and out of getsockname as the size of address.
        int length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        ::closesocket(m_socket);
        ::WSACleanup();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Waits a little for a connection that should never come.
    bool Contacted() const
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        timeval wait{0, 300 * 1000};
        // A listening socket turns readable when a connection is waiting; select returns 0 after
        // 300 ms if none arrives. Its first argument is ignored on Windows.
        return ::select(0, &readable, nullptr, nullptr, &wait) > 0;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
};

TEST_F(XmlDocumentTest, ParsingReachesNoExternalResource)
{
    // Created before the loads, so any fetch attempted while parsing lands in its backlog before
    // Contacted checks it.
    const LoopbackListener listener;
    const std::string schemaHints =
        "<r xmlns=\"urn:r\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:r " +
        listener.Url("/r.xsd") + "\"><s xsi:noNamespaceSchemaLocation=\"" + listener.Url("/s.xsd") + "\"/></r>";
    // schemaLocation and noNamespaceSchemaLocation pointing at the listener are kept as plain
    // attributes.
    EXPECT_TRUE(XmlDocument::LoadFromBytes(Narrow(schemaHints))) << "schema hints are data, not fetched";
    EXPECT_EQ(L"Parse error while loading: DTD is prohibited.",
              LoadError(Narrow("<!DOCTYPE r SYSTEM \"" + listener.Url("/r.dtd") + "\"><r/>")));
    EXPECT_EQ(L"Parse error while loading: DTD is prohibited.",
              LoadError(Narrow("<!DOCTYPE r [<!ENTITY x SYSTEM \"" + listener.Url("/x") + "\">]><r>&x;</r>")));
    EXPECT_FALSE(listener.Contacted());
}

TEST_F(XmlDocumentTest, HugeTextWithinTheLimitLoads)
{
    // 8 MiB of text, well under the size limit in the message above.
    const std::string text(8 * 1024 * 1024, 'x');
    EXPECT_EQ(text.size(), RootText(Load("<a>" + text + "</a>")).size());
}

TEST_F(XmlDocumentTest, LoadFromFileNamesThePathInItsErrors)
{
    const std::wstring missing = L"no-such-folder\\missing.xml";
    try
    {
        XmlDocument::LoadFromFile(missing);
        ADD_FAILURE() << "loaded a missing file";
    }
    catch (const DataSourceUnavailableException& e)
    {
        // The message starts with the path and ": ", followed by the usual parse prefix.
        EXPECT_EQ(0u, e.message().find(missing + L": Parse error while loading: ")) << e.what();
    }
    const std::wstring bad = L"kv_databinding_bad.xml";
    // Written in the working directory and deleted at the end of the test.
    std::ofstream(bad.c_str() /* narrow-safe ASCII */, std::ios::binary) << "<a><b></a>";
    try
    {
        XmlDocument::LoadFromFile(bad);
        ADD_FAILURE() << "loaded a malformed file";
    }
    catch (const DataSourceUnavailableException& e)
    {
        EXPECT_EQ(0u, e.message().find(bad + L": Parse error while loading: ")) << e.what();
    }
    const std::wstring good = L"kv_databinding_good.xml";
    // Starts with a UTF-8 mark, so reading from a file must handle a mark as well.
    std::ofstream(good.c_str(), std::ios::binary) << "\xEF\xBB\xBF<a>ok</a>";
    EXPECT_EQ(L"ok", RootText(XmlDocument::LoadFromFile(good)));
    ::DeleteFileW(bad.c_str());
    ::DeleteFileW(good.c_str());
}

// A document built through the DOM: root r in urn:r, children as given.
NodePtr Element(const NodePtr& document, const wchar_t* name, const wchar_t* ns)
{
    Variant type;
    type.Get().vt = VT_I4;
    type.Get().lVal = NODE_ELEMENT;
    NodePtr element;
    // A name may carry a prefix such as "p:g", and an empty ns gives an element in no namespace.
    // CheckHResult throws if creation fails.
    CheckHResult(XmlTree::OwnerDocument(document)->createNode(type.Get(), Bstr(name).Get(), Bstr(ns).Get(),
                                                              element.Out()));
    return element;
}

NodePtr Append(const NodePtr& parent, const NodePtr& child)
{
    NodePtr appended;
    // appendChild returns the node it inserted, which lets calls be nested as they are below.
    CheckHResult(parent->appendChild(child.Get(), appended.Out()));
    return appended;
}

void SetText(const NodePtr& node, const wchar_t* text)
{
    CheckHResult(node->put_text(Bstr(text).Get()));
}

TEST_F(XmlDocumentTest, SaveIndentsAndDeclaresByteExactly)
{
    const NodePtr document = XmlDocument::Create();
    const NodePtr root = Append(document, Element(document, L"r", L"urn:r"));
    // The text holds & and <, which must come out escaped in the saved output.
    SetText(Append(root, Element(document, L"c", L"urn:r")), L"a & b < c");
    const NodePtr group = Append(root, Element(document, L"p:g", L"urn:p"));
    // e is in no namespace under a root whose default is urn:r, so the save must write xmlns="" on
    // it.
    Append(group, Element(document, L"e", L""));
    Append(Append(group, Element(document, L"p:h", L"urn:p")), Element(document, L"p:i", L"urn:p"));

    // CRLF after every line, one tab per level of depth, and p declared only once, on g where it
    // is first used.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<r xmlns=\"urn:r\">\r\n"
        "\t<c>a &amp; b &lt; c</c>\r\n"
        "\t<p:g xmlns:p=\"urn:p\">\r\n"
        "\t\t<e xmlns=\"\"/>\r\n"
        "\t\t<p:h>\r\n"
        "\t\t\t<p:i/>\r\n"
        "\t\t</p:h>\r\n"
        "\t</p:g>\r\n"
        "</r>\r\n";
    const Bytes first = XmlDocument::SaveToBytes(document, L"UTF-8");
    // On failure, Printable shows the bytes with their line ends and tabs escaped.
    EXPECT_EQ(expected, Printable(first).empty() ? "" : std::string(first.begin(), first.end()))
        << Printable(first);
    EXPECT_EQ(first, XmlDocument::SaveToBytes(document, L"UTF-8")) << "saving twice gives the same bytes";
    // The document itself gains neither declaration nor indentation.
    NodePtr firstChild;
    // The document's first child is still the element rather than a declaration, and the root's
    // first child is c rather than white-space text.
    CheckHResult(document->get_firstChild(firstChild.Out()));
    EXPECT_EQ(NODE_ELEMENT, XmlTree::NodeType(firstChild.Get()));
    NodePtr rootFirst;
    CheckHResult(root->get_firstChild(rootFirst.Out()));
    EXPECT_EQ(L"c", XmlTree::NodeName(rootFirst.Get()));
}

TEST_F(XmlDocumentTest, ContentThatStartsWithTextIsKeptExactly)
{
    const NodePtr document = Load("<r><a>text<b/><c><d/></c></a><e/></r>");
    const Bytes saved = XmlDocument::SaveToBytes(document, L"UTF-8");
    // a starts with text, so its content is written exactly as it stands, while r, which holds
    // only elements, is indented.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n\t<a>text<b/><c><d/></c></a>\r\n\t<e/>\r\n</r>\r\n",
              std::string(saved.begin(), saved.end()))
        << Printable(saved);
}

TEST_F(XmlDocumentTest, EveryNameKeepsItsNamespaceThroughASave)
{
    // Prefixes p, q and r are declared on the root, d has a default namespace, p is used inside d,
    // and x is an attribute in r's namespace.
    const NodePtr document = Load("<a xmlns:p=\"urn:1\" xmlns:q=\"urn:2\" xmlns:r=\"urn:3\"><p:b/><q:c r:x=\"1\"/>"
                                  "<d xmlns=\"urn:4\"><p:e/></d></a>");
    const Bytes saved = XmlDocument::SaveToBytes(document, L"UTF-8");
    const NodePtr reread = XmlDocument::LoadFromBytes(saved);
    struct Case { const wchar_t* name; const wchar_t* uri; } cases[] = {
        {L"p:b", L"urn:1"}, {L"q:c", L"urn:2"}, {L"d", L"urn:4"}, {L"p:e", L"urn:1"},
    };
    ComPtr<IXMLDOMNodeList> all;
    CheckHResult(XmlDocument::RootElement(reread)->selectNodes(Bstr(L"//*").Get(), all.Out()));
    long count = 0;
    CheckHResult(all->get_length(&count));
    size_t matched = 0;
    for (long i = 0; i < count; ++i)
    {
        NodePtr node;
        CheckHResult(all->get_item(i, node.Out()));
        for (const Case& c : cases)
        {
            if (XmlTree::NodeName(node.Get()) == c.name)
            {
                EXPECT_EQ(c.uri, XmlTree::NamespaceURI(node.Get())) << Printable(saved);
                ++matched;
            }
        }
    }
    // One match for each of the four names in the table.
    EXPECT_EQ(4u, matched) << Printable(saved);
    NodePtr c = XmlTree::ChildAt(XmlDocument::RootElement(reread), SchemaMemberInfo{nullptr, L"", L"c", 0, 0, 0, 0, 1}, 0);
    // ASSERT stops the test here, since attributes cannot be read from a null node.
    ASSERT_TRUE(c);
    const std::vector<NodePtr> attributes = XmlTree::Attributes(c.Get());
    bool attributeInNamespace = false;
    for (const NodePtr& attribute : attributes)
        attributeInNamespace |= XmlTree::NodeName(attribute.Get()) == L"r:x" && XmlTree::NamespaceURI(attribute.Get()) == L"urn:3";
    EXPECT_TRUE(attributeInNamespace) << Printable(saved);
}

// A printer declares its prefixes on the root; a saved copy keeps them there, in their order.
TEST_F(XmlDocumentTest, DeclarationsOfAParsedRootStayOnTheRoot)
{
    // Each root is already in the form a save produces, so the saved bytes must equal the input.
    // That includes declarations the root never uses itself, their order, and an ordinary
    // attribute after them.
    const std::string cases[] = {
        "<a:r xmlns:a=\"urn:a\">\r\n\t<a:x/>\r\n</a:r>",
        "<a:r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">\r\n\t<b:x/>\r\n</a:r>",
        "<a:r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:c=\"urn:c\">\r\n\t<b:x/>\r\n\t<c:y/>\r\n</a:r>",
        "<a:r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:c=\"urn:c\" q=\"1\">\r\n\t<c:y/>\r\n</a:r>",
        "<r xmlns=\"urn:d\" xmlns:b=\"urn:b\">\r\n\t<b:x/>\r\n</r>",
    };
    for (const std::string& root : cases)
    {
        // Serves as both the input and the expected output.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + root + "\r\n";
        const Bytes saved = XmlDocument::SaveToBytes(Load(text), L"UTF-8");
        EXPECT_EQ(text, std::string(saved.begin(), saved.end())) << Printable(saved);
    }
}

TEST_F(XmlDocumentTest, SaveReplacesAnExistingDeclarationAndKeepsTheNameAsGiven)
{
    const NodePtr document = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>");
    // The old ISO-8859-1 declaration is replaced, and the name is written exactly as passed, in
    // lower case.
    const Bytes saved = XmlDocument::SaveToBytes(document, L"utf-8");
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<r/>\r\n", std::string(saved.begin(), saved.end()));
}

TEST_F(XmlDocumentTest, ByteOrderMarkAndOrderFollowTheEncodingName)
{
    const NodePtr document = Load("<r/>");
    // Only "UTF-16", in either case, is given a mark; "UTF-16BE" and "UTF-16LE" set the byte order
    // without a mark.
    struct Case { const char* proves; const wchar_t* encoding; Bytes start; } cases[] = {
        {"UTF-8 has no mark", L"UTF-8", Narrow("<?xml")},
        {"UTF-16 is little-endian with a mark", L"UTF-16", Bytes{0xFF, 0xFE, '<', 0, '?', 0}},
        {"lower-case utf-16 is treated as UTF-16", L"utf-16", Bytes{0xFF, 0xFE, '<', 0}},
        {"UTF-16BE is big-endian without a mark", L"UTF-16BE", Bytes{0, '<', 0, '?'}},
        {"UTF-16LE has no mark", L"UTF-16LE", Bytes{'<', 0, '?', 0}},
        {"a code page", L"ISO-8859-1", Narrow("<?xml")},
    };
    for (const Case& c : cases)
    {
        const Bytes saved = XmlDocument::SaveToBytes(document, c.encoding);
        ASSERT_GE(saved.size(), c.start.size()) << c.proves;
        EXPECT_EQ(c.start, Bytes(saved.begin(), saved.begin() + c.start.size())) << c.proves << ": " << Printable(saved);
    }
    const Bytes lower = XmlDocument::SaveToBytes(document, L"utf-16");
    // Both the mark and the lower-case name in the declaration are checked over the whole output.
    EXPECT_EQ(Utf16(L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<r/>\r\n", false, true), lower);
}

TEST_F(XmlDocumentTest, CodePagesWriteWhatTheyCannotCarryAsReferences)
{
    const NodePtr document = Load("<r a=\"\xE2\x82\xAC\">caf\xC3\xA9 \xE2\x82\xAC</r>");
    const Bytes saved = XmlDocument::SaveToBytes(document, L"ISO-8859-1");
    // The character the code page carries becomes a single byte, and the one it cannot carry
    // becomes a numeric reference, both in the attribute and in the text.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r a=\"&#8364;\">caf\xE9 &#8364;</r>\r\n",
              std::string(saved.begin(), saved.end()));
    try
    {
        XmlDocument::SaveToBytes(document, L"KLINGON");
        ADD_FAILURE() << "saved in an unknown encoding";
    }
    catch (const DataTargetUnavailableException& e)
    {
        // An unknown encoding name is a target error carrying the COM prefix.
        EXPECT_EQ(0u, e.message().find(L"COM error while saving: "));
    }
}

TEST_F(XmlDocumentTest, SchemaLocationGoesOnTheRoot)
{
    const NodePtr withNamespace = Load("<r xmlns=\"urn:n\"/>");
    XmlDocument::SetSchemaLocation(withNamespace, L"ProductConfigDyn.xsd");
    Bytes saved = XmlDocument::SaveToBytes(withNamespace, L"UTF-8");
    // The root's namespace URI and the file name make up the pair, and xsi is declared on the
    // root.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r xmlns=\"urn:n\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:n ProductConfigDyn.xsd\"/>\r\n",
              std::string(saved.begin(), saved.end()));

    const NodePtr without = Load("<r/>");
    XmlDocument::SetSchemaLocation(without, L"ProductConfigDyn.xsd");
    saved = XmlDocument::SaveToBytes(without, L"UTF-8");
    // A root in no namespace gets noNamespaceSchemaLocation with the bare file name.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:noNamespaceSchemaLocation=\"ProductConfigDyn.xsd\"/>\r\n",
              std::string(saved.begin(), saved.end()));

    // "xsi" bound to something else: the runtime takes the next free prefix of its own.
    const NodePtr taken = Load("<xsi:r xmlns:xsi=\"urn:other\"/>");
    XmlDocument::SetSchemaLocation(taken, L"R.xsd");
    saved = XmlDocument::SaveToBytes(taken, L"UTF-8");
    // The pair still uses the root's namespace urn:other, under the generated prefix n1.
    EXPECT_NE(std::string::npos, std::string(saved.begin(), saved.end()).find("n1:schemaLocation=\"urn:other R.xsd\""))
        << Printable(saved);

    try
    {
        // A fresh document has no root element yet.
        XmlDocument::SetSchemaLocation(XmlDocument::Create(), L"X.xsd");
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ(L"You have to add a root element before setting schema location.", e.message());
    }
}

TEST_F(XmlDocumentTest, NullDocumentsAreComErrors)
{
    // Lambdas without captures convert to plain function pointers. A null document gives
    // _com_error with E_POINTER in all three operations.
    struct Case { const char* proves; void (*operation)(); } cases[] = {
        {"save", [] { XmlDocument::SaveToBytes(NodePtr(), L"UTF-8"); }},
        {"schema location", [] { XmlDocument::SetSchemaLocation(NodePtr(), L"X.xsd"); }},
        {"root", [] { XmlDocument::RootElement(NodePtr()); }},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.operation();
            ADD_FAILURE() << c.proves;
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(E_POINTER, e.Error()) << c.proves;
        }
    }
}

// A COM wrapper whose class creation fails, to see the runtime's answer to a missing DOM.
class FailingComApi : public KvWinApi::IComApi
{
public:
    // Forwards every call except CoCreateInstance to the real API, so COM initialisation on the
    // thread still really happens.
    explicit FailingComApi(KvWinApi::IComApi* real) : m_real(real) {}
    int creations = 0;
    int initialisations = 0;

    HRESULT CoCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* ppv) override
    {
        ++creations;
        *ppv = nullptr;
        // The null out-pointer and this code are what a class missing from the registry produces.
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT CoCreateGuid(GUID* g) override { return m_real->CoCreateGuid(g); }
    HRESULT CoInitializeEx(LPVOID r, DWORD c) override
    {
        // Counted, then forwarded to the real API.
        ++initialisations;
        return m_real->CoInitializeEx(r, c);
    }
    void CoUninitialize() override { m_real->CoUninitialize(); }
    HRESULT OleInitialize(LPVOID r) override { return m_real->OleInitialize(r); }
    void OleUninitialize() override { m_real->OleUninitialize(); }
    HRESULT CreateStreamOnHGlobal(HGLOBAL h, BOOL d, LPSTREAM* s) override { return m_real->CreateStreamOnHGlobal(h, d, s); }
    HRESULT SafeRelease(IUnknown* o) override { return m_real->SafeRelease(o); }
    HRESULT VariantFromUnknown(IUnknown* o, VARIANT* v) override { return m_real->VariantFromUnknown(o, v); }
    HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR a, LONG b, SOLE_AUTHENTICATION_SERVICE* c, void* d, DWORD e,
                                 DWORD f, void* g, DWORD h, void* i) override
    {
        return m_real->CoInitializeSecurity(a, b, c, d, e, f, g, h, i);
    }
    HRESULT CoSetProxyBlanket(IUnknown* a, DWORD b, DWORD c, OLECHAR* d, DWORD e, DWORD f, RPC_AUTH_IDENTITY_HANDLE g,
                              DWORD h) override
    {
        return m_real->CoSetProxyBlanket(a, b, c, d, e, f, g, h);
    }

private:
    KvWinApi::IComApi* m_real;
};

TEST_F(XmlDocumentTest, MissingDomClassIsATargetErrorAfterOneRetry)
{
    // The global API is replaced for the two calls below and put back at once after them, before
    // any expectation is checked.
    KvWinApi::IComApi* real = g_pComApi;
    FailingComApi failing(real);
    g_pComApi = &failing;
    std::wstring createMessage, loadMessage;
    try
    {
        XmlDocument::Create();
    }
    catch (const DataTargetUnavailableException& e)
    {
        createMessage = e.message();
    }
    try
    {
        // Loading fails with the same target error, since it also has to create the DOM first.
        XmlDocument::LoadFromBytes(Narrow("<a/>"));
    }
    catch (const DataTargetUnavailableException& e)
    {
        loadMessage = e.message();
    }
    g_pComApi = real;
    // The message is the fixed prefix followed by the system's text for the code.
    EXPECT_EQ(L"COM error while creating: " + ComErrorText(REGDB_E_CLASSNOTREG), createMessage);
    EXPECT_EQ(createMessage, loadMessage);
    EXPECT_EQ(4, failing.creations);  // each creation tried twice
    // Two CoInitializeEx calls are expected across the two failing operations.
    EXPECT_EQ(2, failing.initialisations);
}

} // namespace
} // namespace altova
