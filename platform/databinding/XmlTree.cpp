/*
 * Carries out the DOM work for the generated accessors through MSXML's COM interfaces. Children
 * are matched by local name and walked sibling by sibling. Attributes are read through the
 * element's named node map, and values are written either as node text or as attributes.
 * Namespaced names need prefixes, so LookupPrefix walks from a node up through its ancestors
 * reading xmlns declarations. AppendElement and SetNamespacedAttribute use what it finds, and
 * SetNamespacedAttribute declares a fresh prefix when none fits. Null nodes go through
 * CheckPointer and DOM results through CheckHResult.
 */
#include "platform/databinding/XmlTree.h"

#include <algorithm>

#include "platform/databinding/MsXmlGuids.h"

namespace altova {
namespace {

// These namespaces have reserved or conventional prefixes. LookupPrefix answers "xml" and "xmlns"
// for the first two without searching, and NewPrefixFor prefers "xs" for the schema namespace.
const wchar_t kXmlNamespace[] = L"http://www.w3.org/XML/1998/namespace";
const wchar_t kXmlnsNamespace[] = L"http://www.w3.org/2000/xmlns/";
const wchar_t kXsNamespace[] = L"http://www.w3.org/2001/XMLSchema";

// Passes the node through after CheckPointer, so a null node fails here instead of at the first
// call made on it.
NodePtr Checked(const NodePtr& node)
{
    CheckPointer(node.Get());
    return node;
}

NodePtr NextSiblingOf(IXMLDOMNode* node)
{
    NodePtr next;
    CheckHResult(node->get_nextSibling(next.Out()));
    return next;
}

ComPtr<IXMLDOMElement> AsElement(const NodePtr& node)
{
    ComPtr<IXMLDOMElement> element = node.As<IXMLDOMElement>(kIidXmlDomElement);
    CheckPointer(element.Get());
    return element;
}

// A namespace declaration attribute that the DOM hands out ("xmlns" or "xmlns:p"): its prefix.
bool DeclaredPrefix(IXMLDOMNode* attribute, std::wstring& prefix)
{
    // Example: "xmlns" gives true with an empty prefix and "xmlns:q" gives "q". "xmlnsx" and
    // "q:xmlns" give false and leave prefix untouched.
    const std::wstring name = XmlTree::NodeName(attribute);
    if (name == L"xmlns")
        prefix.clear();
    else if (name.compare(0, 6, L"xmlns:") == 0)
        prefix = name.substr(6);
    else
        return false;
    return true;
}

// Whether a prefix name is declared on node or one of its ancestors, by any URI.
bool PrefixTaken(const NodePtr& node, const std::wstring& candidate)
{
    // Walks up to the document node, whose parent ends the loop. Only elements are checked: first
    // the prefix of their own qualified name, then an xmlns:candidate attribute. Anything but S_OK
    // with a node counts as not declared there.
    for (NodePtr current = node; current;)
    {
        if (XmlTree::NodeType(current.Get()) == NODE_ELEMENT)
        {
            if (XmlTree::PrefixOf(XmlTree::NodeName(current.Get())) == candidate)
                return true;
            ComPtr<IXMLDOMNamedNodeMap> attributes;
            CheckHResult(current->get_attributes(attributes.Out()));
            NodePtr declaration;
            if (attributes && attributes->getNamedItem(Bstr(L"xmlns:" + candidate).Get(), declaration.Out()) == S_OK &&
                declaration)
                return true;
        }
        NodePtr parent;
        CheckHResult(current->get_parentNode(parent.Out()));
        current = parent;
    }
    return false;
}

std::wstring NewPrefixFor(const NodePtr& element, const std::wstring& namespaceURI)
{
    // The schema namespaces get their usual prefixes when free. Everything else, and those
    // namespaces when their prefix is taken, gets the first free name of n1, n2 and so on.
    // Example: with n1 declared on an ancestor, the result is n2.
    if (namespaceURI == kXsNamespace && !PrefixTaken(element, L"xs"))
        return L"xs";
    if (namespaceURI == XmlTree::kXsiNamespace && !PrefixTaken(element, L"xsi"))
        return L"xsi";
    for (int n = 1;; ++n)
    {
        const std::wstring candidate = L"n" + std::to_wstring(n);
        if (!PrefixTaken(element, candidate))
            return candidate;
    }
}

} // namespace

std::vector<NodePtr> XmlTree::Attributes(IXMLDOMNode* element)
{
    std::vector<NodePtr> result;
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    CheckHResult(CheckPointer(element)->get_attributes(attributes.Out()));
    long count = 0;
    if (attributes)
        CheckHResult(attributes->get_length(&count));
    // Wine's map of an element without ordinary attributes shows its first namespace declaration
    // at positions 0 and 1 and its last one at position count; one step past the end (where
    // MSXML answers S_FALSE) and a check for names already seen give each attribute once.
    std::vector<std::wstring> names;
    for (long i = 0; i <= count; ++i)
    {
        NodePtr attribute;
        // A failed or empty slot, such as the one past the end, is skipped instead of stopping the
        // walk.
        if (FAILED(attributes->get_item(i, attribute.Out())) || !attribute)
            continue;
        std::wstring name = NodeName(attribute.Get());
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(std::move(name));
        result.push_back(std::move(attribute));
    }
    return result;
}

std::wstring XmlTree::PrefixOf(const std::wstring& qualifiedName)
{
    const size_t colon = qualifiedName.find(L':');
    return colon == std::wstring::npos ? std::wstring() : qualifiedName.substr(0, colon);
}

std::wstring XmlTree::NodeName(IXMLDOMNode* node)
{
    Bstr name;
    CheckHResult(CheckPointer(node)->get_nodeName(name.Out()));
    return name.Str();
}

std::wstring XmlTree::LocalName(IXMLDOMNode* node)
{
    Bstr name;
    CheckHResult(CheckPointer(node)->get_baseName(name.Out()));
    return name.Str();
}

std::wstring XmlTree::NamespaceURI(IXMLDOMNode* node)
{
    Bstr uri;
    CheckHResult(CheckPointer(node)->get_namespaceURI(uri.Out()));
    return uri.Str();
}

DOMNodeType XmlTree::NodeType(IXMLDOMNode* node)
{
    DOMNodeType type = NODE_INVALID;
    CheckHResult(CheckPointer(node)->get_nodeType(&type));
    return type;
}

ComPtr<IXMLDOMDocument> XmlTree::OwnerDocument(const NodePtr& node)
{
    // The DOM gives no owner document for the document node itself, so that node is queried as a
    // document instead.
    if (NodeType(node.Get()) == NODE_DOCUMENT)
    {
        ComPtr<IXMLDOMDocument> document = node.As<IXMLDOMDocument>(kIidXmlDomDocument);
        return ComPtr<IXMLDOMDocument>(CheckPointer(document.Get()));
    }
    ComPtr<IXMLDOMDocument> document;
    CheckHResult(node->get_ownerDocument(document.Out()));
    CheckPointer(document.Get());
    return document;
}

bool XmlTree::IsMemberElement(IXMLDOMNode* node, const SchemaMemberInfo& member)
{
    return NodeType(node) == NODE_ELEMENT && LocalName(node) == member.localName;
}

NodePtr XmlTree::FirstChild(const NodePtr& owner, const SchemaMemberInfo& member)
{
    NodePtr child;
    CheckHResult(Checked(owner)->get_firstChild(child.Out()));
    // Skips text, comments and elements of other local names until a match or the end of the
    // children.
    while (child && !IsMemberElement(child.Get(), member))
        child = NextSiblingOf(child.Get());
    return child;
}

NodePtr XmlTree::NextSibling(const NodePtr& current, const SchemaMemberInfo& member)
{
    NodePtr sibling = NextSiblingOf(Checked(current).Get());
    while (sibling && !IsMemberElement(sibling.Get(), member))
        sibling = NextSiblingOf(sibling.Get());
    return sibling;
}

// Steps index times from the first match and runs out early to a null node when fewer matches
// exist. Example: index 2 with two matches gives null. A negative index skips the loop and is
// answered with null.
NodePtr XmlTree::ChildAt(const NodePtr& owner, const SchemaMemberInfo& member, int index)
{
    NodePtr child = FirstChild(owner, member);
    for (int i = 0; child && i < index; ++i)
        child = NextSibling(child, member);
    return index < 0 ? NodePtr() : child;
}

int XmlTree::CountChildren(const NodePtr& owner, const SchemaMemberInfo& member)
{
    int count = 0;
    // Uses the same walk as ChildAt, so index CountChildren - 1 there is the last match. Each call
    // costs one pass over all children.
    for (NodePtr child = FirstChild(owner, member); child; child = NextSibling(child, member))
        ++count;
    return count;
}

NodePtr XmlTree::AppendElement(const NodePtr& owner, const SchemaMemberInfo& member)
{
    Checked(owner);
    const std::wstring namespaceURI = member.namespaceURI;
    std::wstring qualifiedName = member.localName;
    std::wstring prefix;
    // The prefix bound to the namespace in scope of owner is used. When none is bound, or only the
    // default namespace is, the name stays unprefixed and createNode gets the namespace on its
    // own. Example: member b in urn:q under an element declaring xmlns:q="urn:q" gives "q:b".
    if (!namespaceURI.empty() && LookupPrefix(owner, namespaceURI, prefix) && !prefix.empty())
        qualifiedName = prefix + L":" + qualifiedName;

    // createNode takes the node type as a VARIANT. VT_I4 holding NODE_ELEMENT selects an element,
    // and the namespace URI passed with it puts the new node in that namespace.
    Variant type;
    type.Get().vt = VT_I4;
    type.Get().lVal = NODE_ELEMENT;
    NodePtr element;
    CheckHResult(OwnerDocument(owner)->createNode(type.Get(), Bstr(qualifiedName).Get(), Bstr(namespaceURI).Get(),
                                                  element.Out()));
    NodePtr appended;
    CheckHResult(owner->appendChild(CheckPointer(element.Get()), appended.Out()));
    return Checked(appended);
}

NodePtr XmlTree::FindAttribute(const NodePtr& owner, const SchemaMemberInfo& member)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    CheckHResult(Checked(owner)->get_attributes(attributes.Out()));
    NodePtr attribute;
    if (!attributes)
        return attribute;
    // Matches by local name and namespace URI, so the prefix the attribute carries in the document
    // does not matter.
    CheckHResult(attributes->getQualifiedItem(Bstr(member.localName).Get(), Bstr(member.namespaceURI).Get(),
                                              attribute.Out()));
    return attribute;
}

