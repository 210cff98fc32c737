// The loopback stand-in for a printer's HTTP side.
#include "documents/tests/LoopbackPrinter.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace KvDocumentsTest {

namespace {

// Any 127.x.x.x address is loopback. Address() repeats this text, so the two must change together.
const char kAddress[] = "127.69.251.1";

bool ReadRequest(SOCKET connection, std::string& pending, RecordedRequest& request)
{
    size_t headerEnd;
    char buffer[4096];
    // pending may already hold bytes of the next request on the same connection, left over from
    // the previous call.
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const int n = ::recv(connection, buffer, sizeof(buffer), 0);
        // Returns false when the peer closes or errors before a whole request has arrived.
        if (n <= 0)
            return false;
        pending.append(buffer, n);
    }
    const std::string head = pending.substr(0, headerEnd);
    const size_t firstBlank = head.find(' ');
    // The method and path are taken from the request line's first two blanks; "PUT /Jobs/JobList/1
    // HTTP/1.1" gives PUT and /Jobs/JobList/1.
    const size_t secondBlank = head.find(' ', firstBlank + 1);
    request.method = head.substr(0, firstBlank);
    request.path = head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    size_t length = 0;
    // The header name is matched on a lower-cased copy, but the number is read from the original
    // head at the same offset.
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    const size_t field = lower.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = static_cast<size_t>(std::strtoul(head.c_str() + field + 17, nullptr, 10));
    while (pending.size() < headerEnd + 4 + length) {
        const int n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
    }
    request.body = pending.substr(headerEnd + 4, length);
    // Drops only this request, keeping any bytes that belong to the next one.
    pending.erase(0, headerEnd + 4 + length);
    return true;
}

} // namespace

CLoopbackPrinter::CLoopbackPrinter()
{
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    m_Listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &address.sin_addr);
    // Port 0 lets the system choose a free port; getsockname then reads it back into m_Port.
    address.sin_port = 0;
    ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_Port = ntohs(address.sin_port);
    ::listen(m_Listener, 8);
    // The thread starts last, after the listener and m_Port are ready.
    m_Thread = std::thread([this] { Serve(); });
}

CLoopbackPrinter::~CLoopbackPrinter()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Setting this under the lock keeps Serve from taking up a new connection after the
        // current one is shut down.
        m_Stopping = true;
        if (m_Current != INVALID_SOCKET)
            ::shutdown(m_Current, SD_BOTH);  // a client still holding its connection
    }
    ::closesocket(m_Listener);
    m_Thread.join();
    ::WSACleanup();
}

std::wstring CLoopbackPrinter::Address() const
{
    return L"127.69.251.1:" + std::to_wstring(m_Port);
}

void CLoopbackPrinter::AnswerWith(const std::string& path, int status)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Taken under the lock because the server thread reads these maps while answering.
    m_Statuses[path] = status;
}

void CLoopbackPrinter::AnswerWithLocation(const std::string& path, const std::string& location)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Locations[path] = location;
}

std::vector<RecordedRequest> CLoopbackPrinter::Requests()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Returns a copy, so callers can inspect it while the server thread keeps recording.
    return m_Requests;
}

std::vector<RecordedRequest> CLoopbackPrinter::Requests(const std::string& method)
{
    std::vector<RecordedRequest> selected;
    for (const RecordedRequest& request : Requests()) {
        if (request.method == method)
            selected.push_back(request);
    }
    return selected;
}

KvIOStack::IHTTPClient* CLoopbackPrinter::NewClient()
{
    KvIOStack::IDeviceConnection* connection = KvIOStack::CHTTPClient::CreateNewConnection(false, Address().c_str());
    // A failed connection gives a null client, which the fixtures check.
    if (connection == nullptr)
        return nullptr;
    connection->SetReadTimeout(5000);
    KvIOStack::IHTTPClient* client = KvIOStack::CHTTPClientFactory::CreateHTTPClient(connection);
    connection->Dispose();
    if (client)
        client->OpenSession(nullptr, 5000);
    // The caller owns the returned client and must release it before the printer is destroyed.
    return client;
}

void CLoopbackPrinter::Serve()
{
    for (;;) {
        // Connections are served one at a time, in the order accepted.
        const SOCKET connection = ::accept(m_Listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            return;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            // The destructor may have run between accept and this check, so the new connection is
            // closed unanswered.
            if (m_Stopping) {
                ::closesocket(connection);
                return;
            }
            // Recorded so the destructor can shut down a connection still held by a client.
            m_Current = connection;
        }
        ServeConnection(connection);
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Current = INVALID_SOCKET;
        ::closesocket(connection);
        if (m_Stopping)
            return;
    }
}

void CLoopbackPrinter::ServeConnection(SOCKET connection)
{
    std::string pending;
    RecordedRequest request;
    // Serves every request on the connection until the client closes it or ReadRequest fails.
    while (ReadRequest(connection, pending, request)) {
        int status = 200;
        std::string extra;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            // Each request is recorded before the answer is sent, so a test that sees the response
            // also finds the request in Requests().
            m_Requests.push_back(request);
            auto found = m_Statuses.find(request.path);
            if (found != m_Statuses.end())
                status = found->second;
            auto location = m_Locations.find(request.path);
            if (location != m_Locations.end())
                extra = "Location: " + location->second + "\r\n";
        }
        const std::string answer =
            "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + extra + "Content-Length: 0\r\n\r\n";
        ::send(connection, answer.data(), static_cast<int>(answer.size()), 0);
    }
}

} // namespace KvDocumentsTest
