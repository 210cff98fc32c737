// CHTTPClient: the object, its sessions, the request's wire form and its sending.
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"

#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/utils/TickCountHelper.h"

#include <cstdlib>
#include <new>

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"HTTPClient");

namespace {
const wchar_t kHostHeader[] = L"HOST";
// The pause between open attempts while the channel is busy.
const DWORD kBusyRetryMs = 200;
} // namespace

// Produces the Windows-1252 bytes that go on the wire; empty input returns at once without calling
// the API.
std::string ToCodePage1252(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // No best fit: it would turn the Unicode blanks into 0x20 and move the request line's fields.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    // The first call measures and the second fills the buffer. The length is passed explicitly, so
    // no terminating NUL is counted, and a character with no 1252 form becomes the system default
    // character.
    const int size = WideCharToMultiByte(1252, flags, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(1252, flags, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// Accepts only 0x21 to 0x7E, which refuses blanks, CR and LF, other controls, DEL and all
// non-ASCII: "/ipp/print" passes and "/a b" fails at the blank. An empty target is refused.
bool IsWireSafeTarget(const std::wstring& target)
{
    if (target.empty())
        return false;
    for (wchar_t c : target) {
        if (c <= L' ' || c >= 0x7F)
            return false;
    }
    return true;
}

// The inverse of ToCodePage1252; a null pointer or zero count gives an empty string.
std::wstring FromCodePage1252(const char* bytes, size_t count)
{
    if (!bytes || count == 0)
        return std::wstring();
    const int size = MultiByteToWideChar(1252, 0, bytes, static_cast<int>(count), nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(1252, 0, bytes, static_cast<int>(count), &text[0], size);
    return text;
}

// m_bAnswerEndRead starts true, so the first exchange on the connection needs no drain.
CHTTPClient::CHTTPClient(IDeviceConnection* connection)
    : m_pCurrentParams(nullptr), m_pIDeviceConnection(connection), m_nStatusCode(0), m_nRedirectDepth(0),
      m_bCredentialsWithheld(false), m_bAnswerEndRead(true), m_bDrainBeforeNext(false)
{
    // Takes a reference on the connection, which the destructor gives back with Dispose.
    if (m_pIDeviceConnection)
        m_pIDeviceConnection->AddRef();
    InitializeCriticalSection(&m_Lock);
    ResetRequest();
}

CHTTPClient::~CHTTPClient()
{
    // The content is freed before the connection reference is dropped.
    m_Content.CleanUp();
    if (m_pIDeviceConnection)
        m_pIDeviceConnection->Dispose();
    DeleteCriticalSection(&m_Lock);
}

HRESULT CHTTPClient::Initialize(IDeviceConnection* connection)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::Initialize");
    if (!connection)
        return KV_LOG_RETURN(Error_InvalidArg);
    // A null connection is refused before the old one is touched; the old connection is closed and
    // released before the new one is referenced.
    if (m_pIDeviceConnection) {
        CloseSession();
        m_pIDeviceConnection->Dispose();
    }
    m_pIDeviceConnection = connection;
    m_pIDeviceConnection->AddRef();
    // The new connection holds no stale bytes from an unread answer, so any pending drain is
    // cleared.
    m_bDrainBeforeNext = false;
    return KV_LOG_RETURN(S_OK);
}

void CHTTPClient::SetRoot(const wchar_t* root)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetRoot");
    // The root is prefixed to every URI in BuildRequest; null means no prefix.
    m_strRoot = root ? root : L"";
}

const wchar_t* CHTTPClient::GetRoot()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetRoot");
    return m_strRoot.c_str();
}

HRESULT CHTTPClient::OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::OpenSession");
    try {
        // The deadline starts once, before the first attempt, and covers all the retries.
        KvUtils::CTickCountHelper deadline(timeoutMs);
        for (;;) {
            if (!m_pIDeviceConnection)
                return KV_LOG_RETURN(Error_InvalidArg);
            const wchar_t* address = m_pIDeviceConnection->GetAddress();
            // For an IPv6 address with a zone, such as "fe80::1%3", "%3" is kept in
            // m_strAddressScope.
            if (address && KvUtils::CStringUtils::IsIPv6Address(address)) {
                const wchar_t* zone = wcschr(address, L'%');
                if (zone)
                    m_strAddressScope = zone;
            }
            const HRESULT hr = m_pIDeviceConnection->Open(progress);
            if (hr == S_OK)
                return KV_LOG_RETURN(S_OK);
            KV_LOG_ERROR(L"%s m_pIDeviceConnection->Open returned 0x%08X", L"KvIOStack::CHTTPClient::OpenSession",
                         static_cast<unsigned>(hr));
            if (hr == IOError_DeviceError)
                return KV_LOG_RETURN(Error_IO_DeviceError);
            if (hr == IOError_Aborted)
                return KV_LOG_RETURN(Error_Cancelled);
            if (hr == Error_DeviceNotInstalled)
                return KV_LOG_RETURN(hr);
            // Only a busy channel is retried; every other unlisted Open result becomes
            // Error_IO_Open_Fail.
            if (hr != IOError_ChannelBusy)
                return KV_LOG_RETURN(Error_IO_Open_Fail);
            // A zero timeout allows exactly one attempt.
            if (timeoutMs == 0)
                return KV_LOG_RETURN(Error_IO_Busy);
            Sleep(kBusyRetryMs);
            // A progress sink that returns false on a retry cancels the open.
            if (progress && !progress->SetMessage(0))
                return KV_LOG_RETURN(Error_Cancelled);
            // The deadline is checked after each pause. With 300 ms, the attempts come at 0 and
            // about 200 ms; after the pause that ends near 400 ms the deadline has passed and the
            // result is Error_IO_Busy.
            if (deadline.IsExpired())
                return KV_LOG_RETURN(Error_IO_Busy);
        }
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Error_OutOfMemory);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CHTTPClient::OpenSession");
        return KV_LOG_RETURN(Error_Fail);
    }
}

