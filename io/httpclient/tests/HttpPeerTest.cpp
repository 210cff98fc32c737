// The HTTP client against real loopback peers started by http_peers.py: a scripted HTTP/1.1 server
// (exact request bytes, every body framing, interim answers, HEAD, 204/304, answers whose end is not
// read, stray bytes after an answer, reconnection, redirects and sizes from the wire), Apache httpd
// with a Basic and a Digest realm, and the scripted server behind TLS with self-signed certificates
// for HTTPS and certificate pins.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/utils/IniFile.h"
#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/InternetApi.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/ScopedTimeouts.h"
#include "io/httpclient/tests/PeerTestSupport.h"

#include <map>
#include <mutex>

using namespace KvIOStack;

namespace {

using KvHttpPeerTest::Env;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A client on a fresh plain (or secure) connection to the address, released at scope end.
class CClientOn {
public:
    CClientOn(const std::wstring& address, bool secure = false, DWORD readTimeout = 3000)
    {
        m_connection = CHTTPClient::CreateNewConnection(secure, address.c_str());
        if (m_connection)
            m_connection->SetReadTimeout(readTimeout);
        m_client = new CHTTPClient(m_connection);
        m_client->AddRef();
    }
    ~CClientOn()
    {
        m_client->Dispose();
        if (m_connection)
            m_connection->Dispose();
    }
    CHTTPClient* operator->() { return m_client; }
    CHTTPClient* Get() { return m_client; }
    IDeviceConnection* Original() { return m_connection; }

    std::string Content()
    {
        const uint8_t* bytes = m_client->GetContent();
        const uint32_t used = m_client->GetContentBufferManager().GetContentBufferUsed();
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), used) : std::string();
    }

private:
    IDeviceConnection* m_connection = nullptr;
    CHTTPClient* m_client = nullptr;
};

class HttpPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scripted = Env("KV_HTTP_SCRIPTED");
        if (m_scripted.empty())
            FAIL() << "run through http_peers.py, which starts the loopback peers";
    }
    std::wstring m_scripted;
};

TEST_F(HttpPeer, RequestBytesAreExactlyTheWireForm)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->Navigate(L"/echo", HTTPMethodGet, nullptr));
    EXPECT_EQ("GET /echo HTTP/1.1\r\nHOST: " + Narrow(m_scripted) + "\r\n\r\n", client.Content());

    const std::string body(120, 'd');
    CHTTPNavigateParams params;
    params.SetURI(L"/echo");
    params.SetHTTPRequestMethod(HTTPMethodPut);
    params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
    params.SetDataLength(120, false);
    params.SetDataType(L"text/xml");
    params.AddExtraHeader(L"If-None-Match", L"\"etag-1\"");
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr));
    EXPECT_EQ("PUT /echo HTTP/1.1\r\nContent-Length: 120\r\nContent-Type: text/xml\r\nHOST: " + Narrow(m_scripted) +
                  "\r\nIf-None-Match: \"etag-1\"\r\n\r\n" + body,
              client.Content());
}

struct FramingCase {
    const char* proves;
    const wchar_t* uri;
    EHTTPRequestMethod method;
    HRESULT result;
    int32_t status;
    const char* content;     // null: no body read
    int32_t contentLength;   // GetContentLength afterwards: the bytes held, -1 when none are
};

const std::string kChunkedBody = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
const std::string kSilenceBody = std::string(1000, 's') + std::string(2000, 't');
// Longer than the header's read holds: an answer framed as empty keeps only part of it.
std::string LongBody()
{
    std::string body;
    for (int i = 0; i < 1000; ++i)
        body += "0123456789";
    return body;
}
const std::string kLongBody = LongBody();

