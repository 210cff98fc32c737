/*
 * Implements CHTTPNavigateParams, the per-request store the HTTP client reads to build a request
 * and writes authentication state back into. Each setter replaces its field. String setters copy
 * the text and turn a null pointer into an empty string, so the single-text getters never return
 * null and their pointer stays valid until the matching setter runs again. Extra headers live in a
 * name-to-value map and become wire text only on request. Each method defined here, except the
 * constructor, logs its entry under the class's qualified name.
 */
#include "io/httpclient/HttpNavigateParams.h"
#include "io/httpclient/HttpClientInternal.h"

#include <windows.h>
#include <cwchar>

namespace KvIOStack {

KV_IO_LOG_SOURCE_FILE(L"HTTPNavigateParams");

namespace {

// Joins op onto the class prefix by literal concatenation at compile time, so op must be a wide
// string literal such as L"GetURI".
#define KV_PARAMS_TRACE(op) KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPNavigateParams::" op)

// Null becomes empty, which keeps the getters' c_str() results non-null.
inline std::wstring TextOrEmpty(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}
} // namespace

// A new request is a GET with no body, no flags, no callbacks and no authentication. The nonce
// count starts at 0, so the first IncrNonceCount yields 1.
CHTTPNavigateParams::CHTTPNavigateParams()
    : m_eMethod(HTTPMethodGet), m_ulDataLength(0), m_bSkipContentLength(false), m_pData(nullptr),
      m_ulFlags(0), m_ContentBuffer(0), m_SendStatusParam(0), m_ReadStatusParam(0), m_ReadContentParam(0),
      m_pfnSendStatus(nullptr), m_pfnReadStatus(nullptr), m_pfnReadContent(nullptr), m_nContentBufferMode(0),
      m_ulContentBufferSize(0), m_eAuthScheme(AuthSchemeNone), m_bTriedAuthenticating(false), m_ulNonceCount(0)
{
}

const wchar_t* CHTTPNavigateParams::GetURI()
{
    KV_PARAMS_TRACE(L"GetURI");
    return m_strURI.c_str();
}

void CHTTPNavigateParams::SetURI(const wchar_t* uri)
{
    KV_PARAMS_TRACE(L"SetURI");
    m_strURI = TextOrEmpty(uri);
}

const wchar_t* CHTTPNavigateParams::GetUserNameW()
{
    KV_PARAMS_TRACE(L"GetUserNameW");
    return m_strUserName.c_str();
}

void CHTTPNavigateParams::SetUserName(const wchar_t* userName)
{
    KV_PARAMS_TRACE(L"SetUserName");
    m_strUserName = TextOrEmpty(userName);
}

const wchar_t* CHTTPNavigateParams::GetPassword()
{
    KV_PARAMS_TRACE(L"GetPassword");
    return m_strPassword.c_str();
}

void CHTTPNavigateParams::SetPassword(const wchar_t* password)
{
    KV_PARAMS_TRACE(L"SetPassword");
    m_strPassword = TextOrEmpty(password);
}

EHTTPRequestMethod CHTTPNavigateParams::GetHTTPRequestMethod()
{
    KV_PARAMS_TRACE(L"GetHTTPRequestMethod");
    return m_eMethod;
}

void CHTTPNavigateParams::SetHTTPRequestMethod(EHTTPRequestMethod method)
{
    KV_PARAMS_TRACE(L"SetHTTPRequestMethod");
    m_eMethod = method;
}

// Rebuilds the text from the map on every call, one "name: value\r\n" line per entry in map order.
// For example, {"A":"1","B":"2"} gives "A: 1\r\nB: 2\r\n", and an empty map gives "". The next
// call overwrites the same buffer.
const wchar_t* CHTTPNavigateParams::GetExtraHeaders()
{
    KV_PARAMS_TRACE(L"GetExtraHeaders");
    m_strExtraHeaders.clear();
    for (const auto& entry : m_ExtraHeaders) {
        m_strExtraHeaders += entry.first;
        m_strExtraHeaders += L": ";
        m_strExtraHeaders += entry.second;
        m_strExtraHeaders += L"\r\n";
    }
    return m_strExtraHeaders.c_str();
}

void CHTTPNavigateParams::SetExtraHeaders(const ExtraHeaderMap& headers)
{
    KV_PARAMS_TRACE(L"SetExtraHeaders");
    m_ExtraHeaders = headers;
}

// Parses CRLF-separated "name:value" lines and merges them into the headers already set: a
// repeated name keeps the last value, and names keep their case and spaces. Only null or empty
// text clears the map. For example, "A: 1\r\nB:2" stores A="1" and B="2".
void CHTTPNavigateParams::SetExtraHeaders(const wchar_t* text)
{
    KV_PARAMS_TRACE(L"SetExtraHeaders");
    if (!text || !*text) {
        m_ExtraHeaders.clear();
        return;
    }
    std::wstring rest(text);
    size_t colon = rest.find(L':');
    while (colon != std::wstring::npos) {
        // The last line may lack its CRLF; one is appended so the erase below removes that line
        // like any other.
        size_t lineEnd = rest.find(L"\r\n");
        if (lineEnd == std::wstring::npos) {
            lineEnd = rest.size();
            rest += L"\r\n";
        }
        const std::wstring name = rest.substr(0, colon);
        std::wstring value = colon < lineEnd ? rest.substr(colon + 1, lineEnd - colon - 1) : std::wstring();
        // Leading blanks are dropped. A value made only of blanks keeps a single space, while an
        // empty value stays empty.
        const size_t firstText = value.find_first_not_of(L' ');
        if (firstText == std::wstring::npos)
            value = value.empty() ? std::wstring() : std::wstring(L" ");
        else
            value.erase(0, firstText);
        m_ExtraHeaders[name] = value;
        // Drops the consumed line with its CRLF. The loop ends once the remaining text holds no
        // colon, so a trailing line without one is ignored.
        rest.erase(0, lineEnd + 2);
        colon = rest.find(L':');
    }
}

// Exact, case-sensitive lookup. A missing header or a null name gives nullptr; otherwise the
// result points into the map entry and stays valid until that entry is changed or removed.
const wchar_t* CHTTPNavigateParams::GetExtraHeader(const wchar_t* name)
{
    KV_PARAMS_TRACE(L"GetExtraHeader");
    if (!name)
        return nullptr;
    auto found = m_ExtraHeaders.find(name);
    return found == m_ExtraHeaders.end() ? nullptr : found->second.c_str();
}

// Adds or overwrites the header. A null value stores an empty one; a null name does nothing.
void CHTTPNavigateParams::AddExtraHeader(const wchar_t* name, const wchar_t* value)
{
    KV_PARAMS_TRACE(L"AddExtraHeader");
    if (!name)
        return;
    m_ExtraHeaders[name] = TextOrEmpty(value);
}

const wchar_t* CHTTPNavigateParams::GetDataType()
{
    KV_PARAMS_TRACE(L"GetDataType");
    return m_strDataType.c_str();
}

void CHTTPNavigateParams::SetDataType(const wchar_t* dataType)
{
    KV_PARAMS_TRACE(L"SetDataType");
    m_strDataType = TextOrEmpty(dataType);
}

uint32_t CHTTPNavigateParams::GetDataLength(bool* skipContentLength)
{
    KV_PARAMS_TRACE(L"GetDataLength");
    if (skipContentLength)
        *skipContentLength = m_bSkipContentLength;
    return m_ulDataLength;
}

void CHTTPNavigateParams::SetDataLength(uint32_t length, bool skipContentLength)
{
    KV_PARAMS_TRACE(L"SetDataLength");
    m_ulDataLength = length;
    m_bSkipContentLength = skipContentLength;
}

const uint8_t* CHTTPNavigateParams::GetData()
{
    KV_PARAMS_TRACE(L"GetData");
    return m_pData;
}

// Stores the pointer only and does not copy the bytes. The caller keeps them alive and unchanged
// for as long as the request may be sent, including the re-send after a 401.
void CHTTPNavigateParams::SetData(const uint8_t* data)
{
    KV_PARAMS_TRACE(L"SetData");
    m_pData = data;
}

uint32_t CHTTPNavigateParams::GetFlags()
{
    KV_PARAMS_TRACE(L"GetFlags");
    return m_ulFlags;
}

void CHTTPNavigateParams::SetFlags(uint32_t flags)
{
    KV_PARAMS_TRACE(L"SetFlags");
    m_ulFlags = flags;
}

uintptr_t CHTTPNavigateParams::GetContentBuffer()
{
    KV_PARAMS_TRACE(L"GetContentBuffer");
    return m_ContentBuffer;
}

void CHTTPNavigateParams::SetContentBuffer(uintptr_t value)
{
    KV_PARAMS_TRACE(L"SetContentBuffer");
    m_ContentBuffer = value;
}

uintptr_t CHTTPNavigateParams::GetSendStatusParam()
{
    KV_PARAMS_TRACE(L"GetSendStatusParam");
    return m_SendStatusParam;
}

void CHTTPNavigateParams::SetSendStatusParam(uintptr_t value)
{
    KV_PARAMS_TRACE(L"SetSendStatusParam");
    m_SendStatusParam = value;
}

uintptr_t CHTTPNavigateParams::GetReadStatusParam()
{
    KV_PARAMS_TRACE(L"GetReadStatusParam");
    return m_ReadStatusParam;
}

void CHTTPNavigateParams::SetReadStatusParam(uintptr_t value)
{
    KV_PARAMS_TRACE(L"SetReadStatusParam");
    m_ReadStatusParam = value;
}

uintptr_t CHTTPNavigateParams::GetReadContentParam()
{
    KV_PARAMS_TRACE(L"GetReadContentParam");
    return m_ReadContentParam;
}

void CHTTPNavigateParams::SetReadContentParam(uintptr_t value)
{
    KV_PARAMS_TRACE(L"SetReadContentParam");
    m_ReadContentParam = value;
}

HTTPStatusCallback CHTTPNavigateParams::GetSendStatusCallback()
{
    KV_PARAMS_TRACE(L"GetSendStatusCallback");
    return m_pfnSendStatus;
}

void CHTTPNavigateParams::SetSendStatusCallback(HTTPStatusCallback callback)
{
    KV_PARAMS_TRACE(L"SetSendStatusCallback");
    m_pfnSendStatus = callback;
}

HTTPStatusCallback CHTTPNavigateParams::GetReadStatusCallback()
{
    KV_PARAMS_TRACE(L"GetReadStatusCallback");
    return m_pfnReadStatus;
}

void CHTTPNavigateParams::SetReadStatusCallback(HTTPStatusCallback callback)
{
    KV_PARAMS_TRACE(L"SetReadStatusCallback");
    m_pfnReadStatus = callback;
}

HTTPReadContentCallback CHTTPNavigateParams::GetReadContentCallback()
{
    KV_PARAMS_TRACE(L"GetReadContentCallback");
    return m_pfnReadContent;
}

void CHTTPNavigateParams::SetReadContentCallback(HTTPReadContentCallback callback)
{
    KV_PARAMS_TRACE(L"SetReadContentCallback");
    m_pfnReadContent = callback;
}

EHTTPAuthScheme CHTTPNavigateParams::GetAuthScheme()
{
    KV_PARAMS_TRACE(L"GetAuthScheme");
    return m_eAuthScheme;
}

void CHTTPNavigateParams::SetAuthScheme(EHTTPAuthScheme scheme)
{
    KV_PARAMS_TRACE(L"SetAuthScheme");
    m_eAuthScheme = scheme;
}

bool CHTTPNavigateParams::TriedAuthenticating()
{
    KV_PARAMS_TRACE(L"TriedAuthenticating");
    return m_bTriedAuthenticating;
}

void CHTTPNavigateParams::SetTriedAuthenticating(bool tried)
{
    KV_PARAMS_TRACE(L"SetTriedAuthenticating");
    m_bTriedAuthenticating = tried;
}

const wchar_t* CHTTPNavigateParams::GetRealm()
{
    KV_PARAMS_TRACE(L"GetRealm");
    return m_strRealm.c_str();
}

void CHTTPNavigateParams::SetRealm(const wchar_t* realm)
{
    KV_PARAMS_TRACE(L"SetRealm");
    m_strRealm = TextOrEmpty(realm);
}

const wchar_t* CHTTPNavigateParams::GetOpaque()
{
    KV_PARAMS_TRACE(L"GetOpaque");
    return m_strOpaque.c_str();
}

void CHTTPNavigateParams::SetOpaque(const wchar_t* opaque)
{
    KV_PARAMS_TRACE(L"SetOpaque");
    m_strOpaque = TextOrEmpty(opaque);
}

const wchar_t* CHTTPNavigateParams::GetNonce()
{
    KV_PARAMS_TRACE(L"GetNonce");
    return m_strNonce.c_str();
}

void CHTTPNavigateParams::SetNonce(const wchar_t* nonce)
{
    KV_PARAMS_TRACE(L"SetNonce");
    m_strNonce = TextOrEmpty(nonce);
}

// Generated on first use from the tick count as lower-case hex of at most eight digits; a count of
// 305419896 gives "12345678". It then stays until SetCNonce replaces it, and setting it empty
// makes the next call generate a new one.
const wchar_t* CHTTPNavigateParams::GetCNonce()
{
    KV_PARAMS_TRACE(L"GetCNonce");
    if (m_strCNonce.empty()) {
        wchar_t text[16];
        swprintf(text, 16, L"%lx", static_cast<unsigned long>(GetTickCount()));
        m_strCNonce = text;
    }
    return m_strCNonce.c_str();
}

void CHTTPNavigateParams::SetCNonce(const wchar_t* cnonce)
{
    KV_PARAMS_TRACE(L"SetCNonce");
    m_strCNonce = TextOrEmpty(cnonce);
}

// Counts before formatting, as eight zero-padded hex digits: the first call after a reset gives
// "00000001" and the 26th gives "0000001a". The text is kept in a member, so the pointer lasts
// until the next call or SetNonceCountText.
const wchar_t* CHTTPNavigateParams::IncrNonceCount()
{
    KV_PARAMS_TRACE(L"IncrNonceCount");
    ++m_ulNonceCount;
    wchar_t text[16];
    swprintf(text, 16, L"%08lx", static_cast<unsigned long>(m_ulNonceCount));
    m_strNonceCountText = text;
    return m_strNonceCountText.c_str();
}

// Only the number is reset; the last count text stays until the next IncrNonceCount.
void CHTTPNavigateParams::ResetNonceCount()
{
    KV_PARAMS_TRACE(L"ResetNonceCount");
    m_ulNonceCount = 0;
}

// Indexes the table by the enum value, so the table's order must follow EHTTPRequestMethod;
// HTTPMethodPost (2) gives "POST ". Each text ends in a separating space. An out-of-range method
// returns false and leaves text as it was.
bool CHTTPNavigateParams::GetHTTPMethodText(std::wstring& text)
{
    KV_PARAMS_TRACE(L"GetHTTPMethodText");
    static const wchar_t* const kMethodTexts[] = {L"GET ", L"PUT ", L"POST ", L"DELETE ", L"HEAD "};
    if (m_eMethod < HTTPMethodGet || m_eMethod > HTTPMethodHead)
        return false;
    text = kMethodTexts[m_eMethod];
    return true;
}

} // namespace KvIOStack
