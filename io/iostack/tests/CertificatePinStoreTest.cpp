// The certificate pins as lines of an ini file: a pin must read back as it was written, whatever
// the address family, or every exchange would pin anew and any certificate would pass.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "io/iostack/CertificatePinStore.h"
#include "io/iostack/tests/PinFileText.h"

using namespace KvIOStack;

namespace {

// A certificate as the store sees it: the fingerprint is the SHA-256 of these bytes.
class CFakeCertificate {
public:
    explicit CFakeCertificate(const char* der) : m_der(der, der + strlen(der))
    {
        m_context.dwCertEncodingType = X509_ASN_ENCODING;
        m_context.pbCertEncoded = m_der.data();
        m_context.cbCertEncoded = static_cast<DWORD>(m_der.size());
    }
    const CERT_CONTEXT* Get() const { return &m_context; }
    std::string Fingerprint() const
    {
        const std::wstring hex = CCertificatePinStore::Fingerprint(&m_context);
        return std::string(hex.begin(), hex.end());
    }

private:
    std::vector<BYTE> m_der;
    CERT_CONTEXT m_context = {};
};

class PinFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"kv_certificate_pins_test.ini";
        DeleteFileW(m_path.c_str());
    }
    void TearDown() override { DeleteFileW(m_path.c_str()); }

    std::string Text() const { return KvIoStackTest::PinFileText(m_path); }
    void Write(const std::string& text) const
    {
        HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    std::wstring m_path;
    const CFakeCertificate m_first{"first printer certificate"};
    const CFakeCertificate m_changed{"certificate after a reset"};
};

struct RoundTripCase {
    const char* proves;
    const wchar_t* address;  // as the connection names it
    const char* line;        // the key of the line it gets
};

const RoundTripCase kRoundTripCases[] = {
    {"an IPv4 address keeps the line the README names", L"192.0.2.10:443", "192.0.2.10:443"},
    {"an IPv6 address stands without the brackets that open a section", L"[::1]:8443", "::1:8443"},
    {"an IPv6 address keeps its zone", L"[fe80::1%2]:443", "fe80::1%2:443"},
    {"a host name keeps its line", L"printer-hall-3:443", "printer-hall-3:443"},
};

class PinRoundTrip : public PinFile, public ::testing::WithParamInterface<RoundTripCase> {};

// Pinned on first use; the same certificate passes again and adds no line; a changed one is refused.
TEST_P(PinRoundTrip, HoldsAfterTheFirstUse)
{
    const RoundTripCase& c = GetParam();
    CCertificatePinStore store(m_path);
    ASSERT_EQ(CCertificatePinStore::PinStored, store.Check(c.address, m_first.Get()));
    const std::string pinned = Text();
    EXPECT_NE(std::string::npos, pinned.find(std::string("\n") + c.line + "=" + m_first.Fingerprint() + "\r\n")) << pinned;

    EXPECT_EQ(CCertificatePinStore::PinMatched, store.Check(c.address, m_first.Get()));
    EXPECT_EQ(pinned, Text()) << "a pin that holds adds no line";
    EXPECT_EQ(CCertificatePinStore::PinMismatch, store.Check(c.address, m_changed.Get()));
    EXPECT_EQ(pinned, Text()) << "a changed certificate neither replaces the pin nor adds one";
}

INSTANTIATE_TEST_SUITE_P(Addresses, PinRoundTrip, ::testing::ValuesIn(kRoundTripCases));

TEST_F(PinFile, LinesWrittenAsTheReadmeStatesReadAsBefore)
{
    Write("[CertificatePins]\r\n192.0.2.10:443=" + m_first.Fingerprint() + "\r\n");
    CCertificatePinStore store(m_path);
    EXPECT_EQ(CCertificatePinStore::PinMatched, store.Check(L"192.0.2.10:443", m_first.Get()));
    EXPECT_EQ(CCertificatePinStore::PinMismatch, store.Check(L"192.0.2.10:443", m_changed.Get()));
}

// An address whose line could not be read back is refused outright: pinned anew at every exchange,
// it would let any certificate through.
TEST_F(PinFile, AddressWithoutALineThatReadsBackIsRefused)
{
    const struct {
        const char* proves;
        const wchar_t* address;
    } cases[] = {
        {"an unclosed bracket would open a section", L"[::1:443"},
        {"an equals sign would end the key", L"printer=x:443"},
        {"a line break would start another line", L"printer\r\n[CertificatePins]\r\nx:443"},
        {"a leading blank is dropped when the line is read", L" printer:443"},
    };
    CCertificatePinStore store(m_path);
    for (const auto& c : cases) {
        EXPECT_EQ(CCertificatePinStore::PinStoreError, store.Check(c.address, m_first.Get())) << c.proves;
        EXPECT_EQ("", Text()) << c.proves;
    }
}

} // namespace