void XmlTree::WriteValue(const NodePtr& node, const SchemaMemberInfo& member, const std::wstring& text)
{
    Checked(node);
    // Members that are not attributes write text: put_text replaces all children of the node with
    // one text node.
    if (!IsAttribute(member))
    {
        CheckHResult(node->put_text(Bstr(text).Get()));
        return;
    }
    const std::wstring namespaceURI = member.namespaceURI;
    if (!namespaceURI.empty())
    {
        SetNamespacedAttribute(node, namespaceURI, member.localName, text);
        return;
    }
    Variant value;
    value.Get().vt = VT_BSTR;
    value.Get().bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    CheckHResult(AsElement(node)->setAttribute(Bstr(member.localName).Get(), value.Get()));
}

std::wstring XmlTree::ReadText(const NodePtr& node)
{
    Bstr text;
    CheckHResult(Checked(node)->get_text(text.Out()));
    return text.Str();
}

bool XmlTree::LookupPrefix(const NodePtr& node, const std::wstring& namespaceURI, std::wstring& prefix)
{
    // The xml and xmlns prefixes are bound by XML itself and never declared, so they are answered
    // without searching the tree.
    if (namespaceURI == kXmlNamespace)
    {
        prefix = L"xml";
        return true;
    }
    if (namespaceURI == kXmlnsNamespace)
    {
        prefix = L"xmlns";
        return true;
    }
    for (NodePtr current = node; current;)
    {
        if (NodeType(current.Get()) == NODE_ELEMENT)
        {
            // On each element its xmlns attributes are checked first, nearest element first, and
            // the first whose value equals the URI wins. An empty answer therefore means a default
            // declaration matched.
            for (const NodePtr& attribute : Attributes(current.Get()))
            {
                std::wstring declared;
                if (DeclaredPrefix(attribute.Get(), declared) && ReadText(attribute) == namespaceURI)
                {
                    prefix = declared;
                    return true;
                }
            }
            // The element's own prefix is in scope for its own namespace even where the DOM does
            // not show the declaration as an attribute.
            if (NamespaceURI(current.Get()) == namespaceURI)
            {
                prefix = PrefixOf(NodeName(current.Get()));
                return true;
            }
        }
        NodePtr parent;
        CheckHResult(current->get_parentNode(parent.Out()));
        current = parent;
    }
    return false;
}

