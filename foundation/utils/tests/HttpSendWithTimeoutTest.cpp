// The WinINet send bounded by a watchdog, against a loopback HTTP server that answers on time or
// late.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/HttpSendWithTimeout.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Accepts one connection, reads the request head, waits delayMs (or until stopped) and answers 200.
class LateHttpServer {
public:
    explicit LateHttpServer(DWORD delayMs) : m_delayMs(delayMs), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 1);
        int length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LateHttpServer()
    {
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
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            head.append(buffer, got);
        }
        if (WaitForSingleObject(m_stop, m_delayMs) == WAIT_TIMEOUT) {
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
    HINTERNET Release()
    {
        HINTERNET handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    HINTERNET m_handle;
};

TEST(HttpSendWithTimeoutTest, ResultMapping)
{
    struct Case {
        const char* proves;
        DWORD serverDelayMs;
        DWORD boundMs;
        bool succeeds;
    } const cases[] = {
        {"an answer within the bound is a plain success", 100, 10000, true},
        {"an answer after the bound fails soon after the bound", 8000, 700, false},
    };
    const CInternet session(InternetOpenW(L"kv-utils-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_NE(session.Get(), nullptr);
    for (const Case& c : cases) {
        LateHttpServer server(c.serverDelayMs);
        const CInternet connection(
            InternetConnectW(session.Get(), L"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        ASSERT_NE(connection.Get(), nullptr) << c.proves;
        CInternet request(HttpOpenRequestW(connection.Get(), L"GET", L"/status", nullptr, nullptr, nullptr,
                                           INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
        ASSERT_NE(request.Get(), nullptr) << c.proves;

        const DWORD start = GetTickCount();
        const BOOL sent = KvUtils::HttpSendRequestWithTimeout(request.Get(), nullptr, 0, c.boundMs);
        const DWORD error = GetLastError();
        const DWORD elapsed = GetTickCount() - start;

        EXPECT_EQ(sent != FALSE, c.succeeds) << c.proves << " (error " << error << ")";
        if (c.succeeds) {
            DWORD status = 0, size = sizeof(status);
            EXPECT_TRUE(HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                       nullptr));
            EXPECT_EQ(status, 200u) << c.proves;
        } else {
            // WinINet's error for the timed-out or closed request, or ERROR_TIMEOUT when the send
            // completed just as the watchdog fired.
            EXPECT_TRUE(error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_OPERATION_CANCELLED ||
                        error == ERROR_INVALID_HANDLE || error == ERROR_INTERNET_CONNECTION_ABORTED ||
                        error == ERROR_TIMEOUT)
                << c.proves << ": error " << error;
            EXPECT_GE(elapsed + 50, c.boundMs) << c.proves;
            EXPECT_LT(elapsed, c.boundMs + 3000) << c.proves << ": well before the server answers";
            // The watchdog may have closed the handle: only drop it.
            request.Release();
        }
    }
}

} // namespace
