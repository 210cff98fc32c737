// The simulated printer's control channel (its request record, its reset and its held answers), asked
// over a plain socket.
#include "config/tests/ConfigTestSupport.h"

#include <ws2tcpip.h>

namespace KvConfigTest {

namespace {

// Decodes 6 bits per character and emits a byte whenever 8 or more bits are pending. The first
// character outside the alphabet ends the decoding, so a '=' pad or a closing quote stops it.
// Example: "TWE=": T(19) and W(22) make 1238 over 12 bits, giving (1238>>4)&0xFF = 77 'M'; E(4)
// makes 79236 over 10 bits, giving (79236>>2)&0xFF = 97 'a'; '=' stops, so the result is "Ma".
std::string DecodeBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const size_t at = alphabet.find(c);
        if (at == std::string::npos)
            break;
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        // Bits shifted out of the top of value are never needed, because only the lowest bits+8
        // are read.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

// An empty answer (printer unreachable) or any other status line fails. The printer must answer
// HTTP/1.1 even though the request is HTTP/1.0.
bool Answered200(const std::string& answer)
{
    return answer.compare(0, 12, "HTTP/1.1 200") == 0;
}

} // namespace

std::string AskPrinterControl(const std::string& host, int port, const std::string& method, const std::string& path,
                              const std::string& body)
{
    WSADATA data;
    // Each call starts and cleans up Winsock itself, so it pairs its own WSAStartup with
    // WSACleanup.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::string();
    std::string answer;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    // The host must be a dotted IPv4 literal, because inet_pton does no name lookup.
    if (s != INVALID_SOCKET && inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        // HTTP/1.0 makes the printer close the connection after answering, which is what ends the
        // recv loop below. Content-Length is always sent, as 0 for an empty body.
        const std::string request = method + " " + path + " HTTP/1.0\r\nHost: " + host +
                                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // A short send counts as a failure and leaves the answer empty.
        if (send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
            char buffer[8192];
            int got;
            while ((got = recv(s, buffer, sizeof(buffer), 0)) > 0)
                answer.append(buffer, static_cast<size_t>(got));
        }
    }
    // Closed on every path where the socket was created, including a failed connect.
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return answer;
}

bool ResetPrinter(const std::string& host, int port)
{
    return Answered200(AskPrinterControl(host, port, "POST", "/_sim/reset"));
}

CHeldAnswers::CHeldAnswers(const std::string& host, int port, const std::string& path)
    : m_host(host), m_port(port), m_path(path)
{
    // The hold counts as armed only on a 200; the path goes into the JSON without escaping.
    m_armed = Answered200(AskPrinterControl(host, port, "POST", "/_sim/hold", "{\"path\": \"" + path + "\"}"));
}

// Polls every 10 ms. stop is checked before each poll, and the deadline after each poll that does
// not find the request.
bool CHeldAnswers::WaitUntilHeld(const std::string& method, DWORD deadlineMs, const std::atomic<bool>& stop) const
{
    // The printer lists each held request as "METHOD target" in its "waiting" list.
    const std::string waiting = "\"" + method + " " + m_path + "\"";
    const ULONGLONG deadline = GetTickCount64() + deadlineMs;
    while (!stop.load()) {
        if (AskPrinterControl(m_host, m_port, "GET", "/_sim/hold").find(waiting) != std::string::npos)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(10);
    }
    return false;
}

bool CHeldAnswers::Release()
{
    // Unarmed means there is nothing to release, so no request is sent; a second Release after a
    // successful one is free.
    if (!m_armed)
        return true;
    // A failed release leaves m_armed set, so the destructor asks again.
    m_armed = !Answered200(AskPrinterControl(m_host, m_port, "POST", "/_sim/release"));
    return !m_armed;
}

// Counts the pattern's occurrences in the request record. The closing quote after the target keeps
// a target such as /Jobs/JobList/1 from matching /Jobs/JobList/10.
int CountPrinterRequests(const std::string& host, int port, const std::string& method, const std::string& target)
{
    const std::string answer = AskPrinterControl(host, port, "GET", "/_sim/requests");
    if (!Answered200(answer))
        return -1;
    // The record is JSON written one key per line, method before target.
    const std::string entry = "\"method\": \"" + method + "\",\n  \"target\": \"" + target + "\"";
    int count = 0;
    for (size_t at = answer.find(entry); at != std::string::npos; at = answer.find(entry, at + entry.size()))
        ++count;
    return count;
}

// The body for each match is the next body_base64 value after it. The status line is not checked,
// so an unreachable printer gives an empty list.
std::vector<std::string> PrinterBodies(const std::string& host, int port, const std::string& method,
                                       const std::string& target)
{
    const std::string answer = AskPrinterControl(host, port, "GET", "/_sim/requests");
    const std::string entry = "\"method\": \"" + method + "\",\n  \"target\": \"" + target + "\"";
    const std::string key = "\"body_base64\": \"";
    std::vector<std::string> bodies;
    for (size_t at = answer.find(entry); at != std::string::npos; at = answer.find(entry, at + entry.size())) {
        const size_t body = answer.find(key, at);
        if (body == std::string::npos)
            break;
        const size_t start = body + key.size();
        bodies.push_back(DecodeBase64(answer.substr(start, answer.find('"', start) - start)));
    }
    return bodies;
}

} // namespace KvConfigTest
