/*
 * Implements the MSXML forwarders declared in the header and publishes one process-wide instance.
 * Each method checks only its first argument, the object being called, and returns E_INVALIDARG
 * when it is null. Every other argument, out-pointers included, goes unchanged to the MSXML
 * method, and that method's HRESULT comes back as is. No method keeps state, takes or drops a
 * reference for the caller, or frees a returned BSTR. Ownership therefore follows plain COM rules:
 * each returned interface carries a reference the caller must Release, and each returned BSTR must
 * be freed with SysFreeString.
 */
#include "foundation/winapi/MsXmlApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CMsXmlApi::CMsXmlApi() = default;

CMsXmlApi::~CMsXmlApi() = default;

// The VARIANT is passed by value, which copies the struct bitwise without VariantCopy, so any BSTR
// or interface inside it still belongs to the caller. MSXML's load can return S_FALSE with
// isSuccessful set to VARIANT_FALSE when parsing fails, so callers must test isSuccessful and not
// only SUCCEEDED.
HRESULT CMsXmlApi::load(IXMLDOMDocument* pDocument, VARIANT xmlSource, VARIANT_BOOL* isSuccessful)
{
    if (!pDocument)
        return E_INVALIDARG;
    return pDocument->load(xmlSource, isSuccessful);
}

// The same rule holds as for load: a parse error can still yield a non-failing HRESULT, so
// isSuccessful carries the real outcome.
HRESULT CMsXmlApi::loadXML(IXMLDOMDocument* pDocument, BSTR bstrXML, VARIANT_BOOL* isSuccessful)
{
    if (!pDocument)
        return E_INVALIDARG;
    return pDocument->loadXML(bstrXML, isSuccessful);
}

HRESULT CMsXmlApi::get_documentElement(IXMLDOMDocument* pDocument, IXMLDOMElement** documentElement)
{
    if (!pDocument)
        return E_INVALIDARG;
    // A document without a root element gives a null documentElement rather than a failing
    // HRESULT, so callers must check the pointer too.
    return pDocument->get_documentElement(documentElement);
}

HRESULT CMsXmlApi::get_childNodes(IXMLDOMNode* pNode, IXMLDOMNodeList** childList)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_childNodes(childList);
}

HRESULT CMsXmlApi::get_length(IXMLDOMNodeList* pNodeList, long* listLength)
{
    if (!pNodeList)
        return E_INVALIDARG;
    return pNodeList->get_length(listLength);
}

HRESULT CMsXmlApi::get_item(IXMLDOMNamedNodeMap* pNodeMap, long index, IXMLDOMNode** listItem)
{
    if (!pNodeMap)
        return E_INVALIDARG;
    return pNodeMap->get_item(index, listItem);
}

HRESULT CMsXmlApi::get_item(IXMLDOMNodeList* pNodeList, long index, IXMLDOMNode** listItem)
{
    if (!pNodeList)
        return E_INVALIDARG;
    return pNodeList->get_item(index, listItem);
}

HRESULT CMsXmlApi::nextNode(IXMLDOMNodeList* pNodeList, IXMLDOMNode** nextItem)
{
    if (!pNodeList)
        return E_INVALIDARG;
    // The cursor lives in the list object, so successive calls on the same list move through it;
    // past the last node the item comes back null.
    return pNodeList->nextNode(nextItem);
}

HRESULT CMsXmlApi::QueryInterface(IUnknown* pObject, REFIID riid, void** ppvObject)
{
    if (!pObject)
        return E_INVALIDARG;
    // Under COM rules a successful query adds a reference to the returned interface, so *ppvObject
    // must be released separately from pObject.
    return pObject->QueryInterface(riid, ppvObject);
}

HRESULT CMsXmlApi::get_nodeName(IXMLDOMNode* pNode, BSTR* name)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_nodeName(name);
}

HRESULT CMsXmlApi::get_nodeName(IXMLDOMElement* pElement, BSTR* name)
{
    if (!pElement)
        return E_INVALIDARG;
    return pElement->get_nodeName(name);
}

HRESULT CMsXmlApi::get_baseName(IXMLDOMNode* pNode, BSTR* nameString)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_baseName(nameString);
}

HRESULT CMsXmlApi::get_namespaceURI(IXMLDOMNode* pNode, BSTR* namespaceURI)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_namespaceURI(namespaceURI);
}

HRESULT CMsXmlApi::get_text(IXMLDOMNode* pNode, BSTR* text)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_text(text);
}

HRESULT CMsXmlApi::get_text(IXMLDOMElement* pElement, BSTR* text)
{
    if (!pElement)
        return E_INVALIDARG;
    return pElement->get_text(text);
}

HRESULT CMsXmlApi::get_text(IXMLDOMAttribute* pAttribute, BSTR* text)
{
    if (!pAttribute)
        return E_INVALIDARG;
    return pAttribute->get_text(text);
}

HRESULT CMsXmlApi::get_attributes(IXMLDOMNode* pNode, IXMLDOMNamedNodeMap** attributeMap)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->get_attributes(attributeMap);
}

