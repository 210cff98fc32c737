// Walking the resource map of an interface manifest.
#include "documents/ResourceMap.h"

#include <comdef.h>

#include <new>

#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

namespace {

template <class TMember>
std::wstring TextOf(const TMember& member)
{
    // Reads only the first occurrence of the member; every caller here checks exists() before
    // calling.
    return member.first().Value.get();
}

// The walk's failures travel as exceptions of the binding and the DOM; none leaves the helper.
template <class TWalk>
HRESULT Guarded(KvLogging::CLogFunction& kvLogFunction, TWalk walk)
{
    try {
        return walk();
    } catch (const std::bad_alloc&) {
        // Out-of-memory is passed on as its own code and is not logged, so a caller can tell it
        // apart from a malformed manifest.
        return E_OUTOFMEMORY;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while walking a resource map");
        return VedraError_ManifestParseFailed;
    }
}

} // namespace

std::vector<altova::NodePtr> ChildNodesOf(const altova::NodePtr& node)
{
    std::vector<altova::NodePtr> children;
    altova::ComPtr<IXMLDOMNodeList> list;
    // Every DOM call's HRESULT goes through CheckHResult, so a failure surfaces as an exception
    // rather than as a shorter list.
    altova::CheckHResult(altova::CheckPointer(node.Get())->get_childNodes(list.Out()));
    long length = 0;
    altova::CheckHResult(altova::CheckPointer(list.Get())->get_length(&length));
    for (long i = 0; i < length; ++i) {
        altova::NodePtr child;
        altova::CheckHResult(list->get_item(i, child.Out()));
        // One entry is kept for each DOM index, so a position in the result equals the child's
        // index among all child nodes, text and comments included.
        children.push_back(altova::CheckPointer(child.Get()) ? child : altova::NodePtr());
    }
    return children;
}

void StripNamespacePrefix(std::wstring& name)
{
    // Only the first colon counts: "io:IoMgmtResourceType" becomes "IoMgmtResourceType".
    const size_t colon = name.find(L':');
    if (colon != std::wstring::npos)
        name.erase(0, colon + 1);
}

// The position that m_Base.IndexOf returns is used directly as a LinkKind, so the order of the
// base enumeration decides which value Combine treats as Link_Root.
CResourceMapDataAdaptorHelper::CResourceMapDataAdaptorHelper()
    : m_Base(vx::binder.types[vx::TypeIndex::map_Base], 2), m_Verb(vx::binder.types[vx::TypeIndex::map_Verb], 4)
{
}

CResourceMapDataAdaptorHelper::~CResourceMapDataAdaptorHelper() {}

void CResourceMapDataAdaptorHelper::Combine(std::wstring& basePath, const std::wstring& uri, int32_t kind)
{
    // Example: base "/ipp" and link "/jobs" give "/ipp/jobs", while a Root link "/eSCL" replaces
    // the base. No separator is inserted, and any kind other than Link_Root, Link_None included,
    // appends.
    if (kind == Link_Root)
        basePath = uri;
    else
        basePath += uri;
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceLink(const vx::map::CResourceLink& link, std::wstring& uri,
                                                         int32_t& kind)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CResourceMapDataAdaptorHelper::ParseResourceLink");
    // Outputs are reset first, so a missing or refused URI leaves the caller with an empty URI and
    // Link_None; when only the base lookup fails, the URI is already set.
    uri.clear();
    kind = Link_None;
    return KV_LOG_RETURN(Guarded(kvLogFunction, [&]() -> HRESULT {
        if (!link.ResourceURI.exists())
            return VedraError_ResourceLinkWithoutURI;
        std::wstring text = TextOf(link.ResourceURI);
        // The path ends up in a request line: a printer cannot put line breaks or blanks there.
        if (!text.empty() && FAILED(CheckDeviceURI(text))) {
            KV_LOG_ERROR(L"A resource link holds a control character or a blank; the node is refused");
            return E_INVALIDARG;
        }
        uri = text;
        // A Base that is not a value of the enumeration fails the link; an absent Base makes the
        // URI relative to the current base.
        if (link.Base.exists())
            return m_Base.IndexOf(TextOf(link.Base), kind);
        kind = Link_Child;
        return S_OK;
    }));
}

