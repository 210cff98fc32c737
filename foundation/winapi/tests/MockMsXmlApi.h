// GoogleMock implementation of the msxml family, for tests that substitute it
// through g_pMsXmlApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/MsXmlApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Each MOCK_METHOD marked override must match an IMsXmlApi virtual exactly, so a signature change
// in MsXmlApi.h stops this header compiling until the matching line here is edited. When no
// expectation is set, a call returns HRESULT 0, which is S_OK, and writes no output argument. Code
// under test therefore sees success together with whatever initial out-values it set itself.
class CMockMsXmlApi : public IMsXmlApi
{
public:
    MOCK_METHOD(HRESULT, load, (IXMLDOMDocument* pDocument, VARIANT xmlSource, VARIANT_BOOL* isSuccessful), (override));
    MOCK_METHOD(HRESULT, loadXML, (IXMLDOMDocument* pDocument, BSTR bstrXML, VARIANT_BOOL* isSuccessful), (override));
    MOCK_METHOD(HRESULT, get_documentElement, (IXMLDOMDocument* pDocument, IXMLDOMElement** documentElement), (override));
    MOCK_METHOD(HRESULT, get_childNodes, (IXMLDOMNode* pNode, IXMLDOMNodeList** childList), (override));
    MOCK_METHOD(HRESULT, get_length, (IXMLDOMNodeList* pNodeList, long* listLength), (override));
    // get_item, get_nodeName, get_text and Release are overloaded here. EXPECT_CALL on any of them
    // needs a typed matcher for the first argument, such as An<IXMLDOMNodeList*>(), or the call is
    // ambiguous. To hand back a node from this overload, use SetArgPointee<2>, because listItem is
    // argument 2.
    MOCK_METHOD(HRESULT, get_item, (IXMLDOMNamedNodeMap* pNodeMap, long index, IXMLDOMNode** listItem), (override));
    MOCK_METHOD(HRESULT, get_item, (IXMLDOMNodeList* pNodeList, long index, IXMLDOMNode** listItem), (override));
    // With the default S_OK, nextItem is left unwritten, so a loop that stops on a null item ends
    // only if the caller set the pointer to null first. A chain of WillOnce actions ending in
    // SetArgPointee<1>(nullptr) models the end of the list.
    MOCK_METHOD(HRESULT, nextNode, (IXMLDOMNodeList* pNodeList, IXMLDOMNode** nextItem), (override));
    MOCK_METHOD(HRESULT, QueryInterface, (IUnknown* pObject, REFIID riid, void** ppvObject), (override));
    MOCK_METHOD(HRESULT, get_nodeName, (IXMLDOMNode* pNode, BSTR* name), (override));
    MOCK_METHOD(HRESULT, get_nodeName, (IXMLDOMElement* pElement, BSTR* name), (override));
    MOCK_METHOD(HRESULT, get_baseName, (IXMLDOMNode* pNode, BSTR* nameString), (override));
    MOCK_METHOD(HRESULT, get_namespaceURI, (IXMLDOMNode* pNode, BSTR* namespaceURI), (override));
    MOCK_METHOD(HRESULT, get_text, (IXMLDOMNode* pNode, BSTR* text), (override));
    MOCK_METHOD(HRESULT, get_text, (IXMLDOMElement* pElement, BSTR* text), (override));
    MOCK_METHOD(HRESULT, get_text, (IXMLDOMAttribute* pAttribute, BSTR* text), (override));
    MOCK_METHOD(HRESULT, get_attributes, (IXMLDOMNode* pNode, IXMLDOMNamedNodeMap** attributeMap), (override));
    MOCK_METHOD(HRESULT, getNamedItem, (IXMLDOMNamedNodeMap* pNodeMap, BSTR name, IXMLDOMNode** namedItem), (override));
    // Overload choice follows C++ pointer conversions. An IXMLDOMElement* or IXMLDOMAttribute*
    // binds to the IXMLDOMNode* Release overload, because IXMLDOMNode is the nearest base. Only
    // pointers typed as IUnknown* reach this one.
    MOCK_METHOD(HRESULT, AddRef, (IUnknown* pObject), (override));
    MOCK_METHOD(HRESULT, Release, (IUnknown* pObject), (override));
    MOCK_METHOD(HRESULT, Release, (IXMLDOMDocument* pDocument), (override));
    MOCK_METHOD(HRESULT, Release, (IXMLDOMNode* pNode), (override));
    MOCK_METHOD(HRESULT, Release, (IXMLDOMNodeList* pNodeList), (override));
    MOCK_METHOD(HRESULT, Release, (IXMLDOMNamedNodeMap* pNodeMap), (override));
    MOCK_METHOD(HRESULT, Release, (IMXNamespaceManager* pNamespaceManager), (override));
    MOCK_METHOD(HRESULT, createNode, (IXMLDOMDocument* pDocument, VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node), (override));
    MOCK_METHOD(HRESULT, appendChild, (IXMLDOMNode* pNode, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild), (override));
    MOCK_METHOD(HRESULT, removeChild, (IXMLDOMNode* pNode, IXMLDOMNode* childNode, IXMLDOMNode** oldChild), (override));
    MOCK_METHOD(HRESULT, put_value, (IXMLDOMAttribute* pAttribute, VARIANT attributeValue), (override));
    MOCK_METHOD(HRESULT, setAttributeNode, (IXMLDOMElement* pElement, IXMLDOMAttribute* DOMAttribute, IXMLDOMAttribute** attributeNode), (override));
    MOCK_METHOD(HRESULT, save, (IXMLDOMDocument* pDocument, VARIANT destination), (override));
    MOCK_METHOD(HRESULT, pushNodeContext, (IMXNamespaceManager* pNamespaceManager, IXMLDOMNode* contextNode, VARIANT_BOOL fDeep), (override));
    // pwchUri is argument 3 and pcchUri is argument 4. A test that returns a URI fills the buffer
    // with SetArrayArgument<3> and the length with SetArgPointee<4>.
    MOCK_METHOD(HRESULT, getURI, (IMXNamespaceManager* pNamespaceManager, const wchar_t* pwchPrefix, IXMLDOMNode* pContextNode, wchar_t* pwchUri, int* pcchUri), (override));
    MOCK_METHOD(HRESULT, getPrefix, (IMXNamespaceManager* pNamespaceManager, const wchar_t* pwszNamespaceURI, long nIndex, wchar_t* pwchPrefix, int* pcchPrefix), (override));
    MOCK_METHOD(HRESULT, declarePrefix, (IMXNamespaceManager* pNamespaceManager, const wchar_t* prefix, const wchar_t* namespaceURI), (override));
    MOCK_METHOD(HRESULT, popContext, (IMXNamespaceManager* pNamespaceManager), (override));
};

} // namespace KvWinApi
