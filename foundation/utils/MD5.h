#pragma once
// The response of HTTP Digest authentication (RFC 2617, algorithm MD5), computed with the
// system's cryptographic provider.

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace KvUtils {

class MD5 {
public:
    // method null: "GET"; nonceCount null: "00000001"; bodyDigest (hex MD5 of the body) is used for
    // qop "auth-int" only. Any of the first seven null: no digest.
    MD5(const wchar_t* nonce, const wchar_t* clientNonce, const wchar_t* userName, const wchar_t* realm,
        const wchar_t* password, const wchar_t* qualityOfProtection, const wchar_t* requestUri,
        const wchar_t* method = nullptr, const wchar_t* nonceCount = nullptr, const wchar_t* bodyDigest = nullptr);
    virtual ~MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    // 32 lower-case hex characters, or empty when there is no digest.
    std::wstring GetHexDigest() const;

private:
    bool Hash(const std::string& text, BYTE (&digest)[16]);
    void ReleaseHash();

    bool m_ready;
    BYTE m_digest[16];
    HCRYPTHASH m_hash;
    HCRYPTPROV m_provider;
};

} // namespace KvUtils
