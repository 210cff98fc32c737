// The SOAP-over-UDP session against a loopback peer: what it sends, and which answers it takes.
#include <gtest/gtest.h>

#include "discovery/WSDSession.h"
#include "discovery/tests/DiscoveryTestSupport.h"
#include "WsdH.h"

using namespace KvDiscovery;
using namespace KvDiscoveryTest;

namespace {

// Waits for the session's read event and returns true only when it is signalled within timeoutMs.
// A null event, a time-out or a wait failure all give false. The event is reset after a signal, so
// the next call waits for a new one.
bool WaitRead(CWSDSession& session, DWORD timeoutMs)
{
    WSAEVENT event = session.GetReadEvent();
    if (event == nullptr) return false;
    if (WSAWaitForMultipleEvents(1, &event, FALSE, timeoutMs, FALSE) != WSA_WAIT_EVENT_0) return false;
    WSAResetEvent(event);
    return true;
}

// A prober session that sent one Probe to the peer; the peer knows the sender and the MessageID.
class ProbeExchange : public ::testing::Test {
protected:
    // The order matters here. SetPort comes first so that the Probe reaches the peer. The peer's
    // Receive then fills m_sender with the session's own address, which Answer replies to. A read
    // event only exists once the Probe has gone out.
    void SetUp() override
    {
        m_session.SetPort(m_peer.Port());
        // The SO_BROADCAST flag is what gives the repeated copies counted in
        // MulticastMessageGoesOutFourTimesWithTheSameMessageId.
        ASSERT_TRUE(m_session.SendProbe("", "127.0.0.1", "orvd:orvDevice", SO_BROADCAST));
        ASSERT_TRUE(m_peer.Receive(m_probe, m_sender, 2000));
        ASSERT_NE(nullptr, m_session.GetReadEvent());
    }

    // Sends the answer and runs the reader as the per-address search does.
    bool Answer(const std::string& message, wsd__ProbeMatchesOrvType** matches)
    {
        m_peer.SendTo(message, m_sender);
        if (!WaitRead(m_session, 2000)) return false;
        // ReceiveProbeMatches runs only after ReceiveBegin accepts the envelope, so false can come
        // from either step. Callers follow with ReceiveEnd whatever the result, as each test here
        // does.
        return m_session.ReceiveBegin() && m_session.ReceiveProbeMatches(matches);
    }

    // The MessageID defaults to a fresh one, so two answers in one test are not taken as
    // duplicates. SameDatagramTwiceIsADuplicate passes a fixed id to get exactly that.
    std::string Matches(const std::string& relatesTo, const std::string& match, const std::string& id = NewMessageId())
    {
        return Envelope(Header(id, "ProbeMatches", relatesTo), "<wsd:ProbeMatches>" + match + "</wsd:ProbeMatches>");
    }

    static std::string Match(const std::string& inside)
    {
        return "<wsd:ProbeMatch>" + inside + "</wsd:ProbeMatch>";
    }

    static std::string Epr(const std::string& address)
    {
        return "<wsa:EndpointReference><wsa:Address>" + address + "</wsa:Address></wsa:EndpointReference>";
    }

