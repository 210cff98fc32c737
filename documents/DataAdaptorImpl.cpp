// The discovery-tree walk that tells a printer's document cache where its resources are.
#include "documents/DataAdaptorImpl.h"

#include <new>

#include "documents/DeviceUri.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "schemas/vedra/KvVedraXml.h"

// CDataAdaptorImpl holds one reference each on a document cache and an HTTP client, forwards
// session opening and closing to the cache, and in Initialize fetches the discovery-tree document
// from that cache and walks it. A SupportedTree entry with a type, URI and revision is registered
// with the registry's volatility for its type; a SupportedIfc entry with a manifest URI and
// revision is registered with volatility 2. Entries missing an element or holding an unusable URI
// are logged and skipped without failing the walk. OpenSession, CloseSession and Initialize answer
// E_UNEXPECTED when no cache was given.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

// True only when the first Privacy element under the entry's first PrivacySupported element reads
// exactly "anonymous", compared case-sensitively; an entry lacking either element counts as not
// anonymous.
bool IsAnonymous(KvVedraXml::vedra::CSupportedTree& entry)
{
    if (!entry.PrivacySupported.exists())
        return false;
    KvVedraXml::vedra::CPrivacySupported privacy = entry.PrivacySupported.first();
    return privacy.Privacy.exists() && privacy.Privacy.first().Value.get() == L"anonymous";
}

// Every later GET of the resource and every PUT of its settings goes to this URI: one that could
// break the request line is not registered (the HTTP client would refuse it too, but later and
// without naming the discovery tree).
bool IsUsableTreeUri(const std::wstring& uri)
{
    // The empty test comes first because CheckDeviceURI answers E_INVALIDARG for an empty string;
    // in this order an entry whose URI element is empty is still registered, and only a non-empty
    // URI with a forbidden character is refused.
    return uri.empty() || SUCCEEDED(CheckDeviceURI(uri));
}

} // namespace

// Each non-null pointer gets one AddRef here, matched by one Dispose in the destructor, so both
// stay alive for the adaptor's lifetime.
CDataAdaptorImpl::CDataAdaptorImpl(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
    : m_pDocumentCache(cache), m_pHTTPClient(client)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CDataAdaptorImpl::~CDataAdaptorImpl()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
}

HRESULT CDataAdaptorImpl::OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CDataAdaptorImpl::OpenSession");
    return KV_LOG_RETURN(m_pDocumentCache ? m_pDocumentCache->OpenSession(progress, timeoutMs) : E_UNEXPECTED);
}

HRESULT CDataAdaptorImpl::CloseSession()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CDataAdaptorImpl::CloseSession");
    return KV_LOG_RETURN(m_pDocumentCache ? m_pDocumentCache->CloseSession() : E_UNEXPECTED);
}

HRESULT CDataAdaptorImpl::Initialize(KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CDataAdaptorImpl::Initialize");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvUtils::TDisposablePtr<IXmlDocument> held;
    // A failed fetch ends the walk before anything is registered; a success that yields no
    // document is reported as VedraError_NullDocument.
    HRESULT result = m_pDocumentCache->GetDocument(VedraResources::DiscoveryTree.ResourceType, held.Receive(),
                                                   progress, true);
    if (FAILED(result)) {
        KV_LOG_ERROR(L"Unable to retrieve DiscoveryTree resource");
        return KV_LOG_RETURN(result);
    }
    if (held.Get() == nullptr) {
        KV_LOG_ERROR(L"Unexpected NULL document interface");
        return KV_LOG_RETURN(VedraError_NullDocument);
    }
    try {
        KvVedraXml::CKvVedraXml document = IXmlDocument::GetDocument(held.Get());
        if (!document.DiscoveryTree.exists()) {
            KV_LOG_ERROR(L"Document did not have DiscoveryTree root element");
            return KV_LOG_RETURN(VedraError_NoDiscoveryTreeRoot);
        }
        KvVedraXml::vedra::CDiscoveryTree tree = document.DiscoveryTree.first();
        const CVedraResourceRegistry& registry = CVedraResourceRegistry::Instance();

        // The anonymity flag is read before the required elements are checked, but it is applied
        // only to an entry that passes every check.
        for (auto it = tree.SupportedTree.all(); !it.IsEnd(); it.MoveNext()) {
            const bool anonymous = IsAnonymous(it);
            if (!it.ResourceType.exists()) {
                KV_LOG_ERROR(L"Enumerated SupportedTree element that has no ResourceType element.");
                continue;
            }
            const std::wstring type = it.ResourceType.first().Value.get();
            if (!it.ResourceURI.exists()) {
                KV_LOG_ERROR(L"Missing ResourceURI element for %s", type.c_str());
                continue;
            }
            const std::wstring uri = it.ResourceURI.first().Value.get();
            if (!it.Revision.exists()) {
                KV_LOG_ERROR(L"Missing Revision element for %s", type.c_str());
                continue;
            }
            const std::wstring revision = it.Revision.first().Value.get();
            if (!IsUsableTreeUri(uri)) {
                KV_LOG_ERROR(L"The URI of %s holds a control character or a blank; not registered", type.c_str());
                continue;
            }
            // Each registration overwrites result, so the walk returns the outcome of the last
            // entry registered, or the fetch's success when none was registrable; a failed
            // registration does not stop the loop.
            result = m_pDocumentCache->RegisterResource(type, uri, registry.VolatilityOf(type), revision);
            const CVedraResourceDescriptor* descriptor = registry.Find(type);
            // The flag on the registry's descriptor for this type is set atomically to 1 and never
            // cleared by this walk; a type the registry does not know gets no flag.
            if (anonymous && descriptor)
                InterlockedExchange(const_cast<volatile LONG*>(&descriptor->PrivacyAnonymous), 1);
        }
        for (auto it = tree.SupportedIfc.all(); !it.IsEnd(); it.MoveNext()) {
            if (!it.ResourceType.exists()) {
                KV_LOG_ERROR(L"Enumerated SupportedIfc element that has no ResourceType element.");
                continue;
            }
            const std::wstring type = it.ResourceType.first().Value.get();
            if (!it.ManifestURI.exists()) {
                KV_LOG_ERROR(L"Missing ManifestURI element for %s", type.c_str());
                continue;
            }
            const std::wstring uri = it.ManifestURI.first().Value.get();
            if (!it.Revision.exists()) {
                KV_LOG_ERROR(L"Missing Revision element for %s", type.c_str());
                continue;
            }
            if (!IsUsableTreeUri(uri)) {
                KV_LOG_ERROR(L"The URI of %s holds a control character or a blank; not registered", type.c_str());
                continue;
            }
            // Manifests change with the firmware only: kept in the disk cache whatever the table says.
            result = m_pDocumentCache->RegisterResource(type, uri, 2, it.Revision.first().Value.get());
        }
        return KV_LOG_RETURN(result);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_ERROR(L"Document did not have DiscoveryTree root element (%S)", error.what());
        return KV_LOG_RETURN(VedraError_NoDiscoveryTreeRoot);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while walking the discovery tree");
        return KV_LOG_RETURN(VedraError_XmlLoadFailed);
    }
}

} // namespace KvDeviceModel
