#pragma once
// The road from a resource type to a typed document for one printer: a registry of the printer's
// resources (type, URI, revision, volatility), the disk cache that fetches their text (from disk
// for volatility 2, from the printer otherwise) and the factories that parse it. One critical
// section per cache is held across each fetch and parse, so one printer's requests are served one
// at a time. The URIs registered here are this printer's own: writers that PUT or POST to a
// resource take the URI from GetResourceURI, not from the process-wide descriptors.
#include "documents/XmlFileCache.h"  // Winsock 2 before windows.h

#include <map>
#include <memory>
#include <string>

#include "documents/XmlDocument.h"
#include "documents/XmlDocumentFactory.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/SystemTimeWrapper.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CXmlDocumentCacheEntry {
public:
    CXmlDocumentCacheEntry();
    CXmlDocumentCacheEntry(const CXmlDocumentCacheEntry& other);
    CXmlDocumentCacheEntry& operator=(const CXmlDocumentCacheEntry&) = delete;
    virtual ~CXmlDocumentCacheEntry();
    virtual CXmlDocumentCacheEntry* clone() const { return new CXmlDocumentCacheEntry(*this); }
    virtual CXmlDocumentCacheEntry* create() const { return new CXmlDocumentCacheEntry(); }

    const std::wstring& ResourceType() const;
    void ResourceType(const std::wstring& value);
    const std::wstring& ResourceURI() const;
    void ResourceURI(const std::wstring& value);
    const std::wstring& Revision() const;
    void Revision(const std::wstring& value);
    int32_t Volatile() const;
    void Volatile(int32_t value);
    const KvUtils::SystemTimeWrapper& Updated() const;
    void Updated(const KvUtils::SystemTimeWrapper& value);
    const KvUtils::SystemTimeWrapper& Expires() const;
    void Expires(const KvUtils::SystemTimeWrapper& value);
    const std::wstring& ETag() const;
    void ETag(const std::wstring& value);
    // Room for a kept document; the cache never keeps one (every request parses afresh).
    IXmlDocument* Document() const;
    void Document(IXmlDocument* value);  // adds a reference, releases the previous one

private:
    std::wstring m_wstrResourceType;
    std::wstring m_wstrResourceURI;
    std::wstring m_wstrRevision;
    int32_t m_lVolatile;
    KvUtils::SystemTimeWrapper m_Updated;
    KvUtils::SystemTimeWrapper m_Expires;
    IXmlDocument* m_pDocument;
    std::wstring m_wstrETag;
};

class IXmlDocumentCache : public virtual IDisposable {
public:
    virtual ~IXmlDocumentCache() {}
    // The first registration of a type wins; S_OK.
    virtual HRESULT RegisterResource(const std::wstring& type, const std::wstring& uri, int32_t volatility,
                                     const std::wstring& revision) = 0;
    virtual HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) = 0;
    virtual HRESULT CloseSession() = 0;
    // The last text fetched for the type (fetched now when refresh or when none is kept).
    virtual HRESULT GetLastRawXMLData(const std::wstring& type, std::string& text, KvUtils::CProgressAggregator* progress,
                                      bool refresh) = 0;
    // The main road: the type must be registered; eTag is sent as If-None-Match when not empty.
    virtual HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& eTag,
                                IXmlDocument** document, KvUtils::CProgressAggregator* progress, bool drainChannel) = 0;
    virtual HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** document,
                                KvUtils::CProgressAggregator* progress) = 0;
    // By type with the registered URI; revalidates with the caller's ETag.
    virtual HRESULT GetDocument(const std::wstring& type, std::wstring& eTag, IXmlDocument** document,
                                KvUtils::CProgressAggregator* progress, bool drainChannel) = 0;
    // By type with the registered URI and no If-None-Match: what the readers use.
    virtual HRESULT GetDocument(const std::wstring& type, IXmlDocument** document, KvUtils::CProgressAggregator* progress,
                                bool drainChannel) = 0;
    virtual HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** document) = 0;
    virtual HRESULT PurgeDocument(const std::wstring& type, bool purgeFile) = 0;
    // This printer's URI of a registered type; ServiceError_ResourceNotRegistered otherwise.
    virtual HRESULT GetResourceURI(const std::wstring& type, std::wstring& uri) = 0;
};

class CXmlDocumentCache : public IDisposableImpl, public IXmlDocumentCache {
public:
    // Keeps both (either may be null) and registers the discovery tree with its default URI.
    CXmlDocumentCache(IXmlDocumentFactory* factory, IXmlFileCache* fileCache);
    ~CXmlDocumentCache() override;

    HRESULT RegisterResource(const std::wstring& type, const std::wstring& uri, int32_t volatility,
                             const std::wstring& revision) override;
    HRESULT OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs) override;
    HRESULT CloseSession() override;
    HRESULT GetLastRawXMLData(const std::wstring& type, std::string& text, KvUtils::CProgressAggregator* progress,
                              bool refresh) override;
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& eTag, IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress, bool drainChannel) override;
    HRESULT GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress) override;
    HRESULT GetDocument(const std::wstring& type, std::wstring& eTag, IXmlDocument** document,
                        KvUtils::CProgressAggregator* progress, bool drainChannel) override;
    HRESULT GetDocument(const std::wstring& type, IXmlDocument** document, KvUtils::CProgressAggregator* progress,
                        bool drainChannel) override;
    HRESULT CreateEmptyDocument(const std::wstring& type, IXmlDocument** document) override;
    HRESULT PurgeDocument(const std::wstring& type, bool purgeFile) override;
    HRESULT GetResourceURI(const std::wstring& type, std::wstring& uri) override;
    const char* GetTypeName() override { return "KvDeviceModel::CXmlDocumentCache"; }

    // A copy of a registered entry (for diagnostics and tests); null when the type is unknown.
    std::unique_ptr<CXmlDocumentCacheEntry> CloneEntry(const std::wstring& type);

private:
    CXmlDocumentCacheEntry* Find(const std::wstring& type);

    IXmlDocumentFactory* m_pFactory;
    IXmlFileCache* m_pFileCache;
    std::map<std::wstring, CXmlDocumentCacheEntry*> m_Entries;
    std::map<std::wstring, std::string> m_LastRawXml;
    CRITICAL_SECTION m_Lock;
};

} // namespace KvDeviceModel