const FramingCase kFramingCases[] = {
    {"a body of known length", L"/plain", HTTPMethodGet, S_OK, 200, "hello", 5},
    {"a chunked body with trailers, the size line in two pieces", L"/chunked", HTTPMethodGet, S_OK, 200,
     kChunkedBody.c_str(), 42},
    {"a body without length ends after 500 ms of silence", L"/silence", HTTPMethodGet, S_OK, 200,
     kSilenceBody.c_str(), 3000},
    {"a body without length ends when the peer closes", L"/close-body", HTTPMethodGet, S_OK, 200, "until the end", 13},
    {"100 Continue and the answer in a later read", L"/continue", HTTPMethodGet, S_OK, 200, "world", 5},
    {"100 Continue and the answer in the same read", L"/continue-together", HTTPMethodGet, S_OK, 200, "world", 5},
    {"HEAD with a length reads no body", L"/head-length", HTTPMethodHead, S_OK, 200, nullptr, -1},
    {"HEAD without a length reads until silence", L"/head-nolength", HTTPMethodHead, S_OK, 200, nullptr, 0},
    {"PUT answered without a length reads no body", L"/put-nolength", HTTPMethodPut, S_OK, 200, nullptr, -1},
    {"204 leaves its body unread", L"/204", HTTPMethodGet, S_OK, 204, nullptr, -1},
    {"304 has no body", L"/304", HTTPMethodGet, S_OK, 304, nullptr, -1},
    {"bytes beyond the announced length are no part of the body", L"/extra-body", HTTPMethodGet, S_OK, 200,
     "0123456789", 10},
    {"a missing trailer fails", L"/chunked-missing-trailer", HTTPMethodGet, Error_Timeout, 200, nullptr, -1},
    {"a length beyond 32 bits is refused", L"/huge-length", HTTPMethodGet, Error_IO_Read_Fail, 200, nullptr, -1},
    {"a negative length is refused", L"/negative-length", HTTPMethodGet, Error_IO_Read_Fail, 200, nullptr, -1},
    {"blanks before the length", L"/length-blanks", HTTPMethodGet, S_OK, 200, kLongBody.c_str(), 10000},
    {"blanks and tabs around the length", L"/length-blanks-tabs", HTTPMethodGet, S_OK, 200, kLongBody.c_str(), 10000},
    {"a length that is no number is refused", L"/length-not-a-number", HTTPMethodGet, Error_IO_Read_Fail, 200,
     nullptr, -1},
    {"a length followed by other text is refused", L"/length-with-text", HTTPMethodGet, Error_IO_Read_Fail, 200,
     nullptr, -1},
    {"a body larger than memory keeps is refused before any allocation", L"/over-cap", HTTPMethodGet,
     Error_OutOfMemory, 200, nullptr, -1},
    {"a chunk size beyond 32 bits is a malformed body", L"/huge-chunk", HTTPMethodGet, Error_Fail, 200, nullptr, -1},
    {"a length beside the chunks is not the body's length", L"/overstated-chunked", HTTPMethodGet, S_OK, 200, "", 0},
    {"a length beside chunked bytes is not their length", L"/overstated-chunked-body", HTTPMethodGet, S_OK, 200,
     "0123456789", 10},
};

class BodyFraming : public HttpPeer, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(BodyFraming, IsReadAsAnnounced)
{
    const FramingCase& c = GetParam();
    CClientOn client(m_scripted, false, 1500);
    CHTTPNavigateParams params;
    params.SetURI(c.uri);
    params.SetHTTPRequestMethod(c.method);
    const HRESULT hr = client->Navigate(&params, nullptr);
    EXPECT_EQ(c.result, hr) << c.proves;
    EXPECT_EQ(c.status, client->GetStatusCode()) << c.proves;
    if (c.result != S_OK)
        return;
    EXPECT_EQ(c.content ? std::string(c.content) : std::string(), client.Content()) << c.proves;
    EXPECT_EQ(c.contentLength, client->GetContentLength()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, BodyFraming, ::testing::ValuesIn(kFramingCases));

TEST_F(HttpPeer, TrailersJoinTheHeadersAndTheRawHeader)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->Navigate(L"/chunked", HTTPMethodGet, nullptr));
    EXPECT_STREQ(L"42", client->GetHeaderEntry(L"x-sum"));
    EXPECT_STREQ(L"2", client->GetHeaderEntry(L"X-Count"));
    const std::string raw(reinterpret_cast<const char*>(client->GetHeader()), client->GetHeaderLength());
    EXPECT_NE(std::string::npos, raw.find("X-Sum: 42\r\nX-Count: 2\r\n\r\n")) << raw;
}

std::vector<uint32_t> g_deliveredSizes;
std::string g_delivered;
bool CollectBuffer(ContentBuffer* buffer, uintptr_t)
{
    g_deliveredSizes.push_back(buffer->used);
    g_delivered.append(reinterpret_cast<const char*>(buffer->data), buffer->used);
    return true;
}

struct StreamCase {
    const char* proves;
    const wchar_t* uri;
    const char* content;
};

// Every body handed out in buffers of 10 bytes, so each one ends in a partly filled buffer.
const StreamCase kStreamCases[] = {
    {"a chunked body that arrives after the header", L"/chunked", kChunkedBody.c_str()},
    {"a chunked body that came with the header's read", L"/chunked-at-once", kChunkedBody.c_str()},
    {"a body of known length that came with the header's read", L"/plain", "hello"},
    {"more bytes than announced, all in the header's read: the announced ones", L"/extra-body", "0123456789"},
    {"a body without length ends when the peer closes", L"/close-body", "until the end"},
};

class StreamedBody : public HttpPeer, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamedBody, ReachesTheCallbackInFixedSizeBuffers)
{
    const StreamCase& c = GetParam();
    g_deliveredSizes.clear();
    g_delivered.clear();
    CClientOn client(m_scripted);
    CHTTPNavigateParams params;
    params.SetURI(c.uri);
    params.SetContentBufferMode(ContentBufferModeFixedSize);
    params.SetContentBufferSize(10);
    params.SetReadContentCallback(&CollectBuffer);
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr)) << c.proves;
    EXPECT_EQ(c.content, g_delivered) << c.proves;
    for (uint32_t size : g_deliveredSizes)
        EXPECT_LE(size, 10u) << c.proves;
    EXPECT_EQ(nullptr, client->GetContent()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, StreamedBody, ::testing::ValuesIn(kStreamCases));

