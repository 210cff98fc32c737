// The certificate pin of a printer reached over HTTPS on IPv6, against the HTTPS printer on ::1
// that iostack_peers.py starts: pinned on first use, the same certificate passes again without a
// new line in the pin file, and the certificate a reset gave it is refused.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientErrors.h"
#include "io/httpclient/tests/PeerTestSupport.h"
#include "io/iostack/tests/PinFileText.h"

using namespace KvIOStack;
using KvHttpPeerTest::Env;
using KvIoStackTest::PinFileText;

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One GET on a connection of its own, as each query of a printer makes it.
HRESULT Get(const std::wstring& address, const wchar_t* uri)
{
    IDeviceConnection* connection = CHTTPClient::CreateNewConnection(true, address.c_str());
    if (!connection)
        return E_FAIL;
    connection->SetReadTimeout(10000);
    CHTTPClient* client = new CHTTPClient(connection);
    client->AddRef();
    HRESULT hr = client->Navigate(uri, HTTPMethodGet, nullptr);
    if (hr == S_OK && client->GetStatusCode() != 200)
        hr = E_UNEXPECTED;
    client->Dispose();
    connection->Dispose();
    return hr;
}

TEST(SecurePeerOnIPv6, CertificateIsPinnedOnceAndTheCertificateOfAResetRefused)
{
    const std::wstring address = Env("KV_IO_HTTPS_V6");
    if (address.empty())
        FAIL() << "run through iostack_peers.py, which starts the HTTPS printer on ::1";
    const std::wstring product = Env("KV_IO_WORK") + L"\\product";
    const std::wstring pins = KvHttpPeerTest::UseProductFolder(product);
    // The printer as it was before any reset, and a pin file that knows nothing of it.
    DeleteFileW(pins.c_str());
    ASSERT_EQ(S_OK, Get(address, L"/first-certificate"));
    DeleteFileW(pins.c_str());
    const std::string pin = Narrow(Env("KV_IO_HTTPS_V6_PIN"));
    const std::string pinAfterReset = Narrow(Env("KV_IO_HTTPS_V6_PIN_AFTER_RESET"));

    ASSERT_EQ(S_OK, Get(address, L"/doc"));
    const std::string pinned = PinFileText(pins);
    // "[::1]:port" has its line as "::1:port=...": a line that begins with '[' would be a section.
    const std::string line = "\n::1" + Narrow(address.substr(address.find(L']') + 1));
    EXPECT_EQ(1u, Occurrences(pinned, line + "=" + pin + "\r\n")) << pinned;

    ASSERT_EQ(S_OK, Get(address, L"/doc"));
    EXPECT_EQ(pinned, PinFileText(pins)) << "the pin held: no new line";

    ASSERT_EQ(S_OK, Get(address, L"/reset-certificate"));
    EXPECT_EQ(Error_Fail, Get(address, L"/doc")) << "the printer's new certificate is refused";
    const std::string after = PinFileText(pins);
    EXPECT_EQ(pinned, after) << "a refused certificate neither replaces the pin nor adds one";
    EXPECT_EQ(std::string::npos, after.find(pinAfterReset));
}

} // namespace
