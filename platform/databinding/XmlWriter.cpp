/*
 * Serialises a DOM document to text by recursion, accumulating everything in m_out. WriteDocument
 * puts its own declaration first, then writes each top-level node at level 1. WriteElement works
 * out which namespace declarations the element needs against the bindings inherited in a Scope,
 * then emits them, its attributes and its children. Children are indented until the first text
 * child. WriteEscaped escapes markup characters and asks m_representable whether each code point
 * can stay literal; characters it refuses become numeric references.
 */
#include "platform/databinding/XmlWriter.h"

#include "platform/databinding/Exceptions.h"

#include <map>
#include <utility>
#include <vector>

namespace altova {
namespace {

// Documents are refused deeper than the DOM parses them; this bounds the recursion for documents
// built in memory as well.
constexpr int kMaxDepth = 1000;

std::wstring Tabs(int count)
{
    return std::wstring(count > 0 ? count : 0, L'\t');
}

// Collects the children up front, so the writer iterates a fixed list.
std::vector<NodePtr> ChildrenOf(IXMLDOMNode* node)
{
    std::vector<NodePtr> children;
    NodePtr child;
    CheckHResult(node->get_firstChild(child.Out()));
    while (child)
    {
        NodePtr next;
        CheckHResult(child->get_nextSibling(next.Out()));
        children.push_back(std::move(child));
        child = std::move(next);
    }
    return children;
}

bool IsTextLike(IXMLDOMNode* node)
{
    const DOMNodeType type = XmlTree::NodeType(node);
    return type == NODE_TEXT || type == NODE_CDATA_SECTION;
}

bool IsXmlDeclaration(IXMLDOMNode* node)
{
    return XmlTree::NodeType(node) == NODE_PROCESSING_INSTRUCTION && XmlTree::NodeName(node) == L"xml";
}

} // namespace

// The namespace bindings in scope of the element being written: prefix to URI.
struct XmlWriter::Scope
{
    std::map<std::wstring, std::wstring> bindings;

