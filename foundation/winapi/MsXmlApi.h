// Forwarders to the methods of the MSXML DOM objects; each takes the object
// first and answers E_INVALIDARG for a null one.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per forwarded method (overloaded where several
// object interfaces share a method); AddRef and Release answer the reference
// count. The order of the operations is part of the interface and must not change.
class IMsXmlApi
{
public:
    // Loading replaces the document's whole content. load takes its source in a VARIANT, while
    // loadXML takes the markup itself as a BSTR.
    virtual HRESULT load(IXMLDOMDocument* pDocument, VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
    virtual HRESULT loadXML(IXMLDOMDocument* pDocument, BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
    // IXMLDOMElement derives from IXMLDOMNode, so the root element can be passed to every node
    // operation below without a cast.
    virtual HRESULT get_documentElement(IXMLDOMDocument* pDocument, IXMLDOMElement** documentElement) = 0;
    // The list can be read two ways: get_length and get_item index it from 0 to length minus 1, so
    // a length of 3 gives items 0, 1 and 2; nextNode walks it with the list's own cursor instead.
    virtual HRESULT get_childNodes(IXMLDOMNode* pNode, IXMLDOMNodeList** childList) = 0;
    virtual HRESULT get_length(IXMLDOMNodeList* pNodeList, long* listLength) = 0;
    // The two get_item overloads index different containers, an attribute map from get_attributes
    // and a node list from get_childNodes; the static type of the first argument picks which one
    // runs.
    virtual HRESULT get_item(IXMLDOMNamedNodeMap* pNodeMap, long index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_item(IXMLDOMNodeList* pNodeList, long index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT nextNode(IXMLDOMNodeList* pNodeList, IXMLDOMNode** nextItem) = 0;
    // QueryInterface moves between the DOM interfaces, for example from a created IXMLDOMNode to
    // the IXMLDOMAttribute that put_value and setAttributeNode need.
    virtual HRESULT QueryInterface(IUnknown* pObject, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT get_nodeName(IXMLDOMNode* pNode, BSTR* name) = 0;
    virtual HRESULT get_nodeName(IXMLDOMElement* pElement, BSTR* name) = 0;
    // For a node named x:item, get_nodeName gives x:item, get_baseName gives item, and
    // get_namespaceURI gives whatever URI the prefix x is bound to.
    virtual HRESULT get_baseName(IXMLDOMNode* pNode, BSTR* nameString) = 0;
    virtual HRESULT get_namespaceURI(IXMLDOMNode* pNode, BSTR* namespaceURI) = 0;
    // The node, element and attribute overloads let each typed pointer bind exactly. An element's
    // text joins the text of all its descendants.
    virtual HRESULT get_text(IXMLDOMNode* pNode, BSTR* text) = 0;
    virtual HRESULT get_text(IXMLDOMElement* pElement, BSTR* text) = 0;
    virtual HRESULT get_text(IXMLDOMAttribute* pAttribute, BSTR* text) = 0;
    virtual HRESULT get_attributes(IXMLDOMNode* pNode, IXMLDOMNamedNodeMap** attributeMap) = 0;
    // The map is searched by qualified name; a name that is not present gives a null node.
    virtual HRESULT getNamedItem(IXMLDOMNamedNodeMap* pNodeMap, BSTR name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT AddRef(IUnknown* pObject) = 0;
    // There is one overload per interface handed out here, plus IUnknown for any other. Each call
    // drops exactly one reference, matching one reference gained from an out-parameter,
    // QueryInterface or AddRef.
    virtual HRESULT Release(IUnknown* pObject) = 0;
    virtual HRESULT Release(IXMLDOMDocument* pDocument) = 0;
    virtual HRESULT Release(IXMLDOMNode* pNode) = 0;
    virtual HRESULT Release(IXMLDOMNodeList* pNodeList) = 0;
    virtual HRESULT Release(IXMLDOMNamedNodeMap* pNodeMap) = 0;
    virtual HRESULT Release(IMXNamespaceManager* pNamespaceManager) = 0;
    virtual HRESULT createNode(IXMLDOMDocument* pDocument, VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    // Appending a node that already sits in the tree moves it rather than copying it; outNewChild
    // receives the appended node with its own reference.
    virtual HRESULT appendChild(IXMLDOMNode* pNode, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    // childNode must be a direct child of pNode. The node returned in oldChild is detached but
    // stays alive while it is referenced.
    virtual HRESULT removeChild(IXMLDOMNode* pNode, IXMLDOMNode* childNode, IXMLDOMNode** oldChild) = 0;
    virtual HRESULT put_value(IXMLDOMAttribute* pAttribute, VARIANT attributeValue) = 0;
    // If the element already has an attribute of that name, the new one replaces it and
    // attributeNode receives the old one; otherwise attributeNode receives null.
    virtual HRESULT setAttributeNode(IXMLDOMElement* pElement, IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) = 0;
    virtual HRESULT save(IXMLDOMDocument* pDocument, VARIANT destination) = 0;
    // fDeep decides whether the declarations of the node's ancestors join the pushed context along
    // with those on the node itself.
    virtual HRESULT pushNodeContext(IMXNamespaceManager* pNamespaceManager, IXMLDOMNode* contextNode, VARIANT_BOOL fDeep) = 0;
    virtual HRESULT getURI(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwchPrefix, IXMLDOMNode* pContextNode, wchar_t* pwchUri, int* pcchUri) = 0;
    // nIndex picks among several prefixes bound to the same URI, counting from 0.
    virtual HRESULT getPrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwszNamespaceURI, long nIndex, wchar_t* pwchPrefix, int* pcchPrefix) = 0;
    // The declaration goes into the current context and disappears when popContext closes that
    // context.
    virtual HRESULT declarePrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* prefix, const wchar_t* namespaceURI) = 0;
    virtual HRESULT popContext(IMXNamespaceManager* pNamespaceManager) = 0;

protected:
    // The destructor is protected and not virtual, so an IMsXmlApi pointer can never be used to
    // delete the object behind it.
    ~IMsXmlApi() = default;
};

// Has no fields, so a single instance can serve every caller.
class CMsXmlApi : public IMsXmlApi
{
public:
    CMsXmlApi();
    // Copying is deleted, so instances exist only where they are constructed.
    CMsXmlApi(const CMsXmlApi&) = delete;
    CMsXmlApi& operator=(const CMsXmlApi&) = delete;
    ~CMsXmlApi();

    HRESULT load(IXMLDOMDocument* pDocument, VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
    HRESULT loadXML(IXMLDOMDocument* pDocument, BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;
    HRESULT get_documentElement(IXMLDOMDocument* pDocument, IXMLDOMElement** documentElement) override;
    HRESULT get_childNodes(IXMLDOMNode* pNode, IXMLDOMNodeList** childList) override;
    HRESULT get_length(IXMLDOMNodeList* pNodeList, long* listLength) override;
    HRESULT get_item(IXMLDOMNamedNodeMap* pNodeMap, long index, IXMLDOMNode** listItem) override;
    HRESULT get_item(IXMLDOMNodeList* pNodeList, long index, IXMLDOMNode** listItem) override;
    HRESULT nextNode(IXMLDOMNodeList* pNodeList, IXMLDOMNode** nextItem) override;
    HRESULT QueryInterface(IUnknown* pObject, REFIID riid, void** ppvObject) override;
    HRESULT get_nodeName(IXMLDOMNode* pNode, BSTR* name) override;
    HRESULT get_nodeName(IXMLDOMElement* pElement, BSTR* name) override;
    HRESULT get_baseName(IXMLDOMNode* pNode, BSTR* nameString) override;
    HRESULT get_namespaceURI(IXMLDOMNode* pNode, BSTR* namespaceURI) override;
    HRESULT get_text(IXMLDOMNode* pNode, BSTR* text) override;
    HRESULT get_text(IXMLDOMElement* pElement, BSTR* text) override;
    HRESULT get_text(IXMLDOMAttribute* pAttribute, BSTR* text) override;
    HRESULT get_attributes(IXMLDOMNode* pNode, IXMLDOMNamedNodeMap** attributeMap) override;
    HRESULT getNamedItem(IXMLDOMNamedNodeMap* pNodeMap, BSTR name, IXMLDOMNode** namedItem) override;
    HRESULT AddRef(IUnknown* pObject) override;
    HRESULT Release(IUnknown* pObject) override;
    HRESULT Release(IXMLDOMDocument* pDocument) override;
    HRESULT Release(IXMLDOMNode* pNode) override;
    HRESULT Release(IXMLDOMNodeList* pNodeList) override;
    HRESULT Release(IXMLDOMNamedNodeMap* pNodeMap) override;
    HRESULT Release(IMXNamespaceManager* pNamespaceManager) override;
    HRESULT createNode(IXMLDOMDocument* pDocument, VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
    HRESULT appendChild(IXMLDOMNode* pNode, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override;
    HRESULT removeChild(IXMLDOMNode* pNode, IXMLDOMNode* childNode, IXMLDOMNode** oldChild) override;
    HRESULT put_value(IXMLDOMAttribute* pAttribute, VARIANT attributeValue) override;
    HRESULT setAttributeNode(IXMLDOMElement* pElement, IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode) override;
    HRESULT save(IXMLDOMDocument* pDocument, VARIANT destination) override;
    HRESULT pushNodeContext(IMXNamespaceManager* pNamespaceManager, IXMLDOMNode* contextNode, VARIANT_BOOL fDeep) override;
    HRESULT getURI(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwchPrefix, IXMLDOMNode* pContextNode, wchar_t* pwchUri, int* pcchUri) override;
    HRESULT getPrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwszNamespaceURI, long nIndex, wchar_t* pwchPrefix, int* pcchPrefix) override;
    HRESULT declarePrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* prefix, const wchar_t* namespaceURI) override;
    HRESULT popContext(IMXNamespaceManager* pNamespaceManager) override;
};

} // namespace KvWinApi

// Callers reach the MSXML operations through this pointer instead of calling the objects directly.
extern KvWinApi::IMsXmlApi* g_pMsXmlApi;