TEST_F(HttpPeer, StaleBytesAreDrainedBeforeTheNextRequest)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0));
    ASSERT_EQ(S_OK, client->Navigate(L"/204", HTTPMethodGet, nullptr));  // leaves "JUNK" on the channel
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ(200, client->GetStatusCode());
    EXPECT_EQ("hello", client.Content());
    EXPECT_EQ(S_OK, client->CloseSession());
}

// Within one session, an answer whose length cannot be read ends its exchange with an error, and
// the next request goes on a new connection: the bytes the peer sends after it (a whole answer
// here, sent once the next request is in) are never read as the next answer.
TEST_F(HttpPeer, UnreadableLengthEndsTheExchangeAndItsConnection)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0));
    EXPECT_EQ(Error_IO_Read_Fail, client->Navigate(L"/length-not-a-number", HTTPMethodGet, nullptr));
    EXPECT_NE(client.Original(), client->GetDeviceConnection());
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ("hello", client.Content());
    EXPECT_EQ(S_OK, client->CloseSession());
}

struct UnreadEndCase {
    const char* proves;
    const wchar_t* uri;
    EHTTPRequestMethod method;
    HRESULT result;
    int32_t status;
    const char* content;  // checked when the result is S_OK
};

// Interim answers the client passes over, and answers whose end it does not read exactly: the rest of
// each of these (a whole answer of its own) reaches the connection only once the next request is in,
// where no drain sees it.
const UnreadEndCase kUnreadEndCases[] = {
    {"a 102 before the answer is passed over", L"/interim-102", HTTPMethodGet, S_OK, 200, "first"},
    {"a 103 and a 100 before the answer are passed over", L"/interim-103-100", HTTPMethodGet, S_OK, 200, "first"},
    {"a 404 whose body is not read", L"/404-body-later", HTTPMethodGet, S_OK, 404, ""},
    {"a 503 without a length", L"/503-nolength", HTTPMethodGet, S_OK, 503, ""},
    {"a PUT answered without a length", L"/put-nolength-later", HTTPMethodPut, S_OK, 200, ""},
    {"a header that did not come in time", L"/header-late", HTTPMethodGet, Error_IO_Read_Fail, 0, nullptr},
    {"a body that stopped short of its length", L"/body-short", HTTPMethodGet, Error_IO_Read_Fail, 200, nullptr},
    {"a chunked body that stopped", L"/chunked-stops", HTTPMethodGet, Error_Timeout, 200, nullptr},
    {"a status line that cannot be read", L"/status-unreadable", HTTPMethodGet, Error_IO_Read_Fail, 0, nullptr},
    {"a length beside the chunks", L"/overstated-chunked-later", HTTPMethodGet, S_OK, 200, ""},
    {"bytes beyond the announced length", L"/extra-body-later", HTTPMethodGet, S_OK, 200, "0123456789"},
};

class UnreadEnd : public HttpPeer, public ::testing::WithParamInterface<UnreadEndCase> {};

// Within one session, the request after such an answer gets its own answer, also when it skips the
// drain as a job's cancel does: it goes on a new connection.
TEST_P(UnreadEnd, TheNextRequestGetsItsOwnAnswer)
{
    const UnreadEndCase& c = GetParam();
    CClientOn client(m_scripted, false, 1500);
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0)) << c.proves;
    CHTTPNavigateParams first;
    first.SetURI(c.uri);
    first.SetHTTPRequestMethod(c.method);
    EXPECT_EQ(c.result, client->Navigate(&first, nullptr)) << c.proves;
    EXPECT_EQ(c.status, client->GetStatusCode()) << c.proves;
    if (c.content)
        EXPECT_EQ(c.content, client.Content()) << c.proves;

    CHTTPNavigateParams next;
    next.SetURI(L"/plain");
    next.SetHTTPRequestMethod(HTTPMethodPut);
    next.SetFlags(NavigateFlagSkipEmptyDeviceResponse);
    EXPECT_EQ(S_OK, client->Navigate(&next, nullptr)) << c.proves;
    EXPECT_EQ(200, client->GetStatusCode()) << c.proves;
    EXPECT_EQ("hello", client.Content()) << c.proves;
    EXPECT_EQ(S_OK, client->CloseSession()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, UnreadEnd, ::testing::ValuesIn(kUnreadEndCases));

// A printer that answers with a challenge without a body and then sends a byte every 30 ms: neither
// the re-send with credentials nor the next request waits on those bytes, and no trickle is left to
// run its 30 s while the client waits.
TEST_F(HttpPeer, StrayBytesAfterAnAnswerHoldNoRequest)
{
    {
        CClientOn client(m_scripted);
        client->SetUserName(L"admin");
        client->SetPassword(L"s3cret");
        // The re-send goes on a new connection (drawing a second trickle there), or, when the first
        // stray byte came too late for the drain, finds stray bytes where its answer should be.
        const HRESULT first = client->Navigate(L"/auth-trickle", HTTPMethodGet, nullptr);
        EXPECT_TRUE(first == S_OK || first == Error_IO_Read_Fail) << std::hex << first;
        if (first == S_OK)
            EXPECT_EQ(401, client->GetStatusCode());
        ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
        EXPECT_EQ("hello", client.Content());
    }
    CClientOn asking(m_scripted);
    ASSERT_EQ(S_OK, asking->Navigate(L"/trickles-ran-out", HTTPMethodGet, nullptr));
    EXPECT_EQ("0", asking.Content());
}

