#pragma once
// The resource map of an interface manifest: a tree of resource nodes, each with a link (a path
// relative to its map or from the root), the resource type it stands for, the verbs it accepts
// and the element it carries. CResourceMapDataAdaptorHelper walks such a tree, either into
// ResourceDescription records filed by resource type key ("io:IoMgmtResourceType/Adapters", "Job")
// or into the plain list of the leaves' paths. The resource type of a node is written as an
// element of its own namespace that the schema leaves open; CElementWithUnknownWildcard lists such
// open children.
#include "documents/XmlDocument.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "documents/SchemaEnumeration.h"
#include "platform/databinding/XmlTree.h"

namespace KvDeviceModel {

struct ResourceDescription {
    std::wstring Namespace;          // of the resource-type element, else of the carried element
    std::wstring ResourceURI;        // the base path of its map combined with the node's link
    std::wstring ElementName;        // the element the resource carries; may be empty
    std::wstring ResourceTypeName;   // "cal:CalibrationType", as the printer wrote it
    std::wstring ResourceTypeValue;  // "CalibrationState"
    std::set<int32_t> Methods;       // positions in map:Verb: 1 Get, 2 Post, 3 Put, 4 Delete
    std::vector<std::wstring> IanaTypes;
};

// Descriptions by resource type key (exact comparison), each key's in document order.
typedef std::map<std::wstring, std::vector<ResourceDescription>> ResourceDescriptionMap;

enum ResourceVerb : int32_t {
    ResourceVerb_Get = 1,
    ResourceVerb_Post = 2,
    ResourceVerb_Put = 3,
    ResourceVerb_Delete = 4,
};

// A child element that the schema type of its parent does not declare.
struct UnknownElementInfo {
    int32_t Position = 0;  // among all child nodes of the parent, text and comments included
    std::wstring Name;     // qualified, as written
    std::wstring NamespaceURI;
    int32_t ChildCount = 0;
    std::wstring Value;  // the text of a single text child; empty otherwise
};

// The open children of one element of a generated class (map:ResourceType, map:XmlElement).
template <class TElement>
class CElementWithUnknownWildcard {
public:
    explicit CElementWithUnknownWildcard(const TElement& element) : m_Node(element.GetNode())
    {
        const altova::SchemaTypeInfo& type = TElement::StaticInfo();
        for (int32_t i = type.firstMember; i < type.endMember; ++i)
            m_Members.push_back(&type.binder->members[i]);
    }
    virtual ~CElementWithUnknownWildcard() {}

    // Every element child whose local name is none of the type's members; E_FAIL when the DOM
    // fails on the way (what was listed before stays in the list).
    HRESULT GetUnknownElements(std::vector<UnknownElementInfo>& elements);

private:
    bool IsDeclared(const std::wstring& localName) const;

    altova::NodePtr m_Node;
    std::vector<const altova::SchemaMemberInfo*> m_Members;
};

// The children of a DOM node in document order (every kind of node); throws _com_error.
std::vector<altova::NodePtr> ChildNodesOf(const altova::NodePtr& node);

// The part of a qualified name after the first ":" (changed in place); a name without one stays.
void StripNamespacePrefix(std::wstring& name);

template <class TElement>
bool CElementWithUnknownWildcard<TElement>::IsDeclared(const std::wstring& localName) const
{
    for (const altova::SchemaMemberInfo* member : m_Members) {
        if (member->localName != nullptr && localName == member->localName)
            return true;
    }
    return false;
}

template <class TElement>
HRESULT CElementWithUnknownWildcard<TElement>::GetUnknownElements(std::vector<UnknownElementInfo>& elements)
{
    elements.clear();
    try {
        const std::vector<altova::NodePtr> children = ChildNodesOf(m_Node);
        for (size_t index = 0; index < children.size(); ++index) {
            IXMLDOMNode* child = children[index].Get();
            if (altova::XmlTree::NodeType(child) != NODE_ELEMENT)
                continue;
            UnknownElementInfo info;
            info.Name = altova::XmlTree::NodeName(child);
            std::wstring localName = info.Name;
            StripNamespacePrefix(localName);
            if (IsDeclared(localName))
                continue;
            info.Position = static_cast<int32_t>(index);
            info.NamespaceURI = altova::XmlTree::NamespaceURI(child);
            const std::vector<altova::NodePtr> grandchildren = ChildNodesOf(children[index]);
            info.ChildCount = static_cast<int32_t>(grandchildren.size());
            if (grandchildren.size() == 1 && altova::XmlTree::NodeType(grandchildren[0].Get()) == NODE_TEXT)
                info.Value = altova::XmlTree::ReadText(grandchildren[0]);
            elements.push_back(info);
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

class CResourceMapDataAdaptorHelper {
public:
    enum LinkKind : int32_t {
        Link_None = 0,
        Link_Root = 1,   // the URI is absolute
        Link_Child = 2,  // the URI is appended to the base path as it is
    };

    CResourceMapDataAdaptorHelper();
    virtual ~CResourceMapDataAdaptorHelper();
    CResourceMapDataAdaptorHelper(const CResourceMapDataAdaptorHelper&) = delete;
    CResourceMapDataAdaptorHelper& operator=(const CResourceMapDataAdaptorHelper&) = delete;

    HRESULT ParseResourceLink(const KvVedraXml::map::CResourceLink& link, std::wstring& uri, int32_t& kind);

    // The description form: every node filed under its resource type key.
    HRESULT ParseResourceMap(const KvVedraXml::map::CResourceMap& map, std::wstring basePath,
                             ResourceDescriptionMap& resources);
    HRESULT ParseResourceNode(const KvVedraXml::map::CResourceNode& node, std::wstring basePath,
                              ResourceDescriptionMap& resources);

    // The URI-list form: the paths of the leaves. A Root link of a node also becomes the base of
    // its later siblings.
    HRESULT ParseResourceMap(const KvVedraXml::map::CResourceMap& map, std::wstring basePath,
                             std::vector<std::wstring>& uris);
    HRESULT ParseResourceNode(const KvVedraXml::map::CResourceNode& node, std::wstring& basePath,
                              std::vector<std::wstring>& uris);

private:
    static void Combine(std::wstring& basePath, const std::wstring& uri, int32_t kind);
    template <class TParseNode>
    HRESULT WalkMap(const KvVedraXml::map::CResourceMap& map, std::wstring& basePath, TParseNode parseNode);
    HRESULT ReadMethods(const KvVedraXml::map::CResourceNode& node, ResourceDescription& description);

    CSchemaEnumeration m_Base;
    CSchemaEnumeration m_Verb;
};

} // namespace KvDeviceModel
