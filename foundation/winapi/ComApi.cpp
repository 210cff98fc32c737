/*
 * Implements the COM and OLE operations by passing each call straight to the Windows function of
 * the same name. SafeRelease and VariantFromUnknown are the exceptions and add checks of their
 * own. One stateless instance lives at file scope, and callers reach it only through g_pComApi.
 * Calls therefore need no order beyond what COM itself asks, such as CoInitializeEx on a thread
 * before objects are created there, matched by one CoUninitialize.
 */
#include "foundation/winapi/ComApi.h"
#include "foundation/winapi/WinApiInstance.h"

#include <comdef.h>

namespace KvWinApi {

CComApi::CComApi() = default;

CComApi::~CComApi() = default;

HRESULT CComApi::CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

HRESULT CComApi::CoCreateGuid(GUID* pguid)
{
    return ::CoCreateGuid(pguid);
}

HRESULT CComApi::CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    return ::CoInitializeEx(pvReserved, dwCoInit);
}

void CComApi::CoUninitialize()
{
    ::CoUninitialize();
}

HRESULT CComApi::OleInitialize(LPVOID pvReserved)
{
    return ::OleInitialize(pvReserved);
}

void CComApi::OleUninitialize()
{
    ::OleUninitialize();
}

HRESULT CComApi::CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm)
{
    return ::CreateStreamOnHGlobal(hGlobal, fDeleteOnRelease, ppstm);
}

// The result is Release's new reference count cast to HRESULT. A count of 0 reads as S_OK and a
// count of 2 as a positive success code, so a nonzero answer is not a failure.
HRESULT CComApi::SafeRelease(IUnknown* pObject)
{
    if (!pObject)
        return E_INVALIDARG;
    return static_cast<HRESULT>(pObject->Release());
}

HRESULT CComApi::VariantFromUnknown(IUnknown* pObject, VARIANT* pVariant)
{
    // A null destination throws, because no VARIANT exists to carry the error code.
    if (!pVariant)
        throw _com_error(E_POINTER);
    // VariantCopy releases the old content of the destination and adds the
    // reference the destination now holds.
    VARIANT source;
    source.vt = VT_UNKNOWN;
    source.punkVal = pObject;
    // The destination must already hold a valid VARIANT, for instance one passed through
    // VariantInit, because VariantCopy clears it first.
    HRESULT hr = ::VariantCopy(pVariant, &source);
    if (FAILED(hr))
    {
        // The code is stored before throwing, so a caller that catches the exception still finds
        // it in the VARIANT.
        pVariant->vt = VT_ERROR;
        pVariant->scode = hr;
        throw _com_error(hr);
    }
    return S_OK;
}

HRESULT CComApi::CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1, DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities, void* pReserved3)
{
    return ::CoInitializeSecurity(pSecDesc, cAuthSvc, asAuthSvc, pReserved1, dwAuthnLevel, dwImpLevel, pAuthList, dwCapabilities, pReserved3);
}

HRESULT CComApi::CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities)
{
    return ::CoSetProxyBlanket(pProxy, dwAuthnSvc, dwAuthzSvc, pServerPrincName, dwAuthnLevel, dwImpLevel, pAuthInfo, dwCapabilities);
}

} // namespace KvWinApi

namespace {
// The anonymous namespace hides the instance from other files, so g_pComApi is the only way to
// reach it.
KvWinApi::CComApi s_comApi KV_WINAPI_INSTANCE;
}

// This is a plain non-const pointer, so it can be aimed at another IComApi implementation.
KvWinApi::IComApi* g_pComApi = &s_comApi;
