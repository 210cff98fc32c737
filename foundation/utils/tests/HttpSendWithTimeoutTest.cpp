// The WinINet send bounded by a watchdog, against a loopback HTTP server that answers on time or
// late.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/HttpSendWithTimeout.h"
#include "foundation/winapi/InternetApi.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The real WinINet family, counting every close of each handle; a scripted send replaces the real
// one where a test needs a send that ends in a given way at a given time.
class CountingInternetApi : public KvWinApi::CInternetApi {
public:
    // The scripted send sleeps afterMs, then sets error as the last error and returns result.
    struct ScriptedSend {
        DWORD afterMs;
        BOOL result;
        DWORD error;
    };
    // Null passes every send through to the real WinINet call; each case sets it before sending.
    const ScriptedSend* script = nullptr;

    BOOL HttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                         DWORD optionalLength) override
    {
        if (script == nullptr) return CInternetApi::HttpSendRequest(request, headers, headersLength, optional, optionalLength);
        Sleep(script->afterMs);
        SetLastError(script->error);
        return script->result;
    }
    BOOL InternetCloseHandle(HINTERNET handle) override
    {
        {
            // Locked because closes may be counted while a send is still in progress.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_closes[handle];
        }
        return CInternetApi::InternetCloseHandle(handle);
    }
    // Handle values come back after a close: each case counts afresh.
    void Forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closes.clear();
    }
    int Closes(HINTERNET handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // operator[] adds a zero entry for an unseen handle, so a handle never closed reads 0.
        return m_closes[handle];
    }

private:
    std::mutex m_mutex;
    std::map<HINTERNET, int> m_closes;
};

// Accepts one connection, reads the request head, waits delayMs (or until stopped) and answers 200.
class LateHttpServer {
public:
    // Manual-reset and initially unsignaled; the destructor signals it to cut the server's delay
    // short.
    explicit LateHttpServer(DWORD delayMs) : m_delayMs(delayMs), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves port 0, so the system picks a free port, which getsockname
        // reads back; no return value here is checked.
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 1);
        int length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, after the listener and port are ready.
        m_thread = std::thread([this] { Serve(); });
    }
    ~LateHttpServer()
    {
        // Signalling first ends the delay wait, closing the listener ends an accept that never got
        // a connection, and only after the join are the event and Winsock released.
        SetEvent(m_stop);
        closesocket(m_listener);
        m_thread.join();
        CloseHandle(m_stop);
        WSACleanup();
    }
    INTERNET_PORT Port() const { return m_port; }

private:
    void Serve()
    {
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        std::string head;
        char buffer[1024];
        // Reads until the blank line that ends the request head, or until recv fails or the peer
        // closes.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            head.append(buffer, got);
        }
        // Answers only if the full delay ran out; when stopped early it sends nothing and just
        // closes the client.
        if (WaitForSingleObject(m_stop, m_delayMs) == WAIT_TIMEOUT) {
            // sizeof minus one leaves the terminating NUL off the wire.
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            send(client, answer, sizeof(answer) - 1, 0);
        }
        shutdown(client, SD_BOTH);
        closesocket(client);
    }

    DWORD m_delayMs;
    HANDLE m_stop;
    SOCKET m_listener = INVALID_SOCKET;
    INTERNET_PORT m_port = 0;
    std::thread m_thread;
};

