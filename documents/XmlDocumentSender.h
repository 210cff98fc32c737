#pragma once
// Writes to a printer: PUTs a document to a resource URI, or POSTs a document or an empty body,
// over the printer's HTTP client, and returns the reply's ETag, Location and headers. Every reply
// status outside 200..206 becomes 0x80190000 plus the status. A printer that answers 503 is asked
// again every 500 ms until the busy-wait time (10000 ms unless set) has passed.
#include "io/httpclient/HttpClient.h"  // Winsock 2 before windows.h

#include <string>

#include "documents/XmlDocument.h"
#include "foundation/utils/Disposable.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class IXmlDocumentSender : public virtual IDisposable {
public:
    virtual ~IXmlDocumentSender() {}
    virtual HRESULT Initialize(KvIOStack::IHTTPClient* client) = 0;
    virtual HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, bool drainChannel, std::wstring& eTag,
                                std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag,
                                std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT PostDocument(const std::wstring& uri, std::wstring& eTag, std::wstring& location,
                                 KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress) = 0;
    virtual HRESULT PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag,
                                 std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                                 KvUtils::CProgressAggregator* progress) = 0;
    virtual void SetTransientBusyWaitTime(DWORD milliseconds) = 0;
};

class CXmlDocumentSender : public IDisposableImpl, public IXmlDocumentSender {
public:
    static const DWORD kDefaultBusyWaitMs = 10000;
    static const DWORD kBusyRetryIntervalMs = 500;

    CXmlDocumentSender() = default;
    ~CXmlDocumentSender() override;

    HRESULT Initialize(KvIOStack::IHTTPClient* client) override;
    HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, bool drainChannel, std::wstring& eTag,
                        std::wstring& location, KvIOStack::HTTPHeaderMap& headers,
                        KvUtils::CProgressAggregator* progress) override;
    HRESULT PutDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag, std::wstring& location,
                        KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress) override;
    HRESULT PostDocument(const std::wstring& uri, std::wstring& eTag, std::wstring& location,
                         KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress) override;
    HRESULT PostDocument(IXmlDocument* document, const std::wstring& uri, std::wstring& eTag, std::wstring& location,
                         KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress) override;
    void SetTransientBusyWaitTime(DWORD milliseconds) override { m_ulBusyWaitMs = milliseconds; }
    const char* GetTypeName() override { return "KvDeviceModel::CXmlDocumentSender"; }

private:
    HRESULT SendDocument(KvIOStack::EHTTPRequestMethod method, IXmlDocument* document, const std::wstring& uri,
                         bool drainChannel, std::wstring& eTag, std::wstring& location,
                         KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress);
    HRESULT SendPayload(KvIOStack::EHTTPRequestMethod method, const std::wstring& uri, const std::string& body,
                        bool drainChannel, std::wstring& eTag, std::wstring& location,
                        KvIOStack::HTTPHeaderMap& headers, KvUtils::CProgressAggregator* progress);

    DWORD m_ulBusyWaitMs = kDefaultBusyWaitMs;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
};

// One PUT of a document over the printer's kept connection with the default busy wait; the
// reply's ETag, Location and headers are not used.
HRESULT PutDocumentOnce(KvIOStack::IHTTPClient* client, IXmlDocument* document, const std::wstring& uri,
                        KvUtils::CProgressAggregator* progress);

} // namespace KvDeviceModel
