// A stand-in for the system WS-Discovery provider (wsdapi.dll) that the tests of the system API road
// load instead of the real one. What it does is chosen by the environment variable KV_FAKE_WSD:
//   match            notifies one matching service (on a thread of its own), then completes
//   create-fails     WSDCreateDiscoveryProvider fails
//   attach-fails     Attach fails
//   refuse           every Search* call fails
//   report-failure   reports SearchFailed(E_FAIL); report-failure-1 reports SearchFailed(1)
//   complete-early   completes at once without a service
//   family-fails     SetAddressFamily fails, then as "match"
//   remove-nobody    notifies a Remove without extended discovery XML, then completes
//   marked           as "match", with a manageability contract "wsmct:MF;wsmcl:EN"
// FakeWsdLastSearch() returns what the last Search* call was given, as one text.
#include <winsock2.h>
#include <windows.h>
#include <wsdbase.h>
#include <wsddisco.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// QueryInterface answers only this IID; every other one gets E_NOINTERFACE and a null pointer.
const IID g_iidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Written by each Search call before any refusal, so a refused search is still recorded.
// FakeWsdLastSearch hands out its buffer, which stays valid until the next Search.
std::wstring g_lastSearch;

// Read anew for each provider created. If the variable is unset, the buffer stays zeroed and the
// mode is empty, which Search treats like "match".
std::wstring Mode()
{
    wchar_t buffer[64] = {};
    GetEnvironmentVariableW(L"KV_FAKE_WSD", buffer, 64);
    return buffer;
}

// One element with a text child, linked into a parent's child list.
struct TextElement {
    WSDXML_NAME name;
    WSDXML_ELEMENT element;
    WSDXML_TEXT text;
};

