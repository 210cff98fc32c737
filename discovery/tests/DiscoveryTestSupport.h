#pragma once
// What the discovery tests share: a loopback UDP peer, a scripted loopback HTTP server, trace
// capture through the logging settings, and builders of discovery messages.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KvDiscoveryTest {

// Starts Windows Sockets for the test's lifetime.
class CWinsock {
public:
    CWinsock();
    ~CWinsock();
};

// A UDP socket on 127.0.0.1 (port 0: any free port).
class CUdpPeer {
public:
    explicit CUdpPeer(unsigned short port = 0);
    ~CUdpPeer();
    unsigned short Port() const { return m_port; }
    // Waits up to timeoutMs for one datagram; false on time-out.
    bool Receive(std::string& data, sockaddr_in& from, DWORD timeoutMs);
    void SendTo(const std::string& data, const sockaddr_in& to);
    void SendTo(const std::string& data, unsigned short port);

private:
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
};

// A one-thread HTTP/1.1 server on 127.0.0.1 that answers with a function of (method, path, body);
// it counts the requests per path.
class CHttpPeer {
public:
    struct Answer {
        int status;
        std::string body;
    };
    typedef std::function<Answer(const std::string& method, const std::string& path, const std::string& body)> Handler;

    explicit CHttpPeer(Handler handler);
    ~CHttpPeer();
    unsigned short Port() const { return m_port; }
    int Count(const std::string& path);
    int Total();
    // Sends every answer one byte at a time with this pause between bytes (0: at once).
    void SetDripMs(DWORD pauseMs) { m_dripMs = pauseMs; }

private:
    void Run();
    void Serve(SOCKET client);

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::map<std::string, int> m_counts;
    volatile bool m_stop = false;
    volatile DWORD m_dripMs = 0;
};

// Turns the library's trace on into a temporary file and reads it back.
class CTraceCapture {
public:
    CTraceCapture();
    ~CTraceCapture();
    std::wstring Text() const;
    // Count of lines that contain the text.
    int Count(const std::wstring& text) const;

private:
    std::wstring m_file;
};

// The MessageID of a SOAP message text (empty when none).
std::string MessageIdOf(const std::string& message);
// The schema-domain namespaces of the vendor extension.
std::string VendorNamespaces();
// A SOAP 1.2 envelope with the discovery prefixes; header and body as given.
std::string Envelope(const std::string& header, const std::string& body);
std::string Header(const std::string& messageId, const std::string& action, const std::string& relatesTo = "");
// A vendor extension with the given UUID (empty: none) and extra children.
std::string VendorExtension(const std::string& uuid, const std::string& more = "");
std::string NewMessageId();

} // namespace KvDiscoveryTest
