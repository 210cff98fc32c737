/*
 * Sends one HTTP request over a WinINet connection that each CHttpQuery object opens to one server
 * and port, and reads the answer into a byte string. The constructor opens a direct session with
 * no proxy, then the connection. Query opens a request on that connection, sends it with a time
 * limit and accepts only status 200. It then reads the body in 255-byte pieces until the end, the
 * time limit or the size cap. If opening fails, a handle stays null and every later Query returns
 * false.
 */
#include "discovery/HttpQuery.h"

#include <cwchar>
#include <vector>

#include "discovery/DiscoveryInternal.h"
#include "foundation/utils/HttpSendWithTimeout.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/InternetApi.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

CHttpQuery::CHttpQuery(const std::wstring& server, unsigned short port)
{
    m_hInternet = InternetOpenW(L"Orv", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (m_hInternet != nullptr) {
        // Only tried when the session opened, so m_hConnect stays null after any failure here.
        m_hConnect = InternetConnectW(m_hInternet, server.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    }
}

CHttpQuery::~CHttpQuery()
{
    // The connection is closed before the session it belongs to.
    if (m_hConnect != nullptr) InternetCloseHandle(m_hConnect);
    if (m_hInternet != nullptr) InternetCloseHandle(m_hInternet);
}

bool CHttpQuery::Query(const wchar_t* object, const wchar_t* verb, const std::wstring& extraHeaders,
                       const std::string& body, std::string& answer, DWORD timeoutMs)
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CHttpQuery::Query");
    // A zero time-out fails at once rather than sending with no time left.
    if (m_hConnect == nullptr || timeoutMs == 0) return false;
    // timeoutMs bounds the whole exchange: an answer that drips in byte by byte ends with it too.
    const DWORD startTick = GetTickCount();
    const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTH;
    HINTERNET request = HttpOpenRequestW(m_hConnect, verb, object, L"HTTP/1.1", nullptr, nullptr, flags, 1);
    if (request == nullptr) return false;
    // The answer's reads are bounded like the send, not by WinINet's default of a minute.
    InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
    if (!extraHeaders.empty()) {
        HttpAddRequestHeadersW(request, extraHeaders.c_str(), static_cast<DWORD>(-1),
                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA);
    }
    void* data = body.empty() ? nullptr : const_cast<char*>(body.data());
    bool handleClosed = false;
    // The helper may close the request itself when time runs out; handleClosed tells whether it
    // did, so the handle is never closed twice.
    if (!KvUtils::HttpSendRequestWithTimeout(request, data, static_cast<DWORD>(body.size()), timeoutMs, &handleClosed)) {
        KV_LOG_INFO(4, L"Sending %s %s failed, error=%lu", verb, object, GetLastError());
        if (!handleClosed) g_pInternetApi->InternetCloseHandle(request);
        return false;
    }
    bool ok = false;
    DWORD size = 0;
    // The first call passes no buffer and only learns the size, in bytes, of the status text.
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, nullptr, &size, nullptr) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        // Bytes become wide characters, with one more element so the text is always terminated.
        std::vector<wchar_t> status(size / sizeof(wchar_t) + 1, L'\0');
        if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, status.data(), &size, nullptr)) {
            ok = KvUtils::CStringUtils::LeadingInt32(status.data()) == 200;
        }
    }
    if (ok) {
        answer.clear();
        char buffer[256];
        for (;;) {
            // Checked before each read, so a 10000 ms limit ends the loop once 10000 ms have
            // passed since the send began, even if data is still arriving.
            if (RemainingMs(startTick, timeoutMs) == 0) {
                KV_LOG_WARNING(L"Answer to %s not complete within %lu ms", object, timeoutMs);
                ok = false;
                break;
            }
            INTERNET_BUFFERSA piece = {};
            piece.dwStructSize = sizeof(piece);
            piece.lpvBuffer = buffer;
            piece.dwBufferLength = sizeof(buffer) - 1;
            if (!InternetReadFileExA(request, &piece, IRF_SYNC, 1)) {
                ok = false;
                break;
            }
            // A successful read of zero bytes marks the end of the body.
            if (piece.dwBufferLength == 0) break;
            answer.append(buffer, piece.dwBufferLength);
            // A larger answer is rejected as soon as it passes the cap, and the bytes read so far
            // stay in answer.
            if (answer.size() > MaxAnswerBytes) {
                KV_LOG_WARNING(L"Answer to %s larger than %u bytes refused", object, static_cast<unsigned>(MaxAnswerBytes));
                ok = false;
                break;
            }
        }
    }
    InternetCloseHandle(request);
    return ok;
}

} // namespace KvDiscovery
