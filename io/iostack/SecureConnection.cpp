/*
 * Layers HTTPS over the network connection through WinINet. CIOSecureT keeps its base's address
 * handling and session count, but replaces the socket with a WinINet session handle and connection
 * handle. Open refreshes the address and validates the port before making those handles. Navigate
 * opens one request per call, sends it and checks the server certificate against a store pinned on
 * first use. It then streams the answer body into the HTTP client's content buffer or the caller's
 * callback, under a pace check. A certificate the system rejects is accepted only once the pin
 * holds, and any request with a body or an Authorization value probes the pin before its own send.
 */
#include "io/iostack/SecureConnection.h"
#include "io/iostack/IoStackInternal.h"

#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/HttpSendWithTimeout.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/InternetApi.h"
#include "io/httpclient/AnswerPace.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"

#include <cwchar>
#include <new>
#include <vector>

// The server certificate of a request (documented by WinINet; missing from MinGW's headers).
#ifndef INTERNET_OPTION_SERVER_CERT_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CONTEXT 80
#endif

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"IONetworkLib");

namespace {
const wchar_t kUserAgent[] = L"Orv";
// No cache write, secure, no automatic redirect or authentication (the HTTP client does both).
// The certificate's name and date are checked on the first send, so that a certificate the system
// cannot vouch for fails it before a byte of the request goes out. Such a certificate is held to
// the pin first, and only then is the request sent again without those checks.
const DWORD kRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                            INTERNET_FLAG_NO_AUTH;
// Printers mostly carry self-signed certificates for a name that is not their address: once the
// pin holds, none of these says anything more about the peer.
const DWORD kIgnoredAfterPinCheck = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                    SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_REVOCATION |
                                    SECURITY_FLAG_IGNORE_WRONG_USAGE;
// One byte short of the 4096-byte read buffer, which is zero-filled before each read, so its last
// byte always stays zero.
const DWORD kBodyReadSize = 4095;

// Owns a WinINet request handle and closes it on scope exit, so every return path in Navigate and
// ProbeCertificate releases it.
class CRequestHandle {
public:
    explicit CRequestHandle(HINTERNET request) : m_h(request) {}
    ~CRequestHandle() { Close(); }
    CRequestHandle(const CRequestHandle&) = delete;
    CRequestHandle& operator=(const CRequestHandle&) = delete;
    HINTERNET Get() const { return m_h; }
    void Close()
    {
        if (m_h)
            g_pInternetApi->InternetCloseHandle(m_h);
        m_h = nullptr;
    }
    // The watchdog of a timed-out send already closed it.
    void Forget() { m_h = nullptr; }

private:
    HINTERNET m_h;
};

// Errors of a send whose TLS handshake met a certificate the system does not accept; the request
// itself has not been sent.
bool IsCertificateError(DWORD error)
{
    // Any other error, a time-out or a refused connection for instance, is not retried with
    // relaxed checks.
    switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return true;
    default:
        return false;
    }
}

bool AddSecurityFlag(HINTERNET request, DWORD flag)
{
    DWORD flags = 0;
    DWORD size = sizeof(flags);
    // Adds to the request's current security flags, so flags set earlier are kept. Returns false
    // when either the query or the set fails.
    if (!InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size))
        return false;
    flags |= flag;
    return InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof(flags)) != FALSE;
}

// A TCP port: "1" to "65535" in ASCII digits and nothing else. InternetConnect takes 16 bits and
// reads 0 as its default port, so no other text may reach it as a number.
bool ReadPort(const std::wstring& text, INTERNET_PORT* port)
{
    int64_t number = 0;
    using KvUtils::CStringUtils;
    // Only digits within 1 to 65535 are read: "0" and "70000" are refused, and "8443" gives 8443.
    if (!CStringUtils::ReadWholeDecimal(text, 1, 65535, number, CStringUtils::DecimalLead::DigitsOnly))
        return false;
    *port = static_cast<INTERNET_PORT>(number);
    return true;
}
} // namespace

template <class TBase>
CIOSecureT<TBase>::CIOSecureT() : m_hConnect(nullptr), m_hSession(nullptr)
{
}

