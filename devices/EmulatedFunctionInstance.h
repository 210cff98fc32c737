#pragma once
// A function instance for a WS-Discovery printer that Function Discovery cannot report (it is
// offline), so that PnP-X can still be asked to delete that printer's association. It answers its
// identity and nothing else. It lives on its creator's stack: Release only counts down.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "platform/functiondiscovery/FunctionDiscovery.h"

namespace KvDeviceManager
{

class CEmulatedFunctionInstance : public KvPlatform::IFunctionInstance, public IPropertyStore
{
public:
    // The identity of the device, as its WS-Discovery endpoint ("urn:uuid:...").
    explicit CEmulatedFunctionInstance(const std::wstring& identity);
    virtual ~CEmulatedFunctionInstance() = default;
    CEmulatedFunctionInstance(const CEmulatedFunctionInstance&) = delete;
    CEmulatedFunctionInstance& operator=(const CEmulatedFunctionInstance&) = delete;

    // IUnknown (both interfaces)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IServiceProvider and IFunctionInstance
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** object) override;
    // "Provider\Microsoft.Networking.WSD//" + identity, allocated with CoTaskMemAlloc. An
    // identity that does not fit the 512 characters of the text is refused, never cut.
    HRESULT STDMETHODCALLTYPE GetID(PWSTR* identity) override;
    HRESULT STDMETHODCALLTYPE GetProviderInstanceID(PWSTR* providerInstanceId) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetCategory(PWSTR* category, PWSTR* subCategory) override;

    // IPropertyStore: the global identity, and an empty value (S_OK) for every other key.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    HRESULT STDMETHODCALLTYPE Commit() override;

    LONG GetReferenceCount() const { return m_references; }
    static const size_t kIdChars = 512;

private:
    volatile LONG m_references = 1;
    std::wstring m_identity;
};

} // namespace KvDeviceManager
