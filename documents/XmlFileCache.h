#pragma once
// The per-printer front of the HTTP client for reading documents: fetches a resource's text by URI
// with a GET and, for resources that change rarely, keeps the body in a file below the product's
// data folder so that later reads in the same service lifetime make no request.
//
// Layout: <data folder>\<cache name, URL-encoded>\XmlFileCache\<device key>\<URI path>. The device
// key (a serial number or MAC address from the network) and the cache name become one safe path
// segment each (CXmlFileCache::FolderSegmentFor); the folder is checked to lie inside the cache
// before it is purged. A named mutex per printer folder, "Global\XmlFileCache#<name>#<key>",
// serialises every use of the folder across threads and processes.
#include "io/httpclient/HttpClient.h"  // before windows.h: Winsock 2

#include <string>

#include "foundation/utils/Disposable.h"
#include "foundation/utils/SystemTimeWrapper.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// When a text was read: now (UTC) for a text from the printer, the file's last write for a copy.
struct XmlFileTimes {
    KvUtils::SystemTimeWrapper Updated;
    KvUtils::SystemTimeWrapper Expires;
};

class IXmlFileCache : public virtual IDisposable {
public:
    virtual ~IXmlFileCache() {}
    // Folder of canned documents for the file-backed test connection.
    virtual const std::wstring& RootPath() = 0;
    virtual void RootPath(const std::wstring& path) = 0;
    virtual HRESULT Initialize(const std::wstring& name, const std::wstring& deviceKey,
                               KvIOStack::IDeviceConnection* connection, KvIOStack::IHTTPClient* client) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // text: the body bytes; eTag: sent as If-None-Match when not empty, the reply's ETag after a
    // GET (empty for a disk copy). bypassCache: neither read nor write the disk copy.
    virtual HRESULT GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                                    XmlFileTimes& times, KvUtils::CProgressAggregator* progress, bool drainChannel) = 0;
    virtual HRESULT PurgeCache() = 0;
    // path: a resource URI below the printer folder.
    virtual HRESULT PurgeFile(std::wstring path) = 0;
};

class CXmlFileCache : public IDisposableImpl, public IXmlFileCache {
public:
    CXmlFileCache();
    ~CXmlFileCache() override;

    const std::wstring& RootPath() override { return m_wstrRootPath; }
    void RootPath(const std::wstring& path) override { m_wstrRootPath = path; }
    HRESULT Initialize(const std::wstring& name, const std::wstring& deviceKey,
                       KvIOStack::IDeviceConnection* connection, KvIOStack::IHTTPClient* client) override;
    HRESULT Terminate() override;
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override;
    HRESULT CloseSession() override;
    HRESULT GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                            XmlFileTimes& times, KvUtils::CProgressAggregator* progress, bool drainChannel) override;
    HRESULT PurgeCache() override;
    HRESULT PurgeFile(std::wstring path) override;
    const char* GetTypeName() override { return "KvDeviceModel::CXmlFileCache"; }

    const std::wstring& GetCacheRootPath() const { return m_wstrCacheRootPath; }
    const std::wstring& GetMutexName() const { return m_wstrMutexName; }

    // One path segment for a text from outside: the text itself when it is a safe segment,
    // otherwise its safe form with a hash of the original appended, so that two different texts
    // never share a folder or a mutex. Empty never comes back.
    static std::wstring FolderSegmentFor(const std::wstring& text);
    // The file of a URI below a folder, or empty when a segment of the URI could leave the folder
    // or name a device (such URIs are fetched every time and never written).
    static std::wstring FileForUri(const std::wstring& folder, const std::wstring& uri);
    // Longest wait for another holder of the printer folder (it may be in the middle of a GET).
    static const DWORD kCacheMutexTimeoutMs = 120000;
    // The model folder below RootPath that the test connection is pointed at.
    static const wchar_t* const kCannedModelFolder;

private:
    HRESULT EvaluateCachePath(const std::wstring& name, const std::wstring& deviceKey, LPSECURITY_ATTRIBUTES attributes);
    HRESULT AcquireCacheMutex();
    void ReleaseCacheMutex();
    bool IsInsideCache(const std::wstring& folder) const;
    HRESULT GetStringFromCache(const std::wstring& uri, std::wstring& eTag, std::string& text, XmlFileTimes& times);
    HRESULT GetStringFromHttp(const std::wstring& uri, std::wstring& eTag, std::string& text, XmlFileTimes& times,
                              KvUtils::CProgressAggregator* progress, bool drainChannel);
    HRESULT UpdateCache(const std::wstring& uri, const std::string& text);
    HRESULT ObtainFileModificationTime(const std::wstring& path, XmlFileTimes& times);

    std::wstring m_wstrCacheName;
    std::wstring m_wstrDeviceKey;
    std::wstring m_wstrRootPath;
    std::wstring m_wstrCacheRootPath;
    std::wstring m_wstrCacheBase;  // <data folder>\<name>\XmlFileCache: what the printer folder must lie in
    std::wstring m_wstrMutexName;
    KvIOStack::IHTTPClient* m_pHTTPClient;
    HANDLE m_hCacheMutex;
};

} // namespace KvDeviceModel