void XmlTree::SetNamespacedAttribute(const NodePtr& element, const std::wstring& namespaceURI,
                                     const std::wstring& localName, const std::wstring& value)
{
    ComPtr<IXMLDOMElement> asElement = AsElement(element);
    std::wstring prefix;
    // Example: under xmlns="urn:q" only, setting an attribute in urn:q declares xmlns:n1="urn:q"
    // on the element and writes the attribute as n1:name.
    if (!LookupPrefix(element, namespaceURI, prefix) || prefix.empty())
    {
        // An attribute in a namespace needs a prefix; the default namespace does not apply to it.
        prefix = NewPrefixFor(element, namespaceURI);
        Variant declaration;
        declaration.Get().vt = VT_BSTR;
        declaration.Get().bstrVal = ::SysAllocString(namespaceURI.c_str());
        CheckHResult(asElement->setAttribute(Bstr(L"xmlns:" + prefix).Get(), declaration.Get()));
    }
    Variant type;
    type.Get().vt = VT_I4;
    type.Get().lVal = NODE_ATTRIBUTE;
    NodePtr attribute;
    // Built as a namespaced node so that it carries its URI. setAttributeNode then replaces any
    // attribute of the same name, which comes back in replaced and is dropped.
    CheckHResult(OwnerDocument(element)->createNode(type.Get(), Bstr(prefix + L":" + localName).Get(),
                                                    Bstr(namespaceURI).Get(), attribute.Out()));
    CheckHResult(CheckPointer(attribute.Get())->put_text(Bstr(value).Get()));
    ComPtr<IXMLDOMAttribute> asAttribute = attribute.As<IXMLDOMAttribute>(kIidXmlDomAttribute);
    ComPtr<IXMLDOMAttribute> replaced;
    CheckHResult(asElement->setAttributeNode(CheckPointer(asAttribute.Get()), replaced.Out()));
}

} // namespace altova
