// The DOM work behind the generated accessors. Every operation takes the owner's node as a counted
// reference and, where it matches children or attributes, the member record of the accessor.
// A null node throws _com_error E_POINTER; a failing DOM call throws _com_error with its code.
#pragma once

#include <msxml2.h>

#include "platform/databinding/ComSupport.h"
#include "platform/databinding/SchemaInfo.h"

#include <string>
#include <vector>

namespace altova {

using NodePtr = ComPtr<IXMLDOMNode>;

class XmlTree
{
public:
    // True when node is an element whose local name is the member's (the namespace is not compared,
    // so an element of another version of the namespace matches too).
    static bool IsMemberElement(IXMLDOMNode* node, const SchemaMemberInfo& member);

    static NodePtr FirstChild(const NodePtr& owner, const SchemaMemberInfo& member);
    static NodePtr NextSibling(const NodePtr& current, const SchemaMemberInfo& member);
    static NodePtr ChildAt(const NodePtr& owner, const SchemaMemberInfo& member, int index);
    static int CountChildren(const NodePtr& owner, const SchemaMemberInfo& member);
    static NodePtr AppendElement(const NodePtr& owner, const SchemaMemberInfo& member);

    static NodePtr FindAttribute(const NodePtr& owner, const SchemaMemberInfo& member);
    // An attribute member: creates the attribute (replacing one of the same name); the text member:
    // replaces the node's content by one text node.
    static void WriteValue(const NodePtr& node, const SchemaMemberInfo& member, const std::wstring& text);

    // The DOM's text of a node: the concatenated text of the node and its descendants.
    static std::wstring ReadText(const NodePtr& node);

    // The prefix bound to a namespace URI in scope of node (itself and its ancestors, nearest
    // first); false when none is. An empty prefix means the default namespace.
    static bool LookupPrefix(const NodePtr& node, const std::wstring& namespaceURI, std::wstring& prefix);

    // Sets an attribute in a namespace on an element, declaring a prefix for the namespace on the
    // element first when none is in scope ("xs", "xsi" or "n1", "n2", ... as taken).
    static void SetNamespacedAttribute(const NodePtr& element, const std::wstring& namespaceURI,
                                       const std::wstring& localName, const std::wstring& value);

    // The attributes of an element that the DOM hands out. Wine's DOM counts default-namespace
    // declarations in the attribute list but fails to hand them out; those entries are skipped.
    static std::vector<NodePtr> Attributes(IXMLDOMNode* element);

    // Small DOM helpers shared by the runtime.
    static constexpr const wchar_t* kXsiNamespace = L"http://www.w3.org/2001/XMLSchema-instance";
    // The prefix part of a qualified name; empty when there is none.
    static std::wstring PrefixOf(const std::wstring& qualifiedName);
    static std::wstring NodeName(IXMLDOMNode* node);
    static std::wstring LocalName(IXMLDOMNode* node);
    static std::wstring NamespaceURI(IXMLDOMNode* node);
    static DOMNodeType NodeType(IXMLDOMNode* node);
    static ComPtr<IXMLDOMDocument> OwnerDocument(const NodePtr& node);
};

} // namespace altova
