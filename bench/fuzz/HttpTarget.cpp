// The HTTP client's response reader over the file-backed test double: each input is a whole answer
// (status line, headers, body) that the double hands back in pieces of seeded sizes.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "bench/fuzz/FuzzHarness.h"
#include "io/httpclient/HttpClient.h"
#include "io/iostack/StubConnection.h"

namespace KvFuzz {

namespace {

const wchar_t kUri[] = L"/DevMgmt/ProductConfigDyn.xml";

class CHttpTarget : public ITarget {
public:
    const char* Name() const override { return "http"; }
    bool TakesUtf16() const override { return false; }

    bool Prepare() override
    {
        m_folder = ScratchFolder() + L"\\http\\";
        return CreateDirectoryW(m_folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    }

    // A redirect makes the client open a connection of its own to the host the answer names; a
    // mutated Location could name any host, so the driver never lets one through (the reader still
    // meets a redirect status without a location).
    void Complete(std::string& input) override
    {
        for (size_t at = 0; (at = FindNoCase(input, "location", at)) != std::string::npos; at += 8) input[at] = 'X';
    }

    Outcome Run(const Sample&, const std::string& input) override
    {
        WriteBytes(m_folder + L"answer.http", input);
        KvTest::CIOStub* stub = new KvTest::CIOStub();
        stub->AddRef();
        stub->SetResponseFilePath(m_folder.c_str());
        stub->SetAddress(L"127.0.0.1");
        stub->ClearUriToFileMapEntries(KvIOStack::HTTPMethodGet);
        stub->QueueUriToFileMapEntry(KvIOStack::HTTPMethodGet, kUri, L"answer.http");
        // Pieces of seeded sizes that cover the whole answer, so the double never draws its own.
        std::mt19937_64 random(Fingerprint(input));
        for (size_t covered = 0; covered < input.size() + 1;) {
            const uint32_t piece = 1 + static_cast<uint32_t>(random() % (random() % 4 == 0 ? 16 : 8192));
            stub->AddSegmentSize(piece);
            covered += piece;
        }
        KvIOStack::CHTTPClient* client = new KvIOStack::CHTTPClient(stub);
        client->AddRef();
        // Every other input with credentials, so that challenges are answered and read again.
        if (random() % 2 == 0) {
            client->SetUserName(L"admin");
            client->SetPassword(L"test-only");
        }
        const HRESULT hr = client->Navigate(kUri, KvIOStack::HTTPMethodGet, nullptr);
        Walk(*client);
        client->Dispose();
        stub->Dispose();
        return SUCCEEDED(hr) ? Outcome::Accepted : Outcome::Refused;
    }

private:
    static size_t FindNoCase(const std::string& text, const char* word, size_t from)
    {
        const size_t length = strlen(word);
        for (size_t at = from; at + length <= text.size(); ++at) {
            size_t i = 0;
            while (i < length && tolower(static_cast<unsigned char>(text[at + i])) == word[i]) ++i;
            if (i == length) return at;
        }
        return std::string::npos;
    }

    // Reads everything the client offers about the answer, as its callers do.
    void Walk(KvIOStack::CHTTPClient& client)
    {
        volatile uint32_t sum = static_cast<uint32_t>(client.GetStatusCode());
        const uint8_t* content = client.GetContent();
        const int32_t length = client.GetContentLength();
        if (content != nullptr)
            for (int32_t i = 0; i < length; ++i) sum = sum + content[i];
        const uint8_t* header = client.GetHeader();
        const uint32_t headerLength = client.GetHeaderLength();
        if (header != nullptr)
            for (uint32_t i = 0; i < headerLength; ++i) sum = sum + header[i];
        const wchar_t* type = client.GetContentType();
        if (type != nullptr) sum = sum + static_cast<uint32_t>(wcslen(type));
        for (const wchar_t* name : {L"ETag", L"Content-Length", L"Transfer-Encoding", L"WWW-Authenticate"}) {
            const wchar_t* value = client.GetHeaderEntry(name);
            if (value != nullptr) sum = sum + static_cast<uint32_t>(wcslen(value));
        }
        KvIOStack::HTTPHeaderMap headers;
        client.GetHeaders(headers);
        sum = sum + static_cast<uint32_t>(headers.size());
    }

    std::wstring m_folder;
};

} // namespace

std::unique_ptr<ITarget> CreateHttpTarget()
{
    return std::unique_ptr<ITarget>(new CHttpTarget());
}

} // namespace KvFuzz