    // Members are built in declaration order and destroyed in reverse. Declared first, this one
    // outlives the peer and the session below it.
    CWinsock m_winsock;
    CUdpPeer m_peer;
    CWSDSession m_session;
    std::string m_probe;
    // Filled by SetUp's Receive and overwritten by any later Receive into it; every reply is sent
    // here.
    sockaddr_in m_sender = {};
};

TEST_F(ProbeExchange, ProbeEnvelopeCarriesTheAddressingHeaderAndType)
{
    const char* expected[] = {
        "http://www.w3.org/2003/05/soap-envelope",
        "<wsa:MessageID SOAP-ENV:mustUnderstand=\"true\">uuid:",
        "<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:Address></wsa:ReplyTo>",
        "<wsa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>",
        "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>",
        "<wsd:Probe><wsd:Types>orvd:orvDevice</wsd:Types></wsd:Probe>",
        "xmlns:orvd=\"http://" KV_SCHEMA_DOMAIN_A "/schemas/imaging/con/discovery/2006/09/19\"",
        "xmlns:dd=\"http://" KV_SCHEMA_DOMAIN_A "/schemas/imaging/con/dictionaries/1.0\"",
        "xmlns:pwg=\"http://" KV_SCHEMA_DOMAIN_A "/schemas/imaging/con/pwg/sm/1.0\"",
    };
    // On a miss, prints the fragment that was not found and the whole Probe.
    for (const char* text : expected) EXPECT_NE(std::string::npos, m_probe.find(text)) << text << "\n" << m_probe;
    // A Probe opens an exchange, so it relates to no earlier message.
    EXPECT_EQ(std::string::npos, m_probe.find("RelatesTo"));
    // Answers are matched against this recorded id, so it must be the one that went out on the
    // wire.
    EXPECT_EQ(m_session.GetLastMessageId(), MessageIdOf(m_probe));
    // The header members come in this order.
    EXPECT_LT(m_probe.find("MessageID"), m_probe.find("ReplyTo"));
    // The test searches for "wsa:To" rather than "To", because "To" would first be found inside
    // "ReplyTo".
    EXPECT_LT(m_probe.find("ReplyTo"), m_probe.find("wsa:To"));
    EXPECT_LT(m_probe.find("wsa:To"), m_probe.find("wsa:Action"));
}

TEST_F(ProbeExchange, MulticastMessageGoesOutFourTimesWithTheSameMessageId)
{
    // The count starts at 1 for the copy SetUp already received.
    int copies = 1;
    const DWORD start = GetTickCount();
    // GetRepeatDelay turns INFINITE once no repeat is left. The 5000 ms bound stops the loop if it
    // never does.
    while (m_session.GetRepeatDelay() != INFINITE && GetTickCount() - start < 5000) {
        Sleep(m_session.GetRepeatDelay());
        m_session.RepeatSend();
        std::string copy;
        sockaddr_in from;
        ASSERT_TRUE(m_peer.Receive(copy, from, 1000));
        // Each repeat is the same bytes, MessageID included.
        EXPECT_EQ(m_probe, copy);
        ++copies;
    }
    // Four copies means the first send plus three repeats.
    EXPECT_EQ(4, copies);
    const DWORD elapsed = GetTickCount() - start;
    // The lower bound is 50 + 100 + 200 = 350 ms, minus 30 ms of slack for the coarse resolution
    // of GetTickCount, which gives 320. The upper bound is 1750 ms.
    EXPECT_GE(elapsed, 50u + 100u + 200u - 30u);  // first delay at least 50 ms, then doubled twice
    EXPECT_LE(elapsed, 250u + 500u + 500u + 500u);
}

TEST_F(ProbeExchange, AnswerRelatedToTheProbeIsTakenEvenInOtherLetterCase)
{
    std::string upper = m_session.GetLastMessageId();
    // The cast to unsigned char keeps toupper defined for every byte.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    wsd__ProbeMatchesOrvType* matches = nullptr;
    // XAddrs before the endpoint reference, a foreign element before the extension: all read.
    ASSERT_TRUE(Answer(Matches(upper, Match("<wsd:XAddrs>http://10.0.0.7:3911/</wsd:XAddrs>" + Epr("urn:uuid:abc") +
                                            "<wsd:MetadataVersion>2</wsd:MetadataVersion><x:Foreign xmlns:x=\"urn:x\">1</x:Foreign>" +
                                            VendorExtension("uuid-7"))),
                       &matches));
    // Exactly one ProbeMatch element was sent, so exactly one must come back.
    ASSERT_EQ(1, matches->__sizeProbeMatch);
    const wsd__ProbeMatchOrvType& match = matches->wsd__ProbeMatch[0];
    EXPECT_STREQ("urn:uuid:abc", match.wsa__EndpointReference.wsa__Address);
    EXPECT_STREQ("http://10.0.0.7:3911/", match.wsd__XAddrs);
    EXPECT_EQ(2u, match.wsd__MetadataVersion);
    EXPECT_STREQ("uuid-7", match.orvd__VendorExtension.dd__UUID);
    // The serial number comes from the VendorExtension text the answer was built with, not from
    // the UUID passed to it.
    EXPECT_STREQ("SN7", match.orvd__VendorExtension.pwg__SerialNumber);
    EXPECT_EQ(1, match.__size);  // the foreign element kept as an extra
    // ReceiveEnd closes what ReceiveBegin opened; matches is read only before it.
    m_session.ReceiveEnd();
}

// One refused ProbeMatches case. name becomes the test name's suffix. withExtensionUuid false
// passes an empty UUID to VendorExtension. traceLine is the exact text that must be traced once.
struct RefusedAnswer {
    const char* name;
    // relatesTo: "=" the probe's MessageID, "" none, else the text.
    const char* relatesTo;
    bool withExtensionUuid;
    const wchar_t* traceLine;
};

const RefusedAnswer g_refused[] = {
    {"WrongRelatesTo", "uuid:00000000-0000-0000-0000-000000000000", true, L"Wrong RelatesTo value in SOAP header"},
    {"MissingRelatesTo", "", true, L"Missing RelatesTo value in SOAP header"},
    {"NoVendorUuid", "=", false, L"ProbeMatches without a vendor extension's UUID dropped"},
};

// The parameter joins the ProbeExchange fixture, so each case gets a fresh session and Probe from
// SetUp.
class RefusedProbeAnswer : public ProbeExchange, public ::testing::WithParamInterface<RefusedAnswer> {};

TEST_P(RefusedProbeAnswer, IsDroppedWithATraceLine)
{
    // The capture is made before the answer whose trace line the test counts.
    CTraceCapture trace;
    const RefusedAnswer& c = GetParam();
    // "=" is resolved here, because the Probe's MessageID only exists after SetUp.
    const std::string relatesTo = std::string(c.relatesTo) == "=" ? m_session.GetLastMessageId() : c.relatesTo;
    wsd__ProbeMatchesOrvType* matches = nullptr;
    EXPECT_FALSE(Answer(Matches(relatesTo, Match(Epr("urn:uuid:abc") + VendorExtension(c.withExtensionUuid ? "u" : ""))), &matches));
    m_session.ReceiveEnd();
    // The streamed size of the captured text helps read a failure.
    EXPECT_EQ(1, trace.Count(c.traceLine)) << trace.Text().size();
}

// The lambda makes test names such as
// Answers/RefusedProbeAnswer.IsDroppedWithATraceLine/WrongRelatesTo.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedProbeAnswer, ::testing::ValuesIn(g_refused),
                         [](const ::testing::TestParamInfo<RefusedAnswer>& info) { return std::string(info.param.name); });

