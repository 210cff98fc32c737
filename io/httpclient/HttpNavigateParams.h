/*
 * Declares IHTTPNavigateParams, the abstract request parameters the HTTP client works through, and
 * CHTTPNavigateParams, its string-and-map implementation. Besides the request itself (method, URI,
 * body, extra headers, flags), the interface carries response callbacks with their opaque values
 * and content-buffer settings. It also carries the digest state (realm, opaque, nonce, client
 * nonce, nonce count) that a 401 answer leaves for the re-send. The method values index the text
 * table in GetHTTPMethodText.
 */
#pragma once
// The parameters of one HTTP request. The client writes the authentication state and the Host and
// Authorization headers back into them, so one object carries a request through its 401 re-send and
// its redirects. Not reference counted, no lock: one thread uses it at a time.

#include <cstdint>
#include <map>
#include <string>

namespace KvIOStack {

// Only a pointer to it crosses the read-content callback, so a declaration is enough here.
struct ContentBuffer;

// GetHTTPMethodText uses these values as indexes into its text table, so they must stay 0 to 4 in
// this order. Any value outside that range makes it return false.
enum EHTTPRequestMethod : int32_t {
    HTTPMethodGet = 0,
    HTTPMethodPut = 1,
    HTTPMethodPost = 2,
    HTTPMethodDelete = 3,
    HTTPMethodHead = 4,
};

// The exchange re-sends a request after a 401 only when the scheme is not AuthSchemeNone and
// TriedAuthenticating is false. A redirect that withholds credentials sets the scheme back to
// AuthSchemeNone and the tried flag to false.
enum EHTTPAuthScheme : int32_t {
    AuthSchemeNone = 0,
    AuthSchemeBasic = 1,
    AuthSchemeDigest = 2,
    AuthSchemeDigestAuth = 3,
    AuthSchemeDigestAuthInt = 4,
};

// The client does not drain data left on the channel before it sends the request.
const uint32_t NavigateFlagSkipEmptyDeviceResponse = 0x1;

// These are plain function pointers, so any context a callback needs must travel in its uintptr_t
// param.
typedef void (*HTTPStatusCallback)(const uint8_t* bytes, uint32_t count, uintptr_t param);
// Returns false to cancel the response.
typedef bool (*HTTPReadContentCallback)(ContentBuffer* buffer, uintptr_t param);

// Ordered by UTF-16 code unit, which is the order of the extra headers on the wire.
typedef std::map<std::wstring, std::wstring> ExtraHeaderMap;

// In CHTTPNavigateParams, the const wchar_t* getters hand out pointers into the object's own
// storage. A caller that needs the text past the next setter call copies it.
class IHTTPNavigateParams {
public:
    virtual const wchar_t* GetURI() = 0;
    virtual void SetURI(const wchar_t* uri) = 0;
    virtual const wchar_t* GetUserNameW() = 0;
    virtual void SetUserName(const wchar_t* userName) = 0;
    virtual const wchar_t* GetPassword() = 0;
    virtual void SetPassword(const wchar_t* password) = 0;
    virtual EHTTPRequestMethod GetHTTPRequestMethod() = 0;
    virtual void SetHTTPRequestMethod(EHTTPRequestMethod method) = 0;
    virtual const wchar_t* GetExtraHeaders() = 0;
    // The two overloads differ: the map form replaces every header, while the text form merges
    // parsed lines into those already set and clears only on null or empty text.
    virtual void SetExtraHeaders(const ExtraHeaderMap& headers) = 0;
    virtual void SetExtraHeaders(const wchar_t* text) = 0;
    virtual const wchar_t* GetExtraHeader(const wchar_t* name) = 0;
    virtual void AddExtraHeader(const wchar_t* name, const wchar_t* value) = 0;
    virtual const wchar_t* GetDataType() = 0;
    virtual void SetDataType(const wchar_t* dataType) = 0;
    // skipContentLength mirrors GetSkipContentLength. The default argument comes from the static
    // type at the call, and both declarations give nullptr.
    virtual uint32_t GetDataLength(bool* skipContentLength = nullptr) = 0;
    virtual void SetDataLength(uint32_t length, bool skipContentLength) = 0;
    virtual bool GetSkipContentLength() = 0;
    virtual void SetSkipContentLength(bool skip) = 0;
    // The data pointer and the data length are set separately; CHTTPNavigateParams neither copies
    // nor owns the bytes.
    virtual const uint8_t* GetData() = 0;
    virtual void SetData(const uint8_t* data) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    // The uintptr_t values are stored and returned as given; CHTTPNavigateParams does not
    // interpret them.
    virtual uintptr_t GetContentBuffer() = 0;
    virtual void SetContentBuffer(uintptr_t value) = 0;
    virtual uintptr_t GetSendStatusParam() = 0;
    virtual void SetSendStatusParam(uintptr_t value) = 0;
    virtual uintptr_t GetReadStatusParam() = 0;
    virtual void SetReadStatusParam(uintptr_t value) = 0;
    virtual uintptr_t GetReadContentParam() = 0;
    virtual void SetReadContentParam(uintptr_t value) = 0;
    virtual HTTPStatusCallback GetSendStatusCallback() = 0;
    virtual void SetSendStatusCallback(HTTPStatusCallback callback) = 0;
    virtual HTTPStatusCallback GetReadStatusCallback() = 0;
    virtual void SetReadStatusCallback(HTTPStatusCallback callback) = 0;
    virtual HTTPReadContentCallback GetReadContentCallback() = 0;
    virtual void SetReadContentCallback(HTTPReadContentCallback callback) = 0;
    virtual EHTTPAuthScheme GetAuthScheme() = 0;
    virtual void SetAuthScheme(EHTTPAuthScheme scheme) = 0;
    virtual bool TriedAuthenticating() = 0;
    virtual void SetTriedAuthenticating(bool tried) = 0;
    virtual const wchar_t* GetRealm() = 0;
    virtual void SetRealm(const wchar_t* realm) = 0;
    virtual const wchar_t* GetOpaque() = 0;
    virtual void SetOpaque(const wchar_t* opaque) = 0;
    virtual const wchar_t* GetNonce() = 0;
    virtual void SetNonce(const wchar_t* nonce) = 0;
    virtual const wchar_t* GetCNonce() = 0;
    virtual void SetCNonce(const wchar_t* cnonce) = 0;
    // Advances the count, then returns it as eight hex digits. GetNonceCount and SetNonceCount
    // reach the number without touching the text, and SetNonceCountText sets the text without
    // touching the number.
    virtual const wchar_t* IncrNonceCount() = 0;
    virtual void ResetNonceCount() = 0;
    virtual uint32_t GetNonceCount() = 0;
    virtual void SetNonceCount(uint32_t count) = 0;
    virtual const wchar_t* GetNonceCountText() = 0;
    virtual void SetNonceCountText(const wchar_t* text) = 0;
    virtual bool GetHTTPMethodText(std::wstring& text) = 0;
    virtual int32_t GetContentBufferMode() = 0;
    virtual void SetContentBufferMode(int32_t mode) = 0;
    virtual uint32_t GetContentBufferSize() = 0;
    virtual void SetContentBufferSize(uint32_t size) = 0;
    // In CHTTPNavigateParams these read and write the same field as the content-buffer mode, so
    // setting either changes both.
    virtual int32_t GetContentDeliveryMode() = 0;
    virtual void SetContentDeliveryMode(int32_t mode) = 0;
};

// Copies each text it is given, and holds the body pointer and callbacks as raw values.
class CHTTPNavigateParams : public IHTTPNavigateParams {
public:
    CHTTPNavigateParams();
    virtual ~CHTTPNavigateParams() {}