template <class TBase>
CIOSecureT<TBase>::~CIOSecureT()
{
    // This runs this class's Cleanup, which closes the WinINet handles. The CIONetwork destructor
    // then runs CIONetwork::Cleanup for the socket state.
    Cleanup();
}

template <class TBase>
CIOSecureT<TBase>* CIOSecureT<TBase>::NewInstance()
{
    return new (std::nothrow) CIOSecureT<TBase>();
}

template <class TBase>
HRESULT CIOSecureT<TBase>::Init(const wchar_t* address)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::Init");
    if (!address || !*address)
        return KV_LOG_RETURN(IOError_Fail);
    // IsOpen here is the secure one, true while a session handle exists.
    if (IsOpen())
        Cleanup();
    std::wstring port;
    if (this->SplitAndStore(address, port) != S_OK)
        return KV_LOG_RETURN(IOError_Fail);
    // A missing port, 80 or 8088 maps to 443, so an address given for plain HTTP reaches the HTTPS
    // port. Any other port is kept, so host:8080 stays on 8080.
    this->m_strPort = (port.empty() || port == L"80" || port == L"8088") ? L"443" : port;
    this->m_usAddressFamily = KvUtils::CStringUtils::IsIPv6Address(this->m_strHost) ? AF_INET6 : AF_INET;
    return KV_LOG_RETURN(S_OK);
}

template <class TBase>
HRESULT CIOSecureT<TBase>::RediscoverDevice(KvUtils::CProgressAggregator* progress)
{
    // The base's rediscovery calls the virtual Init, which lands back in this class's Init.
    return TBase::RediscoverDevice(progress);
}

template <class TBase>
bool CIOSecureT<TBase>::IsOpen()
{
    // Open only means a session handle exists; it does not test whether the peer is still
    // reachable.
    return m_hSession != nullptr;
}

template <class TBase>
HRESULT CIOSecureT<TBase>::Open(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::Open");
    KvUtils::CCriticalSectionLock lock(this->m_OpenLock);
    try {
        KvUtils::CProgressAggregator localProgress(progress, 3);
        // A live session only gains a count. Otherwise stale handles are dropped, and the count is
        // carried across Cleanup, which zeroes it.
        if (IsOpen()) {
            ++this->m_lSessionCount;
            return KV_LOG_RETURN(S_OK);
        }
        const LONG sessions = this->m_lSessionCount;
        Cleanup();
        this->m_lSessionCount = sessions;

        HRESULT hr = this->RefreshAddress(&localProgress);
        if (hr == S_OK && this->m_strHost.empty())
            hr = IOError_Fail;
        if (hr == S_OK && !localProgress.Step(0))
            hr = IOError_Aborted;
        // Refused before any session is made, as the raw TCP connection refuses such an address.
        INTERNET_PORT port = 0;
        if (hr == S_OK && !ReadPort(this->m_strPort, &port)) {
            KV_LOG_ERROR(L"The port of %s is no TCP port", this->BuildAddressText().c_str());
            hr = IOError_Fail;
        }
        if (hr == S_OK) {
            // Direct connection with no proxy; this handle is what IsOpen tests.
            m_hSession = InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
            if (!m_hSession) {
                KV_LOG_ERROR(L"InternetOpen failed, last error = %d", static_cast<int>(GetLastError()));
                hr = IOError_Fail;
            }
        }
        if (hr == S_OK && !localProgress.Step(0))
            hr = IOError_Aborted;
        if (hr == S_OK) {
            m_hConnect = InternetConnectW(m_hSession, this->m_strHost.c_str(), port, nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
            if (!m_hConnect) {
                KV_LOG_ERROR(L"InternetConnect failed, last error = %d", static_cast<int>(GetLastError()));
                hr = IOError_Fail;
            }
        }
        if (hr == S_OK && !localProgress.Step(0))
            hr = IOError_Aborted;
        if (hr != S_OK) {
            Cleanup();
            return KV_LOG_RETURN(hr);
        }
        ++this->m_lSessionCount;
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOSecureT::Open");
        Cleanup();
        return KV_LOG_RETURN(IOError_Fail);
    }
}

template <class TBase>
HRESULT CIOSecureT<TBase>::Close()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::Close");
    KvUtils::CCriticalSectionLock lock(this->m_OpenLock);
    // Decrements first. At zero or below, both handles close and the count is pinned at 0, so
    // extra Closes change nothing further.
    if (--this->m_lSessionCount <= 0) {
        if (m_hConnect)
            InternetCloseHandle(m_hConnect);
        if (m_hSession)
            InternetCloseHandle(m_hSession);
        m_hConnect = nullptr;
        m_hSession = nullptr;
        this->m_lSessionCount = 0;
    }
    return KV_LOG_RETURN(S_OK);
}

