// GoogleMock implementation of the com family, for tests that substitute it
// through g_pComApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/ComApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// Every operation of the com family can be set with expectations. A call without an action returns
// a zero HRESULT, which is S_OK, and void methods do nothing.
class CMockComApi : public IComApi
{
public:
    MOCK_METHOD(HRESULT, CoCreateInstance, (REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv), (override));
    MOCK_METHOD(HRESULT, CoCreateGuid, (GUID* pguid), (override));
    MOCK_METHOD(HRESULT, CoInitializeEx, (LPVOID pvReserved, DWORD dwCoInit), (override));
    MOCK_METHOD(void, CoUninitialize, (), (override));
    MOCK_METHOD(HRESULT, OleInitialize, (LPVOID pvReserved), (override));
    MOCK_METHOD(void, OleUninitialize, (), (override));
    MOCK_METHOD(HRESULT, CreateStreamOnHGlobal, (HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm), (override));
    // The real SafeRelease answers E_INVALIDARG for a null object and otherwise the count left by
    // Release. A stub should answer in the same terms if the code under test reads the number.
    MOCK_METHOD(HRESULT, SafeRelease, (IUnknown* pObject), (override));
    // The real VariantFromUnknown throws _com_error with E_POINTER for a null variant. A stub does
    // so only if an action throws.
    MOCK_METHOD(HRESULT, VariantFromUnknown, (IUnknown* pObject, VARIANT* pVariant), (override));
    MOCK_METHOD(HRESULT, CoInitializeSecurity, (PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1, DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities, void* pReserved3), (override));
    MOCK_METHOD(HRESULT, CoSetProxyBlanket, (IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities), (override));
};

} // namespace KvWinApi