TEST_F(HttpPeer, ConnectionCloseReplacesTheConnectionOnTheSamePort)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->Navigate(L"/conn-close", HTTPMethodGet, nullptr));
    IDeviceConnection* replacement = client->GetDeviceConnection();
    ASSERT_NE(client.Original(), replacement);
    EXPECT_TRUE(client.Original()->GetReconnectionState());
    EXPECT_TRUE(replacement->GetReconnectionState());
    EXPECT_STREQ(client.Original()->GetPort(), replacement->GetPort());
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ("hello", client.Content());

    CClientOn capital(m_scripted);
    ASSERT_EQ(S_OK, capital->Navigate(L"/conn-Close", HTTPMethodGet, nullptr));
    EXPECT_EQ(capital.Original(), capital->GetDeviceConnection());
    EXPECT_FALSE(capital.Original()->GetReconnectionState());
}

// Time-outs raised for a while by the guard: the replacements the printer's closes bring take them
// over (the first replacement, held by the client alone, is released by the second), and the
// connection the client holds at the guard's end gets its own values back.
TEST_F(HttpPeer, TimeoutsRaisedAcrossReplacementsEndOnTheClientsConnection)
{
    CClientOn client(m_scripted, false, 5000);
    IDeviceConnection* original = client->GetDeviceConnection();
    original->SetOpenTimeout(5000);
    original->SetWriteTimeout(5000);
    {
        CScopedTimeouts timeouts(client.Get());
        timeouts.AtLeast(CScopedTimeouts::Open, 20000)
            .AtLeast(CScopedTimeouts::Read, 20000)
            .AtLeast(CScopedTimeouts::Write, 20000);
        for (int close = 0; close < 2; ++close)
            ASSERT_EQ(S_OK, client->Navigate(L"/conn-close", HTTPMethodGet, nullptr));
        IDeviceConnection* now = client->GetDeviceConnection();
        ASSERT_NE(original, now);
        EXPECT_EQ(20000u, now->GetReadTimeout()) << "a replacement takes over the raised time-outs";
    }
    IDeviceConnection* now = client->GetDeviceConnection();
    EXPECT_EQ(5000u, now->GetOpenTimeout());
    EXPECT_EQ(5000u, now->GetReadTimeout());
    EXPECT_EQ(5000u, now->GetWriteTimeout());
    EXPECT_EQ(20000u, original->GetReadTimeout()) << "the connection given up is not written";
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ("hello", client.Content());
}

struct RedirectCase {
    const char* proves;
    const wchar_t* uri;
    HRESULT result;
    int32_t status;
    const char* content;
};

const RedirectCase kRedirectCases[] = {
    {"a 301 is followed on a new connection", L"/redirect", S_OK, 200, "hello"},
    {"a 302 is not followed", L"/302", S_OK, 302, ""},
    {"a redirect loop ends after the hop limit", L"/loop", Error_TooManyRedirects, 301, ""},
    {"a redirect without Location", L"/redirect-nolocation", Error_NoRedirectLocation, 301, ""},
    {"a Location without scheme and host", L"/redirect-relative", Error_BadRedirectLocation, 301, ""},
    {"a 403 without Location is the printer's answer", L"/403", S_OK, 403, ""},
    {"a 403 with a Location is followed", L"/403-location", S_OK, 200, "hello"},
};

class Redirects : public HttpPeer, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(Redirects, FollowTheStatusRules)
{
    const RedirectCase& c = GetParam();
    CClientOn client(m_scripted);
    CHTTPNavigateParams params;
    params.SetURI(c.uri);
    EXPECT_EQ(c.result, client->Navigate(&params, nullptr)) << c.proves;
    EXPECT_EQ(c.status, client->GetStatusCode()) << c.proves;
    EXPECT_EQ(c.content, client.Content()) << c.proves;
    EXPECT_EQ(client.Original(), client->GetDeviceConnection()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, Redirects, ::testing::ValuesIn(kRedirectCases));

struct TrickleCase {
    const char* proves;
    const wchar_t* uri;
};

const TrickleCase kTrickleCases[] = {
    {"a header that trickles in", L"/drip-header"},
    {"a body of known length that trickles in", L"/drip-length"},
    {"a body without length that never falls silent", L"/drip-nolength"},
};

class TricklingPeer : public HttpPeer, public ::testing::WithParamInterface<TrickleCase> {};

// Each byte comes well within the read time-out, the whole response far later than ten of them: the
// answer ends with the time-out.
TEST_P(TricklingPeer, EndsTheResponseAtItsDeadline)
{
    const TrickleCase& c = GetParam();
    CClientOn client(m_scripted, false, 150);
    EXPECT_EQ(Error_Timeout, client->Navigate(c.uri, HTTPMethodGet, nullptr)) << c.proves;
    // The next request on the same client has a deadline of its own.
    EXPECT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr)) << c.proves;
    EXPECT_EQ("hello", client.Content()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, TricklingPeer, ::testing::ValuesIn(kTrickleCases));

