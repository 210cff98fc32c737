// CHTTPClient: reading a Basic or Digest challenge and building the Authorization header.
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"
#include "io/httpclient/Base64.h"

#include "foundation/utils/MD5.h"

#include <wincrypt.h>

#include <algorithm>
#include <cwctype>
#include <map>

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"HTTPClient");

namespace {

// Wraps the text in double quotation marks without escaping any quotation mark inside it; every
// quoted field of the Digest header is built this way.
std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// "name=value, name="quoted, value"" into lower-cased names; quotation marks are dropped.
std::map<std::wstring, std::wstring> ParseChallengeParameters(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> parameters;
    size_t position = 0;
    while (position < text.size()) {
        // Blanks and tabs before each name are skipped, including those left after the previous
        // comma.
        while (position < text.size() && (text[position] == L' ' || text[position] == L'\t'))
            ++position;
        const size_t equals = text.find(L'=', position);
        // Once no '=' remains, the rest of the text is not a parameter and parsing stops, so
        // trailing text without '=' is dropped.
        if (equals == std::wstring::npos)
            break;
        const std::wstring name = Lower(text.substr(position, equals - position));
        size_t end = equals + 1;
        bool quoted = false;
        // The scan stops at the first comma outside quotation marks, so a list such as
        // qop="auth,auth-int" stays one value; in `realm="a,b", nonce=x` the realm ends at the
        // comma after its closing quote.
        for (; end < text.size(); ++end) {
            if (text[end] == L'"')
                quoted = !quoted;
            else if (text[end] == L',' && !quoted)
                break;
        }
        // The value runs from just after '=' up to, but not including, the stopping comma;
        // `nonce="abc"` gives `"abc"` here and `abc` once the quotation marks are removed.
        std::wstring value = text.substr(equals + 1, end - equals - 1);
        value.erase(std::remove(value.begin(), value.end(), L'"'), value.end());
        // A name that appears twice keeps its last value.
        parameters[name] = value;
        // Moves past the comma; when the value ran to the end of the text this passes the size and
        // the loop ends.
        position = end + 1;
    }
    return parameters;
}

// The body digest of auth-int: MD5 of the raw body bytes (an empty body hashes as zero bytes).
std::wstring Md5HexOfBytes(const uint8_t* bytes, uint32_t count)
{
    // A verify-only context is enough here, because only hashing is needed and no key container is
    // opened.
    HCRYPTPROV provider = 0;
    // On failure the digest is an empty string, which BuildAuthorization then passes on as null.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return std::wstring();
    std::wstring hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        BYTE digest[16];
        DWORD size = sizeof(digest);
        // CryptHashData is not called for zero bytes, so a null body pointer is never read.
        if ((count == 0 || CryptHashData(hash, bytes, count, 0)) &&
            CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof(digest)) {
            // Each byte becomes two lowercase hex digits, high nibble first: 0x3A gives "3a", so
            // the result is 32 characters long.
            static const wchar_t kHex[] = L"0123456789abcdef";
            for (BYTE b : digest) {
                hex += kHex[b >> 4];
                hex += kHex[b & 0xF];
            }
        }
        // The hash is destroyed before the provider it was created from is released.
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

} // namespace

HRESULT CHTTPClient::BuildAuthorization(IHTTPNavigateParams* params, const std::wstring& methodText,
                                        const std::wstring& requestTarget)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::BuildAuthorization");
    // The scheme was stored on the params by SetupAuthentication from the last challenge.
    const EHTTPAuthScheme scheme = params->GetAuthScheme();
    if (scheme == AuthSchemeNone)
        return KV_LOG_RETURN(S_OK);
    const std::wstring userName = params->GetUserNameW();
    const std::wstring password = params->GetPassword();

    if (scheme == AuthSchemeBasic) {
        const std::wstring credentials = userName + L":" + password;
        KvCrypt::CBase64<wchar_t> encoder;
        params->AddExtraHeader(L"Authorization",
                               (L"Basic " + std::wstring(encoder.Encode(credentials.c_str(), credentials.size()))).c_str());
        params->SetTriedAuthenticating(true);
        return KV_LOG_RETURN(S_OK);
    }
    // Any other scheme adds no header, returns S_OK and does not mark the params as tried.
    if (scheme != AuthSchemeDigest && scheme != AuthSchemeDigestAuth && scheme != AuthSchemeDigestAuthInt)
        return KV_LOG_RETURN(S_OK);

