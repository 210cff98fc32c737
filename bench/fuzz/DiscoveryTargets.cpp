// Discovery messages through the library's own sessions and the generated serializers: Hello and
// Bye at a listener, ProbeMatches and ResolveMatches at a prober (datagrams over loopback), and the
// directed probe's HTTP answer from a loopback server. What a session takes is walked as the
// search walks it, through the vendor extension's parsers (never its metadata queries: a mutated
// message may name any address).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <thread>

#include "bench/fuzz/FuzzHarness.h"
#include "discovery/VendorExtensionParsers.h"
#include "discovery/WSDSession.h"
#include "WsdH.h"

namespace KvFuzz {

namespace {

using KvDiscovery::CWSDSession;

// The MessageID that the captured answers relate to; the driver puts its prober's in its place.
const char kProbeIdPlaceholder[] = "uuid:00000000-0000-4000-8000-00000000f022";

// Converts a NUL-terminated UTF-8 string to UTF-16, giving an empty string for null or empty
// input. The first call measures the length including the terminator, so for "ab" length is 3 and
// a two-character string is filled by the second call.
std::wstring FromUtf8(const char* text)
{
    if (text == nullptr) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    return wide;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    // Each search resumes after the text just inserted, so a replacement that contains the
    // searched text is not matched again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A fresh MessageID of the captured one's length, so a message is never refused as a duplicate.
void FreshMessageId(std::string& text, uint64_t number)
{
    // Only the first MessageID element is rewritten, and the text is left unchanged if either tag
    // is missing. The number is padded to twelve hex digits, so number 26 gives an identifier
    // ending in 00000000001a.
    const std::string open = "<wsa:MessageID>", close = "</wsa:MessageID>";
    const size_t begin = text.find(open);
    if (begin == std::string::npos) return;
    const size_t end = text.find(close, begin);
    if (end == std::string::npos) return;
    char id[64];
    std::snprintf(id, sizeof(id), "urn:uuid:f0220000-0000-4000-8000-%012llx", static_cast<unsigned long long>(number));
    text.replace(begin + open.size(), end - begin - open.size(), id);
}

// What the search reads of a match: the endpoint, the addresses and the vendor extension.
template <class TMatch>
void WalkMatch(const TMatch& match)
{
    const orvd__VendorExtensionType& extension = match.orvd__VendorExtension;
    // The volatile sum makes each read and parse below count as used, so the compiler keeps the
    // work being fuzzed.
    volatile size_t sum = FromUtf8(match.wsa__EndpointReference.wsa__Address).size();
    sum = sum + FromUtf8(match.wsd__Types).size();
    // XAddrs is a space-separated list, and only its first address goes through the address
    // parser.
    std::wstring first = FromUtf8(match.wsd__XAddrs);
    const size_t blank = first.find(L' ');
    if (blank != std::wstring::npos) first.erase(blank);
    sum = sum + KvDiscovery::CDeviceAddressParser(first).GetAddress().size();
    for (const char* text : {extension.dd__UUID, extension.dd__HardwareAddress, extension.dd__Hostname,
                             extension.dd__IPv4Address, extension.pwg__SerialNumber, extension.dd__SimAddress})
        sum = sum + FromUtf8(text).size();
    // The item pointer is checked as well as the count, so a message with a count but no array
    // reads nothing.
    for (int i = 0; i < extension.dd__IPv6Address.__sizeitem && extension.dd__IPv6Address.item != nullptr; ++i)
        sum = sum + FromUtf8(extension.dd__IPv6Address.item[i]).size();
    const KvDiscovery::CDeviceIdParser deviceId(FromUtf8(extension.pwg__DeviceId));
    sum = sum + deviceId.GetValue(L"MFG").size() + deviceId.GetValue(L"MDL").size();
    // These optional fields are parsed only when the message carries them.
    if (extension.pwg__Services != nullptr) sum = sum + KvDiscovery::CDeviceServicesParser(FromUtf8(extension.pwg__Services)).m_services;
    if (extension.pwg__AdapterType != nullptr)
        sum = sum + KvDiscovery::CAdapterTypeParser(FromUtf8(extension.pwg__AdapterType)).m_adapterType;
    if (extension.dd__ManageabilityContractID != nullptr)
        sum = sum + KvDiscovery::IsManageabilityContractMarked(FromUtf8(extension.dd__ManageabilityContractID));
}

// Gives Refused unless the session both begins a receive and decodes the expected answer. A probe
// walks every ProbeMatch, and a resolve walks its single ResolveMatch.
Outcome ReadMatches(CWSDSession& session, bool probe)
{
    Outcome outcome = Outcome::Refused;
    if (session.ReceiveBegin()) {
        if (probe) {
            wsd__ProbeMatchesOrvType* matches = nullptr;
            if (session.ReceiveProbeMatches(&matches)) {
                for (int i = 0; i < matches->__sizeProbeMatch; ++i) WalkMatch(matches->wsd__ProbeMatch[i]);
                outcome = Outcome::Accepted;
            }
        } else {
            wsd__ResolveMatchesOrvType* matches = nullptr;
            if (session.ReceiveResolveMatches(&matches)) {
                WalkMatch(*matches->wsd__ResolveMatch);
                outcome = Outcome::Accepted;
            }
        }
    }
    // ReceiveEnd runs whether or not ReceiveBegin succeeded, so each input ends its receive before
    // the next one starts.
    session.ReceiveEnd();
    return outcome;
}

// Waits up to timeoutMs for the session's read event and then clears it, so the next input's wait
// starts from an unset event. A missing event or a timeout gives false.
bool WaitRead(CWSDSession& session, DWORD timeoutMs)
{
    WSAEVENT event = session.GetReadEvent();
    if (event == nullptr || WSAWaitForMultipleEvents(1, &event, FALSE, timeoutMs, FALSE) != WSA_WAIT_EVENT_0) return false;
    WSAResetEvent(event);
    return true;
}

// Keeps Winsock (version 2.2) started for the object's lifetime. Each target declares it as its
// first member, so it is built before their sockets and sessions and destroyed after them.
class CWinsockUser {
public:
    CWinsockUser()
    {
        WSADATA data;
        WSAStartup(0x0202, &data);
    }
    ~CWinsockUser() { WSACleanup(); }
};

// ---------------------------------------------------------------------------------------------
// Datagrams

class CSoapTarget : public ITarget {
public:
    ~CSoapTarget() override
    {
        if (m_peer != INVALID_SOCKET) closesocket(m_peer);
    }

    const char* Name() const override { return "soap"; }

    bool Prepare() override
    {
        // The peer socket binds loopback with port 0, so the system picks a free port, which
        // getsockname then reads back.
        m_peer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
        int length = sizeof(address);
        getsockname(m_peer, reinterpret_cast<sockaddr*>(&address), &length);
        // The listener binds a port of its own choosing; another run may hold the first one tried.
        bool bound = false;
        for (unsigned attempt = 0; attempt < 20 && !bound; ++attempt) {
            // The port is spread by process id and attempt. For process 1000, attempt 0 gives
            // 41000 + 7000 = 48000 and attempt 1 gives 48131; every port lies in 41000..60999.
            m_listenerPort = static_cast<unsigned short>(41000 + (GetCurrentProcessId() * 7 + attempt * 131) % 20000);
            // A fresh session for each attempt, so a failed Bind leaves nothing behind.
            m_listener.reset(new CWSDSession());
            m_listener->SetPort(m_listenerPort);
            bound = m_listener->Bind("127.0.0.1");
        }
        if (!bound || m_listener->GetReadEvent() == nullptr) return false;
        m_prober.SetPort(ntohs(address.sin_port));
        if (!m_prober.SendProbe("", "127.0.0.1", "orvd:orvDevice", SO_BROADCAST)) return false;
        // The probe tells the peer where the prober listens.
        char buffer[65536];
        int fromLength = sizeof(m_prober_address);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_peer, &set);
        timeval limit = {5, 0};
        // Waits at most 5 s for the probe; Winsock ignores select's first argument.
        if (select(0, &set, nullptr, nullptr, &limit) != 1) return false;
        // The sender's address is kept: every answer of a run is sent back to it.
        if (recvfrom(m_peer, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&m_prober_address), &fromLength) <= 0)
            return false;
        return m_prober.GetReadEvent() != nullptr;
    }