// Only the latest Probe's MessageID is accepted in RelatesTo. An answer to the first Probe passes
// ReceiveBegin but fails ReceiveProbeMatches.
TEST_F(ProbeExchange, AnswerToAnEarlierProbeOfTheSessionIsRefused)
{
    CTraceCapture trace;
    const std::string first = m_session.GetLastMessageId();
    // A second Probe, with no type, replaces the session's last MessageID.
    ASSERT_TRUE(m_session.SendProbe("", "127.0.0.1", nullptr, SO_BROADCAST));
    std::string second;
    ASSERT_TRUE(m_peer.Receive(second, m_sender, 2000));
    EXPECT_EQ(m_session.GetLastMessageId(), MessageIdOf(second));
    wsd__ProbeMatchesOrvType* matches = nullptr;
    m_peer.SendTo(Matches(first, Match(Epr("a") + VendorExtension("u"))), m_sender);
    ASSERT_TRUE(WaitRead(m_session, 2000));
    EXPECT_TRUE(m_session.ReceiveBegin());
    EXPECT_FALSE(m_session.ReceiveProbeMatches(&matches));
    m_session.ReceiveEnd();
    EXPECT_EQ(1, trace.Count(L"Wrong RelatesTo value in SOAP header"));
    // The answer to the latest probe is taken.
    EXPECT_TRUE(Answer(Matches(m_session.GetLastMessageId(), Match(Epr("a") + VendorExtension("u"))), &matches));
    m_session.ReceiveEnd();
}