template <class TBase>
void CIOSecureT<TBase>::Cleanup()
{
    {
        KvUtils::CCriticalSectionLock lock(this->m_OpenLock);
        // Zeroing the count and then calling Close takes it to -1, which closes both handles and
        // resets the count to 0.
        this->m_lSessionCount = 0;
    }
    Close();
}

template <class TBase>
HRESULT CIOSecureT<TBase>::VerifyCertificate(HINTERNET request)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::VerifyCertificate");
    // The server's certificate: from its chain (what Wine offers), else the certificate option.
    const CERT_CHAIN_CONTEXT* chain = nullptr;
    const CERT_CONTEXT* certificate = nullptr;
    DWORD size = sizeof(chain);
    // The leaf certificate is element 0 of simple chain 0. It is duplicated so it outlives the
    // freed chain, and it is freed after the pin check.
    if (InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size) && chain &&
        chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        certificate = CertDuplicateCertificateContext(chain->rgpChain[0]->rgpElement[0]->pCertContext);
    }
    if (chain)
        CertFreeCertificateChain(chain);
    // size is reset because the chain query overwrote it.
    size = sizeof(certificate);
    if (!certificate && (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
                         !certificate)) {
        KV_LOG_ERROR(L"No server certificate for %s, last error = %d", this->BuildAddressText().c_str(),
                     static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(IOError_CertificateMismatch);
    }
    CCertificatePinStore store;
    // The pin is keyed by the host:port text. Only the verdicts PinMatched and PinStored let the
    // exchange go on; every other verdict refuses it.
    const CCertificatePinStore::EVerdict verdict = store.Check(this->BuildAddressText(), certificate);
    CertFreeCertificateContext(certificate);
    if (verdict == CCertificatePinStore::PinMatched || verdict == CCertificatePinStore::PinStored)
        return KV_LOG_RETURN(S_OK);
    KV_LOG_ERROR(L"Refusing the exchange with %s: its certificate is not the one pinned on first use in %s",
                 this->BuildAddressText().c_str(), store.GetFilePath().c_str());
    return KV_LOG_RETURN(IOError_CertificateMismatch);
}

template <class TBase>
HRESULT CIOSecureT<TBase>::ProbeCertificate()
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::ProbeCertificate");
    // WinINet gives no certificate of a send it refused, so a bare HEAD of the root, which tells
    // the peer nothing, goes first.
    CRequestHandle probe(HttpOpenRequestW(m_hConnect, L"HEAD", L"/", nullptr, nullptr, nullptr, kRequestFlags, 1));
    if (!probe.Get()) {
        KV_LOG_ERROR(L"HttpOpenRequest failed, last error = %d", static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(IOError_Fail);
    }
    // The probe relaxes the system's certificate checks up front, so the handshake completes and
    // the certificate can be read for the pin.
    if (!AddSecurityFlag(probe.Get(), kIgnoredAfterPinCheck))
        return KV_LOG_RETURN(IOError_Fail);
    bool handleClosed = false;
    // The read time-out bounds the probe. When the watchdog closed the handle, Forget stops
    // CRequestHandle from closing it a second time.
    if (!KvUtils::HttpSendRequestWithTimeout(probe.Get(), nullptr, 0, this->m_ulReadTimeout, &handleClosed)) {
        KV_LOG_ERROR(L"HttpSendRequest of the certificate probe failed, last error = %d",
                     static_cast<int>(GetLastError()));
        if (handleClosed)
            probe.Forget();
        return KV_LOG_RETURN(IOError_Fail);
    }
    return KV_LOG_RETURN(VerifyCertificate(probe.Get()));
}