// Both forms of a map: its own link moves the base, then its nodes in document order until one fails.
template <class TParseNode>
HRESULT CResourceMapDataAdaptorHelper::WalkMap(const vx::map::CResourceMap& map, std::wstring& basePath,
                                               TParseNode parseNode)
{
    HRESULT hr = S_OK;
    // A failing map link leaves the base as it was and, through hr, keeps every node of the map
    // from being parsed.
    if (map.ResourceLink.exists()) {
        std::wstring uri;
        int32_t kind = Link_None;
        hr = ParseResourceLink(map.ResourceLink.first(), uri, kind);
        if (SUCCEEDED(hr))
            Combine(basePath, uri, kind);
    }
    // Checked even after the link failed, so a map without nodes reports
    // VedraError_ResourceMapEmpty instead of the link's error.
    if (!map.ResourceNode.exists())
        return VedraError_ResourceMapEmpty;
    // The walk stops at the first failing node; entries that earlier nodes added stay in the
    // output.
    for (auto node = map.ResourceNode.all(); !node.IsEnd() && SUCCEEDED(hr); node.MoveNext())
        hr = parseNode(node);
    return hr;
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceMap(const vx::map::CResourceMap& map, std::wstring basePath,
                                                        ResourceDescriptionMap& resources)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CResourceMapDataAdaptorHelper::ParseResourceMap");
    return KV_LOG_RETURN(Guarded(kvLogFunction, [&]() -> HRESULT {
        // basePath is this call's own copy: the map's link changes it, and the lambda hands the
        // changed value to each node, so nothing flows back to the enclosing map.
        return WalkMap(map, basePath, [&](const vx::map::CResourceNode& node) {
            return ParseResourceNode(node, basePath, resources);
        });
    }));
}