    void Complete(std::string& input) override
    {
        // The fresh identifier goes in first, then the placeholder becomes the prober's last
        // MessageID, so the answers relate to the probe sent in Prepare.
        FreshMessageId(input, ++m_messages);
        Replace(input, kProbeIdPlaceholder, m_prober.GetLastMessageId());
        if (input.size() > 65000) input.resize(65000);  // the largest datagram loopback carries
    }

    Outcome Run(const Sample& sample, const std::string& input) override
    {
        // Samples named Hello* or Bye* go to the listener's port. All others go to the prober, and
        // those named Probe* are read as ProbeMatches while the rest are read as ResolveMatches.
        const bool toListener = sample.name.find("Hello") == 0 || sample.name.find("Bye") == 0;
        sockaddr_in to = m_prober_address;
        if (toListener) {
            to.sin_family = AF_INET;
            to.sin_port = htons(m_listenerPort);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        sendto(m_peer, input.data(), static_cast<int>(input.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        CWSDSession& session = toListener ? *m_listener : m_prober;
        // A message the session drops raises no read event, and after 2 s it counts as Refused.
        if (!WaitRead(session, 2000)) return Outcome::Refused;
        if (!toListener) return ReadMatches(session, sample.name.find("Probe") == 0);
        Outcome outcome = Outcome::Refused;
        if (session.ReceiveBegin()) {
            if (sample.name.find("Hello") == 0) {
                wsd__HelloOrvType* hello = nullptr;
                if (session.ReceiveHello(&hello)) {
                    WalkMatch(*hello);
                    outcome = Outcome::Accepted;
                }
            } else {
                wsd__ByeOrvType* bye = nullptr;
                if (session.ReceiveBye(&bye)) {
                    WalkMatch(*bye);
                    outcome = Outcome::Accepted;
                }
            }
        }
        session.ReceiveEnd();
        return outcome;
    }

private:
    CWinsockUser m_winsock;
    SOCKET m_peer = INVALID_SOCKET;
    unsigned short m_listenerPort = 0;
    std::unique_ptr<CWSDSession> m_listener;
    CWSDSession m_prober;
    sockaddr_in m_prober_address = {};
    uint64_t m_messages = 0;
};

// ---------------------------------------------------------------------------------------------
// The directed probe

class CProbeTarget : public ITarget {
public:
    ~CProbeTarget() override
    {
        // The shutdown order matters. Setting stop and closing the listener makes a blocked accept
        // fail, and setting the event ends a wait in Serve, so the join can return before the
        // event handle is closed.
        m_stop = true;
        if (m_listener != INVALID_SOCKET) closesocket(m_listener);
        SetEvent(m_answerReady);
        if (m_server.joinable()) m_server.join();
        CloseHandle(m_answerReady);
    }

    const char* Name() const override { return "probe"; }
    bool Unavailable() const override { return m_unavailable; }

    bool Prepare() override
    {
        // An auto-reset event: each SetEvent releases one wait in Serve.
        m_answerReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // The directed probe goes to port 80 of an address: the server takes the first free one of
        // this driver's range (a concurrent run may hold another).
        for (unsigned host = 1; host <= 16 && m_target.empty(); ++host) {
            SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(80);
            // The host number is the last octet; host 3 gives 127.81.1.3. The loop stops at the
            // first address where both bind and listen succeed.
            address.sin_addr.s_addr = htonl((127u << 24) | (81u << 16) | (1u << 8) | host);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(listener, 4) == 0) {
                m_listener = listener;
                m_target = "127.81.1." + std::to_string(host);
            } else {
                closesocket(listener);
            }
        }
        if (m_target.empty()) {
            std::fprintf(stderr, "probe: no port 80 on 127.81.1.1-16 (needs the right to bind port 80)\n");
            m_unavailable = true;
            return false;
        }
        // The server thread starts only once the listener is ready.
        m_server = std::thread([this] { Serve(); });
        m_session.SetTimeLimit(3000);
        return true;
    }

    // The probe goes out first: its MessageID is what the answer must relate to.
    void Complete(std::string& input) override
    {
        // The probe is sent before the run, so its request is already pending at Serve when Run
        // supplies the answer. If sending fails, Run refuses the input.
        m_sent = m_session.SendProbe("", m_target.c_str(), nullptr, 0);
        FreshMessageId(input, ++m_messages);
        Replace(input, kProbeIdPlaceholder, m_session.GetLastMessageId());
    }

    Outcome Run(const Sample&, const std::string& input) override
    {
        if (!m_sent) return Outcome::Refused;
        {
            // The answer is written under the lock because Serve copies it on its own thread.
            std::lock_guard<std::mutex> hold(m_answerLock);
            m_answer = input;
        }
        SetEvent(m_answerReady);
        // As the search by address waits: for the answer, then reads it.
        if (!WaitRead(m_session, 5000)) return Outcome::Refused;
        return ReadMatches(m_session, true);
    }

private:
    // One connection per probe: reads the request, writes the answer as it is, closes.
    void Serve()
    {
        while (!m_stop) {
            // Once the destructor closes the listener, accept fails and the loop rechecks m_stop.
            SOCKET client = accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            DWORD sendLimitMs = 3000;
            // The send timeout keeps a client that stops reading from blocking the server thread
            // for more than about 3 s per send.
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimitMs), sizeof(sendLimitMs));
            ReadRequest(client);
            // If Run gives no answer within 5 s, or the target is stopping, the connection closes
            // without an answer.
            if (WaitForSingleObject(m_answerReady, 5000) == WAIT_OBJECT_0 && !m_stop) {
                std::string answer;
                {
                    std::lock_guard<std::mutex> hold(m_answerLock);
                    answer = m_answer;
                }
                for (size_t sent = 0; sent < answer.size();) {
                    // The answer goes out in chunks of at most 64 KiB until everything is sent or
                    // a send fails.
                    const int n = send(client, answer.data() + sent, static_cast<int>(std::min<size_t>(answer.size() - sent, 65536)), 0);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            // Shutting down the send side marks the end of the answer for the reading session.
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    // Reads until the headers end and Content-Length more bytes have arrived, or until the client
    // closes or is silent for 2 s. For headers ending at offset 100 with Content-Length 50, it
    // needs 154 bytes; without that header, the body counts as empty.
    static void ReadRequest(SOCKET client)
    {
        std::string request;
        char buffer[8192];
        for (;;) {
            const size_t headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t lengthAt = request.find("Content-Length: ");
                const size_t length = lengthAt == std::string::npos ? 0 : strtoul(request.c_str() + lengthAt + 16, nullptr, 10);
                if (request.size() >= headerEnd + 4 + length) return;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            timeval limit = {2, 0};
            if (select(0, &set, nullptr, nullptr, &limit) != 1) return;
            const int n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
        }
    }

    CWinsockUser m_winsock;
    SOCKET m_listener = INVALID_SOCKET;
    std::string m_target;
    std::thread m_server;
    HANDLE m_answerReady = nullptr;
    std::mutex m_answerLock;
    std::string m_answer;
    // Atomic because the server thread reads it while the destructor sets it.
    std::atomic<bool> m_stop{false};
    CWSDSession m_session;
    // Set by each Complete and checked by the Run that follows it.
    bool m_sent = false;
    bool m_unavailable = false;
    uint64_t m_messages = 0;
};

} // namespace

std::unique_ptr<ITarget> CreateSoapTarget()
{
    // The object does nothing until the harness calls Prepare.
    return std::unique_ptr<ITarget>(new CSoapTarget());
}

std::unique_ptr<ITarget> CreateProbeTarget()
{
    return std::unique_ptr<ITarget>(new CProbeTarget());
}

} // namespace KvFuzz
