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
    EVerdict Check(const std::wstring& address, const CERT_CONTEXT* certificate);
    const std::wstring& GetFilePath() const { return m_strFilePath; }

    // Lower-case hexadecimal SHA-256 of the certificate's DER bytes; empty on failure.
    static std::wstring Fingerprint(const CERT_CONTEXT* certificate);

private:
    std::wstring m_strFilePath;
};

} // namespace KvIOStack