HRESULT CResourceMapDataAdaptorHelper::ReadMethods(const vx::map::CResourceNode& node, ResourceDescription& description)
{
    HRESULT hr = S_OK;
    // A node without Methods succeeds with an empty set.
    if (!node.Methods.exists())
        return hr;
    for (auto method = node.Methods.first().Method.all(); !method.IsEnd() && SUCCEEDED(hr); method.MoveNext()) {
        // A Method without a Verb is skipped rather than failing the node.
        if (!method.Verb.exists())
            continue;
        int32_t position = 0;
        // An unknown verb ends the loop and fails the node; verbs found before it stay in the set,
        // which also drops duplicates.
        hr = m_Verb.IndexOf(TextOf(method.Verb), position);
        if (SUCCEEDED(hr))
            description.Methods.insert(position);
    }
    return hr;
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceNode(const vx::map::CResourceNode& node, std::wstring basePath,
                                                         ResourceDescriptionMap& resources)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CResourceMapDataAdaptorHelper::ParseResourceNode");
    return KV_LOG_RETURN(Guarded(kvLogFunction, [&]() -> HRESULT {
        if (!node.ResourceLink.exists())
            return VedraError_ResourceNodeFailed;
        ResourceDescription description;
        std::wstring key;
        std::wstring uri;
        int32_t kind = Link_None;
        // This node's basePath is a copy, so a Root link here never reaches its siblings.
        HRESULT hr = ParseResourceLink(node.ResourceLink.first(), uri, kind);
        if (SUCCEEDED(hr))
            Combine(basePath, uri, kind);
        // Set before the failure check; on failure the whole description is dropped with the
        // return.
        description.ResourceURI = basePath;
        if (FAILED(hr))
            return hr;

        if (node.ResourceType.exists()) {
            CElementWithUnknownWildcard<vx::CResourceTypeType> type(node.ResourceType.first());
            std::vector<UnknownElementInfo> open;
            hr = type.GetUnknownElements(open);
            // Only the first open child counts, and only when it has children; if those are not a
            // single text node, Value is empty and the key ends in "/".
            if (SUCCEEDED(hr) && !open.empty() && open[0].ChildCount >= 1) {
                description.ResourceTypeName = open[0].Name;
                description.ResourceTypeValue = open[0].Value;
                description.Namespace = open[0].NamespaceURI;
                // Example: open child "io:IoMgmtResourceType" with text "Adapters" gives the key
                // "io:IoMgmtResourceType/Adapters".
                key = description.ResourceTypeName + L"/" + description.ResourceTypeValue;
            }
        }
        if (node.XmlElement.exists()) {
            const vx::map::CXmlElement element = node.XmlElement.first();
            if (element.ElementName.exists()) {
                description.ElementName = TextOf(element.ElementName);
            } else {
                // This lookup assigns hr again, so its result replaces that of the resource-type
                // lookup.
                CElementWithUnknownWildcard<vx::map::CXmlElement> carried(element);
                std::vector<UnknownElementInfo> open;
                hr = carried.GetUnknownElements(open);
                // The name is taken only when there is exactly one open child; none or several
                // leave ElementName empty.
                if (SUCCEEDED(hr) && open.size() == 1) {
                    description.ElementName = open[0].Name;
                    if (description.Namespace.empty())
                        description.Namespace = open[0].NamespaceURI;
                }
            }
            // Without a resource type the element name becomes the key, as in "Job"; a node with
            // neither is not filed.
            if (key.empty())
                key = description.ElementName;
        }
        // A node is filed only with a key and no failure so far; operator[] creates the key's
        // list, and nodes sharing a key stay in document order.
        if (!key.empty() && SUCCEEDED(hr)) {
            hr = ReadMethods(node, description);
            if (SUCCEEDED(hr) && node.IanaTypes.exists()) {
                for (auto iana = node.IanaTypes.first().IanaType.all(); !iana.IsEnd(); iana.MoveNext())
                    description.IanaTypes.push_back(iana.Value.get());
            }
            if (SUCCEEDED(hr))
                resources[key].push_back(description);
        }
        // A nested map is walked whatever became of the node itself, and its result is the node's.
        if (node.ResourceMap.exists())
            hr = ParseResourceMap(node.ResourceMap.first(), description.ResourceURI, resources);
        // With a nested map this is the nested map's result; otherwise it is that of the node's
        // own steps.
        return hr;
    }));
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceMap(const vx::map::CResourceMap& map, std::wstring basePath,
                                                        std::vector<std::wstring>& uris)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CResourceMapDataAdaptorHelper::ParseResourceMap");
    return KV_LOG_RETURN(Guarded(kvLogFunction, [&]() -> HRESULT {
        return WalkMap(map, basePath, [&](const vx::map::CResourceNode& node) {
            return ParseResourceNode(node, basePath, uris);
        });
    }));
}

HRESULT CResourceMapDataAdaptorHelper::ParseResourceNode(const vx::map::CResourceNode& node, std::wstring& basePath,
                                                         std::vector<std::wstring>& uris)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CResourceMapDataAdaptorHelper::ParseResourceNode");
    return KV_LOG_RETURN(Guarded(kvLogFunction, [&]() -> HRESULT {
        // In this form any link failure is returned at once, so neither the node's path nor its
        // nested map is visited.
        if (!node.ResourceLink.exists())
            return VedraError_ResourceNodeFailed;
        std::wstring uri;
        int32_t kind = Link_None;
        const HRESULT hr = ParseResourceLink(node.ResourceLink.first(), uri, kind);
        if (FAILED(hr))
            return hr;
        std::wstring path;
        if (kind == Link_Root) {
            // basePath is the caller's, shared by WalkMap with every later sibling: after a Root
            // link "/r", a sibling's Child link "/s" yields "/r/s".
            basePath = uri;
            path = uri;
        } else {
            path = basePath + uri;
        }
        // A node with a nested map adds no path of its own; the nested map starts from the node's
        // full path.
        if (node.ResourceMap.exists())
            return ParseResourceMap(node.ResourceMap.first(), path, uris);
        // An empty path, as from an empty URI at an empty base, is left out.
        if (!path.empty())
            uris.push_back(path);
        return hr;
    }));
}

} // namespace KvDeviceModel
