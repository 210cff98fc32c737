// Hostile datagrams at the Hello/Bye listener: mutated, truncated, oversized, nested and replayed
// messages are dropped without harm, and the session still takes a good message afterwards.
#include <gtest/gtest.h>

#include <random>

#include "discovery/WSDSession.h"
#include "discovery/tests/DiscoveryTestSupport.h"
#include "WsdH.h"

using namespace KvDiscovery;
using namespace KvDiscoveryTest;

namespace {

// The IPv6 list with one item gives the list-growing mutation its closing tag, and the UUID
// "u-fuzz" is what the final check expects.
std::string Hello(const std::string& id)
{
    return Envelope(Header(id, "Hello"),
                    "<wsd:Hello><wsa:EndpointReference><wsa:Address>urn:uuid:f</wsa:Address></wsa:EndpointReference>"
                    "<wsd:Types>orvd:orvDevice</wsd:Types><wsd:XAddrs>http://10.0.0.7/</wsd:XAddrs>"
                    "<wsd:MetadataVersion>3</wsd:MetadataVersion>" +
                        VendorExtension("u-fuzz", "<dd:IPv6Address><item>fe80::1</item></dd:IPv6Address>") + "</wsd:Hello>");
}

// Has only an empty IPv6Address element, so mutations that look for its closing tag insert at the
// start instead.
std::string Bye(const std::string& id)
{
    return Envelope(Header(id, "Bye"), "<wsd:Bye><wsa:EndpointReference><wsa:Address>urn:uuid:f</wsa:Address>"
                                        "</wsa:EndpointReference>" + VendorExtension("u-fuzz") + "</wsd:Bye>");
}

std::string Mutate(std::string message, std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 7);
    // Gives an index in [0, size-1], or 0 for an empty message; one generator is shared, so a
    // fixed seed repeats the whole run.
    auto at = [&](size_t size) { return size == 0 ? 0 : std::uniform_int_distribution<size_t>(0, size - 1)(random); };
    switch (kind(random)) {
    case 0:  // flip a few bytes
        // XOR with 1 to 255 always changes the byte.
        for (int i = 0; i < 4 && !message.empty(); ++i) message[at(message.size())] ^= static_cast<char>(1 + random() % 255);
        break;
    case 1:  // truncate
        // A non-empty message always loses at least its last byte.
        message.resize(at(message.size()));
        break;
    case 2:  // cut a range out
        if (!message.empty()) {
            const size_t from = at(message.size());
            // Erases between 1 and size-from bytes, never past the end: with size 10 and from 7 it
            // erases 1 to 3 bytes.
            message.erase(from, at(message.size() - from) + 1);
        }
        break;
    case 3: {  // deep nesting inside the body
        std::string nest;
        for (int i = 0; i < 200; ++i) nest += "<a>";
        const size_t body = message.find("<wsd:");
        // Puts 200 unclosed elements before the first wsd-prefixed element, which is the header's
        // AppSequence.
        message.insert(body == std::string::npos ? 0 : body, nest);
        break;
    }
    case 4:  // oversized: a large foreign element
        message.insert(message.find("</wsd:") == std::string::npos ? 0 : message.find("</wsd:"),
                       "<x:Pad xmlns:x=\"urn:x\">" + std::string(60000, 'p') + "</x:Pad>");
        break;
    case 5:  // bytes that are not UTF-8 and control characters
        // The explicit length 5 is needed because the literal holds a NUL byte.
        message.insert(at(message.size()), std::string("\xff\xfe\x00\x01\x1b", 5));
        break;
    case 6:  // a reference attribute to nowhere
        // 10 is the length of "<wsd:Hello", so the attribute goes right after the element name; a
        // Bye gets it at the very start.
        message.insert(message.find("<wsd:Hello") == std::string::npos ? 0 : message.find("<wsd:Hello") + 10, " href=\"#nowhere\"");
        break;
    default:  // many elements of a list
        for (int i = 0; i < 50; ++i) message.insert(message.find("</dd:IPv6Address>") == std::string::npos ? 0 : message.find("</dd:IPv6Address>"), "<item>::1</item>");
        break;
    }
    return message;
}

