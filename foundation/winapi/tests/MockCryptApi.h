// GoogleMock implementation of the crypt family, for tests that substitute it
// through g_pCryptApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/CryptApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// A call with no action returns FALSE for the BOOL operations, which the code under test sees as
// failure. It returns null for CertOpenStore. No mocked call sets the thread's last error unless
// an action does.
class CMockCryptApi : public ICryptApi
{
public:
    // Windows allocates pDataOut->pbData and the caller frees it with LocalFree. A stub that fills
    // pDataOut should hand over memory the code under test can free the same way.
    MOCK_METHOD(BOOL, CryptUnprotectData, (DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut), (override));
    MOCK_METHOD(BOOL, CryptAcquireContext, (HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType, DWORD dwFlags), (override));
    MOCK_METHOD(BOOL, CryptCreateHash, (HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash), (override));
    MOCK_METHOD(BOOL, CryptHashData, (HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags), (override));
    MOCK_METHOD(BOOL, CryptGetHashParam, (HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags), (override));
    MOCK_METHOD(BOOL, CryptDestroyHash, (HCRYPTHASH hHash), (override));
    MOCK_METHOD(BOOL, CryptReleaseContext, (HCRYPTPROV hProv, DWORD dwFlags), (override));
    // A null store is the real failure value too, so the default answer reads as a failed open.
    MOCK_METHOD(HCERTSTORE, CertOpenStore, (LPCSTR lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV_LEGACY hCryptProv, DWORD dwFlags, const void* pvPara), (override));
    MOCK_METHOD(BOOL, CertAddEncodedCertificateToStore, (HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition, PCCERT_CONTEXT* ppCertContext), (override));
    MOCK_METHOD(BOOL, CertDeleteCertificateFromStore, (PCCERT_CONTEXT pCertContext), (override));
    MOCK_METHOD(BOOL, CertCloseStore, (HCERTSTORE hCertStore, DWORD dwFlags), (override));
};

} // namespace KvWinApi
