/*
 * Provides loopback helpers for the discovery tests: a UDP peer, a one-thread HTTP server, a trace
 * capture and SOAP message builders. CWinsock must be alive before the socket classes are
 * constructed, because they call socket() in their constructors. CHttpPeer shares m_counts and the
 * two volatile flags between its server thread and the test thread. CTraceCapture writes
 * per-program logging settings to the registry, tells the library to reread them, and later reads
 * the UTF-16 log file back. Envelope, Header and VendorExtension return plain strings, and the
 * tests nest them into whole messages.
 */
#include "discovery/tests/DiscoveryTestSupport.h"

#include <rpc.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "foundation/logging/LogModules.h"

namespace KvDiscoveryTest {

CWinsock::CWinsock()
{
    WSADATA data;
    // Requests Winsock 2.2; WSACleanup in the destructor undoes it, so sockets must not outlive
    // this object.
    WSAStartup(0x0202, &data);
}

CWinsock::~CWinsock()
{
    WSACleanup();
}

CUdpPeer::CUdpPeer(unsigned short port)
{
    m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    // With port 0 the system picks a free port, and getsockname reads back the port actually
    // bound; for example, CUdpPeer() might end up on 53121, which Port() then reports.
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

CUdpPeer::~CUdpPeer()
{
    closesocket(m_socket);
}

bool CUdpPeer::Receive(std::string& data, sockaddr_in& from, DWORD timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_socket, &set);
    // Splits the millisecond time-out into seconds and microseconds; 1500 ms becomes {1, 500000}.
    timeval limit = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    // The first argument of select is ignored by Winsock; anything but exactly one ready socket,
    // including an error, counts as a time-out.
    if (select(0, &set, nullptr, nullptr, &limit) != 1) return false;
    // 65536 bytes holds any UDP datagram, so recvfrom never truncates one.
    std::vector<char> buffer(65536);
    int length = sizeof(from);
    const int n = recvfrom(m_socket, buffer.data(), static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &length);
    // A zero-length datagram still returns true, with data left empty.
    if (n < 0) return false;
    data.assign(buffer.data(), n);
    return true;
}

void CUdpPeer::SendTo(const std::string& data, const sockaddr_in& to)
{
    sendto(m_socket, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void CUdpPeer::SendTo(const std::string& data, unsigned short port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SendTo(data, to);
}

CHttpPeer::CHttpPeer(Handler handler) : m_handler(std::move(handler))
{
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 again, so several servers can run at once; m_port is set before the thread starts, so
    // Port() is valid as soon as the constructor returns.
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_listener, 8);
    // The thread captures this, so the object must stay in place until the destructor joins it.
    m_thread = std::thread([this] { Run(); });
}

CHttpPeer::~CHttpPeer()
{
    m_stop = true;
    // Closing the listener makes a pending select or accept fail, and Run then sees m_stop within
    // one loop.
    closesocket(m_listener);
    m_thread.join();
}

int CHttpPeer::Count(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // operator[] inserts a zero entry for an unseen path, so asking about a path never requested
    // returns 0.
    return m_counts[path];
}

int CHttpPeer::Total()
{
    std::lock_guard<std::mutex> lock(m_lock);
    int total = 0;
    for (const auto& entry : m_counts) total += entry.second;
    return total;
}

void CHttpPeer::Run()
{
    while (!m_stop) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listener, &set);
        // Polls every 100 ms so a stop request is noticed promptly; clients are served one at a
        // time on this thread.
        timeval limit = {0, 100000};
        if (select(0, &set, nullptr, nullptr, &limit) != 1) continue;
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        Serve(client);
        closesocket(client);
    }
}

void CHttpPeer::Serve(SOCKET client)
{
    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        const int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        request.append(buffer, n);
        // Reads until the blank line that ends the headers; a peer that closes first gets no
        // answer and is not counted.
        headEnd = request.find("\r\n\r\n");
    }
    size_t contentLength = 0;
    const size_t lengthAt = request.find("Content-Length:");
    // The header name match is case-sensitive and must fall before the blank line; 15 is the
    // length of "Content-Length:", and strtoul skips the blank after it.
    if (lengthAt != std::string::npos && lengthAt < headEnd) contentLength = std::strtoul(request.c_str() + lengthAt + 15, nullptr, 10);
    // Waits for the whole body: with headEnd 100 and Content-Length 20 it needs 124 bytes.
    while (request.size() < headEnd + 4 + contentLength) {
        const int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        request.append(buffer, n);
    }
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, path;
    line >> method >> path;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Counted before the handler runs, so a handler that inspects Count already sees its own
        // request.
        ++m_counts[path];
    }
    const Answer answer = m_handler(method, path, request.substr(headEnd + 4, contentLength));
    // The reason phrase is a fixed "X"; Connection: close matches closing the socket after each
    // request.
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Type: application/soap+xml\r\n" +
                           "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    if (m_dripMs == 0) {
        send(client, response.data(), static_cast<int>(response.size()), 0);
    } else {
        for (size_t i = 0; i < response.size() && !m_stop; ++i) {
            // In drip mode each byte is its own send, and a destructor's m_stop cuts the answer
            // short.
            if (send(client, response.data() + i, 1, 0) != 1) return;  // the client gave up
            Sleep(m_dripMs);
        }
    }
    // Ends the sending half so the client sees end of stream before Run closes the socket.
    shutdown(client, SD_SEND);
}