TEST(MessageFuzzTest, ThousandsOfMutatedDatagramsAreDroppedOrReadSafely)
{
    CWinsock winsock;
    CUdpPeer peer;
    CWSDSession session;
    // Spreads ports over 40000 to 59999 by process ID, so parallel test processes are unlikely to
    // share one; the other test uses +11.
    const unsigned short port = static_cast<unsigned short>(40000 + ((GetCurrentProcessId() + 7) % 20000));
    session.SetPort(port);
    ASSERT_TRUE(session.Bind("127.0.0.1"));
    WSAEVENT event = session.GetReadEvent();
    ASSERT_NE(nullptr, event);

    std::mt19937 random(20261214);
    const std::string replayedId = NewMessageId();
    int delivered = 0;
    int taken = 0;
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
        // Every tenth datagram (0, 10, 20 …), 300 in all, reuses one ID, and odd indices send a
        // Hello, even ones a Bye.
        const bool replay = i % 10 == 0;
        const std::string id = replay ? replayedId : NewMessageId();
        std::string datagram = Mutate(i % 2 ? Hello(id) : Bye(id), random);
        // Keeps each datagram under the largest UDP payload.
        if (datagram.size() > 65000) datagram.resize(65000);
        peer.SendTo(datagram, port);
        // A datagram whose event does not arrive within a second is skipped, not failed.
        if (WSAWaitForMultipleEvents(1, &event, FALSE, 1000, FALSE) != WSA_WAIT_EVENT_0) continue;
        WSAResetEvent(event);
        ++delivered;
        if (session.ReceiveBegin()) {
            wsd__HelloOrvType* hello = nullptr;
            wsd__ByeOrvType* bye = nullptr;
            // ReceiveBye is tried only when ReceiveHello fails; ReceiveEnd runs even when
            // ReceiveBegin fails.
            if (session.ReceiveHello(&hello) || session.ReceiveBye(&bye)) ++taken;
        }
        session.ReceiveEnd();
    }
    // More than 2700 of the 3000 must reach the session, and at least one must be rejected.
    EXPECT_GT(delivered, total * 9 / 10);
    EXPECT_LT(taken, delivered);

    // A good message after all that is still read.
    peer.SendTo(Hello(NewMessageId()), port);
    ASSERT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE));
    WSAResetEvent(event);
    ASSERT_TRUE(session.ReceiveBegin());
    wsd__HelloOrvType* hello = nullptr;
    ASSERT_TRUE(session.ReceiveHello(&hello));
    // Shows the session still parses fully after the flood.
    EXPECT_STREQ("u-fuzz", hello->orvd__VendorExtension.dd__UUID);
    session.ReceiveEnd();
}

TEST(MessageFuzzTest, ReplayedAndBrokenDatagramsLeaveTraceLines)
{
    CWinsock winsock;
    // Created before the session and destroyed after it, so the session logs under the test
    // settings from start to end.
    CTraceCapture trace;
    CUdpPeer peer;
    CWSDSession session;
    const unsigned short port = static_cast<unsigned short>(40000 + ((GetCurrentProcessId() + 11) % 20000));
    session.SetPort(port);
    ASSERT_TRUE(session.Bind("127.0.0.1"));
    WSAEVENT event = session.GetReadEvent();
    const std::string id = NewMessageId();
    // Sends the same Hello twice, then one cut to 300 bytes and one bare fragment.
    const std::string datagrams[] = {Hello(id), Hello(id), Hello(NewMessageId()).substr(0, 300), "<junk"};
    for (const std::string& datagram : datagrams) {
        peer.SendTo(datagram, port);
        ASSERT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE));
        WSAResetEvent(event);
        if (session.ReceiveBegin()) {
            wsd__HelloOrvType* hello = nullptr;
            wsd__ByeOrvType* bye = nullptr;
            if (!session.ReceiveHello(&hello)) session.ReceiveBye(&bye);
        }
        session.ReceiveEnd();
    }
    // Only the second copy is a duplicate; the cut and broken datagrams must each log at least one
    // failure.
    EXPECT_EQ(1, trace.Count(L"is a duplicate"));
    EXPECT_GE(trace.Count(L"failed, err="), 2);
}

} // namespace