    const wchar_t* GetURI() override;
    void SetURI(const wchar_t* uri) override;
    const wchar_t* GetUserNameW() override;
    void SetUserName(const wchar_t* userName) override;
    const wchar_t* GetPassword() override;
    void SetPassword(const wchar_t* password) override;
    EHTTPRequestMethod GetHTTPRequestMethod() override;
    void SetHTTPRequestMethod(EHTTPRequestMethod method) override;
    const wchar_t* GetExtraHeaders() override;
    void SetExtraHeaders(const ExtraHeaderMap& headers) override;
    void SetExtraHeaders(const wchar_t* text) override;
    const wchar_t* GetExtraHeader(const wchar_t* name) override;
    void AddExtraHeader(const wchar_t* name, const wchar_t* value) override;
    const wchar_t* GetDataType() override;
    void SetDataType(const wchar_t* dataType) override;
    uint32_t GetDataLength(bool* skipContentLength = nullptr) override;
    void SetDataLength(uint32_t length, bool skipContentLength) override;
    // The same flag that GetDataLength reports and SetDataLength sets.
    bool GetSkipContentLength() override { return m_bSkipContentLength; }
    void SetSkipContentLength(bool skip) override { m_bSkipContentLength = skip; }
    const uint8_t* GetData() override;
    void SetData(const uint8_t* data) override;
    uint32_t GetFlags() override;
    void SetFlags(uint32_t flags) override;
    uintptr_t GetContentBuffer() override;
    void SetContentBuffer(uintptr_t value) override;
    uintptr_t GetSendStatusParam() override;
    void SetSendStatusParam(uintptr_t value) override;
    uintptr_t GetReadStatusParam() override;
    void SetReadStatusParam(uintptr_t value) override;
    uintptr_t GetReadContentParam() override;
    void SetReadContentParam(uintptr_t value) override;
    HTTPStatusCallback GetSendStatusCallback() override;
    void SetSendStatusCallback(HTTPStatusCallback callback) override;
    HTTPStatusCallback GetReadStatusCallback() override;
    void SetReadStatusCallback(HTTPStatusCallback callback) override;
    HTTPReadContentCallback GetReadContentCallback() override;
    void SetReadContentCallback(HTTPReadContentCallback callback) override;
    EHTTPAuthScheme GetAuthScheme() override;
    void SetAuthScheme(EHTTPAuthScheme scheme) override;
    bool TriedAuthenticating() override;
    void SetTriedAuthenticating(bool tried) override;
    const wchar_t* GetRealm() override;
    void SetRealm(const wchar_t* realm) override;
    const wchar_t* GetOpaque() override;
    void SetOpaque(const wchar_t* opaque) override;
    const wchar_t* GetNonce() override;
    void SetNonce(const wchar_t* nonce) override;
    const wchar_t* GetCNonce() override;
    void SetCNonce(const wchar_t* cnonce) override;
    const wchar_t* IncrNonceCount() override;
    void ResetNonceCount() override;
    uint32_t GetNonceCount() override { return m_ulNonceCount; }
    void SetNonceCount(uint32_t count) override { m_ulNonceCount = count; }
    const wchar_t* GetNonceCountText() override { return m_strNonceCountText.c_str(); }
    void SetNonceCountText(const wchar_t* text) override { m_strNonceCountText = text ? text : L""; }
    bool GetHTTPMethodText(std::wstring& text) override;
    int32_t GetContentBufferMode() override { return m_nContentBufferMode; }
    void SetContentBufferMode(int32_t mode) override { m_nContentBufferMode = mode; }
    uint32_t GetContentBufferSize() override { return m_ulContentBufferSize; }
    void SetContentBufferSize(uint32_t size) override { m_ulContentBufferSize = size; }
    int32_t GetContentDeliveryMode() override { return m_nContentBufferMode; }
    void SetContentDeliveryMode(int32_t mode) override { m_nContentBufferMode = mode; }