HRESULT CHTTPClient::CloseSession()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::CloseSession");
    if (!m_pIDeviceConnection)
        return KV_LOG_RETURN(Error_InvalidArg);
    // Any Close result other than S_OK becomes Error_IO_Close_Fail.
    return KV_LOG_RETURN(m_pIDeviceConnection->Close() != S_OK ? Error_IO_Close_Fail : S_OK);
}

void CHTTPClient::SetUserName(const wchar_t* userName)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetUserName");
    m_strUserName = userName ? userName : L"";
}

void CHTTPClient::SetPassword(const wchar_t* password)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetPassword");
    m_strPassword = password ? password : L"";
}

const wchar_t* CHTTPClient::GetRequest()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetRequest");
    return m_strRequest.c_str();
}

IDeviceConnection* CHTTPClient::GetDeviceConnection()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetDeviceConnection");
    return m_pIDeviceConnection;
}

HRESULT CHTTPClient::MapContentBufferErrorToHttpClientError(int32_t contentBufferResult)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::MapContentBufferErrorToHttpClientError");
    // Only the four listed results count as failures; any other value, 0 included, maps to S_OK.
    switch (contentBufferResult) {
    case 1:
        return Error_Fail;
    case ContentBuffer_OutOfMemory:
        return Error_OutOfMemory;
    case 3:
        return Error_ContentBuffer;
    case 4:
        return Error_Cancelled;
    default:
        // 5 to 12 describe nothing-to-do cases or caller mistakes and count as success.
        return S_OK;
    }
}

int32_t CHTTPClient::GetStatusCode()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetStatusCode");
    return m_nStatusCode;
}

const uint8_t* CHTTPClient::GetHeader()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetHeader");
    // The pointer points into m_RawHeader and stays valid only until the header is reset or
    // replaced.
    return reinterpret_cast<const uint8_t*>(m_RawHeader.c_str());
}

uint32_t CHTTPClient::GetHeaderLength()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetHeaderLength");
    return static_cast<uint32_t>(m_RawHeader.size());
}

const uint8_t* CHTTPClient::GetContent()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetContent");
    return m_Content.GetContentBuffer();
}

int32_t CHTTPClient::GetContentLength()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetContentLength");
    // The bytes held, on every road: a Content-Length beside chunks, or one the body never reached,
    // would send a reader past the end of the buffer.
    if (!m_Content.GetContentBuffer())
        return -1;
    const uint32_t held = m_Content.GetContentBufferUsed();
    // Clamps the count so that a size of 2^31 or more reports 2147483647 instead of a negative
    // number.
    return held > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(held);
}

const wchar_t* CHTTPClient::GetContentType()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetContentType");
    return GetHeaderEntry(L"Content-Type");
}

const wchar_t* CHTTPClient::GetHeaderEntry(const wchar_t* name)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetHeaderEntry");
    if (!name)
        return nullptr;
    // The lookup ignores case, so "content-type" finds "Content-Type".
    auto found = m_ResponseHeaders.find(name);
    return found == m_ResponseHeaders.end() ? nullptr : found->second.c_str();
}