template <class TBase>
HRESULT CIOSecureT<TBase>::Navigate(IHTTPNavigateParams* params, CHTTPClient* client, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(&KvLogModule_IONetwork(), L"KvIOStack::CIOSecureT::Navigate");
    if (!params || !client || !m_hConnect)
        return KV_LOG_RETURN(IOError_Fail);
    try {
        KvUtils::CProgressAggregator localProgress(progress, 3);
        std::wstring verb;
        if (!params->GetHTTPMethodText(verb))
            return KV_LOG_RETURN(IOError_Fail);
        // A trailing space is dropped, so "GET " becomes "GET".
        if (!verb.empty() && verb.back() == L' ')
            verb.pop_back();
        CRequestHandle request(HttpOpenRequestW(m_hConnect, verb.c_str(), params->GetURI(), nullptr, nullptr, nullptr,
                                                kRequestFlags, 1));
        if (!request.Get()) {
            KV_LOG_ERROR(L"HttpOpenRequest failed, last error = %d", static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(IOError_Fail);
        }
        if (!localProgress.Step(0))
            return KV_LOG_RETURN(IOError_Aborted);

        HTTPStatusCallback sendStatus = params->GetSendStatusCallback();
        HTTPStatusCallback readStatus = params->GetReadStatusCallback();
        HTTPReadContentCallback readContent = params->GetReadContentCallback();

        const uint8_t* data = params->GetData();
        // The length is read only when there is data. No body means length 0 and no content
        // headers.
        const uint32_t dataLength = data ? params->GetDataLength() : 0;
        std::wstring headers;
        if (data) {
            headers = L"Content-Length: " + std::to_wstring(dataLength) + L"\r\n";
            HttpAddRequestHeadersW(request.Get(), headers.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA);
            // An empty data type adds no Content-Type header.
            if (*params->GetDataType()) {
                headers = std::wstring(L"Content-Type: ") + params->GetDataType() + L"\r\n";
                HttpAddRequestHeadersW(request.Get(), headers.c_str(), static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA);
            }
        }
        std::wstring extra = params->GetExtraHeaders();
        if (!extra.empty()) {
            // Extra headers must end in CRLF, and one is appended when missing: "X-A: 1" gets CRLF
            // added.
            if (extra.size() < 2 || extra.compare(extra.size() - 2, 2, L"\r\n") != 0)
                extra += L"\r\n";
            HttpAddRequestHeadersW(request.Get(), extra.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA);
        }

        HRESULT result = IOError_Fail;
        bool certificateErrorMet = false;
        const wchar_t* authorization = params->GetExtraHeader(L"Authorization");
        // An empty Authorization value does not count as a secret.
        const bool carriesSecrets = data != nullptr || (authorization && *authorization);
        // Credentials and a body go only to the pinned certificate. WinINet may remember that an
        // earlier request to the address accepted a certificate the system does not know, and
        // then sends without asking: so such a request always meets its peer first.
        if (carriesSecrets) {
            const HRESULT probed = ProbeCertificate();
            if (probed != S_OK)
                return KV_LOG_RETURN(probed);
        }
        // At most two sends: the second comes only after a certificate error, with the system's
        // checks relaxed.
        for (;;) {
            bool handleClosed = false;
            if (KvUtils::HttpSendRequestWithTimeout(request.Get(), const_cast<uint8_t*>(data), dataLength,
                                                    this->m_ulReadTimeout, &handleClosed)) {
                result = S_OK;
                break;
            }
            const DWORD error = GetLastError();
            KV_LOG_ERROR(L"HttpSendRequest failed, last error = %d", static_cast<int>(error));
            result = IOError_Fail;
            // A handle closed by the time-out watchdog can be neither reused nor closed again.
            if (handleClosed) {
                request.Forget();
                return KV_LOG_RETURN(IOError_Fail);
            }
            if (IsCertificateError(error) && !certificateErrorMet) {
                // Nothing went out yet; a request with secrets met its peer's pin above.
                certificateErrorMet = true;
                if (AddSecurityFlag(request.Get(), kIgnoredAfterPinCheck))
                    continue;
            }
            break;
        }
        // The request's own certificate too, before anything of the answer is used.
        if (result == S_OK) {
            // Every successful send must pass the pin, whether or not it carried secrets, before
            // anything of the answer is used.
            const HRESULT verified = VerifyCertificate(request.Get());
            if (verified != S_OK)
                return KV_LOG_RETURN(verified);
        }

        if (sendStatus) {
            try {
                // The client's request text is passed as code page 1252 bytes; a conversion
                // failure only skips this callback.
                const std::string requestBytes = ToCodePage1252(client->GetRequest());
                sendStatus(reinterpret_cast<const uint8_t*>(requestBytes.data()), static_cast<uint32_t>(requestBytes.size()),
                           params->GetSendStatusParam());
            } catch (...) {
            }
            // The body goes to the callback on its own, after the request text.
            if (dataLength)
                sendStatus(data, dataLength, params->GetSendStatusParam());
        }
        if (!localProgress.Step(0))
            return KV_LOG_RETURN(IOError_Aborted);

        try {
            DWORD size = 0;
            // The first query only reports the size. The buffer gets one extra zero byte so the
            // header text is terminated.
            HttpQueryInfoA(request.Get(), HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
            if (size) {
                std::vector<char> raw(size + 1, 0);
                if (HttpQueryInfoA(request.Get(), HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr))
                    client->SetHeaders(raw.data());
            }
            if (client->GetHeaderLength() > 0 && readStatus)
                readStatus(client->GetHeader(), client->GetHeaderLength(), params->GetReadStatusParam());
        } catch (...) {
        }
        // The headers of a failed send are still offered before the failure returns.
        if (result != S_OK)
            return KV_LOG_RETURN(result);

        int32_t status = 0;
        try {
            wchar_t text[32] = {};
            // One wchar_t is held back so the status text stays terminated.
            DWORD size = sizeof(text) - sizeof(wchar_t);
            if (HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE, text, &size, nullptr))
                status = KvUtils::CStringUtils::LeadingInt32(text);
            KV_LOG_INFO(0, L"HTTP Response code =  %d", static_cast<int>(status));
            client->SetStatusCode(status);
        } catch (...) {
        }

        // A 401 is retried once through the HTTP client when an auth scheme is set and none has
        // been tried yet. This request handle closes first.
        if (status == 401 && params->GetAuthScheme() != AuthSchemeNone && !params->TriedAuthenticating()) {
            request.Close();
            return KV_LOG_RETURN(client->Navigate(params, &localProgress) == S_OK ? S_OK : IOError_Fail);
        }

        CContentBufferManager& content = client->GetContentBufferManager();
        const bool modeFixed = params->GetContentBufferMode() == ContentBufferModeFixedSize;
        // Fixed-size mode uses the caller's buffer size; otherwise single mode starts with 4096
        // bytes.
        if (modeFixed)
            content.Initialize(ContentBufferModeFixedSize, params->GetContentBufferSize());
        else
            content.Initialize(ContentBufferModeSingle, 4096);

        std::vector<uint8_t> buffer(4096);
        uint64_t total = 0;
        // The send's watchdog bounds the header by one read time-out (where the library lets a closed
        // handle end a send that is still receiving); the body keeps the pace of every answer.
        CAnswerPace pace;
        pace.Start(this->m_ulReadTimeout);
        pace.BeginBody(0);
        for (;;) {
            // Checked before every read, so a body that stops arriving ends with IOError_Timeout
            // rather than waiting on.
            if (pace.IsBehind()) {
                KV_LOG_ERROR(L"The answer of %s fell behind: %s", this->BuildAddressText().c_str(), pace.Describe());
                result = IOError_Timeout;
                break;
            }
            // Only what has arrived: a read of a whole buffer returns once the buffer is full, so the
            // pace of a body that trickles in would not be seen before it.
            DWORD available = 0;
            if (!InternetQueryDataAvailable(request.Get(), &available, 0, 0)) {
                KV_LOG_ERROR(L"InternetQueryDataAvailable failed, error = %d", static_cast<int>(GetLastError()));
                result = IOError_Fail;
                break;
            }
            std::fill(buffer.begin(), buffer.end(), 0);
            INTERNET_BUFFERSA piece = {};
            piece.dwStructSize = sizeof(piece);
            piece.lpvBuffer = buffer.data();
            // Reads what is available, capped at 4095 bytes: 100 available reads up to 100, and
            // 10000 reads 4095. When nothing is reported, a full 4095 is requested.
            piece.dwBufferLength = available != 0 && available < kBodyReadSize ? available : kBodyReadSize;
            if (!InternetReadFileExA(request.Get(), &piece, IRF_SYNC, 0)) {
                KV_LOG_ERROR(L"InternetReadFileExA failed, error = %d", static_cast<int>(GetLastError()));
                result = IOError_Fail;
                break;
            }
            // A successful read of zero bytes marks the end of the body.
            if (piece.dwBufferLength == 0)
                break;
            pace.Count(piece.dwBufferLength);
            total += piece.dwBufferLength;
            // A body kept in memory is bounded like one read over a raw channel.
            if ((!modeFixed || !readContent) && total > CHTTPClient::kMaxBufferedContent) {
                KV_LOG_ERROR(L"response body exceeds the %lu bytes kept in memory",
                             static_cast<unsigned long>(CHTTPClient::kMaxBufferedContent));
                result = IOError_Fail;
                break;
            }
            // The record points at the reused read buffer, giving its capacity of 4096 and the
            // bytes just read. The next read overwrites that buffer.
            ContentBuffer record{buffer.data(), 4096, piece.dwBufferLength};
            if (content.AddContent(&record) != ContentBuffer_Success)
                KV_LOG_ERROR(L"IOSecureNetwork::Navigate - Error while adding content to the content buffer.");
            if (!readContent)
                continue;
            if (modeFixed) {
                // Each filled buffer is removed, passed to the callback and freed. A callback
                // failure is logged, but reading goes on.
                while (content.IsTopBufferFull()) {
                    ContentBuffer full{nullptr, 0, 0};
                    if (content.RemoveContent(&full) != ContentBuffer_Success || !full.data)
                        break;
                    if (!readContent(&full, params->GetReadContentParam()))
                        KV_LOG_ERROR(L"IOSecureNetwork::Navigate - Error while calling ReadContentCallback");
                    content.FreeContentBuffer(&full);
                }
            } else if (!readContent(&record, params->GetReadContentParam())) {
                KV_LOG_ERROR(L"IOSecureNetwork::Navigate - Error while calling ReadContentCallback");
            }
        }
        // The count held, not the announced length: the callback must not read past the buffer.
        if (client->GetContentLength() > 0 && readStatus && client->GetContent())
            readStatus(client->GetContent(), content.GetContentBufferUsed(), params->GetReadStatusParam());
        // The buffers still held after the last read, a partly filled one included, are handed to
        // the callback in the same way.
        if (modeFixed && readContent) {
            while (content.GetContentBufferUsed() != 0) {
                ContentBuffer rest{nullptr, 0, 0};
                if (content.RemoveContent(&rest) != ContentBuffer_Success || !rest.data)
                    break;
                if (!readContent(&rest, params->GetReadContentParam()))
                    KV_LOG_ERROR(L"IOSecureNetwork::Navigate - Error while calling ReadContentCallback");
                content.FreeContentBuffer(&rest);
            }
        }
        KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(3), L"response body", total);
        // result can be IOError_Timeout or IOError_Fail from the loop even though the headers and
        // part of the body were delivered.
        return KV_LOG_RETURN(result);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOSecureT::Navigate");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

template class CIOSecureT<CIONetwork>;

} // namespace KvIOStack