// Replaying one answer must be refused by ReceiveBegin the second time, even when its MessageID
// differs only in letter case.
TEST_F(ProbeExchange, SameDatagramTwiceIsADuplicate)
{
    CTraceCapture trace;
    const std::string message = Matches(m_session.GetLastMessageId(), Match(Epr("a") + VendorExtension("u")), "uuid:Dup-1");
    wsd__ProbeMatchesOrvType* matches = nullptr;
    EXPECT_TRUE(Answer(message, &matches));
    m_session.ReceiveEnd();
    std::string same = message;
    // The 10 characters of "uuid:Dup-1" are replaced by the same text in other case. The header's
    // MessageID is the first place that text appears, since RelatesTo carries the Probe's
    // lowercase id.
    same.replace(same.find("uuid:Dup-1"), 10, "UUID:dUP-1");  // letter case does not make it new
    m_peer.SendTo(same, m_sender);
    ASSERT_TRUE(WaitRead(m_session, 2000));
    EXPECT_FALSE(m_session.ReceiveBegin());
    m_session.ReceiveEnd();
    // The trace line quotes the id as it was received.
    EXPECT_EQ(1, trace.Count(L"Message ID (UUID:dUP-1) is a duplicate"));
}

struct BadEnvelope {
    const char* name;
    // A function pointer, so each case builds its text when the test runs, with fresh MessageIDs.
    std::string (*make)();
};

// In NoHeader, adding std::string() makes the lambda return std::string, so it converts to the
// make pointer type. The cases cover a missing header, a header without MessageID, an unknown
// mustUnderstand header, non-XML bytes and an envelope cut at 200 characters.
const BadEnvelope g_badEnvelopes[] = {
    {"NoHeader", [] { return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body/></soap:Envelope>" + std::string(); }},
    {"HeaderWithoutMessageId", [] { return Envelope(Header("", "ProbeMatches", "x"), "<wsd:ProbeMatches/>"); }},
    {"UnknownMustUnderstandHeader", [] {
         // SOAP requires a receiver to refuse a message carrying a mustUnderstand header it does
         // not process.
         return Envelope("<soap:Header><wsa:MessageID>" + NewMessageId() +
                             "</wsa:MessageID><z:Secret xmlns:z=\"urn:z\" soap:mustUnderstand=\"true\">1</z:Secret></soap:Header>",
                         "<wsd:ProbeMatches/>");
     }},
    {"NotXml", [] { return std::string("\x01\x02 definitely not XML <<<"); }},
    {"Truncated", [] { return Envelope(Header(NewMessageId(), "Hello"), "<wsd:Hello>").substr(0, 200); }},
};

class RefusedEnvelope : public ProbeExchange, public ::testing::WithParamInterface<BadEnvelope> {};

TEST_P(RefusedEnvelope, ReceiveBeginRefusesIt)
{
    m_peer.SendTo(GetParam().make(), m_sender);
    ASSERT_TRUE(WaitRead(m_session, 2000));
    EXPECT_FALSE(m_session.ReceiveBegin());
    // ReceiveEnd is called even after a refused ReceiveBegin.
    m_session.ReceiveEnd();
}

INSTANTIATE_TEST_SUITE_P(Envelopes, RefusedEnvelope, ::testing::ValuesIn(g_badEnvelopes),
                         [](const ::testing::TestParamInfo<BadEnvelope>& info) { return std::string(info.param.name); });

// The Hello/Bye listener on a loopback port.
class ListenerExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Spreads test processes over ports 40000 to 59999. For example, process id 12345 gives
        // port 52345. The result always fits in an unsigned short.
        m_port = static_cast<unsigned short>(40000 + (GetCurrentProcessId() % 20000));
        m_session.SetPort(m_port);
        // Binding to the chosen port is what lets a peer send to it without a prior Probe.
        ASSERT_TRUE(m_session.Bind("127.0.0.1"));
        ASSERT_NE(nullptr, m_session.GetReadEvent());
    }

    // Returns true only when the datagram arrives within 2000 ms and ReceiveBegin accepts it. The
    // test then picks the reader and calls ReceiveEnd.
    bool Deliver(const std::string& message)
    {
        m_peer.SendTo(message, m_port);
        return WaitRead(m_session, 2000) && m_session.ReceiveBegin();
    }

    CWinsock m_winsock;
    CUdpPeer m_peer;
    CWSDSession m_session;
    unsigned short m_port = 0;
};

