// Data-protection, hashing and certificate-store functions (crypt32 and advapi32).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class ICryptApi
{
public:
    // CryptUnprotectData allocates pDataOut->pbData with LocalAlloc, and also *ppszDataDescr when
    // that is asked for. The caller frees both with LocalFree.
    virtual BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut) = 0;
    // The hashing operations run in a fixed order: acquire a provider, create a hash on it, feed
    // it data, read the result, destroy the hash, then release the provider.
    virtual BOOL CryptAcquireContext(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType, DWORD dwFlags) = 0;
    virtual BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) = 0;
    virtual BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) = 0;
    // With pbData null, the call only writes the needed size to *pdwDataLen. Reading HP_HASHVAL
    // finalises the hash, so no more data can be hashed afterwards.
    virtual BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) = 0;
    virtual BOOL CryptDestroyHash(HCRYPTHASH hHash) = 0;
    virtual BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) = 0;
    // A null answer means failure. A store that does open is later closed with CertCloseStore.
    virtual HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV_LEGACY hCryptProv, DWORD dwFlags, const void* pvPara) = 0;
    // When ppCertContext is non-null it receives a new certificate context, which the caller must
    // free.
    virtual BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition, PCCERT_CONTEXT* ppCertContext) = 0;
    // The passed context is freed even when deletion fails, so it must not be used after this
    // call.
    virtual BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext) = 0;
    virtual BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) = 0;

    // The destructor is public and virtual, unlike IComApi's protected one, so an implementation
    // can be deleted through an ICryptApi pointer.
    virtual ~ICryptApi() {}
};

class CCryptApi : public ICryptApi
{
public:
    CCryptApi();
    CCryptApi(const CCryptApi&) = delete;
    CCryptApi& operator=(const CCryptApi&) = delete;
    ~CCryptApi() override;

    BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut) override;
    BOOL CryptAcquireContext(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType, DWORD dwFlags) override;
    BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) override;
    BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) override;
    BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) override;
    BOOL CryptDestroyHash(HCRYPTHASH hHash) override;
    BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) override;
    HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV_LEGACY hCryptProv, DWORD dwFlags, const void* pvPara) override;
    BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition, PCCERT_CONTEXT* ppCertContext) override;
    BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext) override;
    BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) override;
};

} // namespace KvWinApi

// Callers use this pointer instead of the crypt32 and advapi32 functions, and it can be aimed at
// another ICryptApi.
extern KvWinApi::ICryptApi* g_pCryptApi;
