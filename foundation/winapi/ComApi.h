// COM and OLE functions (ole32), with two helpers of its own.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function (and two helpers); the order of the
// operations is part of the interface and must not change.
class IComApi
{
public:
    virtual HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) = 0;
    virtual HRESULT CoCreateGuid(GUID* pguid) = 0;
    virtual HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) = 0;
    virtual void CoUninitialize() = 0;
    virtual HRESULT OleInitialize(LPVOID pvReserved) = 0;
    virtual void OleUninitialize() = 0;
    virtual HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) = 0;
    // E_INVALIDARG for a null object, otherwise what its Release answers.
    virtual HRESULT SafeRelease(IUnknown* pObject) = 0;
    // Stores the object in the VARIANT as VT_UNKNOWN with one added reference
    // (the VARIANT's old content is released). On failure the VARIANT holds
    // VT_ERROR with the code, and the code is thrown as a _com_error.
    virtual HRESULT VariantFromUnknown(IUnknown* pObject, VARIANT* pVariant) = 0;
    virtual HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1, DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities, void* pReserved3) = 0;
    virtual HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities) = 0;

protected:
    ~IComApi() = default;
};

class CComApi : public IComApi
{
public:
    CComApi();
    CComApi(const CComApi&) = delete;
    CComApi& operator=(const CComApi&) = delete;
    ~CComApi();

    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) override;
    HRESULT CoCreateGuid(GUID* pguid) override;
    HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) override;
    void CoUninitialize() override;
    HRESULT OleInitialize(LPVOID pvReserved) override;
    void OleUninitialize() override;
    HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) override;
    HRESULT SafeRelease(IUnknown* pObject) override;
    HRESULT VariantFromUnknown(IUnknown* pObject, VARIANT* pVariant) override;
    HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1, DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities, void* pReserved3) override;
    HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities) override;
};

} // namespace KvWinApi

extern KvWinApi::IComApi* g_pComApi;