TEST_F(ListenerExchange, HelloWithVendorExtensionIsTaken)
{
    ASSERT_TRUE(Deliver(Envelope(Header(NewMessageId(), "Hello"),
                                 "<wsd:Hello><wsa:EndpointReference><wsa:Address>urn:uuid:h</wsa:Address></wsa:EndpointReference>"
                                 "<wsd:Types>orvd:orvDevice</wsd:Types><wsd:MetadataVersion>1</wsd:MetadataVersion>" +
                                     VendorExtension("u1", "<dd:UUID>second</dd:UUID>") + "</wsd:Hello>")));
    wsd__HelloOrvType* hello = nullptr;
    ASSERT_TRUE(m_session.ReceiveHello(&hello));
    // The extra text passed to VendorExtension adds a second dd:UUID; the first one is kept.
    EXPECT_STREQ("u1", hello->orvd__VendorExtension.dd__UUID);  // a second UUID is read past
    EXPECT_STREQ("printer7", hello->orvd__VendorExtension.dd__Hostname);
    m_session.ReceiveEnd();
}

TEST_F(ListenerExchange, HelloInASoap11EnvelopeIsReadToo)
{
    std::string message = Envelope(Header(NewMessageId(), "Hello"),
                                   "<wsd:Hello><wsa:EndpointReference><wsa:Address>urn:uuid:old</wsa:Address></wsa:EndpointReference>"
                                   "<wsd:MetadataVersion>1</wsd:MetadataVersion>" + VendorExtension("u11") + "</wsd:Hello>");
    // The 39 characters of the SOAP 1.2 namespace are replaced by the SOAP 1.1 one.
    message.replace(message.find("http://www.w3.org/2003/05/soap-envelope"), 39, "http://schemas.xmlsoap.org/soap/envelope/");
    // Confirms the swap took place before sending.
    ASSERT_NE(std::string::npos, message.find("xmlsoap.org/soap/envelope"));
    m_peer.SendTo(message, m_port);
    ASSERT_TRUE(WaitRead(m_session, 2000));
    ASSERT_TRUE(m_session.ReceiveBegin());
    wsd__HelloOrvType* hello = nullptr;
    ASSERT_TRUE(m_session.ReceiveHello(&hello));
    EXPECT_STREQ("u11", hello->orvd__VendorExtension.dd__UUID);
    m_session.ReceiveEnd();
}

TEST_F(ListenerExchange, HelloWithoutVendorUuidIsNotAPrinterAndByeReaderFailsQuietly)
{
    ASSERT_TRUE(Deliver(Envelope(Header(NewMessageId(), "Hello"),
                                 "<wsd:Hello><wsa:EndpointReference><wsa:Address>urn:uuid:h</wsa:Address></wsa:EndpointReference>"
                                 "<wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:Hello>")));
    wsd__HelloOrvType* hello = nullptr;
    wsd__ByeOrvType* bye = nullptr;
    // Both readers are tried on one received Hello. Neither succeeds, and the failed Hello reader
    // does not stop the Bye reader from being called.
    EXPECT_FALSE(m_session.ReceiveHello(&hello));
    EXPECT_FALSE(m_session.ReceiveBye(&bye));
    m_session.ReceiveEnd();
}

