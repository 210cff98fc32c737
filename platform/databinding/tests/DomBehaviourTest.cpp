// Facts about the DOM that the runtime relies on, pinned so that a different MSXML engine (Wine's
// is built on another parser than Windows') shows up here first.
#include "foundation/winapi/ComApi.h"

#include "platform/databinding/MsXmlGuids.h"
#include "platform/databinding/XmlDocument.h"

#include <gtest/gtest.h>

namespace altova {
namespace {

// Each test gets a new document from the runtime's factory, so the facts are checked on the DOM as
// the runtime configures it.
ComPtr<IXMLDOMDocument2> NewDom()
{
    return XmlDocument::Create().As<IXMLDOMDocument2>(kIidXmlDomDocument2);
}

// Returns loadXML's HRESULT unchanged, so tests can tell S_OK from S_FALSE, while loaded receives
// the DOM's own verdict.
HRESULT LoadXml(IXMLDOMDocument2* document, const wchar_t* text, VARIANT_BOOL& loaded)
{
    return document->loadXML(Bstr(text).Get(), &loaded);
}

NodePtr Root(const ComPtr<IXMLDOMDocument2>& document)
{
    return XmlDocument::RootElement(document.As<IXMLDOMNode>(kIidXmlDomNode));
}

// Counts every child node, text and comments included, unlike XmlTree's counts, which match
// members.
int ChildCount(const NodePtr& node)
{
    ComPtr<IXMLDOMNodeList> children;
    CheckHResult(node->get_childNodes(children.Out()));
    long length = 0;
    CheckHResult(children->get_length(&length));
    return static_cast<int>(length);
}

class DomBehaviour : public ::testing::Test
{
protected:
    // COM must be initialised on the test thread before the DOM class can be created.
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

TEST_F(DomBehaviour, LoadXmlAnswersSFalseOnInputThatIsNotWellFormed)
{
    // Malformed input, empty text included, is answered with S_FALSE rather than a failing code,
    // so a FAILED() check alone would let it through.
    struct Case { const char* proves; const wchar_t* text; HRESULT expected; } cases[] = {
        {"well-formed", L"<a><b>x</b></a>", S_OK},
        {"unclosed element", L"<a><b>x</a>", S_FALSE},
        {"empty text", L"", S_FALSE},
        {"undefined entity", L"<a>&undefined;</a>", S_FALSE},
        {"two roots", L"<a/><b/>", S_FALSE},
    };
    for (const Case& c : cases)
    {
        const ComPtr<IXMLDOMDocument2> document = NewDom();
        VARIANT_BOOL loaded = VARIANT_TRUE;
        EXPECT_EQ(c.expected, LoadXml(document.Get(), c.text, loaded)) << c.proves;
        // loaded has to agree with the HRESULT in each case.
        EXPECT_EQ(c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE, loaded) << c.proves;
    }
}

TEST_F(DomBehaviour, WhiteSpaceOnlyTextIsDroppedWhileParsing)
{
    const ComPtr<IXMLDOMDocument2> document = NewDom();
    VARIANT_BOOL loaded;
    // Only text that is all white space goes. " x  y " inside b stays, and the lone newline in c
    // leaves c with no children.
    ASSERT_EQ(S_OK, LoadXml(document.Get(), L"<a>\r\n\t<b> x  y </b>\n  <c>\n</c> </a>", loaded));
    const NodePtr root = Root(document);
    EXPECT_EQ(2, ChildCount(root));  // b and c, no text between them
    NodePtr c;
    CheckHResult(root->get_lastChild(c.Out()));
    EXPECT_EQ(0, ChildCount(c));
}

TEST_F(DomBehaviour, TextIsTrimmedAndConcatenated)
{
    struct Case { const char* proves; const wchar_t* xml; const wchar_t* text; } cases[] = {
        {"surrounding white space trimmed, inner kept", L"<a> x  y </a>", L"x  y"},
        {"mixed content concatenated", L"<a>one <b>two</b> three</a>", L"one two three"},
        {"CDATA kept exactly", L"<a><![CDATA[  cd  ]]></a>", L"  cd  "},
        {"empty element", L"<a/>", L""},
    };
    for (const Case& c : cases)
    {
        const ComPtr<IXMLDOMDocument2> document = NewDom();
        VARIANT_BOOL loaded;
        ASSERT_EQ(S_OK, LoadXml(document.Get(), c.xml, loaded)) << c.proves;
        // Trimming applies to the concatenated text as a whole, while CDATA content keeps its
        // surrounding spaces.
        EXPECT_EQ(c.text, XmlTree::ReadText(Root(document))) << c.proves;
    }
}

TEST_F(DomBehaviour, ElementsKeepPrefixLocalNameAndNamespace)
{
    const ComPtr<IXMLDOMDocument2> document = NewDom();
    VARIANT_BOOL loaded;
    ASSERT_EQ(S_OK, LoadXml(document.Get(), L"<p:a xmlns:p='urn:p'><b xmlns='urn:q'/></p:a>", loaded));
    const NodePtr root = Root(document);
    EXPECT_EQ(L"p:a", XmlTree::NodeName(root.Get()));
    EXPECT_EQ(L"a", XmlTree::LocalName(root.Get()));
    EXPECT_EQ(L"urn:p", XmlTree::NamespaceURI(root.Get()));
    // The default declaration on b puts b in urn:q even though b has no prefix.
    NodePtr child;
    CheckHResult(root->get_firstChild(child.Out()));
    EXPECT_EQ(L"urn:q", XmlTree::NamespaceURI(child.Get()));
}

// Windows' MSXML refuses a prefix that no declaration binds; Wine's keeps the element under its local
// name without a namespace. Either way nothing of another namespace is invented, and members, which
// match by local name, find the element.
TEST_F(DomBehaviour, UndeclaredPrefixIsDroppedNotResolved)
{
    const ComPtr<IXMLDOMDocument2> document = NewDom();
    VARIANT_BOOL loaded;
    // A DOM that refuses the input skips the test instead of failing it, since both behaviours are
    // accepted.
    if (LoadXml(document.Get(), L"<a><p:b/></a>", loaded) != S_OK)
        GTEST_SKIP() << "this DOM refuses undeclared prefixes";
    NodePtr child;
    CheckHResult(Root(document)->get_firstChild(child.Out()));
    EXPECT_EQ(L"b", XmlTree::LocalName(child.Get()));
    EXPECT_EQ(L"", XmlTree::NamespaceURI(child.Get()));
}

TEST_F(DomBehaviour, ParseErrorHasAReason)
{
    const ComPtr<IXMLDOMDocument2> document = NewDom();
    VARIANT_BOOL loaded;
    ASSERT_EQ(S_FALSE, LoadXml(document.Get(), L"<a>", loaded));
    ComPtr<IXMLDOMParseError> error;
    // After an S_FALSE load, the parse error object has to carry a non-empty reason.
    ASSERT_EQ(S_OK, document->get_parseError(error.Out()));
    Bstr reason;
    error->get_reason(reason.Out());
    EXPECT_FALSE(reason.Str().empty());
}

} // namespace
} // namespace altova