    // A prefix with no binding counts as bound to the empty URI. Example: at the top, an element
    // in no namespace needs no xmlns="", but under xmlns="urn:q" such an element needs one.
    bool Binds(const std::wstring& prefix, const std::wstring& uri) const
    {
        const auto found = bindings.find(prefix);
        return found != bindings.end() ? found->second == uri : uri.empty();
    }
};

XmlWriter::XmlWriter(const std::wstring& encodingName, Representable representable)
    : m_encodingName(encodingName), m_representable(std::move(representable))
{
}

std::wstring XmlWriter::WriteDocument(const NodePtr& document)
{
    // Assigning here resets m_out, so the same writer can write several documents in turn.
    m_out = L"<?xml version=\"1.0\" encoding=\"" + m_encodingName + L"\"?>\r\n";
    const Scope scope;
    for (const NodePtr& child : ChildrenOf(CheckPointer(document.Get())))
    {
        // The document's own declaration gives way to the one written above, and document types
        // are not written.
        if (IsXmlDeclaration(child.Get()) || XmlTree::NodeType(child.Get()) == NODE_DOCUMENT_TYPE)
            continue;
        WriteNode(child.Get(), 1, true, scope);
        m_out += L"\r\n";
    }
    return std::move(m_out);
}

void XmlWriter::WriteNode(IXMLDOMNode* node, int level, bool indent, const Scope& scope)
{
    switch (XmlTree::NodeType(node))
    {
    case NODE_ELEMENT:
        WriteElement(node, level, indent, scope);
        break;
    case NODE_TEXT:
        WriteEscaped(XmlTree::ReadText(NodePtr(node)), false);
        break;
    case NODE_CDATA_SECTION:
    {
        std::wstring text = XmlTree::ReadText(NodePtr(node));
        // "]]>" cannot stand inside one section: split it across two.
        for (size_t at = text.find(L"]]>"); at != std::wstring::npos; at = text.find(L"]]>", at + 15))
            text.replace(at, 3, L"]]]]><![CDATA[>");
        m_out += L"<![CDATA[" + text + L"]]>";
        break;
    }
    case NODE_COMMENT:
        m_out += L"<!--" + XmlTree::ReadText(NodePtr(node)) + L"-->";
        break;
    case NODE_PROCESSING_INSTRUCTION:
    {
        Bstr data;
        CheckHResult(node->get_text(data.Out()));
        m_out += L"<?" + XmlTree::NodeName(node) + (data.Str().empty() ? L"" : L" " + data.Str()) + L"?>";
        break;
    }
    case NODE_ENTITY_REFERENCE:
        m_out += L"&" + XmlTree::NodeName(node) + L";";
        break;
    default:
        break;  // document types and the like never reach here: their documents are refused
    }
}

void XmlWriter::WriteElement(IXMLDOMNode* element, int level, bool indent, const Scope& parentScope)
{
    // level is 1 for top-level nodes; any element deeper than kMaxDepth throws E_UNEXPECTED.
    if (level > kMaxDepth)
        _com_issue_error(E_UNEXPECTED);
    const std::wstring name = XmlTree::NodeName(element);
    // A copy: bindings declared here reach this element's children but not its siblings.
    Scope scope = parentScope;
    std::vector<std::pair<std::wstring, std::wstring>> declarations;  // prefix, URI
    std::vector<NodePtr> attributes;
    // Wine's DOM lists the declarations of a parsed element unreliably (some twice, some not at
    // all); every name below is declared from its own namespace where the listed ones fall short.
    auto declare = [&](const std::wstring& prefix, const std::wstring& uri) {
        if (scope.Binds(prefix, uri))
            return;
        for (const auto& declared : declarations)
        {
            if (declared.first == prefix)
                _com_issue_error(E_UNEXPECTED);  // one prefix, two namespaces on one element
        }
        scope.bindings[prefix] = uri;
        // A default-namespace declaration is always written before the prefixed ones.
        auto position = prefix.empty() ? declarations.begin() : declarations.end();
        declarations.emplace(position, prefix, uri);
    };

    for (const NodePtr& attribute : XmlTree::Attributes(element))
    {
        const std::wstring attributeName = XmlTree::NodeName(attribute.Get());
        if (attributeName == L"xmlns")
            declare(L"", XmlTree::ReadText(attribute));
        else if (attributeName.compare(0, 6, L"xmlns:") == 0)
            declare(attributeName.substr(6), XmlTree::ReadText(attribute));
        else
            attributes.push_back(attribute);
    }
    // Runs after the listed declarations, so a listed one that binds the same prefix to the same
    // URI makes this a no-op.
    declare(XmlTree::PrefixOf(name), XmlTree::NamespaceURI(element));
    for (const NodePtr& attribute : attributes)
    {
        const std::wstring prefix = XmlTree::PrefixOf(XmlTree::NodeName(attribute.Get()));
        const std::wstring uri = XmlTree::NamespaceURI(attribute.Get());
        // Unprefixed attributes are in no namespace and xml needs no declaration, so only other
        // prefixed attributes add bindings.
        if (!prefix.empty() && !uri.empty() && prefix != L"xml")
            declare(prefix, uri);
    }

    m_out += L"<" + name;
    for (const auto& declaration : declarations)
    {
        m_out += declaration.first.empty() ? L" xmlns=\"" : L" xmlns:" + declaration.first + L"=\"";
        WriteEscaped(declaration.second, true);
        m_out += L"\"";
    }
    for (const NodePtr& attribute : attributes)
    {
        m_out += L" " + XmlTree::NodeName(attribute.Get()) + L"=\"";
        WriteEscaped(XmlTree::ReadText(attribute), true);
        m_out += L"\"";
    }

    const std::vector<NodePtr> children = ChildrenOf(element);
    if (children.empty())
    {
        m_out += L"/>";
        return;
    }
    m_out += L">";
    // Children are indented until the first text: content that starts with text is kept exactly.
    bool walking = indent;
    for (const NodePtr& child : children)
    {
        // Example: for <a><b/>x<c/></a>, b is indented, x turns indenting off, and c and </a>
        // follow on the same line.
        if (walking && IsTextLike(child.Get()))
            walking = false;
        if (walking)
            m_out += L"\r\n" + Tabs(level);
        WriteNode(child.Get(), level + 1, walking, scope);
    }
    if (walking)
        m_out += L"\r\n" + Tabs(level - 1);
    m_out += L"</" + name + L">";
}

void XmlWriter::WriteEscaped(const std::wstring& text, bool inAttribute)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        switch (c)
        {
        case L'&': m_out += L"&amp;"; continue;
        case L'<': m_out += L"&lt;"; continue;
        case L'>': m_out += L"&gt;"; continue;
        case L'\r': m_out += L"&#13;"; continue;  // a raw CR would be lost to line-end normalisation
        default: break;
        }
        // Attribute-value normalisation would turn tab and LF into spaces, and a bare quote would
        // end the value.
        if (inAttribute && (c == L'"' || c == L'\t' || c == L'\n'))
        {
            m_out += c == L'"' ? L"&quot;" : (c == L'\t' ? L"&#9;" : L"&#10;");
            continue;
        }
        unsigned codePoint = c;
        // A high surrogate followed by a low one forms one code point. Example: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as &#128512; when not representable. A
        // lone surrogate is tested as itself.
        const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair)
            codePoint = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        if (m_representable(codePoint))
        {
            m_out += c;
            if (pair)
                m_out += text[++i];
        }
        else
        {
            m_out += L"&#" + std::to_wstring(codePoint) + L";";
            i += pair ? 1 : 0;
        }
    }
}

} // namespace altova
