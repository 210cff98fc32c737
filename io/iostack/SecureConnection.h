#pragma once
// The connection to a printer whose secure flag is set: a WinINet session and connection to its
// HTTPS port, each HTTP exchange run as one WinINet request in Navigate. It carries no raw bytes:
// Read and Write fail. Addressing and rediscovery are the raw TCP connection's, with HTTPS ports.

#include "io/iostack/CertificatePinStore.h"
#include "io/iostack/NetworkConnection.h"

#include <wininet.h>

namespace KvIOStack {

template <class TBase>
class CIOSecureT : public TBase {
public:
    CIOSecureT();
    ~CIOSecureT() override;

    bool IsSecure() override { return true; }
    HRESULT Open(KvUtils::CProgressAggregator* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    HRESULT Navigate(IHTTPNavigateParams* params, CHTTPClient* client, KvUtils::CProgressAggregator* progress) override;

    HRESULT Init(const wchar_t* address) override;
    void Cleanup() override;
    HRESULT RediscoverDevice(KvUtils::CProgressAggregator* progress) override;

    virtual CIOSecureT* NewInstance();

private:
    // The pinned-certificate check of the request just sent.
    HRESULT VerifyCertificate(HINTERNET request);
    // Meets the peer with a request that carries nothing of the caller's (no credentials, no body)
    // and holds its certificate to the pin.
    HRESULT ProbeCertificate();

    HINTERNET m_hConnect;
    HINTERNET m_hSession;
};

extern template class CIOSecureT<CIONetwork>;

} // namespace KvIOStack