    // BuildRequest joins the method text straight to the target, so that text ends in its
    // separating blank; one trailing blank is trimmed for the digest, turning "GET " into "GET".
    std::wstring method = methodText;
    if (!method.empty() && method.back() == L' ')
        method.pop_back();
    const std::wstring realm = params->GetRealm();
    const std::wstring nonce = params->GetNonce();
    std::wstring qop, nonceCount, clientNonce, bodyDigest;
    // qop, nc and cnonce exist only for auth and auth-int; plain Digest leaves them empty.
    if (scheme != AuthSchemeDigest) {
        qop = scheme == AuthSchemeDigestAuth ? L"auth" : L"auth-int";
        // The count comes from IncrNonceCount, so every Digest header built with qop advances the
        // params' count.
        nonceCount = params->IncrNonceCount();
        clientNonce = params->GetCNonce();
    }
    if (scheme == AuthSchemeDigestAuthInt)
        bodyDigest = Md5HexOfBytes(params->GetData(), params->GetData() ? params->GetDataLength() : 0);

    // An empty nonce count or body digest goes in as null rather than as an empty string, and so
    // does a body hash that failed.
    KvUtils::MD5 digest(nonce.c_str(), clientNonce.c_str(), userName.c_str(), realm.c_str(), password.c_str(),
                        qop.c_str(), requestTarget.c_str(), method.c_str(),
                        nonceCount.empty() ? nullptr : nonceCount.c_str(),
                        bodyDigest.empty() ? nullptr : bodyDigest.c_str());

    // The uri field carries the same target that was hashed, and the algorithm is always MD5.
    std::wstring value = L"Digest username=" + Quoted(userName) + L", realm=" + Quoted(realm) +
                         L", nonce=" + Quoted(nonce) + L", uri=" + Quoted(requestTarget) + L", algorithm=MD5";
    if (scheme != AuthSchemeDigest)
        value += L", qop=" + qop + L", nc=" + nonceCount + L", cnonce=" + Quoted(clientNonce);
    // The opaque field is always sent, as `opaque=""` when the challenge had none.
    value += L", response=" + Quoted(digest.GetHexDigest()) + L", opaque=" + Quoted(params->GetOpaque());
    params->AddExtraHeader(L"Authorization", value.c_str());
    params->SetTriedAuthenticating(true);
    return KV_LOG_RETURN(S_OK);
}

void CHTTPClient::SetupAuthentication()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetupAuthentication");
    if (!m_pCurrentParams)
        return;
    const wchar_t* challenge = GetHeaderEntry(L"WWW-Authenticate");
    if (!challenge)
        return;
    const std::wstring text(challenge);
    // The scheme is the word before the first blank; a challenge with no blank at all is ignored.
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos)
        return;
    const std::wstring scheme = Lower(text.substr(0, blank));
    if (scheme == L"basic") {
        m_pCurrentParams->SetAuthScheme(AuthSchemeBasic);
        return;
    }
    if (scheme != L"digest")
        return;
    auto parameters = ParseChallengeParameters(text.substr(blank + 1));
    // operator[] yields an empty value when qop is missing, and an empty qop falls through to
    // plain Digest.
    const std::wstring& qop = parameters[L"qop"];
    // "auth" alone or any list containing "auth," selects auth, so "auth,auth-int" gives auth;
    // "auth-int,auth" contains no "auth," and gives auth-int.
    if (qop == L"auth" || qop.find(L"auth,") != std::wstring::npos)
        m_pCurrentParams->SetAuthScheme(AuthSchemeDigestAuth);
    else if (qop.find(L"auth-int") != std::wstring::npos)
        m_pCurrentParams->SetAuthScheme(AuthSchemeDigestAuthInt);
    else
        m_pCurrentParams->SetAuthScheme(AuthSchemeDigest);
    // Realm, nonce and opaque are stored as empty strings when the challenge omits them.
    m_pCurrentParams->SetRealm(parameters[L"realm"].c_str());
    m_pCurrentParams->SetNonce(parameters[L"nonce"].c_str());
    m_pCurrentParams->SetOpaque(parameters[L"opaque"].c_str());
}

} // namespace KvIOStack
