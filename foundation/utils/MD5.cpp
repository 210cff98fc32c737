/*
 * Computes an HTTP Digest response in three MD5 passes: HA1 over user, realm and password, HA2
 * over method and URI, then the response over both hex values joined with the nonce fields. Each
 * pass goes through Hash, which holds one provider handle and one hash handle at a time and frees
 * the previous pair first. The destructor frees the last pair.
 */
#include "foundation/winapi/CryptApi.h"

#include "foundation/utils/MD5.h"

#include <cstring>

namespace KvUtils {

namespace {

// The Digest inputs are Latin-1 on the wire; a text whose conversion does not fit the fixed
// buffer becomes empty.
std::string ToLatin1(const wchar_t* text)
{
    char buffer[1024] = {};
    // The length -1 converts the terminator too, so a result that does not fit returns 0.
    const int written = WideCharToMultiByte(1252, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return written > 0 ? std::string(buffer) : std::string();
}

std::string ToLowerHex(const BYTE (&digest)[16])
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : digest) {
        // High nibble first: the byte 0xA5 gives "a5".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 0xF]);
    }
    return hex;
}

} // namespace

MD5::MD5(const wchar_t* nonce, const wchar_t* clientNonce, const wchar_t* userName, const wchar_t* realm,
         const wchar_t* password, const wchar_t* qualityOfProtection, const wchar_t* requestUri,
         const wchar_t* method, const wchar_t* nonceCount, const wchar_t* bodyDigest)
    : m_ready(false), m_digest(), m_hash(0), m_provider(0)
{
    // Only method, nonceCount and bodyDigest may be null; clientNonce is required even when qop is
    // empty.
    if (!nonce || !clientNonce || !userName || !realm || !password || !qualityOfProtection || !requestUri) return;
    const std::string qop = ToLatin1(qualityOfProtection);

    BYTE ha1[16] = {};
    if (!Hash(ToLatin1(userName) + ":" + ToLatin1(realm) + ":" + ToLatin1(password), ha1)) return;

    std::string a2 = ToLatin1(method != nullptr ? method : L"GET") + ":" + ToLatin1(requestUri);
    if (qop == "auth-int") a2 += ":" + ToLatin1(bodyDigest != nullptr ? bodyDigest : L"");
    BYTE ha2[16] = {};
    if (!Hash(a2, ha2)) return;

    // With a qop the text is HA1:nonce:nc:cnonce:qop:HA2; without one it is the shorter
    // HA1:nonce:HA2.
    std::string response = ToLowerHex(ha1) + ":" + ToLatin1(nonce) + ":";
    if (!qop.empty()) {
        response += ToLatin1(nonceCount != nullptr ? nonceCount : L"00000001") + ":" + ToLatin1(clientNonce) + ":" +
                    qop + ":";
    }
    response += ToLowerHex(ha2);
    // Any earlier return leaves m_ready false, so GetHexDigest then gives an empty text.
    m_ready = Hash(response, m_digest);
}

MD5::~MD5() { ReleaseHash(); }

void MD5::ReleaseHash()
{
    if (m_hash != 0) g_pCryptApi->CryptDestroyHash(m_hash);
    if (m_provider != 0) g_pCryptApi->CryptReleaseContext(m_provider, 0);
    m_hash = 0;
    m_provider = 0;
}

// Each hash runs on a fresh verify-only provider context.
bool MD5::Hash(const std::string& text, BYTE (&digest)[16])
{
    ReleaseHash();
    if (!g_pCryptApi->CryptAcquireContext(&m_provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        // Reset so that ReleaseHash never passes on a handle that was not acquired.
        m_provider = 0;
        return false;
    }
    if (!g_pCryptApi->CryptCreateHash(m_provider, CALG_MD5, 0, 0, &m_hash)) {
        m_hash = 0;
        return false;
    }
    if (!g_pCryptApi->CryptHashData(m_hash, reinterpret_cast<const BYTE*>(text.data()),
                                    static_cast<DWORD>(text.size()), 0)) {
        return false;
    }
    DWORD size = sizeof(digest);
    // Succeeds only when the provider returns exactly 16 bytes.
    return g_pCryptApi->CryptGetHashParam(m_hash, HP_HASHVAL, digest, &size, 0) && size == sizeof(digest);
}

std::wstring MD5::GetHexDigest() const
{
    if (!m_ready) return std::wstring();
    const std::string hex = ToLowerHex(m_digest);
    return std::wstring(hex.begin(), hex.end());
}

} // namespace KvUtils
