// Reading a printer's interface manifests.
#include "documents/ManifestInformation.h"

#include <comdef.h>

#include <new>
#include <utility>

#include "documents/KvResultCodes.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/Disposable.h"

// Reads a printer's interface manifest from its document cache and fills a CManifestInformation
// with the manifest's interface namespaces and the resource descriptions of its resource map.
// ParseManifest fetches the document and walks it into a fresh object through WalkManifest.
// WalkManifest collects the namespaces first, then finds the ResourceMap wildcard child and hands
// it to CResourceMapDataAdaptorHelper. The CManifestInformation methods then answer lookups on the
// result by resource type key.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace vx = KvVedraXml;

HRESULT CManifestInformation::AddSchemaNamespace(const std::wstring& schemaNamespace)
{
    // Duplicates are kept, and namespaces stay in the order they were added.
    SchemaNamespaces.push_back(schemaNamespace);
    return S_OK;
}

HRESULT CManifestInformation::IsResourceSupported(const std::wstring& key) const
{
    // Only the key's presence is tested, so a key filed with an empty description list still
    // counts as supported.
    return Resources.count(key) != 0 ? S_OK : S_FALSE;
}

HRESULT CManifestInformation::GetResourceDescription(const std::wstring& key,
                                                     std::vector<ResourceDescription>& descriptions) const
{
    const auto found = Resources.find(key);
    if (found == Resources.end())
        return E_FAIL;
    // Replaces the caller's vector rather than appending to it.
    descriptions = found->second;
    return S_OK;
}

// The base class computes its start index from the required members of the manifest type, so the
// search for ResourceMap begins after them.
CManifestWithResourceMapElement::CManifestWithResourceMapElement(const vx::CManifestType& manifest)
    : CElementWithXsAnyWildcard(manifest, L"ResourceMap")
{
}

CManifestDataAdaptorHelper::CManifestDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CManifestDataAdaptorHelper::~CManifestDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CManifestDataAdaptorHelper::ParseInterfaceNamespaces(const vx::CManifestType& manifest,
                                                             CManifestInformation& info)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CManifestDataAdaptorHelper::ParseInterfaceNamespaces");
    // A manifest without InterfaceNamespaces is not an error: info gets no namespaces and S_OK
    // comes back. Exceptions from the XML access are not caught here and reach the handlers in
    // WalkManifest.
    if (manifest.InterfaceNamespaces.exists()) {
        const vx::CInterfaceNamespacesType namespaces = manifest.InterfaceNamespaces.first();
        for (auto item = namespaces.InterfaceNamespace.all(); !item.IsEnd(); item.MoveNext())
            info.AddSchemaNamespace(item.Value.get());
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CManifestDataAdaptorHelper::WalkManifest(const std::wstring& manifestType, IXmlDocument* document,
                                                 CManifestInformation& info)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CManifestDataAdaptorHelper::WalkManifest");
    try {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
        // A document whose root holds no Manifest element is reported as a parse failure, not as a
        // missing resource.
        if (!root.Manifest.exists())
            return KV_LOG_RETURN(VedraError_ManifestParseFailed);
        const vx::CManifestType manifest = root.Manifest.first();
        HRESULT hr = ParseInterfaceNamespaces(manifest, info);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        CManifestWithResourceMapElement withMap(manifest);
        // IsPresent keeps the node once it is found, so GetElement below returns it without
        // searching again and cannot throw for absence.
        if (FAILED(withMap.IsPresent()))
            return KV_LOG_RETURN(VedraError_NoResourceMap);
        CResourceMapDataAdaptorHelper maps;
        // Descriptions are filed straight into info.Resources with an empty string as the second
        // argument, and the resource map parser's result becomes this method's result.
        return KV_LOG_RETURN(maps.ParseResourceMap(withMap.GetElement(), std::wstring(), info.Resources));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught CXmlNotAccessibleException (%S) while parsing %s", error.what(), manifestType.c_str());
    } catch (const altova::Exception& error) {
        // Not the message: it may quote a value of the manifest, which can lead to a claim postcard.
        KV_LOG_EXCEPTION(L"Caught altova::Exception %d while parsing %s", error.code(), manifestType.c_str());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (const _com_error& error) {
        KV_LOG_EXCEPTION(L"DOM error 0x%08X while parsing %s", static_cast<unsigned>(error.Error()),
                         manifestType.c_str());
    }
    // Reached only after a logged XML, data binding or DOM exception; all of them collapse into
    // this one code, while bad_alloc keeps its own.
    return KV_LOG_RETURN(VedraError_ManifestParseFailed);
}

HRESULT CManifestDataAdaptorHelper::ParseManifest(const std::wstring& manifestType, CManifestInformation& info,
                                                  KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogVedraCommon, L"KvDeviceModel::CManifestDataAdaptorHelper::ParseManifest", L"%s",
                           manifestType.c_str());
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = m_pDocumentCache->GetDocument(manifestType, document.Receive(), progress, true);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // A fetch that succeeded but produced no document is reported as E_POINTER.
        if (!document)
            return KV_LOG_RETURN(E_POINTER);
        CManifestInformation fresh;
        // On failure, fresh may already hold namespaces or part of the resource map; it is dropped
        // when this scope ends.
        hr = WalkManifest(manifestType, document.Get(), fresh);
        if (SUCCEEDED(hr))
            info = std::move(fresh);
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
