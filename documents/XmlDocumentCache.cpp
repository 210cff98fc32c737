// A printer's document cache: registered resources, fetch through the disk cache, parse through
// the factories.
#include "documents/XmlDocumentCache.h"

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/ParseTurns.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// Adds a reference to the factory and the file cache (either may be null) and releases them with
// Dispose in the destructor. The discovery tree is registered here with its descriptor's default
// URI and an empty revision, so it can be fetched without a prior RegisterResource call.
CXmlDocumentCache::CXmlDocumentCache(IXmlDocumentFactory* factory, IXmlFileCache* fileCache)
    : m_pFactory(factory), m_pFileCache(fileCache)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::CXmlDocumentCache");
    InitializeCriticalSection(&m_Lock);
    if (m_pFactory)
        m_pFactory->AddRef();
    if (m_pFileCache)
        m_pFileCache->AddRef();
    const CVedraResourceDescriptor& tree = VedraResources::DiscoveryTree;
    // A failed registration is only logged; construction still completes, and a later fetch of the
    // tree by type then returns ServiceError_ResourceNotRegistered.
    if (FAILED(RegisterResource(tree.ResourceType, tree.GetDefaultURI(), tree.Volatility, L"")))
        KV_LOG_ERROR(L"Unable to register DiscoveryTree resource");
}

CXmlDocumentCache::~CXmlDocumentCache()
{
    {
        // The map owns its entries as raw pointers, so they are deleted here under the lock,
        // before the factory and file cache are released.
        KvUtils::CCriticalSectionLock hold(m_Lock);
        for (auto& entry : m_Entries)
            delete entry.second;
        m_Entries.clear();
        m_LastRawXml.clear();
    }
    if (m_pFactory)
        m_pFactory->Dispose();
    if (m_pFileCache)
        m_pFileCache->Dispose();
    DeleteCriticalSection(&m_Lock);
}

// Takes no lock itself; every caller holds m_Lock for as long as it uses the returned pointer.
CXmlDocumentCacheEntry* CXmlDocumentCache::Find(const std::wstring& type)
{
    auto it = m_Entries.find(type);
    return it == m_Entries.end() ? nullptr : it->second;
}

HRESULT CXmlDocumentCache::RegisterResource(const std::wstring& type, const std::wstring& uri, int32_t volatility,
                                            const std::wstring& revision)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::RegisterResource");
    try {
        KvUtils::CCriticalSectionLock hold(m_Lock);
        // A type keeps the URI, volatility and revision of its first registration: registering it
        // again is a silent S_OK that changes nothing.
        if (Find(type) != nullptr)
            return KV_LOG_RETURN(S_OK);
        // The unique_ptr frees the entry if a setter or emplace throws bad_alloc; ownership passes
        // to the map only after emplace has stored the pointer.
        std::unique_ptr<CXmlDocumentCacheEntry> entry(new CXmlDocumentCacheEntry());
        entry->ResourceType(type);
        entry->ResourceURI(uri);
        entry->Volatile(volatility);
        entry->Revision(revision);
        m_Entries.emplace(type, entry.get());
        entry.release();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CXmlDocumentCache::OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::OpenSession");
    // Without a file cache there is no session to open, so the result is E_UNEXPECTED.
    return KV_LOG_RETURN(m_pFileCache ? m_pFileCache->OpenSession(progress, timeoutMs) : E_UNEXPECTED);
}