class CFakeService : public IWSDiscoveredService {
public:
    // Builds a VendorExtension body of seven text children. Add links each child to the one before
    // it, so the indexes must be added as 0, 1, 2 and on in order.
    CFakeService(bool withBody, bool marked)
    {
        m_reference.Address = const_cast<wchar_t*>(L"urn:uuid:fake-1");
        m_body.Node.Type = WSDXML_NODE::ElementType;
        m_bodyName.LocalName = const_cast<wchar_t*>(L"VendorExtension");
        m_body.Name = &m_bodyName;
        Add(0, L"uuid", L"ignored-because-the-reference-names-it");
        Add(1, L"SerialNumber", L"FAKE-SN");
        Add(2, L"DeviceId", L"MFG:Fake;MDL:Fake Printer;");
        Add(3, L"Services", L"Print9100 VEDRA");
        Add(4, L"IPV4ADDRESS", L"192.0.2.99");  // the transport address came first
        Add(5, L"AdapterType", L"Ethernet");
        // The two contract texts differ only in the letter case of one part.
        // ManageabilityContractClearsTheServices relies on that difference.
        Add(6, L"ManageabilityContractID", marked ? L"wsmct:MF;wsmcl:EN" : L"wsmct:mf;wsmcl:EN");
        m_withBody = withBody;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, g_iidUnknown) ? this : nullptr;
        if (*ppv) AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    // The count starts at 1 for the creator, whose Release in Search deletes the object unless the
    // sink took its own reference.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = InterlockedDecrement(&m_refs);
        if (count == 0) delete this;
        return count;
    }
    HRESULT STDMETHODCALLTYPE GetEndpointReference(WSD_ENDPOINT_REFERENCE** reference) override
    {
        *reference = &m_reference;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypes(WSD_NAME_LIST**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScopes(WSD_URI_LIST**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetXAddrs(WSD_URI_LIST**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetadataVersion(ULONGLONG*) override { return E_NOTIMPL; }
    // Without a body, the body is null and the result is E_FAIL. This is what the "remove-nobody"
    // mode sends.
    HRESULT STDMETHODCALLTYPE GetExtendedDiscoXML(WSDXML_ELEMENT** header, WSDXML_ELEMENT** body) override
    {
        *header = nullptr;
        *body = m_withBody ? &m_body : nullptr;
        return m_withBody ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetProbeResolveTag(LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRemoteTransportAddress(LPCWSTR* address) override
    {
        *address = L"http://127.0.0.1:5357/fake";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocalTransportAddress(LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocalInterfaceGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInstanceId(ULONGLONG*) override { return E_NOTIMPL; }

private:
    void Add(int i, const wchar_t* name, const wchar_t* value)
    {
        TextElement& e = m_children[i];
        e.name.LocalName = const_cast<wchar_t*>(name);
        e.element.Node.Type = WSDXML_NODE::ElementType;
        e.element.Node.Parent = &m_body;
        e.element.Name = &e.name;
        e.text.Node.Type = WSDXML_NODE::TextType;
        e.text.Node.Parent = &e.element;
        e.text.Text = const_cast<wchar_t*>(value);
        e.element.FirstChild = &e.text.Node;
        // Child 0 becomes the body's first child; each later child hangs off the previous one's
        // Next.
        if (i == 0) {
            m_body.FirstChild = &e.element.Node;
        } else {
            m_children[i - 1].element.Node.Next = &e.element.Node;
        }
    }

    volatile LONG m_refs = 1;
    WSD_ENDPOINT_REFERENCE m_reference = {};
    WSDXML_NAME m_bodyName = {};
    WSDXML_ELEMENT m_body = {};
    TextElement m_children[7] = {};
    bool m_withBody = true;
};

class CFakeProvider : public IWSDiscoveryProvider {
public:
    explicit CFakeProvider(std::wstring mode) : m_mode(std::move(mode)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, g_iidUnknown) ? this : nullptr;
        if (*ppv) AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    // The worker is joined before deletion, because destroying a joinable std::thread calls
    // std::terminate.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = InterlockedDecrement(&m_refs);
        if (count == 0) {
            if (m_worker.joinable()) m_worker.join();
            delete this;
        }
        return count;
    }
    HRESULT STDMETHODCALLTYPE SetAddressFamily(DWORD family) override
    {
        if (m_mode == L"family-fails") return E_FAIL;
        // Only IPv4 is accepted; "family-fails" refuses even that.
        return family == WSDAPI_ADDRESSFAMILY_IPV4 ? S_OK : E_INVALIDARG;
    }
    // Keeps the sink with its own reference until Detach.
    HRESULT STDMETHODCALLTYPE Attach(IWSDiscoveryProviderNotify* sink) override
    {
        if (m_mode == L"attach-fails") return E_FAIL;
        m_sink = sink;
        m_sink->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Detach() override
    {
        // Joining first means no notification reaches the sink after it is released.
        if (m_worker.joinable()) m_worker.join();
        if (m_sink) m_sink->Release();
        m_sink = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SearchById(LPCWSTR id, LPCWSTR) override { return Search(std::wstring(L"id ") + id); }
    HRESULT STDMETHODCALLTYPE SearchByAddress(LPCWSTR address, LPCWSTR) override
    {
        return Search(std::wstring(L"address ") + address);
    }
    HRESULT STDMETHODCALLTYPE SearchByType(const WSD_NAME_LIST* types, const WSD_URI_LIST* scopes, LPCWSTR matchBy,
                                           LPCWSTR) override
    {
        std::wstring text = L"type";
        for (const WSD_NAME_LIST* entry = types; entry; entry = entry->Next) {
            // Each type is written as "{uri}local prefix p", the text that
            // SearchByTypeAsksForThePrintersTypeAndEndsWhenTheSystemCompletes compares.
            text += std::wstring(L" {") + entry->Element->Space->Uri + L"}" + entry->Element->LocalName + L" prefix " +
                    entry->Element->Space->PreferredPrefix;
        }
        // Scopes and matchBy are only noted, not written out.
        if (scopes || matchBy) text += L" with scopes";
        return Search(text);
    }
    HRESULT STDMETHODCALLTYPE GetXMLContext(IWSDXMLContext**) override { return E_NOTIMPL; }

private:
    HRESULT Search(const std::wstring& what)
    {
        g_lastSearch = what;
        if (m_mode == L"refuse") return E_INVALIDARG;
        // The thread gets copies of the sink pointer and the mode, not this object.
        IWSDiscoveryProviderNotify* sink = m_sink;
        const std::wstring mode = m_mode;
        // The system notifies on threads of its own while the caller waits.
        m_worker = std::thread([sink, mode] {
            // The 50 ms delay lets Search return before any notification arrives, as with the
            // system provider.
            Sleep(50);
            if (mode == L"report-failure") {
                sink->SearchFailed(E_FAIL, nullptr);
            } else if (mode == L"report-failure-1") {
                sink->SearchFailed(1, nullptr);
            } else if (mode == L"complete-early") {
                sink->SearchComplete(nullptr);
            } else if (mode == L"remove-nobody") {
                // Created with one reference. The sink adds its own if it keeps the service, and
                // Release drops the creator's.
                CFakeService* service = new CFakeService(false, false);
                sink->Remove(service);
                service->Release();
                sink->SearchComplete(nullptr);
            } else {
                CFakeService* service = new CFakeService(true, mode == L"marked");
                sink->Add(service);
                service->Release();
                sink->SearchComplete(nullptr);
            }
        });
        return S_OK;
    }

    volatile LONG m_refs = 1;
    std::wstring m_mode;
    IWSDiscoveryProviderNotify* m_sink = nullptr;
    std::thread m_worker;
};

} // namespace

// The mode is read when the provider is created, so KV_FAKE_WSD must be set before that.
extern "C" __declspec(dllexport) HRESULT WINAPI WSDCreateDiscoveryProvider(IWSDXMLContext*, IWSDiscoveryProvider** provider)
{
    const std::wstring mode = Mode();
    if (mode == L"create-fails") return E_FAIL;
    *provider = new CFakeProvider(mode);
    return S_OK;
}

// Returns a pointer into g_lastSearch, valid until the next Search call.
extern "C" __declspec(dllexport) const wchar_t* FakeWsdLastSearch()
{
    return g_lastSearch.c_str();
}
