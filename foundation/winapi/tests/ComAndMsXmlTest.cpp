// The COM family's own helpers and the MSXML forwarders: what they answer for
// a null object, and that the forwarders reach the right methods of real
// MSXML objects.
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/MsXmlApi.h"

#include <comdef.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace KvWinApi;

namespace {

// An object that counts its references, to see what the helpers add and release.
class CCountingObject : public IUnknown
{
public:
    // Answers only IID_IUnknown. On success it adds the reference that COM hands to the caller, so
    // a helper that queries and then releases leaves the count where it started. A null ppv
    // answers E_POINTER. Any other IID first clears *ppv and then answers E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown))
            return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    // AddRef and Release return the new count and never delete the object. Each test object lives
    // on the stack, and its count can still be read after the last Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // Starts at 1, the reference held by whoever created the object. Each test measures its
    // expectations from this value.
    ULONG references = 1;
};

// SafeRelease passes on whatever count Release returns. It does not turn that count into S_OK.
// Starting from 3, one Release leaves 2, and 2 is the expected answer. A null object answers
// E_INVALIDARG, which no reference count can equal.
TEST(ComSafeRelease, AnswersInvalidArgumentForNoObjectAndOtherwiseTheReleaseCount)
{
    EXPECT_EQ(E_INVALIDARG, g_pComApi->SafeRelease(nullptr));

    CCountingObject object;
    object.references = 3;
    // Starting from 3, one Release leaves 2. That count comes back in place of S_OK, which is 0,
    // so the two answers cannot be confused.
    EXPECT_EQ(2, g_pComApi->SafeRelease(&object));
    EXPECT_EQ(2u, object.references);
}

TEST(ComVariantFromUnknown, StoresTheObjectWithOneReferenceAndReleasesTheOldContent)
{
    CCountingObject previous;
    CCountingObject object;
    VARIANT variant;
    ::VariantInit(&variant);
    // The variant starts out holding previous with a reference of its own, raising previous to 2.
    // Seeing previous back at 1 afterwards shows that the old content was released when it was
    // replaced.
    variant.vt = VT_UNKNOWN;
    variant.punkVal = &previous;
    previous.AddRef();

    EXPECT_EQ(S_OK, g_pComApi->VariantFromUnknown(&object, &variant));
    EXPECT_EQ(VT_UNKNOWN, variant.vt);
    EXPECT_EQ(static_cast<IUnknown*>(&object), variant.punkVal);
    // Goes from 1 to 2. The extra reference belongs to the variant, not to the caller.
    EXPECT_EQ(2u, object.references);
    EXPECT_EQ(1u, previous.references);

    ::VariantClear(&variant);
    // VariantClear drops the variant's reference, bringing object back to its starting 1.
    EXPECT_EQ(1u, object.references);
}

TEST(ComVariantFromUnknown, NoVariantIsRaisedAsAComError)
{
    CCountingObject object;
    try
    {
        g_pComApi->VariantFromUnknown(&object, nullptr);
        // Reached only if the call returned instead of throwing.
        FAIL() << "no exception";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_POINTER, error.Error());
    }
    // Still 1 after the throw, so the failed call took no reference it did not give back.
    EXPECT_EQ(1u, object.references);
}

// One forwarder call with a null object. The operation label is streamed into the failure message
// so a failing row can be told apart.
struct NullObjectCase
{
    const char* operation;
    std::function<HRESULT()> call;
};

