// The simulated printer's request record, read over its control channel with a plain socket.
#include "config/tests/ConfigTestSupport.h"

#include <ws2tcpip.h>

namespace KvConfigTest {

namespace {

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
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace

std::string AskPrinterControl(const std::string& host, int port, const std::string& method, const std::string& path)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::string();
    std::string answer;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    if (s != INVALID_SOCKET && inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = method + " " + path + " HTTP/1.0\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n";
        if (send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
            char buffer[8192];
            int got;
            while ((got = recv(s, buffer, sizeof(buffer), 0)) > 0)
                answer.append(buffer, static_cast<size_t>(got));
        }
    }
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    return answer;
}

bool ResetPrinter(const std::string& host, int port)
{
    return AskPrinterControl(host, port, "POST", "/_sim/reset").compare(0, 12, "HTTP/1.1 200") == 0;
}

int CountPrinterRequests(const std::string& host, int port, const std::string& method, const std::string& target)
{
    const std::string answer = AskPrinterControl(host, port, "GET", "/_sim/requests");
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0)
        return -1;
    // The record is JSON written one key per line, method before target.
    const std::string entry = "\"method\": \"" + method + "\",\n  \"target\": \"" + target + "\"";
    int count = 0;
    for (size_t at = answer.find(entry); at != std::string::npos; at = answer.find(entry, at + entry.size()))
        ++count;
    return count;
}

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