HRESULT CMsXmlApi::getNamedItem(IXMLDOMNamedNodeMap* pNodeMap, BSTR name, IXMLDOMNode** namedItem)
{
    if (!pNodeMap)
        return E_INVALIDARG;
    return pNodeMap->getNamedItem(name, namedItem);
}

HRESULT CMsXmlApi::AddRef(IUnknown* pObject)
{
    if (!pObject)
        return E_INVALIDARG;
    // The ULONG that AddRef returns is cast straight to HRESULT, so the result is the new count
    // and not a status.
    return static_cast<HRESULT>(pObject->AddRef());
}

HRESULT CMsXmlApi::Release(IUnknown* pObject)
{
    if (!pObject)
        return E_INVALIDARG;
    // The count goes through the same cast. A return of 0, the value of S_OK, means this call
    // freed the object, and the pointer must not be used again.
    return static_cast<HRESULT>(pObject->Release());
}

// The typed overloads behave exactly like the IUnknown one. A pointer to a derived interface such
// as IXMLDOMElement binds to the IXMLDOMNode overload, its nearer base, rather than to IUnknown.
HRESULT CMsXmlApi::Release(IXMLDOMDocument* pDocument)
{
    if (!pDocument)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pDocument->Release());
}

HRESULT CMsXmlApi::Release(IXMLDOMNode* pNode)
{
    if (!pNode)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pNode->Release());
}

HRESULT CMsXmlApi::Release(IXMLDOMNodeList* pNodeList)
{
    if (!pNodeList)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pNodeList->Release());
}

HRESULT CMsXmlApi::Release(IXMLDOMNamedNodeMap* pNodeMap)
{
    if (!pNodeMap)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pNodeMap->Release());
}

HRESULT CMsXmlApi::Release(IMXNamespaceManager* pNamespaceManager)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pNamespaceManager->Release());
}

// The new node belongs to the document but stays outside its tree until appended. An attribute
// made here comes back as IXMLDOMNode, so it must go through QueryInterface for IXMLDOMAttribute
// before put_value or setAttributeNode accept it.
HRESULT CMsXmlApi::createNode(IXMLDOMDocument* pDocument, VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node)
{
    if (!pDocument)
        return E_INVALIDARG;
    return pDocument->createNode(type, name, namespaceURI, node);
}

HRESULT CMsXmlApi::appendChild(IXMLDOMNode* pNode, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->appendChild(newChild, outNewChild);
}

HRESULT CMsXmlApi::removeChild(IXMLDOMNode* pNode, IXMLDOMNode* childNode, IXMLDOMNode** oldChild)
{
    if (!pNode)
        return E_INVALIDARG;
    return pNode->removeChild(childNode, oldChild);
}

HRESULT CMsXmlApi::put_value(IXMLDOMAttribute* pAttribute, VARIANT attributeValue)
{
    if (!pAttribute)
        return E_INVALIDARG;
    return pAttribute->put_value(attributeValue);
}

HRESULT CMsXmlApi::setAttributeNode(IXMLDOMElement* pElement, IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode)
{
    if (!pElement)
        return E_INVALIDARG;
    return pElement->setAttributeNode(DOMAttribute, attributeNode);
}

HRESULT CMsXmlApi::save(IXMLDOMDocument* pDocument, VARIANT destination)
{
    if (!pDocument)
        return E_INVALIDARG;
    return pDocument->save(destination);
}

HRESULT CMsXmlApi::pushNodeContext(IMXNamespaceManager* pNamespaceManager, IXMLDOMNode* contextNode, VARIANT_BOOL fDeep)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    // Each successful push opens a context that a later popContext on the same manager closes, so
    // pushes and pops must pair.
    return pNamespaceManager->pushNodeContext(contextNode, fDeep);
}

HRESULT CMsXmlApi::getURI(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwchPrefix, IXMLDOMNode* pContextNode, wchar_t* pwchUri, int* pcchUri)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    return pNamespaceManager->getURI(pwchPrefix, pContextNode, pwchUri, pcchUri);
}

HRESULT CMsXmlApi::getPrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* pwszNamespaceURI, long nIndex, wchar_t* pwchPrefix, int* pcchPrefix)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    return pNamespaceManager->getPrefix(pwszNamespaceURI, nIndex, pwchPrefix, pcchPrefix);
}

HRESULT CMsXmlApi::declarePrefix(IMXNamespaceManager* pNamespaceManager, const wchar_t* prefix, const wchar_t* namespaceURI)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    return pNamespaceManager->declarePrefix(prefix, namespaceURI);
}

HRESULT CMsXmlApi::popContext(IMXNamespaceManager* pNamespaceManager)
{
    if (!pNamespaceManager)
        return E_INVALIDARG;
    return pNamespaceManager->popContext();
}

} // namespace KvWinApi

namespace {
// The anonymous namespace hides the instance from other translation units, so the pointer below is
// the only way to reach it.
KvWinApi::CMsXmlApi s_msXmlApi KV_WINAPI_INSTANCE;
}

// The pointer is not const, so it can be pointed at another IMsXmlApi implementation. The
// interface's protected destructor means nobody may delete through it.
KvWinApi::IMsXmlApi* g_pMsXmlApi = &s_msXmlApi;