TEST_F(ListenerExchange, ByeWithoutMetadataVersionAndIPv6List)
{
    ASSERT_TRUE(Deliver(Envelope(Header(NewMessageId(), "Bye"),
                                 "<wsd:Bye><wsa:EndpointReference><wsa:Address>urn:uuid:b</wsa:Address></wsa:EndpointReference>"
                                 "<orvd:VendorExtension><dd:UUID>u2</dd:UUID><dd:IPv6Address><item>fe80::1</item><item>fe80::2</item>"
                                 "<item>fe80::3</item></dd:IPv6Address></orvd:VendorExtension></wsd:Bye>")));
    wsd__HelloOrvType* hello = nullptr;
    wsd__ByeOrvType* bye = nullptr;
    // A failed ReceiveHello on a Bye leaves ReceiveBye able to read the same message.
    EXPECT_FALSE(m_session.ReceiveHello(&hello));
    ASSERT_TRUE(m_session.ReceiveBye(&bye));
    // With no MetadataVersion element, the field stays a null pointer rather than zero.
    EXPECT_EQ(nullptr, bye->wsd__MetadataVersion);
    ASSERT_EQ(3, bye->orvd__VendorExtension.dd__IPv6Address.__sizeitem);
    EXPECT_STREQ("fe80::3", bye->orvd__VendorExtension.dd__IPv6Address.item[2]);
    m_session.ReceiveEnd();
}

// Add returns E_INVALIDARG for null or empty input, 0 for a new id and 1 for a duplicate,
// comparing without regard to case. With capacity 1000, 999 ids fill it. "ID-0" then counts as a
// duplicate of "id-0". "id-new" pushes out the oldest, "id-0", keeping the count at 999, so "id-0"
// is new again.
TEST(MessageIdCacheTest, HoldsCapacityLessOneAndForgetsTheOldest)
{
    CMessageIdCache cache(1000);
    EXPECT_EQ(E_INVALIDARG, cache.Add(nullptr));
    EXPECT_EQ(E_INVALIDARG, cache.Add(""));
    for (int i = 0; i < 999; ++i) ASSERT_EQ(0, cache.Add(("id-" + std::to_string(i)).c_str()));
    EXPECT_EQ(1, cache.Add("ID-0"));
    EXPECT_EQ(0, cache.Add("id-new"));
    EXPECT_EQ(999u, cache.GetCount());
    EXPECT_FALSE(cache.Contains("id-0"));
    EXPECT_EQ(0, cache.Add("id-0"));
}

TEST(MessageIdTest, LowerCaseUuidWithPrefix)
{
    std::string id;
    ASSERT_TRUE(CMessageId::Create(id));
    // 41 characters are the "uuid:" prefix (5) plus the 36-character UUID text.
    ASSERT_EQ(41u, id.size());
    EXPECT_EQ(0u, id.find("uuid:"));
    for (char c : id.substr(5)) EXPECT_TRUE(c == '-' || isdigit(c) || (c >= 'a' && c <= 'f')) << id;
}

// The starting value differs from the expected one, so the check shows the parser wrote it. The
// text "3" is read as the enum's number, and writing the value back gives its QName.
TEST(GeneratedEnumerationTest, FaultSubcodeReadFromNumberWrittenAsQName)
{
    struct soap* context = soap_new();
    enum wsa__FaultSubcodeValues value = wsa__InvalidMessageInformationHeader;
    EXPECT_EQ(SOAP_OK, soap_s2wsa__FaultSubcodeValues(context, "3", &value));
    EXPECT_EQ(wsa__ActionNotSupported, value);
    EXPECT_STREQ("wsa:ActionNotSupported", soap_wsa__FaultSubcodeValues2s(context, value));
    // soap_end frees what the context allocated, and soap_free frees the context itself.
    soap_end(context);
    soap_free(context);
}

// The zone index is the number after '%'. IPv4 text and IPv6 text without a zone both give 0.
TEST(ScopeIdTest, ZoneIndexOfIPv6Texts)
{
    EXPECT_EQ(0u, CWSDSession::GetScopeId("192.168.1.2"));
    EXPECT_EQ(7u, CWSDSession::GetScopeId("fe80::1%7"));
    EXPECT_EQ(0u, CWSDSession::GetScopeId("fe80::1"));
}

} // namespace

