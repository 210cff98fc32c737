// The client's wire form and its answers to challenges, driven through the file-backed test double
// (the double collects every request byte the client writes).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/utils/Progress.h"
#include "io/httpclient/Base64.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"
#include "io/iostack/StubConnection.h"

#include "AuthIntVector.h"

using namespace KvIOStack;

namespace {

// Creates or truncates the file and writes the text's bytes unchanged, so each canned answer
// reaches the double with its CRLFs exactly as written here.
void WriteFileText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The Content-Length of 2 matches the two-byte body "ok", so the client can read this answer
// exactly to its end; the drain tests rely on that.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
// This challenge offers both qop values and an opaque. For a GET without a body, the client is
// expected to answer with qop=auth and to echo the opaque.
const char kRfcDigestChallenge[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
    "Content-Length: 0\r\n\r\n";

class ClientOverStub : public ::testing::Test {
protected:
    // The folder name carries the process id, so test runs in separate processes never share
    // canned files.
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"kv_http_stub_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        // Every answer file goes through Canned, so TearDown can delete it and then remove the
        // folder, which RemoveDirectoryW only does once it is empty.
        Canned(L"ok.txt", kOk);
        Canned(L"digest.txt", kRfcDigestChallenge);
        Canned(L"basic.txt", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
        Canned(L"digest-noqop.txt",
               "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n1\"\r\nContent-Length: 0\r\n\r\n");
        Canned(L"other.txt", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate abc\r\nContent-Length: 0\r\n\r\n");
        Canned(L"notfound.txt", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
        Canned(L"bad-status.txt", "HTTP/1.1 599 Odd\r\nContent-Length: 0\r\n\r\n");
        Canned(L"no-blank.txt", "HTTP/1.1 200 OK\r\nX-Odd:value\r\nContent-Length: 2\r\n\r\nok");

        // The double is given its own reference before the client is built over it. TearDown then
        // disposes the client before the stub.
        m_stub = new KvTest::CIOStub();
        m_stub->AddRef();
        m_stub->SetResponseFilePath(m_folder.c_str());
        // An address without a port makes the client write HOST with port 80, as
        // PlainGetIsThreeLines expects.
        m_stub->SetAddress(L"192.168.1.20");
        m_client = new CHTTPClient(m_stub);
        m_client->AddRef();
    }

    void TearDown() override
    {
        // The client built over the stub is released first, and the stub after it.
        m_client->Dispose();
        m_stub->Dispose();
        for (const std::wstring& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // Records the path before writing, so files that a test adds later (as
    // AuthIntDigestCoversTheBody does) are cleaned up too.
    void Canned(const wchar_t* name, const std::string& text)
    {
        m_files.push_back(m_folder + name);
        WriteFileText(m_files.back(), text);
    }

    // Answers requests for the URI with the files, in turn (the last one keeps answering).
    void Answer(EHTTPRequestMethod method, const wchar_t* uri, std::initializer_list<const wchar_t*> files)
    {
        // Only this method's queue is cleared; entries queued for other methods stay in place.
        m_stub->ClearUriToFileMapEntries(method);
        for (const wchar_t* file : files)
            m_stub->QueueUriToFileMapEntry(method, uri, file);
    }

    // Reads the collected request bytes as a NUL-terminated string. The tests expect empty text
    // when nothing was written.
    std::string LastRequest() { return reinterpret_cast<const char*>(m_stub->GetRequest()); }

    std::wstring m_folder;
    std::vector<std::wstring> m_files;
    KvTest::CIOStub* m_stub = nullptr;
    CHTTPClient* m_client = nullptr;
};

// With no body and no extra headers, the request is just the request line, the HOST line and the
// blank line.
TEST_F(ClientOverStub, PlainGetIsThreeLines)
{
    Answer(HTTPMethodGet, L"/DevMgmt/DiscoveryTree.xml", {L"ok.txt"});
    ASSERT_EQ(S_OK, m_client->Navigate(L"/DevMgmt/DiscoveryTree.xml", HTTPMethodGet, nullptr));
    EXPECT_EQ("GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\nHOST: 192.168.1.20:80\r\n\r\n", LastRequest());
    EXPECT_EQ(200, m_client->GetStatusCode());
    EXPECT_EQ(2, m_client->GetContentLength());
    EXPECT_EQ(0, memcmp("ok", m_client->GetContent(), 2));
}

// Each case is checked as a prefix of the request, and proves is printed when that check fails.
struct BodyCase {
    const char* proves;
    bool withData;
    bool skipLength;
    const char* expectedHeaders;
};

TEST_F(ClientOverStub, BodyHeadersComeBeforeTheExtraHeaders)
{
    const BodyCase cases[] = {
        {"a body announces its length and type", true, false,
         "PUT /doc HTTP/1.1\r\nContent-Length: 120\r\nContent-Type: text/xml\r\nHOST: 192.168.1.20:80\r\n"
         "If-None-Match: \"e1\"\r\n\r\n"},
        {"the skip-length flag leaves only the type", true, true,
         "PUT /doc HTTP/1.1\r\nContent-Type: text/xml\r\nHOST: 192.168.1.20:80\r\nIf-None-Match: \"e1\"\r\n\r\n"},
        {"no data pointer, neither line", false, false,
         "PUT /doc HTTP/1.1\r\nHOST: 192.168.1.20:80\r\nIf-None-Match: \"e1\"\r\n\r\n"},
    };
    // The 120 bytes match the Content-Length: 120 that the first case expects.
    const std::string body(120, 'b');
    // A single queued answer serves all three cases, because the last queued file keeps answering.
    Answer(HTTPMethodPut, L"/doc", {L"ok.txt"});
    for (const BodyCase& c : cases) {
        CHTTPNavigateParams params;
        params.SetURI(L"/doc");
        params.SetHTTPRequestMethod(HTTPMethodPut);
        params.SetDataType(L"text/xml");
        params.AddExtraHeader(L"If-None-Match", L"\"e1\"");
        // Without SetData, neither the length line nor the type line appears, even though
        // SetDataType was called; that is the third case.
        if (c.withData) {
            params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
            params.SetDataLength(120, c.skipLength);
        }
        m_client->Navigate(&params, nullptr);
        // A find result of 0 means the whole expected header block starts the request, with any
        // body bytes coming after it.
        EXPECT_EQ(0u, LastRequest().find(c.expectedHeaders)) << c.proves << "\n" << LastRequest();
    }
}

TEST_F(ClientOverStub, Ipv6HostIsBracketedWithoutItsZone)
{
    // The zone "%4" is removed, the brackets are kept, and the port comes from the address.
    m_stub->SetAddress(L"[fe80::1%4]:80");
    Answer(HTTPMethodGet, L"/x", {L"ok.txt"});
    ASSERT_EQ(S_OK, m_client->Navigate(L"/x", HTTPMethodGet, nullptr));
    EXPECT_EQ("GET /x HTTP/1.1\r\nHOST: [fe80::1]:80\r\n\r\n", LastRequest());
}

TEST_F(ClientOverStub, DigestChallengeIsAnsweredOnceWithTheRfcResponse)
{
    // The challenge answers the first request and ok.txt answers the resend. With the client nonce
    // fixed by SetCNonce, the digest response is the same on every run.
    Answer(HTTPMethodGet, L"/dir/index.html", {L"digest.txt", L"ok.txt"});
    m_client->SetUserName(L"Mufasa");
    m_client->SetPassword(L"Circle Of Life");
    CHTTPNavigateParams params;
    params.SetURI(L"/dir/index.html");
    params.SetCNonce(L"0a4f113b");
    ASSERT_EQ(S_OK, m_client->Navigate(&params, nullptr));
    EXPECT_EQ(200, m_client->GetStatusCode());
    EXPECT_EQ("GET /dir/index.html HTTP/1.1\r\n"
              "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", algorithm=MD5, qop=auth, "
              "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
              "HOST: 192.168.1.20:80\r\n\r\n",
              LastRequest());
    // The same parameters again carry the next count and the same client nonce at once.
    ASSERT_EQ(S_OK, m_client->Navigate(&params, nullptr));
    // ok.txt stays last in the queue, so no new challenge comes; the client reuses the nonce and
    // raises the count from 00000001 to 00000002.
    EXPECT_NE(std::string::npos, LastRequest().find("nc=00000002, cnonce=\"0a4f113b\""));
}

TEST_F(ClientOverStub, AuthIntDigestCoversTheBody)
{
    // This challenge offers only auth-int and has no opaque, and the expected header carries
    // opaque="".
    Canned(L"auth-int.txt",
           "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth-int\", "
           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"\r\nContent-Length: 0\r\n\r\n");
    Answer(HTTPMethodPut, L"/dir/index.html", {L"auth-int.txt", L"ok.txt"});
    m_client->SetUserName(L"Mufasa");
    m_client->SetPassword(L"Circle Of Life");
    const std::string body = KV_AUTH_INT_BODY;
    CHTTPNavigateParams params;
    params.SetURI(L"/dir/index.html");
    params.SetHTTPRequestMethod(HTTPMethodPut);
    params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
    params.SetDataLength(static_cast<uint32_t>(body.size()), false);
    params.SetCNonce(L"0a4f113b");
    ASSERT_EQ(S_OK, m_client->Navigate(&params, nullptr));
    // The parameters report the scheme that the client chose for the resend.
    EXPECT_EQ(AuthSchemeDigestAuthInt, params.GetAuthScheme());
    EXPECT_NE(std::string::npos, LastRequest().find("qop=auth-int, nc=00000001, cnonce=\"0a4f113b\", response=\"" KV_AUTH_INT_RESPONSE
                                                    "\", opaque=\"\"\r\n"))
        << LastRequest();
}

TEST_F(ClientOverStub, SecondChallengeEndsWith401)
{
    // Only the challenge is queued, so the resend is challenged again. The client stops there and
    // Navigate still returns S_OK, with the 401 left as the status.
    Answer(HTTPMethodGet, L"/p", {L"digest.txt"});
    m_client->SetUserName(L"user");
    m_client->SetPassword(L"wrong");
    CHTTPNavigateParams params;
    params.SetURI(L"/p");
    EXPECT_EQ(S_OK, m_client->Navigate(&params, nullptr));
    EXPECT_EQ(401, m_client->GetStatusCode());
    EXPECT_TRUE(params.TriedAuthenticating());
}

// A null authorizationStart means the request must carry no Authorization header at all.
struct ChallengeCase {
    const char* proves;
    const wchar_t* file;
    bool resent;
    const char* authorizationStart;
};

TEST_F(ClientOverStub, ChallengeSchemes)
{
    const ChallengeCase cases[] = {
        {"basic in lower case selects Basic", L"basic.txt", true, "Authorization: Basic "},
        {"Digest without qop has no qop, nc or cnonce", L"digest-noqop.txt", true,
         "Authorization: Digest username=\"u\", realm=\"r\", nonce=\"n1\", uri=\"/c\", algorithm=MD5, response=\""},
        {"an unknown scheme is not answered", L"other.txt", false, nullptr},
    };
    m_client->SetUserName(L"u");
    m_client->SetPassword(L"p");
    // Each case queues its own challenge and uses new parameters; the user name and password set
    // above are shared by all cases.
    for (const ChallengeCase& c : cases) {
        Answer(HTTPMethodGet, L"/c", {c.file, L"ok.txt"});
        CHTTPNavigateParams params;
        params.SetURI(L"/c");
        EXPECT_EQ(S_OK, m_client->Navigate(&params, nullptr)) << c.proves;
        // An unanswered scheme is not resent, so the status stays at the 401 from other.txt.
        EXPECT_EQ(c.resent ? 200 : 401, m_client->GetStatusCode()) << c.proves;
        if (c.authorizationStart)
            EXPECT_NE(std::string::npos, LastRequest().find(c.authorizationStart)) << c.proves << "\n" << LastRequest();
        else
            EXPECT_EQ(std::string::npos, LastRequest().find("Authorization")) << c.proves;
    }
    EXPECT_NE(std::string::npos, LastRequest().find("GET /c")) ;
}

TEST_F(ClientOverStub, LongBasicCredentialsStayOnOneLine)
{
    // 40 + 1 + 40 = 81 characters encode to 4 × 27 = 108 characters, more than one MIME line of
    // 76, so the check shows that no CR or LF is inserted.
    KvCrypt::CBase64<wchar_t> encoder;
    const std::wstring credentials = std::wstring(40, L'u') + L":" + std::wstring(40, L'p');
    const std::wstring encoded = encoder.Encode(credentials.c_str(), credentials.size());
    EXPECT_EQ(std::wstring::npos, encoded.find_first_of(L"\r\n"));
    // Three characters encode to four with no padding, two give one "=", and one gives two.
    EXPECT_EQ(L"TWFu", std::wstring(encoder.Encode(L"Man", 3)));
    EXPECT_EQ(L"TWE=", std::wstring(encoder.Encode(L"Ma", 2)));
    EXPECT_EQ(L"TQ==", std::wstring(encoder.Encode(L"M", 1)));
    // Characters up to U+00FF are ISO 8859-1 bytes.
    EXPECT_EQ(L"6Q==", std::wstring(encoder.Encode(L"\u00e9", 1)));
}

struct StatusCase {
    const char* proves;
    const wchar_t* file;
    HRESULT result;
    int32_t status;
};

// Error_IO_Read_Fail cases skip the status check, because no status was parsed.
TEST_F(ClientOverStub, StatusRules)
{
    const StatusCase cases[] = {
        {"a 404 is a successful exchange with its status and no body", L"notfound.txt", S_OK, 404},
        {"a status above 505 is no HTTP answer", L"bad-status.txt", Error_IO_Read_Fail, 0},
        {"a header line without a blank after its colon is skipped", L"no-blank.txt", S_OK, 200},
    };
    for (const StatusCase& c : cases) {
        Answer(HTTPMethodGet, L"/s", {c.file});
        EXPECT_EQ(c.result, m_client->Navigate(L"/s", HTTPMethodGet, nullptr)) << c.proves;
        if (c.result == S_OK)
            EXPECT_EQ(c.status, m_client->GetStatusCode()) << c.proves;
    }
    // After the last case, the "X-Odd:value" line is absent, while "content-length" still finds
    // "Content-Length: 2", so header names are matched regardless of case.
    EXPECT_EQ(nullptr, m_client->GetHeaderEntry(L"X-Odd"));
    EXPECT_STREQ(L"2", m_client->GetHeaderEntry(L"content-length"));
}

TEST_F(ClientOverStub, InvalidArgumentsAndConnectionFailures)
{
    // The empty URI, the null parameters and the method value outside the enumerators are each
    // refused with Error_InvalidArg.
    EXPECT_EQ(Error_InvalidArg, m_client->Navigate(L"", HTTPMethodGet, nullptr));
    EXPECT_EQ(Error_InvalidArg, m_client->Navigate(static_cast<IHTTPNavigateParams*>(nullptr), nullptr));
    CHTTPNavigateParams params;
    params.SetURI(L"/x");
    params.SetHTTPRequestMethod(static_cast<EHTTPRequestMethod>(9));
    EXPECT_EQ(Error_InvalidArg, m_client->Navigate(&params, nullptr));
    // Each forced failure stays until it is cleared. The open failure is cleared first, so the
    // later cases reach the write.
    m_stub->ForceOpenFail(true);
    EXPECT_EQ(Error_IO_Open_Fail, m_client->Navigate(L"/x", HTTPMethodGet, nullptr));
    m_stub->ForceOpenFail(false);
    m_stub->ForceWriteError(KvErrorCode::IOError_Timeout);
    // A timeout on the write is reported as Error_Timeout, not as a write failure.
    EXPECT_EQ(Error_Timeout, m_client->Navigate(L"/x", HTTPMethodGet, nullptr));
    m_stub->ForceWriteFail(true);
    EXPECT_EQ(Error_IO_Write_Fail, m_client->Navigate(L"/x", HTTPMethodGet, nullptr));
}

// A USB channel (the double's kind, which the client cannot replace by a new connection) that holds
// bytes belonging to no answer before the double's own: first the stray text, then a run of bytes
// as from a printer that keeps sending.
class CStrayBytesStub : public KvTest::CIOStub {
public:
    HRESULT Read(void* buffer, uint32_t size, uint32_t* got, KvUtils::CProgressAggregator* progress) override
    {
        // The read time-out is recorded before any bytes are served, so m_readWaits also counts
        // reads that are answered from the stray text.
        m_readWaits.push_back(GetReadTimeout());
        uint8_t* bytes = static_cast<uint8_t*>(buffer);
        // The stray text is served first, then the endless run, and only then the double's canned
        // answer.
        if (!m_stray.empty()) {
            *got = static_cast<uint32_t>(std::min<size_t>(size, m_stray.size()));
            memcpy(bytes, m_stray.data(), *got);
            m_stray.erase(0, *got);
            return S_OK;
        }
        if (m_endless > 0) {
            *got = static_cast<uint32_t>(std::min<uint64_t>(std::min<uint32_t>(size, 4096), m_endless));
            memset(bytes, 'x', *got);
            m_endless -= *got;
            m_handedOut += *got;
            return S_OK;
        }
        return CIOStub::Read(buffer, size, got, progress);
    }
    std::string m_stray;
    uint64_t m_endless = 0;
    uint64_t m_handedOut = 0;
    // The read time-out of every read, in order.
    std::vector<DWORD> m_readWaits;
};

class ClientOverStrayBytes : public ClientOverStub {
protected:
    void SetUp() override
    {
        ClientOverStub::SetUp();
        // The base fixture's client and stub are dropped and rebuilt over the derived double.
        // m_stray keeps the derived pointer for setting fields, and m_stub keeps the base pointer
        // used by Answer and LastRequest.
        m_client->Dispose();
        m_stub->Dispose();
        m_stray = new CStrayBytesStub();
        m_stub = m_stray;
        m_stub->AddRef();
        m_stub->SetResponseFilePath(m_folder.c_str());
        m_stub->SetAddress(L"192.168.1.20");
        m_client = new CHTTPClient(m_stub);
        m_client->AddRef();
    }
    CStrayBytesStub* m_stray = nullptr;
};

// A channel that keeps sending before the request ends the drain at its bound (64 KiB here, a
// second at most), and the exchange with an error: nothing is sent into it.
TEST_F(ClientOverStrayBytes, AChannelThatKeepsSendingEndsTheDrainAndTheExchange)
{
    Answer(HTTPMethodGet, L"/x", {L"ok.txt"});
    // 1 MiB is far past the drain's 64 KiB bound. The check allows one 4096-byte chunk that may
    // cross the bound.
    m_stray->m_endless = 1024 * 1024;
    EXPECT_EQ(Error_IO_Read_Fail, m_client->Navigate(L"/x", HTTPMethodGet, nullptr));
    EXPECT_LE(m_stray->m_handedOut, 64u * 1024u + 4096u);
    // An empty request shows that nothing was written once the drain gave up.
    EXPECT_EQ("", LastRequest());
}

// After an answer whose end was not read (the 404's body came with its header and stays unread), the
// channel is drained before the next request even when the caller skips the drain, as a job's cancel
// does: the stray answer waiting there is not taken for the next one's.
TEST_F(ClientOverStrayBytes, AChannelLeftWithUnreadBytesIsDrainedBeforeItsNextRequest)
{
    Answer(HTTPMethodGet, L"/gone", {L"notfound.txt"});
    ASSERT_EQ(S_OK, m_client->Navigate(L"/gone", HTTPMethodGet, nullptr));
    EXPECT_EQ(404, m_client->GetStatusCode());
    // The stray answer is placed after the 404, so it waits on the channel ahead of the canned
    // answer to the PUT.
    m_stray->m_stray = "HTTP/1.1 404 Stray\r\nContent-Length: 0\r\n\r\n";
    Answer(HTTPMethodPut, L"/cancel", {L"ok.txt"});
    CHTTPNavigateParams params;
    params.SetURI(L"/cancel");
    params.SetHTTPRequestMethod(HTTPMethodPut);
    params.SetFlags(NavigateFlagSkipEmptyDeviceResponse);
    ASSERT_EQ(S_OK, m_client->Navigate(&params, nullptr));
    EXPECT_EQ(200, m_client->GetStatusCode());
    ASSERT_EQ(2, m_client->GetContentLength());
    EXPECT_EQ(0, memcmp("ok", m_client->GetContent(), 2));
}

// Before a request the channel is only looked at, by a read that never waits, where nothing can still
// be coming: on a new channel and after an answer whose end was read exactly. The drain waits for the
// channel to fall quiet after an answer whose end was not read, and once a look has found bytes.
TEST_F(ClientOverStrayBytes, TheDrainWaitsOnlyWhereBytesCanStillBeComing)
{
    // Returns the read time-out of the navigation's first read, or INFINITE as a marker when no
    // read was made.
    const auto firstReadWait = [this](const wchar_t* uri, const wchar_t* file) {
        Answer(HTTPMethodGet, uri, {file});
        m_stray->m_readWaits.clear();
        EXPECT_EQ(S_OK, m_client->Navigate(uri, HTTPMethodGet, nullptr)) << uri;
        return m_stray->m_readWaits.empty() ? INFINITE : m_stray->m_readWaits.front();
    };
    EXPECT_EQ(0u, firstReadWait(L"/x", L"ok.txt")) << "a new channel";
    EXPECT_EQ(0u, firstReadWait(L"/x", L"ok.txt")) << "after an answer read to its end";
    EXPECT_EQ(0u, firstReadWait(L"/gone", L"notfound.txt"));
    // The 404's body was not read, so the drain before this request waits 50 ms instead of looking
    // with 0.
    EXPECT_EQ(50u, firstReadWait(L"/x", L"ok.txt")) << "after a 404 whose body stayed unread";

    // Bytes already there after a clean answer: found by the look, drained, never taken for the answer.
    m_stray->m_stray = "HTTP/1.1 404 Stray\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(0u, firstReadWait(L"/x", L"ok.txt"));
    // The look at 0 found the stray bytes, so the second read waits 50 ms. The answer that follows
    // is still the canned 200.
    ASSERT_LE(2u, m_stray->m_readWaits.size());
    EXPECT_EQ(50u, m_stray->m_readWaits[1]);
    EXPECT_EQ(200, m_client->GetStatusCode());
    ASSERT_EQ(2, m_client->GetContentLength());
    EXPECT_EQ(0, memcmp("ok", m_client->GetContent(), 2));
}

// A channel that another process holds: every Open answers busy.
class CBusyStub : public KvTest::CIOStub {
public:
    HRESULT Open(KvUtils::CProgressAggregator*) override
    {
        ++m_opens;
        return KvErrorCode::IOError_ChannelBusy;
    }
    int m_opens = 0;
};

class CCancelAll : public KvUtils::CProgress {
public:
    // Returning false is taken as a cancel, which OpenSession reports as Error_Cancelled.
    bool OnProgress(double, int, va_list) override { return false; }
};

TEST(OpenSession, BusyChannelIsRetriedEvery200MsUntilTheTimeOut)
{
    CBusyStub* busy = new CBusyStub();
    busy->AddRef();
    CHTTPClient* client = new CHTTPClient(busy);
    client->AddRef();
    DWORD start = GetTickCount();
    // With a 1000 ms time-out and 200 ms between attempts, about six opens fit. The 3 to 7 range
    // and the 3000 ms ceiling allow for oversleeping.
    EXPECT_EQ(Error_IO_Busy, client->OpenSession(nullptr, 1000));
    const DWORD elapsed = GetTickCount() - start;
    // Attempts every 200 ms for a second (fewer when a loaded machine oversleeps).
    EXPECT_GE(elapsed, 950u);
    EXPECT_LE(elapsed, 3000u);
    EXPECT_GE(busy->m_opens, 3);
    EXPECT_LE(busy->m_opens, 7);

    busy->m_opens = 0;
    // A time-out of 0 makes exactly one attempt.
    EXPECT_EQ(Error_IO_Busy, client->OpenSession(nullptr, 0));
    EXPECT_EQ(1, busy->m_opens);

    CCancelAll cancel;
    KvUtils::CProgressAggregator progress(&cancel, 1);
    busy->m_opens = 0;
    start = GetTickCount();
    // The cancel is seen after the first busy open, well before the 5000 ms time-out.
    EXPECT_EQ(Error_Cancelled, client->OpenSession(&progress, 5000));
    EXPECT_EQ(1, busy->m_opens);
    EXPECT_LE(GetTickCount() - start, 1000u);
    client->Dispose();
    busy->Dispose();
}

TEST(HttpClientFactory, RootComesFromTheServiceAddressPath)
{
    KvTest::CIOStub* stub = new KvTest::CIOStub();
    stub->AddRef();
    // The path after host and port, "/ipp/base", becomes the client's root.
    stub->SetAddress(L"10.0.0.5:8080/ipp/base");
    IHTTPClient* client = CHTTPClientFactory::CreateHTTPClient(stub);
    ASSERT_NE(nullptr, client);
    EXPECT_STREQ(L"/ipp/base", client->GetRoot());
    client->Dispose();
    stub->Dispose();
}

// The request text goes out in code page 1252 without best fit: a character without a byte of its
// own never becomes a look-alike (the Unicode blanks would become 0x20 and split the request line).
TEST(WireCodePage, ACharacterWithoutAByteOfItsOwnBecomesTheDefaultCharacter)
{
    struct Case {
        const char* proves;
        std::wstring text;
        std::string bytes;
    } const cases[] = {
        {"ASCII", L"GET /a HTTP/1.1\r\n", "GET /a HTTP/1.1\r\n"},
        {"a Latin-1 letter has its byte", L"caf\u00e9", "caf\xe9"},
        {"the euro sign has its byte", L"\u20ac", "\x80"},
        {"an en quad", L"a\u2000b", "a?b"},
        {"an em space", L"a\u2003b", "a?b"},
        {"a six-per-em space", L"a\u2006b", "a?b"},
        {"an ideographic space", L"a\u3000b", "a?b"},
        {"a letter with a look-alike", L"\u0141", "?"},
        {"a full-width colon", L"\uff1a", "?"},
        {"empty", L"", ""},
    };
    // "?" is the default character for any character that has no byte of its own in code page
    // 1252.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ToCodePage1252(c.text)) << c.proves;
}

TEST(WireCodePage, OnlyPrintableAsciiWithoutBlanksIsATarget)
{
    EXPECT_TRUE(IsWireSafeTarget(L"/DevMgmt/ProductConfigDyn.xml?x=1&y=%20#f"));
    // The refused targets are: empty, a space, an em space, a non-ASCII letter, CR LF, DEL, a
    // control byte, and a NUL built with an explicit length of 4 so it is not taken as the end of
    // the string.
    const std::wstring refused[] = {L"", L"/a b", L"/a\u2003b", L"/a\u00e9", L"/a\r\n", L"/a\x7f", L"/a\x1f",
                                    std::wstring(L"/a\0b", 4)};
    for (const std::wstring& target : refused)
        EXPECT_FALSE(IsWireSafeTarget(target)) << target.size();
}

TEST_F(ClientOverStub, ATargetTheWireCannotCarryIsRefusedBeforeAnyByteIsWritten)
{
    Answer(HTTPMethodGet, L"/a\u2003HTTP/1.0\u2003X", {L"ok.txt"});
    // The em spaces would go out as "?", but the target is refused with E_INVALIDARG before any
    // request is written, and GetRequest stays empty.
    EXPECT_EQ(E_INVALIDARG, m_client->Navigate(L"/a\u2003HTTP/1.0\u2003X", HTTPMethodGet, nullptr));
    EXPECT_EQ("", LastRequest());
    EXPECT_STREQ(L"", m_client->GetRequest());
}

} // namespace
