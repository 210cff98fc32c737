/*
 * Implements the emulated function instance. QueryInterface hands out both interfaces of the one
 * object, GetID builds the category-prefixed identity in task memory, and GetValue answers the
 * global identity key as a copied string. Every other operation returns E_NOTIMPL.
 */
#include "devices/EmulatedFunctionInstance.h"

#include <cstring>

namespace KvDeviceManager
{

CEmulatedFunctionInstance::CEmulatedFunctionInstance(const std::wstring& identity) : m_identity(identity)
{
}

HRESULT CEmulatedFunctionInstance::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // IUnknown is answered with the IFunctionInstance base, so both queries give the same pointer
    // for identity comparison.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, KvPlatform::IID_IFunctionInstance))
        *object = static_cast<KvPlatform::IFunctionInstance*>(this);
    else if (IsEqualIID(iid, IID_IPropertyStore))
        *object = static_cast<IPropertyStore*>(this);
    else
        return E_NOINTERFACE;
    // The caller of a successful query owes one Release.
    AddRef();
    return S_OK;
}

ULONG CEmulatedFunctionInstance::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG CEmulatedFunctionInstance::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_references));
}

HRESULT CEmulatedFunctionInstance::QueryService(REFGUID, REFIID, void**)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::GetID(PWSTR* identity)
{
    if (identity == nullptr)
        return E_INVALIDARG;
    *identity = nullptr;
    const std::wstring id = std::wstring(KvPlatform::kWsdProviderCategory) + L"//" + m_identity;
    // The limit counts the terminating null: an id of 511 characters passes and one of 512 is
    // refused.
    if (id.size() + 1 > kIdChars)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    const size_t bytes = (id.size() + 1) * sizeof(wchar_t);
    wchar_t* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    // The byte count includes the terminating null, so the copy is terminated.
    std::memcpy(copy, id.c_str(), bytes);
    *identity = copy;
    return S_OK;
}

HRESULT CEmulatedFunctionInstance::GetProviderInstanceID(PWSTR*)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::OpenPropertyStore(DWORD, IPropertyStore** store)
{
    // Answers this same object with one more reference, whatever the access mode.
    return QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(store));
}

HRESULT CEmulatedFunctionInstance::GetCategory(PWSTR*, PWSTR*)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::GetCount(DWORD*)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::GetAt(DWORD, PROPERTYKEY*)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::GetValue(REFPROPERTYKEY key, PROPVARIANT* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    PropVariantInit(value);
    // Any other key leaves value as VT_EMPTY and still succeeds.
    if (!IsEqualPropertyKey(key, KvPlatform::PKEY_PNPX_GlobalIdentity))
        return S_OK;
    PROPVARIANT identity;
    PropVariantInit(&identity);
    identity.vt = VT_LPWSTR;
    // The local only borrows m_identity's buffer; PropVariantCopy gives the caller a copy of its
    // own, so the local is never cleared.
    identity.pwszVal = const_cast<wchar_t*>(m_identity.c_str());
    return PropVariantCopy(value, &identity);
}

HRESULT CEmulatedFunctionInstance::SetValue(REFPROPERTYKEY, REFPROPVARIANT)
{
    return E_NOTIMPL;
}

HRESULT CEmulatedFunctionInstance::Commit()
{
    return E_NOTIMPL;
}

} // namespace KvDeviceManager
