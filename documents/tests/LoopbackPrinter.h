#pragma once
// A printer's HTTP side on a loopback socket, for the writers' tests: the real HTTP client sends
// to it, it records every request (method, path, body) and answers each path with a status of the
// test's choice (200 by default) and an empty body. It listens on 127.69.251.1 with a port the
// system picks, so suites running at the same time never collide.
#include <winsock2.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/httpclient/HttpClient.h"

namespace KvDocumentsTest {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
};

class CLoopbackPrinter {
public:
    CLoopbackPrinter();
    ~CLoopbackPrinter();
    CLoopbackPrinter(const CLoopbackPrinter&) = delete;
    CLoopbackPrinter& operator=(const CLoopbackPrinter&) = delete;

    // "127.69.251.1:<port>"
    std::wstring Address() const;
    void AnswerWith(const std::string& path, int status);
    // Adds a Location header to the answers for the path.
    void AnswerWithLocation(const std::string& path, const std::string& location);
    std::vector<RecordedRequest> Requests();
    std::vector<RecordedRequest> Requests(const std::string& method);

    // A client over a new connection to this printer, with an open session (one reference).
    KvIOStack::IHTTPClient* NewClient();

private:
    void Serve();
    void ServeConnection(SOCKET connection);

    SOCKET m_Listener = INVALID_SOCKET;
    SOCKET m_Current = INVALID_SOCKET;
    unsigned short m_Port = 0;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::map<std::string, int> m_Statuses;
    std::map<std::string, std::string> m_Locations;
    std::vector<RecordedRequest> m_Requests;
    bool m_Stopping = false;
};

} // namespace KvDocumentsTest