namespace {

// A directed Probe over HTTP ends by its time limit as a whole: an answer that arrives in time is
// taken, the same answer dripping in a byte at a time (each byte far within a read's time-out) is
// not, however long the peer keeps dripping.
TEST(DirectedProbe, AnswerMustArriveWithinTheTimeLimitAsAWhole)
{
    // proves labels each case in failure output. dripMs is the peer's delay per byte. taken is the
    // expected outcome.
    struct Case {
        const char* proves;
        DWORD dripMs;
        bool taken;
    } const cases[] = {
        {"an answer at once is taken", 0, true},
        {"a dripping answer ends with the time limit", 5, false},
    };
    CWinsock winsock;
    // Every request gets status 200 and a ProbeMatches whose RelatesTo is the MessageID read from
    // the request body.
    CHttpPeer peer([](const std::string&, const std::string&, const std::string& body) {
        return CHttpPeer::Answer{200, Envelope(Header(NewMessageId(), "ProbeMatches", MessageIdOf(body)),
                                               "<wsd:ProbeMatches><wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>"
                                               "urn:uuid:directed</wsa:Address></wsa:EndpointReference>" +
                                                   VendorExtension("ud", "") + "</wsd:ProbeMatch></wsd:ProbeMatches>")};
    });
    // Each case uses a new session, so no state carries over between the two.
    for (const Case& c : cases) {
        peer.SetDripMs(c.dripMs);
        CWSDSession session;
        // The limit is 1000 ms for the whole exchange. At 5 ms a byte, any answer over 200 bytes
        // needs longer than that.
        session.SetTimeLimit(1000);
        session.SetDirectedPort(peer.Port());
        // With flag 0 and a directed port set, the Probe goes to the HTTP peer rather than over
        // UDP.
        ASSERT_TRUE(session.SendProbe("", "127.0.0.1", nullptr, 0)) << c.proves;
        ASSERT_TRUE(WaitRead(session, 2000)) << c.proves;
        wsd__ProbeMatchesOrvType* matches = nullptr;
        // The answer is taken only when both steps succeed; ReceiveEnd follows either way.
        const bool taken = session.ReceiveBegin() && session.ReceiveProbeMatches(&matches);
        session.ReceiveEnd();
        EXPECT_EQ(c.taken, taken) << c.proves;
    }
}

// A Probe to an IPv6 target goes to the bracketed endpoint; the answer comes back the same way.
TEST(IPv6Exchange, ProbeAndAnswerOverIPv6Loopback)
{
    CWinsock winsock;
    // The peer is bound to ::1 with port 0, so the system picks the port and getsockname reads it
    // back.
    SOCKET peer = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    ASSERT_EQ(0, bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    int length = sizeof(address);
    getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length);

    CWSDSession session;
    // sin6_port is in network order; SetPort is given host order.
    session.SetPort(ntohs(address.sin6_port));
    ASSERT_TRUE(session.SendProbe("", "::1", "orvd:orvDevice", SO_BROADCAST));
    char buffer[65536];
    sockaddr_in6 sender = {};
    int senderLength = sizeof(sender);
    // sender records the session's own IPv6 address, which the answer is sent back to.
    const int received = recvfrom(peer, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    ASSERT_GT(received, 0);
    EXPECT_EQ(session.GetLastMessageId(), MessageIdOf(std::string(buffer, received)));

    const std::string answer = Envelope(Header(NewMessageId(), "ProbeMatches", session.GetLastMessageId()),
                                        "<wsd:ProbeMatches><wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:six"
                                        "</wsa:Address></wsa:EndpointReference>" +
                                            VendorExtension("u6", "") + "</wsd:ProbeMatch></wsd:ProbeMatches>");
    sendto(peer, answer.data(), static_cast<int>(answer.size()), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
    WSAEVENT event = session.GetReadEvent();
    ASSERT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE));
    // The event is reset by hand here, as WaitRead does.
    WSAResetEvent(event);
    wsd__ProbeMatchesOrvType* matches = nullptr;
    ASSERT_TRUE(session.ReceiveBegin());
    ASSERT_TRUE(session.ReceiveProbeMatches(&matches));
    EXPECT_STREQ("urn:uuid:six", matches->wsd__ProbeMatch[0].wsa__EndpointReference.wsa__Address);
    session.ReceiveEnd();
    closesocket(peer);
}

} // namespace