// Each null is cast to the exact interface type so that the intended overload is chosen. For
// example, get_text has separate rows for node, element and attribute. The other arguments are
// null, zero, VARIANT_FALSE or a value-initialized VARIANT, and E_INVALIDARG is the only accepted
// answer.
const NullObjectCase kNullObjectCases[] = {
    {"load(IXMLDOMDocument*)", [] { return g_pMsXmlApi->load(static_cast<IXMLDOMDocument*>(nullptr), VARIANT{}, nullptr); }},
    {"loadXML(IXMLDOMDocument*)", [] { return g_pMsXmlApi->loadXML(static_cast<IXMLDOMDocument*>(nullptr), nullptr, nullptr); }},
    {"get_documentElement(IXMLDOMDocument*)", [] { return g_pMsXmlApi->get_documentElement(static_cast<IXMLDOMDocument*>(nullptr), nullptr); }},
    {"get_childNodes(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_childNodes(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"get_length(IXMLDOMNodeList*)", [] { return g_pMsXmlApi->get_length(static_cast<IXMLDOMNodeList*>(nullptr), nullptr); }},
    {"get_item(IXMLDOMNamedNodeMap*)", [] { return g_pMsXmlApi->get_item(static_cast<IXMLDOMNamedNodeMap*>(nullptr), 0, nullptr); }},
    {"get_item(IXMLDOMNodeList*)", [] { return g_pMsXmlApi->get_item(static_cast<IXMLDOMNodeList*>(nullptr), 0, nullptr); }},
    {"nextNode(IXMLDOMNodeList*)", [] { return g_pMsXmlApi->nextNode(static_cast<IXMLDOMNodeList*>(nullptr), nullptr); }},
    {"QueryInterface(IUnknown*)", [] { return g_pMsXmlApi->QueryInterface(static_cast<IUnknown*>(nullptr), IID_IUnknown, nullptr); }},
    {"get_nodeName(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_nodeName(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"get_nodeName(IXMLDOMElement*)", [] { return g_pMsXmlApi->get_nodeName(static_cast<IXMLDOMElement*>(nullptr), nullptr); }},
    {"get_baseName(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_baseName(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"get_namespaceURI(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_namespaceURI(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"get_text(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_text(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"get_text(IXMLDOMElement*)", [] { return g_pMsXmlApi->get_text(static_cast<IXMLDOMElement*>(nullptr), nullptr); }},
    {"get_text(IXMLDOMAttribute*)", [] { return g_pMsXmlApi->get_text(static_cast<IXMLDOMAttribute*>(nullptr), nullptr); }},
    {"get_attributes(IXMLDOMNode*)", [] { return g_pMsXmlApi->get_attributes(static_cast<IXMLDOMNode*>(nullptr), nullptr); }},
    {"getNamedItem(IXMLDOMNamedNodeMap*)", [] { return g_pMsXmlApi->getNamedItem(static_cast<IXMLDOMNamedNodeMap*>(nullptr), nullptr, nullptr); }},
    {"AddRef(IUnknown*)", [] { return g_pMsXmlApi->AddRef(static_cast<IUnknown*>(nullptr)); }},
    {"Release(IUnknown*)", [] { return g_pMsXmlApi->Release(static_cast<IUnknown*>(nullptr)); }},
    {"Release(IXMLDOMDocument*)", [] { return g_pMsXmlApi->Release(static_cast<IXMLDOMDocument*>(nullptr)); }},
    {"Release(IXMLDOMNode*)", [] { return g_pMsXmlApi->Release(static_cast<IXMLDOMNode*>(nullptr)); }},
    {"Release(IXMLDOMNodeList*)", [] { return g_pMsXmlApi->Release(static_cast<IXMLDOMNodeList*>(nullptr)); }},
    {"Release(IXMLDOMNamedNodeMap*)", [] { return g_pMsXmlApi->Release(static_cast<IXMLDOMNamedNodeMap*>(nullptr)); }},
    {"Release(IMXNamespaceManager*)", [] { return g_pMsXmlApi->Release(static_cast<IMXNamespaceManager*>(nullptr)); }},
    {"createNode(IXMLDOMDocument*)", [] { return g_pMsXmlApi->createNode(static_cast<IXMLDOMDocument*>(nullptr), VARIANT{}, nullptr, nullptr, nullptr); }},
    {"appendChild(IXMLDOMNode*)", [] { return g_pMsXmlApi->appendChild(static_cast<IXMLDOMNode*>(nullptr), nullptr, nullptr); }},
    {"removeChild(IXMLDOMNode*)", [] { return g_pMsXmlApi->removeChild(static_cast<IXMLDOMNode*>(nullptr), nullptr, nullptr); }},
    {"put_value(IXMLDOMAttribute*)", [] { return g_pMsXmlApi->put_value(static_cast<IXMLDOMAttribute*>(nullptr), VARIANT{}); }},
    {"setAttributeNode(IXMLDOMElement*)", [] { return g_pMsXmlApi->setAttributeNode(static_cast<IXMLDOMElement*>(nullptr), nullptr, nullptr); }},
    {"save(IXMLDOMDocument*)", [] { return g_pMsXmlApi->save(static_cast<IXMLDOMDocument*>(nullptr), VARIANT{}); }},
    {"pushNodeContext(IMXNamespaceManager*)", [] { return g_pMsXmlApi->pushNodeContext(static_cast<IMXNamespaceManager*>(nullptr), nullptr, VARIANT_FALSE); }},
    {"getURI(IMXNamespaceManager*)", [] { return g_pMsXmlApi->getURI(static_cast<IMXNamespaceManager*>(nullptr), nullptr, nullptr, nullptr, nullptr); }},
    {"getPrefix(IMXNamespaceManager*)", [] { return g_pMsXmlApi->getPrefix(static_cast<IMXNamespaceManager*>(nullptr), nullptr, 0, nullptr, nullptr); }},
    {"declarePrefix(IMXNamespaceManager*)", [] { return g_pMsXmlApi->declarePrefix(static_cast<IMXNamespaceManager*>(nullptr), nullptr, nullptr); }},
    {"popContext(IMXNamespaceManager*)", [] { return g_pMsXmlApi->popContext(static_cast<IMXNamespaceManager*>(nullptr)); }},
};

// Runs every row even after a failure, and names each failing one.
TEST(MsXmlForwarders, EveryOperationAnswersInvalidArgumentForNoObject)
{
    for (const NullObjectCase& row : kNullObjectCases)
        EXPECT_EQ(E_INVALIDARG, row.call()) << row.operation;
}

// IID_IXMLDOMDocument; MinGW's import library does not carry it.
const IID kIidXmlDomDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns a single BSTR and frees it on destruction. Copying is deleted so that two objects never
// free the same string.
class BString
{
public:
    explicit BString(const wchar_t* text) : m_value(::SysAllocString(text)) {}
    BString() = default;
    ~BString() { ::SysFreeString(m_value); }
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    // Hands out the slot for an out-parameter; the callee's string is then freed by the
    // destructor. In this file Out is used only on default-constructed, empty values.
    BSTR* Out() { return &m_value; }
    // Lends the string as an input argument; ownership stays here.
    operator BSTR() const { return m_value; }
    // A null BSTR reads as an empty string.
    std::wstring Text() const { return m_value ? std::wstring(m_value) : std::wstring(); }

private:
    BSTR m_value = nullptr;
};

// Each test gets a fresh MSXML 6 document in a single-threaded apartment. The class ID is looked
// up from the ProgID and the document interface is requested through the COM family.
class MsXmlDocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        CLSID clsid;
        ASSERT_EQ(S_OK, ::CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &clsid));
        ASSERT_EQ(S_OK, g_pComApi->CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument,
                                                    reinterpret_cast<void**>(&m_document)));
    }

    void TearDown() override
    {
        // m_document stays null if an ASSERT in SetUp stopped early. TearDown still runs in that
        // case.
        if (m_document)
            g_pMsXmlApi->Release(m_document);
        // Balances CoInitializeEx. It comes after the document's Release, so the object is
        // released while COM is still initialized.
        g_pComApi->CoUninitialize();
    }

    IXMLDOMDocument* m_document = nullptr;
};

TEST_F(MsXmlDocumentTest, ForwardersReachTheDocumentsMethods)
{
    // The expected values below all follow from this literal. The root is named root, has two
    // element children whose second holds "two", and carries an attribute version with text "2".
    BString text(L"<root version=\"2\"><first>one</first><second>two</second></root>");
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Both the HRESULT and the flag are checked, because a parse failure is reported through the
    // flag rather than as an error HRESULT.
    ASSERT_EQ(S_OK, g_pMsXmlApi->loadXML(m_document, text, &loaded));
    ASSERT_EQ(VARIANT_TRUE, loaded);

    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(S_OK, g_pMsXmlApi->get_documentElement(m_document, &root));
    BString rootName;
    // root is an IXMLDOMElement*, so this call exercises the element overload of get_nodeName.
    EXPECT_EQ(S_OK, g_pMsXmlApi->get_nodeName(root, rootName.Out()));
    EXPECT_EQ(L"root", rootName.Text());

    IXMLDOMNodeList* children = nullptr;
    ASSERT_EQ(S_OK, g_pMsXmlApi->get_childNodes(root, &children));
    long count = 0;
    EXPECT_EQ(S_OK, g_pMsXmlApi->get_length(children, &count));
    EXPECT_EQ(2, count);
    IXMLDOMNode* second = nullptr;
    // Index 1 is zero-based, so it picks the second child.
    ASSERT_EQ(S_OK, g_pMsXmlApi->get_item(children, 1, &second));
    BString secondText;
    EXPECT_EQ(S_OK, g_pMsXmlApi->get_text(second, secondText.Out()));
    EXPECT_EQ(L"two", secondText.Text());

    IXMLDOMNamedNodeMap* attributes = nullptr;
    ASSERT_EQ(S_OK, g_pMsXmlApi->get_attributes(root, &attributes));
    BString attributeName(L"version");
    IXMLDOMNode* version = nullptr;
    // Answers the attribute as a node, and its text is then read through the node overload of
    // get_text.
    ASSERT_EQ(S_OK, g_pMsXmlApi->getNamedItem(attributes, attributeName, &version));
    BString versionText;
    EXPECT_EQ(S_OK, g_pMsXmlApi->get_text(version, versionText.Out()));
    EXPECT_EQ(L"2", versionText.Text());

    // Each pointer obtained above holds a reference. They are released here, before TearDown
    // releases the document.
    g_pMsXmlApi->Release(version);
    g_pMsXmlApi->Release(attributes);
    g_pMsXmlApi->Release(second);
    g_pMsXmlApi->Release(children);
    g_pMsXmlApi->Release(root);
}

} // namespace