struct PaceCase {
    const char* proves;
    const wchar_t* uri;
    HRESULT result;
};

const PaceCase kPaceCases[] = {
    {"interim answers that never end", L"/interim-flood", Error_Timeout},
    {"a header that never ends", L"/endless-header", Error_Timeout},
    {"a body far slower than the floor, under a length of 50000000", L"/drip-body-huge", Error_Timeout},
    {"a body above the floor that takes two read time-outs is read whole", L"/steady-body", S_OK},
};

class PacedPeer : public HttpPeer, public ::testing::WithParamInterface<PaceCase> {};

// A printer does not set an answer's pace: a header, interim answers included, that is not complete
// within one read time-out of the request, and a body slower than 1 KiB per second over a read
// time-out, end with the time-out, long before the ten read time-outs of a whole answer.
TEST_P(PacedPeer, KeepsItsPaceOrEndsWithinAReadTimeout)
{
    const PaceCase& c = GetParam();
    const DWORD readTimeout = 2000;
    CClientOn client(m_scripted, false, readTimeout);
    const DWORD started = GetTickCount();
    EXPECT_EQ(c.result, client->Navigate(c.uri, HTTPMethodGet, nullptr)) << c.proves;
    const DWORD took = GetTickCount() - started;
    if (c.result == S_OK)
        EXPECT_EQ(std::string(10000, 's'), client.Content()) << c.proves;
    else
        EXPECT_LT(took, 5 * readTimeout) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, PacedPeer, ::testing::ValuesIn(kPaceCases));

// Bytes beyond the announced length that are already there when the next request is due are found
// before it, and it goes on a new connection.
TEST_F(HttpPeer, BytesLeftBeyondAnAnswerPutTheNextRequestOnANewConnection)
{
    CClientOn client(m_scripted);
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0));
    ASSERT_EQ(S_OK, client->Navigate(L"/extra-body-split", HTTPMethodGet, nullptr));
    EXPECT_EQ("0123456789", client.Content());
    Sleep(200);  // the two bytes beyond have arrived
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ("hello", client.Content());
    EXPECT_NE(client.Original(), client->GetDeviceConnection());
    // An answer read to its end leaves the connection as it is.
    IDeviceConnection* const kept = client->GetDeviceConnection();
    ASSERT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr));
    EXPECT_EQ(kept, client->GetDeviceConnection());
    EXPECT_EQ(S_OK, client->CloseSession());
}

struct RestartCase {
    const char* proves;
    const wchar_t* first;
    HRESULT firstResult;
};

const RestartCase kRestartCases[] = {
    {"a request whose connection ends without an answer fails at once", L"/vanish", Error_IO_Read_Fail},
    {"a request whose connection is reset fails at once", L"/vanish-reset", Error_IO_Read_Fail},
    {"a kept-alive connection the peer closed while idle is replaced before the next request", L"/idle-close", S_OK},
};

class RestartingPeer : public HttpPeer, public ::testing::WithParamInterface<RestartCase> {
protected:
    // How many connections the peer has closed after an answer (asked on a connection of its own).
    int IdleCloses()
    {
        CClientOn asking(m_scripted);
        return asking->Navigate(L"/idle-closed", HTTPMethodGet, nullptr) == S_OK ? std::stoi(asking.Content()) : -1;
    }
};

// A printer that restarts ends the connections it holds. Within one session, the request it held
// fails at once, far within the read time-out, and the next request goes out on a new connection.
TEST_P(RestartingPeer, EndsTheRequestAtOnceAndTheNextGoesOnANewConnection)
{
    const RestartCase& c = GetParam();
    const DWORD kReadTimeoutMs = 120000;
    CClientOn client(m_scripted, false, kReadTimeoutMs);
    ASSERT_EQ(S_OK, client->OpenSession(nullptr, 0)) << c.proves;
    const int closedBefore = IdleCloses();
    ASSERT_GE(closedBefore, 0) << c.proves;
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(c.firstResult, client->Navigate(c.first, HTTPMethodGet, nullptr)) << c.proves;
    EXPECT_LT(GetTickCount64() - started, kReadTimeoutMs / 2) << c.proves;
    while (c.firstResult == S_OK && IdleCloses() == closedBefore)
        Sleep(50);  // until the peer has closed the idle connection
    EXPECT_EQ(S_OK, client->Navigate(L"/plain", HTTPMethodGet, nullptr)) << c.proves;
    EXPECT_EQ("hello", client.Content()) << c.proves;
    EXPECT_EQ(S_OK, client->CloseSession()) << c.proves;
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, RestartingPeer, ::testing::ValuesIn(kRestartCases));

