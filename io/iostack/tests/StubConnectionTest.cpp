// The file-backed test double: request collection, the choice of the response file, generated
// headers, pieces, and that no URI reads outside the response folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "io/iostack/StubConnection.h"

using namespace KvTest;
using KvErrorCode::IOError_Fail;
using KvErrorCode::IOError_Timeout;

namespace {

// Creates or overwrites the file with exactly these bytes; a failed create ends only this helper,
// since a fatal gtest assertion returns from the function it is in.
void WriteFileText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

class StubConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A folder per process, so concurrent runs do not share files.
        m_root = std::wstring(temp) + L"kv_io_stub_" + std::to_wstring(GetCurrentProcessId());
        m_folder = m_root + L"\\responses";
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\DevMgmt").c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\a").c_str(), nullptr);
        WriteFileText(m_folder + L"\\DevMgmt\\ProductConfigDyn.xml", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nPCDY");
        WriteFileText(m_folder + L"\\a\\b.xml", "<b/>");
        WriteFileText(m_folder + L"\\first.txt", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
        WriteFileText(m_folder + L"\\second.txt", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
        WriteFileText(m_folder + L"\\big.txt", std::string(2000, 'x'));
        // A full response lying just outside the responses folder: the escape tests would get a
        // successful answer if the stub read it.
        WriteFileText(m_root + L"\\secret.txt", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        m_stub.SetResponseFilePath((m_folder + L"\\").c_str());
        // Files are taken as bodies and the stub generates the header, so the choice test checks
        // only how each answer ends.
        m_stub.SetFileIncludesHeader(false);
        ASSERT_EQ(S_OK, m_stub.Open(nullptr));
    }

    void TearDown() override
    {
        // Files first, then folders deepest first and the root last (the empty suffix), as
        // RemoveDirectoryW removes only empty folders.
        for (const wchar_t* file : {L"\\responses\\DevMgmt\\ProductConfigDyn.xml", L"\\responses\\a\\b.xml",
                                    L"\\responses\\first.txt", L"\\responses\\second.txt", L"\\responses\\big.txt",
                                    L"\\secret.txt"})
            DeleteFileW((m_root + file).c_str());
        for (const wchar_t* folder : {L"\\responses\\DevMgmt", L"\\responses\\a", L"\\responses", L""})
            RemoveDirectoryW((m_root + folder).c_str());
    }

    HRESULT Send(const std::string& request)
    {
        uint32_t written = 0;
        return m_stub.Write(request.data(), static_cast<uint32_t>(request.size()), &written, nullptr);
    }

    // Everything the stub answers to one request, read in pieces of the given size.
    HRESULT Answer(std::string& response, uint32_t pieceSize = 4096)
    {
        response.clear();
        std::string buffer(pieceSize, '\0');
        for (;;) {
            uint32_t got = 0;
            const HRESULT hr = m_stub.Read(&buffer[0], pieceSize, &got, nullptr);
            // The stub marks the end of a response with a time-out: after some bytes that counts
            // as success, with none it is passed on as the time-out.
            if (hr == IOError_Timeout)
                return response.empty() ? hr : S_OK;
            if (hr != S_OK)
                return hr;
            response.append(buffer.data(), got);
        }
    }

    std::wstring m_root;
    std::wstring m_folder;
    CIOStub m_stub;
};

struct FileChoiceCase {
    const char* proves;
    const char* request;
    const char* expectedBodyEnd;
};

TEST_F(StubConnection, ChoosesTheResponseFileByMethodAndUri)
{
    // Set, then queue, on the same URI: the first request gets first.txt and every later one
    // second.txt, so the cases below must run in order.
    m_stub.SetUriToFileMapEntry(0, L"/queued", L"\\first.txt");
    m_stub.QueueUriToFileMapEntry(0, L"/queued", L"\\second.txt");
    const FileChoiceCase cases[] = {
        {"the default map answers the product configuration", "GET /DevMgmt/ProductConfigDyn.xml HTTP/1.1\r\n\r\n", "PCDY"},
        {"an unmapped URI is a path below the folder", "GET /a/b.xml HTTP/1.1\r\n\r\n", "<b/>"},
        {"a query is not part of the looked-up URI", "GET /a/b.xml?y=1 HTTP/1.1\r\n\r\n", "<b/>"},
        {"the first queued file answers first", "GET /queued HTTP/1.1\r\n\r\n", "first"},
        {"the last queued file answers every later request", "GET /queued HTTP/1.1\r\n\r\n", "second"},
        {"and keeps answering", "GET /queued HTTP/1.1\r\n\r\n", "second"},
    };
    for (const FileChoiceCase& c : cases) {
        ASSERT_EQ(S_OK, Send(c.request)) << c.proves;
        std::string response;
        ASSERT_EQ(S_OK, Answer(response)) << c.proves;
        const std::string end(c.expectedBodyEnd);
        ASSERT_GE(response.size(), end.size()) << c.proves;
        // Only the tail is compared, as the header in front differs from file to file.
        EXPECT_EQ(end, response.substr(response.size() - end.size())) << c.proves;
    }
}

TEST_F(StubConnection, UrisThatLeaveTheFolderAreRefused)
{
    // A parent step from the folder, one through a subfolder, a backslash separator and an
    // absolute drive path.
    for (const char* request : {"GET /../secret.txt HTTP/1.1\r\n\r\n", "GET /a/../../secret.txt HTTP/1.1\r\n\r\n",
                                "GET /..\\secret.txt HTTP/1.1\r\n\r\n", "GET /C:/Windows/win.ini HTTP/1.1\r\n\r\n"}) {
        // The request itself is accepted; the refusal comes at the read, which fails with no
        // bytes.
        ASSERT_EQ(S_OK, Send(request)) << request;
        char buffer[64];
        uint32_t got = 0;
        EXPECT_EQ(IOError_Fail, m_stub.Read(buffer, sizeof(buffer), &got, nullptr)) << request;
        EXPECT_EQ(0u, got) << request;
    }
}

TEST_F(StubConnection, FileWithoutHeaderGetsAGeneratedOne)
{
    ASSERT_EQ(S_OK, Send("GET /a/b.xml HTTP/1.1\r\n\r\n"));
    std::string response;
    ASSERT_EQ(S_OK, Answer(response));
    // The generated header starts the response at offset 0 and gives the body's 4 bytes as its
    // length.
    EXPECT_EQ(0u, response.find("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(std::string::npos, response.find("Content-Type: text/xml\r\nContent-Length: 4\r\n\r\n<b/>"));
}

TEST_F(StubConnection, RequestWithBodyCompletesByItsContentLength)
{
    // Content-Length 5 with 2 body bytes leaves the request open until the other 3 arrive in the
    // next write.
    ASSERT_EQ(S_OK, Send("PUT /a/b.xml HTTP/1.1\r\nContent-Length: 5\r\n\r\nab"));
    EXPECT_EQ(state_receiving_body, m_stub.GetState());
    ASSERT_EQ(S_OK, Send("cde"));
    EXPECT_EQ(state_request_complete, m_stub.GetState());
    EXPECT_STREQ("abcde", reinterpret_cast<const char*>(m_stub.GetContent()));
    // Header and body in one write complete the request too.
    std::string response;
    ASSERT_EQ(S_OK, Answer(response));
    ASSERT_EQ(S_OK, Send("PUT /a/b.xml HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz"));
    EXPECT_EQ(state_request_complete, m_stub.GetState());
}

TEST_F(StubConnection, QueuedSegmentSizesCutTheResponse)
{
    // With the queued sizes 10 and 20 the first two reads return exactly that much even into a
    // 4096-byte buffer; later pieces need only be non-empty.
    m_stub.ForceRandomSegmentedResponse(true);
    m_stub.AddSegmentSize(10);
    m_stub.AddSegmentSize(20);
    ASSERT_EQ(S_OK, Send("GET /big.txt HTTP/1.1\r\n\r\n"));
    char buffer[4096];
    uint32_t got = 0;
    ASSERT_EQ(S_OK, m_stub.Read(buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(10u, got);
    ASSERT_EQ(S_OK, m_stub.Read(buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(20u, got);
    // Starts at 30 for the two reads already checked; the sum of all pieces must equal the stub's
    // response length.
    uint32_t total = 30;
    while (m_stub.Read(buffer, sizeof(buffer), &got, nullptr) == S_OK) {
        EXPECT_GT(got, 0u);
        total += got;
    }
    EXPECT_EQ(m_stub.GetResponseLen(), total);
}

TEST_F(StubConnection, HeadRequestAndForcedFailuresFail)
{
    ASSERT_EQ(S_OK, Send("HEAD /a/b.xml HTTP/1.1\r\n\r\n"));
    char buffer[64];
    uint32_t got = 0;
    // A HEAD request is accepted by the write but its answer fails.
    EXPECT_EQ(IOError_Fail, m_stub.Read(buffer, sizeof(buffer), &got, nullptr));
    m_stub.ForceWriteError(static_cast<HRESULT>(0x83E8F4FEu));
    // The forced error makes the write fail, and it reports IOError_Timeout rather than the
    // HRESULT passed in.
    EXPECT_EQ(IOError_Timeout, Send("GET /a/b.xml HTTP/1.1\r\n\r\n"));
    m_stub.ResetTestVars();
    m_stub.ForceOpenFail(true);
    // The forced failure holds even though the stub is already open from SetUp.
    EXPECT_EQ(IOError_Fail, m_stub.Open(nullptr));
}

} // namespace