void CHTTPClient::GetHeaders(HTTPHeaderMap& headers)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetHeaders");
    // Skips copying when the caller passes the client's own map.
    if (&headers != &m_ResponseHeaders)
        headers = m_ResponseHeaders;
}

void CHTTPClient::SetStatusCode(int32_t status)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetStatusCode");
    m_nStatusCode = status;
}

void CHTTPClient::SetContent(const uint8_t* bytes, uint32_t length)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetContent");
    // The record passes the caller's pointer with used and size both equal to the length; the
    // const_cast is needed only because the record holds a non-const pointer.
    ContentBuffer record{const_cast<uint8_t*>(bytes), length, length};
    // A failure is only logged; the caller gets no result.
    const HRESULT mapped = MapContentBufferErrorToHttpClientError(m_Content.SetContent(&record));
    if (mapped != S_OK)
        KV_LOG_ERROR(L"CHTTPClient::SetContent - m_ContentBufferManager.SetContent failed!");
}

void CHTTPClient::SetHeaders(const char* rawHeader)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SetHeaders");
    // Both are cleared first, so a null header leaves no data from the previous response.
    m_ResponseHeaders.clear();
    m_RawHeader.clear();
    if (!rawHeader)
        return;
    m_RawHeader = rawHeader;
    // The stored copy is parsed, not the caller's pointer.
    if (ParseResponseHeader(reinterpret_cast<const uint8_t*>(m_RawHeader.data()),
                            static_cast<uint32_t>(m_RawHeader.size())) != S_OK) {
        KV_LOG_ERROR(L"Failure parsing response headers");
        return;
    }
    // The challenge is read only after a successful parse, and only when current params are set.
    SetupAuthentication();
}

bool CHTTPClient::GetRedirectedAddresses(RedirectedAddressList& addresses)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::GetRedirectedAddresses");
    // Returns false when there were no redirects, and leaves the caller's list untouched.
    if (m_RedirectedAddresses.empty())
        return false;
    addresses = m_RedirectedAddresses;
    return true;
}

void CHTTPClient::ResetRequest()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ResetRequest");
    m_strRequest.clear();
    m_ResponseHeaders.clear();
    // The params pointer is only forgotten; the client holds no reference on it.
    m_pCurrentParams = nullptr;
    m_RawHeader.clear();
    m_Content.CleanUp();
    m_nStatusCode = 0;
}

std::wstring CHTTPClient::BuildHostValue()
{
    std::wstring host;
    // Requires a connection, because it is used without a null check.
    const wchar_t* address = m_pIDeviceConnection->GetAddress();
    const wchar_t* port = m_pIDeviceConnection->GetPort();
    if (address && *address) {
        if (KvUtils::CStringUtils::IsIPv6Address(address)) {
            std::wstring bare(address);
            const size_t zone = bare.find(L'%');
            if (zone != std::wstring::npos)
                bare.erase(zone);
            host = L"[" + bare + L"]";
        } else {
            host = address;
        }
    }
    if (port && *port) {
        host += L":";
        host += port;
    }
    return host;
}

HRESULT CHTTPClient::BuildRequest(IHTTPNavigateParams* params)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::BuildRequest");
    try {
        std::wstring methodText;
        if (!params->GetHTTPMethodText(methodText))
            return KV_LOG_RETURN(Error_InvalidArg);
        const wchar_t* uri = params->GetURI();
        if (!uri || !*uri)
            return KV_LOG_RETURN(Error_InvalidArg);
        // The root and URI are joined with no separator: root "/printer" with URI "/status" gives
        // "/printer/status".
        const std::wstring requestTarget = m_strRoot + uri;
        // Every target reaches this line, printer-given ones too: what could end the request line
        // early, add a header or change on the way to the wire is refused before anything is sent.
        if (!IsWireSafeTarget(requestTarget)) {
            KV_LOG_ERROR(L"The request target is not printable ASCII without blanks; the request is refused");
            return KV_LOG_RETURN(E_INVALIDARG);
        }

        // The method text supplies the blank before the target; the line stays wide until
        // SendRequest converts it.
        std::wstring request = methodText + requestTarget + L" HTTP/1.1\r\n";
        // Host goes into the params' extra headers, which are appended after the content headers
        // further down.
        params->AddExtraHeader(kHostHeader, BuildHostValue().c_str());
        // The authorization step adds its header to the same extra headers before they are read
        // out.
        const HRESULT hr = BuildAuthorization(params, methodText, requestTarget);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // Content headers are written only when there is body data; GetDataLength reports through
        // skipLength whether the length line is left out.
        if (params->GetData()) {
            bool skipLength = false;
            const uint32_t length = params->GetDataLength(&skipLength);
            if (!skipLength)
                request += L"Content-Length: " + std::to_wstring(length) + L"\r\n";
            request += L"Content-Type: ";
            request += params->GetDataType();
            request += L"\r\n";
        }
        request += params->GetExtraHeaders();
        // The blank line ends the header block; SendRequest sends the body separately.
        request += L"\r\n";
        // m_strRequest is stored only on success, so an earlier failure leaves the previous
        // request in place.
        m_strRequest = request;
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(Error_OutOfMemory);
    }
}

