// One registered resource of a printer's document cache. Every property access is traced, which
// is how a support log shows what the cache knew of a resource.
#include "documents/XmlDocumentCache.h"

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

// Every accessor opens a log scope named by joining this prefix to the given text at compile time,
// so the argument must be a wide string literal such as L"ETag(get)".
#define KV_TRACE_PROPERTY(text) KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCacheEntry::" text)

// A new entry has volatility 0 and no document; the strings and times take their own defaults.
CXmlDocumentCacheEntry::CXmlDocumentCacheEntry() : m_lVolatile(0), m_pDocument(nullptr) {}

CXmlDocumentCacheEntry::CXmlDocumentCacheEntry(const CXmlDocumentCacheEntry& other)
    : m_wstrResourceType(other.m_wstrResourceType), m_wstrResourceURI(other.m_wstrResourceURI),
      m_wstrRevision(other.m_wstrRevision), m_lVolatile(other.m_lVolatile), m_Updated(other.m_Updated),
      m_Expires(other.m_Expires), m_pDocument(other.m_pDocument), m_wstrETag(other.m_wstrETag)
{
    // The copy shares the original's document pointer, so it takes its own reference; each entry
    // then gives one back in its destructor. Assignment is deleted, so copying happens only
    // through this constructor or clone.
    if (m_pDocument)
        m_pDocument->AddRef();
}

CXmlDocumentCacheEntry::~CXmlDocumentCacheEntry()
{
    // Gives back the one reference this entry holds, taken either in the copy constructor or in
    // the Document setter.
    if (m_pDocument)
        m_pDocument->Dispose();
}

const std::wstring& CXmlDocumentCacheEntry::ResourceType() const
{
    KV_TRACE_PROPERTY(L"ResourceType(get)");
    return m_wstrResourceType;
}
void CXmlDocumentCacheEntry::ResourceType(const std::wstring& value)
{
    KV_TRACE_PROPERTY(L"ResourceType(set)");
    m_wstrResourceType = value;
}
const std::wstring& CXmlDocumentCacheEntry::ResourceURI() const
{
    KV_TRACE_PROPERTY(L"ResourceURI(get)");
    return m_wstrResourceURI;
}
void CXmlDocumentCacheEntry::ResourceURI(const std::wstring& value)
{
    KV_TRACE_PROPERTY(L"ResourceURI(set)");
    m_wstrResourceURI = value;
}
const std::wstring& CXmlDocumentCacheEntry::Revision() const
{
    KV_TRACE_PROPERTY(L"Revision(get)");
    return m_wstrRevision;
}
void CXmlDocumentCacheEntry::Revision(const std::wstring& value)
{
    KV_TRACE_PROPERTY(L"Revision(set)");
    m_wstrRevision = value;
}
int32_t CXmlDocumentCacheEntry::Volatile() const
{
    KV_TRACE_PROPERTY(L"Volatile(get)");
    return m_lVolatile;
}
void CXmlDocumentCacheEntry::Volatile(int32_t value)
{
    KV_TRACE_PROPERTY(L"Volatile(set)");
    m_lVolatile = value;
}
const KvUtils::SystemTimeWrapper& CXmlDocumentCacheEntry::Updated() const
{
    KV_TRACE_PROPERTY(L"Updated(get)");
    return m_Updated;
}
void CXmlDocumentCacheEntry::Updated(const KvUtils::SystemTimeWrapper& value)
{
    KV_TRACE_PROPERTY(L"Updated(set)");
    m_Updated = value;
}
const KvUtils::SystemTimeWrapper& CXmlDocumentCacheEntry::Expires() const
{
    KV_TRACE_PROPERTY(L"Expires(get)");
    return m_Expires;
}
void CXmlDocumentCacheEntry::Expires(const KvUtils::SystemTimeWrapper& value)
{
    KV_TRACE_PROPERTY(L"Expires(set)");
    m_Expires = value;
}
const std::wstring& CXmlDocumentCacheEntry::ETag() const
{
    KV_TRACE_PROPERTY(L"ETag(get)");
    return m_wstrETag;
}
void CXmlDocumentCacheEntry::ETag(const std::wstring& value)
{
    KV_TRACE_PROPERTY(L"ETag(set)");
    m_wstrETag = value;
}
IXmlDocument* CXmlDocumentCacheEntry::Document() const
{
    KV_TRACE_PROPERTY(L"Document(get)");
    return m_pDocument;
}
void CXmlDocumentCacheEntry::Document(IXmlDocument* value)
{
    KV_TRACE_PROPERTY(L"Document(set)");
    // The new document gets its reference before the old one is released, so setting the document
    // already held is harmless. For example, with one reference held it goes up to 2 and back down
    // to 1, never passing through 0. Passing null releases the current document and leaves the
    // entry empty.
    if (value)
        value->AddRef();
    if (m_pDocument)
        m_pDocument->Dispose();
    m_pDocument = value;
}

} // namespace KvDeviceModel
