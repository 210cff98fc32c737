/*
 * Pins a printer's certificate on first use and checks it on every later exchange. Check takes the
 * certificate's SHA-256 through Fingerprint and turns the address into a line key with KeyOf. It
 * refuses keys that ReadsBack rejects. Under one lock shared by the whole process, it then looks
 * the key up in the pin section of the store's INI file. A non-empty pin is compared with the
 * fingerprint; a missing one is written.
 */
#include "io/iostack/CertificatePinStore.h"
#include "io/iostack/IoStackInternal.h"

#include "foundation/utils/IniFile.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/winapi/CryptApi.h"

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"IONetworkLib");

namespace {
const wchar_t kSection[] = L"CertificatePins";

// One lock for every store of the process: worker threads of several printers pin at once.
CRITICAL_SECTION& StoreLock()
{
    // The lambda runs once, because the language initialises local statics in a thread-safe way,
    // so the section is initialised once whichever thread arrives first.
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        return &section;
    }();
    return *lock;
}

// A key that the profile functions read back as the same line: a line that begins with '[' is a
// section header, '=' ends a key, blanks around it are dropped and a control character breaks it.
bool ReadsBack(const std::wstring& key)
{
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    if (key.empty() || key.front() == L'[' || blank(key.front()) || blank(key.back()))
        return false;
    for (wchar_t c : key) {
        if (c < 0x20 || c == 0x7F || c == L'=')
            return false;
    }
    return true;
}
} // namespace

CCertificatePinStore::CCertificatePinStore()
    : m_strFilePath(KvUtils::CPathUtils::CombinePath(KvUtils::CPathUtils::GetKvornDataDirectory(), L"CertificatePins.ini"))
{
}

CCertificatePinStore::CCertificatePinStore(const std::wstring& filePath) : m_strFilePath(filePath) {}

std::wstring CCertificatePinStore::Fingerprint(const CERT_CONTEXT* certificate)
{
    if (!certificate || !certificate->pbCertEncoded || certificate->cbCertEncoded == 0)
        return std::wstring();
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT needs no key container; this provider is only used for hashing.
    if (!g_pCryptApi->CryptAcquireContext(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return std::wstring();
    std::wstring hex;
    HCRYPTHASH hash = 0;
    if (g_pCryptApi->CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        BYTE digest[32];
        DWORD size = sizeof(digest);
        if (g_pCryptApi->CryptHashData(hash, certificate->pbCertEncoded, certificate->cbCertEncoded, 0) &&
            g_pCryptApi->CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof(digest)) {
            static const wchar_t kHex[] = L"0123456789abcdef";
            for (BYTE b : digest) {
                // High nibble first, so the byte 0xA7 becomes "a7".
                hex += kHex[b >> 4];
                hex += kHex[b & 0xF];
            }
        }
        g_pCryptApi->CryptDestroyHash(hash);
    }
    g_pCryptApi->CryptReleaseContext(provider, 0);
    return hex;
}

std::wstring CCertificatePinStore::KeyOf(const std::wstring& address)
{
    const size_t close = address.find(L']');
    if (address.empty() || address.front() != L'[' || close == std::wstring::npos)
        return address;
    return address.substr(1, close - 1) + address.substr(close + 1);
}

CCertificatePinStore::EVerdict CCertificatePinStore::Check(const std::wstring& address, const CERT_CONTEXT* certificate)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CCertificatePinStore::Check");
    const std::wstring fingerprint = Fingerprint(certificate);
    if (fingerprint.empty() || address.empty()) {
        KV_LOG_ERROR(L"No certificate fingerprint for %s", address.c_str());
        return PinStoreError;
    }
    // A pin that would not read back would be taken anew at every exchange: any certificate would pass.
    const std::wstring key = KeyOf(address);
    if (!ReadsBack(key)) {
        KV_LOG_ERROR(L"The address %s cannot name a line of %s: its certificate cannot be pinned", address.c_str(),
                     m_strFilePath.c_str());
        return PinStoreError;
    }
    EnterCriticalSection(&StoreLock());
    EVerdict verdict = PinStoreError;
    try {
        KvUtils::CIniFile store;
        store.SetFileName(m_strFilePath);
        std::wstring pinned;
        // An empty pin counts as no pin, so the current certificate is written over it.
        if (store.GetString(kSection, key.c_str(), pinned) && !pinned.empty()) {
            // The comparison ignores case, so a pin written in upper-case hex still matches.
            verdict = _wcsicmp(pinned.c_str(), fingerprint.c_str()) == 0 ? PinMatched : PinMismatch;
            if (verdict == PinMismatch)
                KV_LOG_ERROR(L"The certificate of %s changed since it was first seen (pinned %s, now %s); to trust the "
                             L"new one, remove the line \"%s=...\" from %s",
                             address.c_str(), pinned.c_str(), fingerprint.c_str(), key.c_str(), m_strFilePath.c_str());
        } else if (store.SetString(kSection, key.c_str(), fingerprint)) {
            KV_LOG_INFO(0, L"Pinned the certificate of %s on first use (%s)", address.c_str(), fingerprint.c_str());
            verdict = PinStored;
        } else {
            KV_LOG_ERROR(L"Cannot write the certificate pin of %s to %s", address.c_str(), m_strFilePath.c_str());
        }
    } catch (...) {
        // Catching everything ensures the LeaveCriticalSection below is reached on every path.
        KV_LOG_EXCEPTION(L"Exception while checking the certificate pin of %s", address.c_str());
        verdict = PinStoreError;
    }
    LeaveCriticalSection(&StoreLock());
    return verdict;
}

} // namespace KvIOStack