HRESULT CHTTPClient::SendData(const uint8_t* bytes, uint32_t count, uint32_t* written,
                              KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SendData");
    KvUtils::CProgressAggregator local(progress, 1);
    *written = 0;
    const HRESULT hr = m_pIDeviceConnection->Write(bytes, count, written, &local);
    if (hr != S_OK)
        KV_LOG_ERROR(L"%s m_pIDeviceConnection->Write returned 0x%08X", L"KvIOStack::CHTTPClient::SendData",
                     static_cast<unsigned>(hr));
    // The callback sees the bytes actually written, even on a failed write, before the result is
    // mapped.
    if (m_pCurrentParams && m_pCurrentParams->GetSendStatusCallback())
        m_pCurrentParams->GetSendStatusCallback()(bytes, *written, m_pCurrentParams->GetSendStatusParam());
    // Cancellation is sampled here but tested only after write failure and timeout have been
    // checked.
    const bool goOn = local.SetMessage(10);
    if (hr == IOError_Fail)
        return KV_LOG_RETURN(Error_IO_Write_Fail);
    // A successful write that moved nothing counts as a timeout, so the loop in SendRequest cannot
    // spin.
    if (hr == IOError_Timeout || (hr == S_OK && *written == 0))
        return KV_LOG_RETURN(Error_Timeout);
    if (!goOn || hr == IOError_Aborted)
        return KV_LOG_RETURN(Error_Cancelled);
    // Any other connection code ends the sending so a write that moves nothing cannot repeat.
    if (hr != S_OK)
        return KV_LOG_RETURN(Error_IO_Write_Fail);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CHTTPClient::SendRequest(KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::SendRequest");
    // The bytes are kept in a member so they outlive the send loop.
    m_RequestBytes = ToCodePage1252(m_strRequest);
    // m_pCurrentParams must be set before this call, because it is dereferenced without a check.
    const uint8_t* body = m_pCurrentParams->GetData();
    const uint32_t bodyLength = body ? m_pCurrentParams->GetDataLength() : 0;
    // The total is computed in 64 bits and clamped to UINT32_MAX for the aggregator.
    const uint64_t totalBytes = m_RequestBytes.size() + static_cast<uint64_t>(bodyLength);
    KvUtils::CProgressAggregator sending(progress, static_cast<unsigned>(totalBytes > UINT32_MAX ? UINT32_MAX : totalBytes));
    sending.Hold(true);
    if (!sending.SetMessage(10))
        return KV_LOG_RETURN(Error_Cancelled);
    // The header as one buffer, then the body straight from the caller's memory.
    const uint8_t* parts[2] = {reinterpret_cast<const uint8_t*>(m_RequestBytes.data()), body};
    const uint32_t lengths[2] = {static_cast<uint32_t>(m_RequestBytes.size()), bodyLength};
    // The header goes first, then the body; a null body is skipped by the loop condition.
    for (int part = 0; part < 2; ++part) {
        uint32_t sent = 0;
        // Partial writes advance the offset: a 300-byte header with a 256-byte write resumes at
        // offset 256 with 44 bytes left.
        while (parts[part] && sent < lengths[part]) {
            uint32_t written = 0;
            const HRESULT hr = SendData(parts[part] + sent, lengths[part] - sent, &written, &sending);
            if (hr != S_OK)
                return KV_LOG_RETURN(hr);
            sent += written;
            if (!sending.SetMessage(0))
                return KV_LOG_RETURN(Error_Cancelled);
        }
    }
    // The logged total includes the body.
    KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(3), L"request sent", totalBytes);
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvIOStack
