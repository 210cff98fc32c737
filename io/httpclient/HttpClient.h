#pragma once
// The HTTP/1.1 client over one device connection. It writes the request itself, reads and parses
// the answer through the connection, answers Basic and Digest challenges, follows redirects and
// replaces a connection the device closes. Over HTTPS the connection runs the whole exchange and
// fills the response through the operations CHTTPClient adds to the interface.

// Winsock 2 before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <windows.h>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "foundation/utils/Disposable.h"
#include "io/httpclient/AnswerPace.h"
#include "io/httpclient/ContentBufferManager.h"
#include "io/httpclient/HttpClientErrors.h"
#include "io/httpclient/HttpNavigateParams.h"
#include "io/iostack/DeviceConnection.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvIOStack {

// Header names compare without regard to case, so one entry per name whatever its letter case.
struct CaseBlindLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        const size_t shorter = a.size() < b.size() ? a.size() : b.size();
        const int order = _wcsnicmp(a.c_str(), b.c_str(), shorter);
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};
typedef std::map<std::wstring, std::wstring, CaseBlindLess> HTTPHeaderMap;
typedef std::list<std::wstring> RedirectedAddressList;

class IHTTPClient : public virtual IDisposable {
public:
    virtual ~IHTTPClient() {}
    virtual HRESULT Initialize(IDeviceConnection* connection) = 0;
    virtual void SetRoot(const wchar_t* root) = 0;
    virtual const wchar_t* GetRoot() = 0;
    // Opens the connection, retrying every 200 ms while another process holds the channel.
    virtual HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // A target (root and URI) that is not printable ASCII without blanks is E_INVALIDARG, sent nowhere.
    virtual HRESULT Navigate(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT Navigate(const wchar_t* uri, EHTTPRequestMethod method,
                             KvUtils::CProgressAggregator* progress) = 0;
    virtual void SetUserName(const wchar_t* userName) = 0;
    virtual void SetPassword(const wchar_t* password) = 0;
    virtual const wchar_t* GetRequest() = 0;
    // No reference added.
    virtual IDeviceConnection* GetDeviceConnection() = 0;
    virtual HRESULT MapContentBufferErrorToHttpClientError(int32_t contentBufferResult) = 0;
    virtual int32_t GetStatusCode() = 0;
    virtual const uint8_t* GetHeader() = 0;
    virtual uint32_t GetHeaderLength() = 0;
    virtual const uint8_t* GetContent() = 0;
    // The number of body bytes GetContent points to, -1 when it points to none. A length header of the
    // answer never decides it: a printer's header may promise more than came.
    virtual int32_t GetContentLength() = 0;
    virtual const wchar_t* GetContentType() = 0;
    virtual const wchar_t* GetHeaderEntry(const wchar_t* name) = 0;
    virtual void GetHeaders(HTTPHeaderMap& headers) = 0;
};

class CHTTPClient : public IDisposableImpl, public IHTTPClient {
public:
    explicit CHTTPClient(IDeviceConnection* connection);
    ~CHTTPClient() override;

    HRESULT Initialize(IDeviceConnection* connection) override;
    void SetRoot(const wchar_t* root) override;
    const wchar_t* GetRoot() override;
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override;
    HRESULT CloseSession() override;
    HRESULT Navigate(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress) override;
    HRESULT Navigate(const wchar_t* uri, EHTTPRequestMethod method, KvUtils::CProgressAggregator* progress) override;
    void SetUserName(const wchar_t* userName) override;
    void SetPassword(const wchar_t* password) override;
    const wchar_t* GetRequest() override;
    IDeviceConnection* GetDeviceConnection() override;
    HRESULT MapContentBufferErrorToHttpClientError(int32_t contentBufferResult) override;
    int32_t GetStatusCode() override;
    const uint8_t* GetHeader() override;
    uint32_t GetHeaderLength() override;
    const uint8_t* GetContent() override;
    int32_t GetContentLength() override;
    const wchar_t* GetContentType() override;
    const wchar_t* GetHeaderEntry(const wchar_t* name) override;
    void GetHeaders(HTTPHeaderMap& headers) override;

    // Filled by the secure connection, which runs the whole exchange itself.
    virtual void SetStatusCode(int32_t status);
    virtual void SetContent(const uint8_t* bytes, uint32_t length);
    virtual void SetHeaders(const char* rawHeader);
    virtual bool GetRedirectedAddresses(RedirectedAddressList& addresses);
    virtual void ResetRequest();

    CContentBufferManager& GetContentBufferManager() { return m_Content; }

    // A new connection (HTTPS when secure) initialised with the address, one reference; null when
    // none can be made.
    static IDeviceConnection* CreateNewConnection(bool secure, const wchar_t* address);