class CInternet {
public:
    explicit CInternet(HINTERNET handle) : m_handle(handle) {}
    ~CInternet()
    {
        if (m_handle != nullptr) InternetCloseHandle(m_handle);
    }
    HINTERNET Get() const { return m_handle; }
    // Hands the handle back and nulls the member so the destructor does not close it.
    HINTERNET Release()
    {
        HINTERNET handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    HINTERNET m_handle;
};

// A send either leaves the request handle to its caller or closes it and says so: whoever owns it
// closes it, exactly once, whether the answer came in time, late, or the send failed by itself.
TEST(HttpSendWithTimeoutTest, ResultMappingAndOneCloseOfTheHandle)
{
    typedef CountingInternetApi::ScriptedSend Send;
    const Send inTime = {20, TRUE, ERROR_SUCCESS};
    const Send failsBeforeTheBound = {20, FALSE, ERROR_INTERNET_TIMEOUT};
    const Send failsAfterTheBound = {400, FALSE, ERROR_INTERNET_OPERATION_CANCELLED};
    const Send completesAsTheWatchdogFires = {400, TRUE, ERROR_SUCCESS};
    struct Case {
        const char* proves;
        const Send* scripted;  // null: the real send to a loopback server
        DWORD serverDelayMs;
        DWORD boundMs;
        bool succeeds;
        DWORD error;           // 0: any of WinINet's errors for a timed-out or closed request
        // With -1 the flag is not checked, but the close count must still match the flag.
        int watchdogCloses;    // -1: either, the socket's own bound and the watchdog race
    } const cases[] = {
        {"an answer within the bound is a plain success", nullptr, 100, 10000, true, 0, 0},
        {"an answer after the bound fails soon after the bound", nullptr, 8000, 700, false, 0, -1},
        {"a scripted send in time leaves the handle to the caller", &inTime, 0, 150, true, 0, 0},
        {"a send that fails by itself leaves the handle to the caller", &failsBeforeTheBound, 0, 150, false,
         ERROR_INTERNET_TIMEOUT, 0},
        {"a send cut by the watchdog keeps WinINet's error", &failsAfterTheBound, 0, 150, false,
         ERROR_INTERNET_OPERATION_CANCELLED, 1},
        {"a send completing as the watchdog fires is a time-out", &completesAsTheWatchdogFires, 0, 150, false,
         ERROR_TIMEOUT, 1},
    };
    CountingInternetApi counting;
    // Routes the WinINet calls through the counting family while this test runs.
    const KvUtilsTest::ScopedApi<KvWinApi::IInternetApi> scoped(g_pInternetApi, &counting);
    const CInternet session(InternetOpenW(L"kv-utils-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_NE(session.Get(), nullptr);
    for (const Case& c : cases) {
        counting.script = c.scripted;
        // Handle values can repeat once closed, so each case counts from zero.
        counting.Forget();
        // A new server per case; it is declared before the connection and request, so it is torn
        // down last and its stop event ends a long delay at once.
        LateHttpServer server(c.serverDelayMs);
        const CInternet connection(
            InternetConnectW(session.Get(), L"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        ASSERT_NE(connection.Get(), nullptr) << c.proves;
        CInternet request(HttpOpenRequestW(connection.Get(), L"GET", L"/status", nullptr, nullptr, nullptr,
                                           INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
        ASSERT_NE(request.Get(), nullptr) << c.proves;

        const DWORD start = GetTickCount();
        // Preset to true: a send that never writes the flag fails the close-count check unless it
        // really closed the handle.
        bool closed = true;
        const BOOL sent = KvUtils::HttpSendRequestWithTimeout(request.Get(), nullptr, 0, c.boundMs, &closed);
        // Read right after the send, before any other call can overwrite the last error.
        const DWORD error = GetLastError();
        const DWORD elapsed = GetTickCount() - start;

        EXPECT_EQ(sent != FALSE, c.succeeds) << c.proves << " (error " << error << ")";
        if (c.watchdogCloses >= 0)
            EXPECT_EQ(c.watchdogCloses == 1, closed) << c.proves;
        // Closes so far must equal the flag: 1 if the send reports that it closed the handle, 0 if
        // it left it to the caller.
        EXPECT_EQ(closed ? 1 : 0, counting.Closes(request.Get())) << c.proves;
        // Only the real send has a response whose status can be queried.
        if (c.succeeds && !c.scripted) {
            DWORD status = 0, size = sizeof(status);
            EXPECT_TRUE(HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                       nullptr));
            EXPECT_EQ(status, 200u) << c.proves;
        } else if (!c.succeeds && c.error) {
            EXPECT_EQ(c.error, error) << c.proves;
        } else if (!c.succeeds) {
            EXPECT_TRUE(error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_OPERATION_CANCELLED ||
                        error == ERROR_INVALID_HANDLE || error == ERROR_INTERNET_CONNECTION_ABORTED ||
                        error == ERROR_TIMEOUT)
                << c.proves << ": error " << error;
            // The 50 ms slack covers tick granularity, so a 700 ms bound needs at least 650 ms,
            // and under 3700 ms is well short of the 8000 ms server delay.
            EXPECT_GE(elapsed + 50, c.boundMs) << c.proves;
            EXPECT_LT(elapsed, c.boundMs + 3000) << c.proves << ": well before the server answers";
        }
        // Captured before Release nulls it; a closed handle is only released, and an open one is
        // closed through g_pInternetApi so the count sees it, making the total exactly 1 either
        // way.
        const HINTERNET handle = request.Get();
        if (closed)
            request.Release();
        else
            g_pInternetApi->InternetCloseHandle(request.Release());
        EXPECT_EQ(1, counting.Closes(handle)) << c.proves << ": the handle is closed exactly once";
    }
    counting.script = nullptr;
}

} // namespace