TEST_F(HttpPeer, AnnouncedLengthIsNotAllocatedBeforeItsBytesArrive)
{
    CClientOn client(m_scripted);
    EXPECT_EQ(Error_IO_Read_Fail, client->Navigate(L"/big-announced", HTTPMethodGet, nullptr));
    EXPECT_EQ(10u, client->GetContentBufferManager().GetContentBufferUsed());
    EXPECT_LE(client->GetContentBufferManager().GetTopBufferSize(), CHTTPClient::kFirstBodyBuffer);
}

TEST_F(HttpPeer, FollowedRedirectIsRecordedAndKeepsItsPath)
{
    CClientOn client(m_scripted);
    CHTTPNavigateParams params;
    params.SetURI(L"/redirect");
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr));
    EXPECT_STREQ(L"/plain", params.GetURI());
    RedirectedAddressList followed;
    ASSERT_TRUE(client->GetRedirectedAddresses(followed));
    ASSERT_EQ(1u, followed.size());
    EXPECT_EQ(L"http://" + m_scripted + L"/plain", followed.front());
}

TEST_F(HttpPeer, CredentialsFollowRedirectsOnlyToTheSameHostAndPort)
{
    struct Case {
        const wchar_t* uri;
        bool authorizationExpected;
    } cases[] = {{L"/auth-then-redirect?to=same", true}, {L"/auth-then-redirect?to=other", false}};
    for (const Case& c : cases) {
        CClientOn client(m_scripted);
        client->SetUserName(L"admin");
        client->SetPassword(L"s3cret");
        ASSERT_EQ(S_OK, client->Navigate(c.uri, HTTPMethodGet, nullptr)) << Narrow(c.uri);
        EXPECT_EQ(200, client->GetStatusCode()) << Narrow(c.uri);
        const std::string echoed = client.Content();
        EXPECT_EQ(0u, echoed.find("GET /echo HTTP/1.1\r\n")) << echoed;
        EXPECT_EQ(c.authorizationExpected, echoed.find("Authorization: Basic ") != std::string::npos) << echoed;
    }
}

struct AuthCase {
    const char* proves;
    const wchar_t* uri;
    bool credentials;
    bool rightPassword;
    int32_t status;
    const char* content;
};

const AuthCase kAuthCases[] = {
    {"Basic with the right password", L"/basic/doc.txt", true, true, 200, "basic document\n"},
    {"Basic with a wrong password stays 401", L"/basic/doc.txt", true, false, 401, nullptr},
    {"Digest with the right password", L"/digest/doc.txt", true, true, 200, "digest document\n"},
    {"Digest with a wrong password stays 401", L"/digest/doc.txt", true, false, 401, nullptr},
    {"no credentials stays 401", L"/digest/doc.txt", false, false, 401, nullptr},
};

class ApacheRealms : public HttpPeer, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(ApacheRealms, AnswerTheChallenge)
{
    const AuthCase& c = GetParam();
    CClientOn client(Env("KV_HTTP_APACHE"));
    if (c.credentials) {
        client->SetUserName(Env("KV_HTTP_USER").c_str());
        client->SetPassword(c.rightPassword ? Env("KV_HTTP_PASSWORD").c_str() : L"wrong");
    }
    CHTTPNavigateParams params;
    params.SetURI(c.uri);
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr)) << c.proves;
    EXPECT_EQ(c.status, client->GetStatusCode()) << c.proves;
    if (c.content)
        EXPECT_EQ(c.content, client.Content()) << c.proves;
    if (c.status == 200 && params.GetAuthScheme() == AuthSchemeDigestAuth) {
        // The same parameters again: the next nonce count, accepted by the server.
        ASSERT_EQ(S_OK, client->Navigate(&params, nullptr)) << c.proves;
        EXPECT_EQ(200, client->GetStatusCode()) << c.proves;
        EXPECT_STREQ(L"00000002", params.GetNonceCountText()) << c.proves;
    }
}

INSTANTIATE_TEST_SUITE_P(HttpPeer, ApacheRealms, ::testing::ValuesIn(kAuthCases));

class Https : public HttpPeer {
protected:
    void SetUp() override
    {
        HttpPeer::SetUp();
        m_pins = KvHttpPeerTest::UseProductFolder(Env("KV_HTTP_WORK") + L"\\product");
    }
    std::wstring Pin(const std::wstring& address)
    {
        KvUtils::CIniFile store;
        store.SetFileName(m_pins);
        std::wstring value;
        store.GetString(L"CertificatePins", address.c_str(), value);
        return value;
    }
    std::wstring m_pins;
};

TEST_F(Https, FirstCertificateIsPinnedAndUsedAgain)
{
    const std::wstring address = Env("KV_HTTPS_FIRST");
    for (int attempt = 0; attempt < 2; ++attempt) {
        CClientOn client(address, true, 10000);
        ASSERT_EQ(S_OK, client->Navigate(L"/doc.txt", HTTPMethodGet, nullptr)) << attempt;
        EXPECT_EQ(200, client->GetStatusCode()) << attempt;
        EXPECT_EQ("secure document\n", client.Content()) << attempt;
    }
    EXPECT_EQ(Env("KV_HTTPS_FIRST_PIN"), Pin(address));
}