namespace {

// Settings under this program's own key, so that other test programs' logging settings (which may
// run at the same time in the same prefix) are neither read nor removed.
std::wstring LoggingKey()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    // Keeps only the executable's file name, after the last backslash or slash.
    return L"Software\\Orv\\Kv\\Logging\\" + full.substr(full.find_last_of(L"\\/") + 1);
}

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

} // namespace

CTraceCapture::CTraceCapture()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    m_file = std::wstring(folder) + L"kv_discovery_trace.log";
    // Removes any log left by an earlier run so Text reads only this test's lines.
    DeleteFileW(m_file.c_str());
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, LoggingKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    // The size counts the terminating null: a 40-character path is written as 82 bytes.
    SetValue(key, L"LogFileName", REG_SZ, m_file.c_str(), static_cast<DWORD>((m_file.size() + 1) * sizeof(wchar_t)));
    const DWORD categories = 0x2C0;  // errors, warnings, debug lines
    SetValue(key, L"LogCategories", REG_DWORD, &categories, sizeof(categories));
    RegCloseKey(key);
    // Makes the library drop its cached settings, so logging into m_file starts without a restart.
    if (g_pLogDiscoveryLib != nullptr) g_pLogDiscoveryLib->ExpireSettings();
}

CTraceCapture::~CTraceCapture()
{
    // Deletes the whole per-program key, then expires the settings again so logging stops using
    // them.
    RegDeleteTreeW(HKEY_CURRENT_USER, LoggingKey().c_str());
    if (g_pLogDiscoveryLib != nullptr) g_pLogDiscoveryLib->ExpireSettings();
}

std::wstring CTraceCapture::Text() const
{
    // Share flags let the logger keep the file open and writing while it is read.
    HANDLE file = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // The bytes are read as UTF-16 text; an odd trailing byte is dropped by the division.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

int CTraceCapture::Count(const std::wstring& text) const
{
    const std::wstring all = Text();
    int count = 0;
    // Each search resumes after the previous match, so matches never overlap: "aa" in "aaaa"
    // counts 2.
    for (size_t at = all.find(text); at != std::wstring::npos; at = all.find(text, at + text.size())) ++count;
    return count;
}

std::string MessageIdOf(const std::string& message)
{
    const size_t open = message.find("MessageID");
    if (open == std::string::npos) return std::string();
    const size_t start = message.find('>', open);
    // Takes the text from the first '>' after "MessageID" up to the next '<':
    // "<wsa:MessageID>urn:uuid:1</wsa:MessageID>" gives "urn:uuid:1".
    const size_t end = message.find('<', start);
    if (start == std::string::npos || end == std::string::npos) return std::string();
    return message.substr(start + 1, end - start - 1);
}

std::string VendorNamespaces()
{
    const std::string domain = "http://" KV_SCHEMA_DOMAIN_A;
    // Starts with a blank so it can be appended straight into a start tag.
    return " xmlns:pwg=\"" + domain + "/schemas/imaging/con/pwg/sm/1.0\" xmlns:dd=\"" + domain +
           "/schemas/imaging/con/dictionaries/1.0\" xmlns:orvd=\"" + domain + "/schemas/imaging/con/discovery/2006/09/19\"";
}

std::string Envelope(const std::string& header, const std::string& body)
{
    // The header is inserted verbatim before soap:Body, so it must carry its own soap:Header
    // element, as Header's output does.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"" +
           VendorNamespaces() + ">" + header + "<soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

std::string Header(const std::string& messageId, const std::string& action, const std::string& relatesTo)
{
    std::string header = "<soap:Header><wsa:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To><wsa:Action>"
                         "http://schemas.xmlsoap.org/ws/2005/04/discovery/" + action + "</wsa:Action>";
    // An empty messageId leaves MessageID out, which gives messages that have no ID.
    if (!messageId.empty()) header += "<wsa:MessageID>" + messageId + "</wsa:MessageID>";
    if (!relatesTo.empty()) header += "<wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo>";
    // Every message has the same AppSequence, instance 1 and number 1.
    header += "<wsd:AppSequence InstanceId=\"1\" MessageNumber=\"1\"/></soap:Header>";
    return header;
}

std::string VendorExtension(const std::string& uuid, const std::string& more)
{
    // The device fields are fixed; only the UUID and the extra children vary.
    std::string extension = "<orvd:VendorExtension><dd:HardwareAddress>02:11:22:33:44:55</dd:HardwareAddress>";
    if (!uuid.empty()) extension += "<dd:UUID>" + uuid + "</dd:UUID>";
    extension += "<dd:IPv4Address>10.0.0.7</dd:IPv4Address><dd:IPv6Address/><dd:Hostname>printer7</dd:Hostname>"
                 "<pwg:DeviceId>MFG:Acme;MDL:Laser 9;</pwg:DeviceId><pwg:SerialNumber>SN7</pwg:SerialNumber>"
                 "<pwg:Services>Print9100 VEDRA</pwg:Services>" + more + "</orvd:VendorExtension>";
    return extension;
}

std::string NewMessageId()
{
    UUID uuid;
    UuidCreate(&uuid);
    RPC_CSTR text = nullptr;
    UuidToStringA(&uuid, &text);
    // The result has the form "urn:uuid:" plus the lowercase hyphenated UUID text, and a new one
    // is made on each call.
    std::string id = "urn:uuid:" + std::string(reinterpret_cast<char*>(text));
    RpcStringFreeA(&text);
    return id;
}

} // namespace KvDiscoveryTest
