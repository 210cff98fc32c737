#pragma once
// Trust on first use for printers' HTTPS certificates. Printers mostly carry self-signed
// certificates, so the chain cannot be checked; instead the first certificate seen at an address
// is pinned (its SHA-256 in "CertificatePins.ini" of the data folder, keyed by host and port) and
// every later exchange must present the same one.

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace KvIOStack {

class CCertificatePinStore {
public:
    enum EVerdict { PinMatched, PinStored, PinMismatch, PinStoreError };

    // The store in the product's data folder.
    CCertificatePinStore();
    // A store in a file of the caller's choice.
    explicit CCertificatePinStore(const std::wstring& filePath);

    // Compares the certificate with the pin of the address, pinning it when the address has none.
    // An address whose line would not read back is refused (PinStoreError), never pinned anew.
    EVerdict Check(const std::wstring& address, const CERT_CONTEXT* certificate);
    // The key of an address's line: the address as the connection names it ("192.0.2.10:443"),
    // except that an IPv6 host stands without its brackets ("fe80::1:443", the port after the last
    // colon), since a line that begins with '[' reads back as a section header.
    static std::wstring KeyOf(const std::wstring& address);
    const std::wstring& GetFilePath() const { return m_strFilePath; }

    // Lower-case hexadecimal SHA-256 of the certificate's DER bytes; empty on failure.
    static std::wstring Fingerprint(const CERT_CONTEXT* certificate);

private:
    std::wstring m_strFilePath;
};

} // namespace KvIOStack