TEST_F(Https, RedirectToTheSecureSchemeKeepsTheUri)
{
    CClientOn client(m_scripted);
    CHTTPNavigateParams params;
    params.SetURI(L"/to-secure");
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr));
    EXPECT_EQ(200, client->GetStatusCode());
    EXPECT_EQ("secure after redirect", client.Content());
    EXPECT_STREQ(L"/to-secure", params.GetURI());
    EXPECT_EQ(client.Original(), client->GetDeviceConnection());
}

TEST_F(Https, ChangedCertificateIsRefused)
{
    const std::wstring address = Env("KV_HTTPS_SECOND");
    KvUtils::CIniFile store;
    store.SetFileName(m_pins);
    // This address once showed the first server's certificate.
    ASSERT_TRUE(store.SetString(L"CertificatePins", address.c_str(), Env("KV_HTTPS_FIRST_PIN")));
    CClientOn client(address, true, 10000);
    EXPECT_EQ(Error_Fail, client->Navigate(L"/doc.txt", HTTPMethodGet, nullptr));
    EXPECT_EQ(0, client->GetStatusCode());
    EXPECT_EQ("", client.Content());

    CHTTPNavigateParams params;
    params.SetURI(L"/doc.txt");
    IDeviceConnection* connection = client->GetDeviceConnection();
    ASSERT_EQ(S_OK, connection->Open(nullptr));
    EXPECT_EQ(KvErrorCode::IOError_CertificateMismatch, connection->Navigate(&params, client.Get(), nullptr));
    connection->Close();
    EXPECT_EQ(Env("KV_HTTPS_FIRST_PIN"), Pin(address));
}

// Credentials survive a redirect from HTTP to HTTPS on the same host, and no other change of host.
TEST_F(Https, CredentialsFollowOnlyTheUpgradeOnTheSameHost)
{
    struct Case {
        const char* proves;
        std::wstring start;
        bool authorizationExpected;
    } const cases[] = {
        {"to HTTPS on the same host", Env("KV_HTTP_SECURE_HOST_PLAIN"), true},
        {"to HTTPS on another host", m_scripted, false},
    };
    for (const Case& c : cases) {
        CClientOn client(c.start, false, 10000);
        client->SetUserName(L"admin");
        client->SetPassword(L"s3cret");
        ASSERT_EQ(S_OK, client->Navigate(L"/auth-then-upgrade", HTTPMethodGet, nullptr)) << c.proves;
        EXPECT_EQ(200, client->GetStatusCode()) << c.proves;
        const std::string echoed = client.Content();
        EXPECT_EQ(0u, echoed.find("GET /echo HTTP/1.1\r\n")) << c.proves << ": " << echoed;
        EXPECT_EQ(c.authorizationExpected, echoed.find("Authorization: Basic ") != std::string::npos)
            << c.proves << ": " << echoed;
    }
}

std::string Recorded(const std::wstring& scripted)
{
    CClientOn client(scripted);
    EXPECT_EQ(S_OK, client->Navigate(L"/recorded", HTTPMethodGet, nullptr));
    return client.Content();
}

// A host whose certificate is not the pinned one gets neither the credentials nor the body; once
// its line is removed from the pin file, its new certificate is pinned and it gets both.
TEST_F(Https, ImpostorReceivesNoCredentialAndNoBody)
{
    const std::wstring address = Env("KV_HTTPS_IMPOSTOR");
    KvUtils::CIniFile store;
    store.SetFileName(m_pins);
    ASSERT_TRUE(store.SetString(L"CertificatePins", address.c_str(), Env("KV_HTTPS_FIRST_PIN")));
    const std::string body = "FIRMWARE-BYTES-FOR-THE-PRINTER";
    auto upload = [&](HRESULT expected, int32_t status) {
        CClientOn client(address, true, 10000);
        client->SetUserName(L"admin");
        client->SetPassword(L"s3cret");
        CHTTPNavigateParams params;
        params.SetURI(L"/upload");
        params.SetHTTPRequestMethod(HTTPMethodPut);
        params.SetAuthScheme(AuthSchemeBasic);
        params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
        params.SetDataLength(static_cast<uint32_t>(body.size()), false);
        params.SetDataType(L"application/octet-stream");
        EXPECT_EQ(expected, client->Navigate(&params, nullptr));
        EXPECT_EQ(status, client->GetStatusCode());
    };
    // A request without secrets first: the address is known to WinINet before the upload.
    {
        CClientOn client(address, true, 10000);
        EXPECT_EQ(Error_Fail, client->Navigate(L"/doc.txt", HTTPMethodGet, nullptr));
    }
    upload(Error_Fail, 0);
    const std::string before = Recorded(m_scripted);
    EXPECT_EQ(std::string::npos, before.find("Authorization")) << before;
    EXPECT_EQ(std::string::npos, before.find(body)) << before;
    EXPECT_EQ(std::string::npos, before.find("PUT ")) << before;

    ASSERT_TRUE(WritePrivateProfileStringW(L"CertificatePins", address.c_str(), nullptr, m_pins.c_str()));
    upload(S_OK, 200);
    const std::string recorded = Recorded(m_scripted);
    EXPECT_NE(std::string::npos, recorded.find("Authorization: Basic ")) << recorded;
    EXPECT_NE(std::string::npos, recorded.find(body)) << recorded;
    EXPECT_EQ(Env("KV_HTTPS_IMPOSTOR_PIN"), Pin(address));
}