    // Drops an extra header (credentials that must not follow a redirect to another host).
    void RemoveExtraHeader(const wchar_t* name) { if (name) m_ExtraHeaders.erase(name); }

private:
    std::wstring m_strURI;
    std::wstring m_strUserName;
    std::wstring m_strPassword;
    EHTTPRequestMethod m_eMethod;
    // A cache of the wire text, rebuilt on every GetExtraHeaders call; its buffer backs the
    // pointer that call returns.
    std::wstring m_strExtraHeaders;
    std::wstring m_strDataType;
    uint32_t m_ulDataLength;
    bool m_bSkipContentLength;
    // Not owned; null until SetData.
    const uint8_t* m_pData;
    uint32_t m_ulFlags;
    uintptr_t m_ContentBuffer;
    uintptr_t m_SendStatusParam;
    uintptr_t m_ReadStatusParam;
    uintptr_t m_ReadContentParam;
    HTTPStatusCallback m_pfnSendStatus;
    HTTPStatusCallback m_pfnReadStatus;
    HTTPReadContentCallback m_pfnReadContent;
    // Shared by the content-buffer mode and content delivery mode accessors.
    int32_t m_nContentBufferMode;
    uint32_t m_ulContentBufferSize;
    // Maps header name to value; std::map keeps names unique and compares them case-sensitively.
    ExtraHeaderMap m_ExtraHeaders;
    EHTTPAuthScheme m_eAuthScheme;
    bool m_bTriedAuthenticating;
    std::wstring m_strRealm;
    std::wstring m_strOpaque;
    std::wstring m_strNonce;
    // Empty means GetCNonce generates a value from the tick count on its next call.
    std::wstring m_strCNonce;
    // Incremented before each format, so 0 means no count has been issued since construction or
    // the last reset.
    uint32_t m_ulNonceCount;
    // The text of the last count IncrNonceCount formatted, or what SetNonceCountText stored;
    // ResetNonceCount leaves it untouched.
    std::wstring m_strNonceCountText;
};

} // namespace KvIOStack