HRESULT CXmlDocumentCache::CloseSession()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::CloseSession");
    return KV_LOG_RETURN(m_pFileCache ? m_pFileCache->CloseSession() : E_UNEXPECTED);
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, const std::wstring& uri, std::wstring& eTag,
                                       IXmlDocument** document, KvUtils::CProgressAggregator* progress,
                                       bool drainChannel)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::GetDocument");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    // Both collaborators are needed, one to fetch and one to parse, and a missing one fails before
    // any lock is taken.
    if (m_pFileCache == nullptr || m_pFactory == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    try {
        // One progress step covers the whole fetch and parse and is handed down to the file cache.
        KvUtils::CProgressAggregator step(progress, 1);
        // The lock is held across the fetch and the parse, so fetches through the same cache run
        // one at a time.
        KvUtils::CCriticalSectionLock hold(m_Lock);
        CXmlDocumentCacheEntry* entry = Find(type);
        if (entry == nullptr)
            return KV_LOG_RETURN(ServiceError_ResourceNotRegistered);
        std::string text;
        XmlFileTimes times;
        // Works on a copy of the caller's ETag: eTag is changed only after a successful parse.
        std::wstring tag = eTag;
        // The second argument is false only for volatility 2, the value the descriptors describe
        // as kept in the disk cache for the cache's life.
        HRESULT hr = m_pFileCache->GetStringForUri(uri, entry->Volatile() != 2, tag, text, times, &step, drainChannel);
        // Empty text with a success code returns that code with no document, so a success result
        // does not promise that *document is set.
        if (FAILED(hr) || text.empty())
            return KV_LOG_RETURN(hr);
        m_LastRawXml[type] = text;  // kept before parsing: a caller may want the text that failed
        {
            const CParseTurn turn;
            hr = m_pFactory->DeserializeFromText(type, text, document);
        }
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // The entry's times and ETag are updated only after a successful parse, so a failed parse
        // leaves the previous ETag in place.
        entry->Updated(times.Updated);
        entry->Expires(times.Updated);
        entry->ETag(tag);
        eTag = tag;
        return KV_LOG_RETURN(hr);
    } catch (...) {
        // Out of memory, or a fault translated into an exception: no document leaves with it.
        if (*document) {
            (*document)->Dispose();
            *document = nullptr;
        }
        // Any document already handed out has been disposed by this point, so the caller gets a
        // null pointer together with the failure code.
        KV_LOG_EXCEPTION(L"Exception while fetching or parsing %s", type.c_str());
        try {
            // Rethrowing inside a nested try sorts the caught exception: bad_alloc becomes
            // E_OUTOFMEMORY and anything else E_FAIL.
            throw;
        } catch (const std::bad_alloc&) {
            return KV_LOG_RETURN(E_OUTOFMEMORY);
        } catch (...) {
            return KV_LOG_RETURN(E_FAIL);
        }
    }
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, const std::wstring& uri, IXmlDocument** document,
                                       KvUtils::CProgressAggregator* progress)
{
    // The given URI is used in place of the entry's stored one, but the type must still be
    // registered; the fetched ETag is dropped and the channel is always drained.
    std::wstring eTag;
    return GetDocument(type, uri, eTag, document, progress, true);
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, std::wstring& eTag, IXmlDocument** document,
                                       KvUtils::CProgressAggregator* progress, bool drainChannel)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::GetDocument");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    std::wstring uri;
    try {
        KvUtils::CCriticalSectionLock hold(m_Lock);  // re-entered by the main overload
        CXmlDocumentCacheEntry* entry = Find(type);
        if (entry == nullptr) {
            KV_LOG_ERROR(L"CXmlDocumentCache::GetDocument: resource type %s not registered", type.c_str());
            return KV_LOG_RETURN(ServiceError_ResourceNotRegistered);
        }
        // The registered URI is copied out, so the main overload fetches from the path stored in
        // the entry.
        uri = entry->ResourceURI();
        // Other exceptions are already turned into codes by the main overload, so only bad_alloc
        // from this level reaches the catch below.
        return KV_LOG_RETURN(GetDocument(type, uri, eTag, document, progress, drainChannel));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CXmlDocumentCache::GetDocument(const std::wstring& type, IXmlDocument** document,
                                       KvUtils::CProgressAggregator* progress, bool drainChannel)
{
    std::wstring eTag;
    return GetDocument(type, eTag, document, progress, drainChannel);
}

HRESULT CXmlDocumentCache::GetLastRawXMLData(const std::wstring& type, std::string& text,
                                             KvUtils::CProgressAggregator* progress, bool refresh)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::GetLastRawXMLData");
    try {
        text.clear();
        KvUtils::CCriticalSectionLock hold(m_Lock);
        // Unless a refresh is asked for, the text stored by the last fetch of this type is
        // returned, even if that fetch's parse failed.
        if (!refresh) {
            auto it = m_LastRawXml.find(type);
            if (it != m_LastRawXml.end()) {
                text = it->second;
                return KV_LOG_RETURN(S_OK);
            }
        }
        IXmlDocument* document = nullptr;
        // Otherwise the document is fetched only so that the raw text gets stored; the parsed
        // document is disposed at once.
        const HRESULT hr = GetDocument(type, &document, progress, true);
        if (document)
            document->Dispose();
        auto it = m_LastRawXml.find(type);
        // Nothing stored: the fetch's failure code, or E_FAIL when it succeeded without text, e.g.
        // when the file cache returned empty text.
        if (it == m_LastRawXml.end())
            return KV_LOG_RETURN(FAILED(hr) ? hr : E_FAIL);
        // If a refresh fails before storing new text, the text of an earlier fetch is returned
        // together with the new failure code.
        text = it->second;
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        text.clear();
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CXmlDocumentCache::CreateEmptyDocument(const std::wstring& type, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::CreateEmptyDocument");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pFactory == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    // No entry is looked up, so the type need not be registered in this cache; the factory alone
    // decides what it accepts.
    return KV_LOG_RETURN(m_pFactory->CreateEmptyDocument(type, document));
}

HRESULT CXmlDocumentCache::PurgeDocument(const std::wstring& type, bool purgeFile)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::PurgeDocument");
    // An empty type is rejected before the lock is taken.
    if (type.empty())
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        KvUtils::CCriticalSectionLock hold(m_Lock);
        CXmlDocumentCacheEntry* entry = Find(type);
        if (entry == nullptr)
            return KV_LOG_RETURN(ServiceError_ResourceNotRegistered);
        // The entry's document is set to null; the raw text kept for GetLastRawXMLData stays in
        // place.
        entry->Document(nullptr);
        if (purgeFile && m_pFileCache) {
            const std::wstring uri = entry->ResourceURI();
            // A failed file purge is only logged, and the method still returns S_OK.
            if (m_pFileCache->PurgeFile(uri) != S_OK)
                KV_LOG_ERROR(L"CXmlDocumentCache::PurgeDocument Failed.- Document Not Purged: %s", uri.c_str());
            else
                KV_LOG_INFO(4, L"CXmlDocumentCache::PurgeDocument Success.- Document Purged: %s", uri.c_str());
        }
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CXmlDocumentCache::GetResourceURI(const std::wstring& type, std::wstring& uri)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlDocumentCache::GetResourceURI");
    try {
        KvUtils::CCriticalSectionLock hold(m_Lock);
        CXmlDocumentCacheEntry* entry = Find(type);
        if (entry == nullptr)
            return KV_LOG_RETURN(ServiceError_ResourceNotRegistered);
        // The printer's own URI for the type, as first registered; the process-wide descriptors
        // are not consulted.
        uri = entry->ResourceURI();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

std::unique_ptr<CXmlDocumentCacheEntry> CXmlDocumentCache::CloneEntry(const std::wstring& type)
{
    KvUtils::CCriticalSectionLock hold(m_Lock);
    CXmlDocumentCacheEntry* entry = Find(type);
    // Null for an unregistered type; otherwise a clone made under the lock, which the caller then
    // owns.
    return std::unique_ptr<CXmlDocumentCacheEntry>(entry ? entry->clone() : nullptr);
}

} // namespace KvDeviceModel
