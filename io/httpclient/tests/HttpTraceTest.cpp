// With trace logging switched on for everything (trace_peers.py sets it up in a prefix of its own),
// an authenticated exchange with a body leaves no credentials and no body bytes in the trace: bodies
// are logged by length only.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/utils/IniFile.h"
#include "io/httpclient/Base64.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/tests/PeerTestSupport.h"

using namespace KvIOStack;

namespace {

using KvHttpPeerTest::Env;

std::wstring ReadUtf16File(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

TEST(IoTrace, CarriesNoCredentialsAndNoBodies)
{
    const std::wstring address = Env("KV_HTTP_SCRIPTED");
    const std::wstring logFile = Env("KV_IO_TRACE_LOG");
    ASSERT_FALSE(address.empty()) << "run through trace_peers.py";
    const wchar_t kPassword[] = L"Quokka-Secret-42";
    const std::string kBodyMarker = "BODY-MARKER-7F3A-";
    const std::wstring credentials = std::wstring(L"admin:") + kPassword;
    KvCrypt::CBase64<wchar_t> encoder;
    const std::wstring encoded = encoder.Encode(credentials.c_str(), credentials.size());

    IDeviceConnection* connection = CHTTPClient::CreateNewConnection(false, address.c_str());
    ASSERT_NE(nullptr, connection);
    CHTTPClient* client = new CHTTPClient(connection);
    client->AddRef();
    client->SetUserName(L"admin");
    client->SetPassword(kPassword);
    // 401, then the re-send with credentials, a redirect, and an echo of the whole request.
    ASSERT_EQ(S_OK, client->Navigate(L"/auth-then-redirect?to=same", HTTPMethodGet, nullptr));
    ASSERT_EQ(200, client->GetStatusCode());
    const std::string body = kBodyMarker + std::string(300, 'q');
    CHTTPNavigateParams params;
    params.SetURI(L"/echo");
    params.SetHTTPRequestMethod(HTTPMethodPut);
    params.SetData(reinterpret_cast<const uint8_t*>(body.data()));
    params.SetDataLength(static_cast<uint32_t>(body.size()), false);
    ASSERT_EQ(S_OK, client->Navigate(&params, nullptr));
    ASSERT_EQ(200, client->GetStatusCode());
    client->Dispose();
    connection->Dispose();

    const std::wstring trace = ReadUtf16File(logFile);
    ASSERT_NE(std::wstring::npos, trace.find(L"CHTTPClient::SendRequest")) << "the trace is not on";
    EXPECT_NE(std::wstring::npos, trace.find(L"response body: ")) << "bodies are logged by length";
    EXPECT_EQ(std::wstring::npos, trace.find(kPassword));
    EXPECT_EQ(std::wstring::npos, trace.find(encoded));
    EXPECT_EQ(std::wstring::npos, trace.find(L"Authorization: Basic"));
    EXPECT_EQ(std::wstring::npos, trace.find(std::wstring(kBodyMarker.begin(), kBodyMarker.end())));
    EXPECT_EQ(std::wstring::npos, trace.find(L"qqqqqqqqqq"));
}

// A printer whose certificate is not the pinned one is refused with a trace line that names the
// host and the pin file, where the line to remove is.
TEST(IoTrace, ChangedCertificateNamesTheHostAndThePinFile)
{
    const std::wstring address = Env("KV_HTTPS_CHANGED");
    const std::wstring logFile = Env("KV_IO_TRACE_LOG");
    ASSERT_FALSE(address.empty()) << "run through trace_peers.py";
    const std::wstring pins = KvHttpPeerTest::UseProductFolder(L"C:\\io-trace-product");
    KvUtils::CIniFile store;
    store.SetFileName(pins);
    ASSERT_TRUE(store.SetString(L"CertificatePins", address.c_str(), std::wstring(64, L'0')));

    IDeviceConnection* connection = CHTTPClient::CreateNewConnection(true, address.c_str());
    ASSERT_NE(nullptr, connection);
    connection->SetReadTimeout(10000);
    CHTTPClient* client = new CHTTPClient(connection);
    client->AddRef();
    EXPECT_EQ(Error_Fail, client->Navigate(L"/doc.txt", HTTPMethodGet, nullptr));
    client->Dispose();
    connection->Dispose();

    const std::wstring trace = ReadUtf16File(logFile);
    const size_t line = trace.find(L"The certificate of " + address + L" changed");
    ASSERT_NE(std::wstring::npos, line) << "no line names the host";
    const size_t end = trace.find(L'\n', line);
    EXPECT_NE(std::wstring::npos, trace.substr(line, end - line).find(pins)) << "the line names no pin file";
}

} // namespace