    // Longest chain of redirects followed from one request; a device never needs more.
    static const int kMaxRedirects = 5;
    // Largest body kept in memory (mode 0); longer bodies must be streamed with mode 1.
    static const uint32_t kMaxBufferedContent = 64u * 1024u * 1024u;
    // A body of announced length starts in a buffer of at most this size and grows as it arrives:
    // an announcement alone never costs more memory.
    static constexpr uint32_t kFirstBodyBuffer = 64u * 1024u;

private:
    enum EReadState {
        rs_start,
        rs_readHeader,
        rs_parseHeader,
        rs_readContentKnownSize,
        rs_readContentUntilTimeout,
        rs_readContentChunked,
        rs_done,
    };
    static const uint32_t kHeaderBufferSize = 4096;

    HRESULT NavigateExchange(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress);
    HRESULT BuildRequest(IHTTPNavigateParams* params);
    HRESULT BuildAuthorization(IHTTPNavigateParams* params, const std::wstring& methodText,
                               const std::wstring& requestTarget);
    std::wstring BuildHostValue();
    HRESULT SendRequest(KvUtils::CProgressAggregator* progress);
    HRESULT SendData(const uint8_t* bytes, uint32_t count, uint32_t* written, KvUtils::CProgressAggregator* progress);
    void SetupAuthentication();
    // How a drain left the channel: quiet, with stale bytes (or broken), or still sending at its bound.
    // Without `waitFirst` it only looks whether something has arrived, and waits once something has.
    enum class EDrainResult { Quiet, Unclean, Endless };
    EDrainResult EmptyDeviceRespone(bool stopAtFirstBytes, bool waitFirst);
    HRESULT EmptyOrReplaceChannel(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress);
    HRESULT HandleRedirection(IHTTPNavigateParams* params, KvUtils::CProgressAggregator* progress);
    void CheckReconnection();
    bool ReplaceConnection();

    HRESULT ReadResponse(KvUtils::CProgressAggregator* progress);
    HRESULT ReadHeader(uint8_t* buffer, uint32_t& held, KvUtils::CProgressAggregator* progress);
    bool IsHeaderComplete(const uint8_t* buffer, uint32_t held, uint32_t* headerLength);
    HRESULT ParseResponseHeader(const uint8_t* header, uint32_t length);
    HRESULT ParseStatusFromHeader(const uint8_t* header, uint32_t length, uint32_t* position);
    bool FindNextHeaderLen(const uint8_t* text, uint32_t length, uint32_t* lineLength);
    bool ParseHeader(const uint8_t* line, uint32_t length);
    bool IsContentChunked();
    bool IsContentLengthSpecified(int64_t* contentLength);
    HRESULT InitializeContent(uint32_t modeZeroSize);
    HRESULT DeliverAdded(const ContentBuffer* added);
    HRESULT AddHeldBody(const uint8_t* bytes, uint32_t count);
    HRESULT DeliverRest();
    HRESULT ReadContentNumBytes(uint32_t count, uint32_t* bytesRead, KvUtils::CProgressAggregator* progress);
    HRESULT ReadData(void* destination, uint32_t count, uint32_t* bytesRead, KvUtils::CProgressAggregator* progress);
    HRESULT ReadContentChunked(uint8_t* buffer, uint32_t held, uint32_t headerLength, bool* endRead,
                               KvUtils::CProgressAggregator* progress);
    bool ReadClosingLine(uint8_t* buffer, uint32_t held, HRESULT* result, KvUtils::CProgressAggregator* progress);
    bool AnswerHasNoBody(EHTTPRequestMethod method);
    HRESULT CheckBufferedLimit(uint64_t total);
    HRESULT CloseSessionAfter(HRESULT result);

    HTTPHeaderMap m_ResponseHeaders;
    std::wstring m_strRoot;
    std::wstring m_strRequest;
    std::wstring m_strAddressScope;
    IHTTPNavigateParams* m_pCurrentParams;
    std::wstring m_strUserName;
    std::wstring m_strPassword;
    IDeviceConnection* m_pIDeviceConnection;
    int32_t m_nStatusCode;
    std::string m_RawHeader;
    CContentBufferManager m_Content;
    RedirectedAddressList m_RedirectedAddresses;
    CRITICAL_SECTION m_Lock;
    int m_nRedirectDepth;
    bool m_bCredentialsWithheld;
    std::string m_RequestBytes;
    // The answer being read keeps this pace, whatever the printer sends.
    CAnswerPace m_Pace;
    // The last answer's end was read exactly: only then can the bytes that follow on its connection
    // be the next answer, and only then is the connection used again.
    bool m_bAnswerEndRead;
    // The connection could not be replaced after an answer whose end was not read (a USB channel):
    // its next exchange drains it first, whatever the caller's flag says.
    bool m_bDrainBeforeNext;
};

class CHTTPClientFactory {
public:
    // A client on the connection (which it references), with one reference for the caller; the
    // root comes from the service address's path part. Null when it cannot be made.
    static IHTTPClient* CreateHTTPClient(IDeviceConnection* connection);
};

} // namespace KvIOStack