// The real WinINet family, recording every request handle sent on and every close of a handle.
class CountingInternetApi : public KvWinApi::CInternetApi {
public:
    BOOL HttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                         DWORD optionalLength) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closes.insert(std::make_pair(request, 0));
        }
        return CInternetApi::HttpSendRequest(request, headers, headersLength, optional, optionalLength);
    }
    BOOL InternetCloseHandle(HINTERNET handle) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto sent = m_closes.find(handle);
            if (sent != m_closes.end())
                ++sent->second;
        }
        return CInternetApi::InternetCloseHandle(handle);
    }
    std::map<HINTERNET, int> Closes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closes;
    }

private:
    std::mutex m_mutex;
    std::map<HINTERNET, int> m_closes;
};

// Over HTTPS too the body's length is the bytes that came, not a length header beside the chunks.
TEST_F(Https, ALengthBesideTheChunksIsNotTheBodysLength)
{
    const struct {
        const wchar_t* uri;
        const char* content;
    } cases[] = {{L"/overstated-chunked", ""}, {L"/overstated-chunked-body", "0123456789"}};
    for (const auto& c : cases) {
        CClientOn client(Env("KV_HTTPS_FIRST"), true, 2000);
        EXPECT_EQ(S_OK, client->Navigate(c.uri, HTTPMethodGet, nullptr)) << Narrow(c.uri);
        EXPECT_EQ(c.content, client.Content()) << Narrow(c.uri);
        EXPECT_EQ(static_cast<int32_t>(strlen(c.content)), client->GetContentLength()) << Narrow(c.uri);
    }
}

// Over HTTPS too the body is exactly the bytes announced, whatever follows them. (Bytes beyond that
// came with the header fail the whole read in this Wine's HTTP library: never a longer body.)
TEST_F(Https, BytesBeyondTheAnnouncedLengthAreNoPartOfTheBody)
{
    for (const wchar_t* uri : {L"/extra-body-split", L"/extra-body"}) {
        CClientOn client(Env("KV_HTTPS_FIRST"), true, 2000);
        const HRESULT hr = client->Navigate(uri, HTTPMethodGet, nullptr);
        if (hr == S_OK || wcscmp(uri, L"/extra-body-split") == 0) {
            EXPECT_EQ(S_OK, hr) << Narrow(uri);
            EXPECT_EQ("0123456789", client.Content()) << Narrow(uri);
            EXPECT_EQ(10, client->GetContentLength()) << Narrow(uri);
        }
    }
}

// Over HTTPS too a body slower than the floor ends with the time-out, long before the ten read
// time-outs of a whole answer; one above the floor is read whole. (The header's time is the request's
// send watchdog's, which this Wine's HTTP library does not honour while bytes keep coming.)
TEST_F(Https, ABodyThatKeepsNoPaceEndsWithinAReadTimeout)
{
    const DWORD readTimeout = 2000;
    {
        CClientOn client(Env("KV_HTTPS_FIRST"), true, readTimeout);
        const DWORD started = GetTickCount();
        EXPECT_EQ(Error_Timeout, client->Navigate(L"/drip-body-huge", HTTPMethodGet, nullptr));
        EXPECT_LT(GetTickCount() - started, 5 * readTimeout);
    }
    CClientOn client(Env("KV_HTTPS_FIRST"), true, readTimeout);
    EXPECT_EQ(S_OK, client->Navigate(L"/steady-body", HTTPMethodGet, nullptr));
    EXPECT_EQ(std::string(10000, 's'), client.Content());
}

// Over HTTPS too, a body that trickles in ends with the time-out.
TEST_F(Https, TricklingBodyEndsAtItsDeadline)
{
    CClientOn client(Env("KV_HTTPS_FIRST"), true, 400);
    EXPECT_EQ(Error_Timeout, client->Navigate(L"/drip-long", HTTPMethodGet, nullptr));
}

TEST_F(Https, SendCutByTheWatchdogClosesEveryRequestOnce)
{
    CountingInternetApi counting;
    KvWinApi::IInternetApi* const previous = g_pInternetApi;
    g_pInternetApi = &counting;
    HRESULT hr = S_OK;
    {
        CClientOn client(Env("KV_HTTPS_FIRST"), true, 700);
        hr = client->Navigate(L"/never", HTTPMethodGet, nullptr);
    }
    g_pInternetApi = previous;
    EXPECT_EQ(Error_Fail, hr);
    const std::map<HINTERNET, int> closes = counting.Closes();
    EXPECT_FALSE(closes.empty());
    for (const auto& handle : closes)
        EXPECT_EQ(1, handle.second) << "request handle " << handle.first;
}

} // namespace
