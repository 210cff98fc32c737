// Page ids and the command that asks a printer for a device-rendered page.
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"

#include <new>

#include "confighelpers/ConfigHelpersLog.h"
#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace vx = KvVedraXml;

// The page list comes from the schema's JobType enumeration, with the expected count set to
// kPageCount. A null factory is allowed, because only GetInternalPrintCmd needs it.
CInternalPrintDynDataAdaptorHelper::CInternalPrintDynDataAdaptorHelper(IXmlDocumentFactory* factory)
    : m_pFactory(factory), m_Pages(JobTypeEnumeration())
{
    if (m_pFactory)
        m_pFactory->AddRef();
    m_Pages.SetExpectedCount(kPageCount);
}

CInternalPrintDynDataAdaptorHelper::~CInternalPrintDynDataAdaptorHelper()
{
    if (m_pFactory)
        m_pFactory->Dispose();
}

HRESULT CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage(const vx::CJobTypeType2& page, int32_t& pageId)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage");
    // Forwards the element's text to the string overload, which does the lookup.
    return KV_LOG_RETURN(MapCapabilitiesPage(page.Value.get(), pageId));
}

HRESULT CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage(const std::wstring& name, int32_t& pageId)
{
    pageId = 0;
    // The id is the name's 1-based position in m_Pages.
    const HRESULT hr = m_Pages.IndexOf(name, pageId);
    // IndexOf may have written into pageId before failing, so it is zeroed again.
    if (FAILED(hr))
        pageId = 0;
    // Every lookup failure collapses to E_INVALIDARG, whatever IndexOf returned.
    return FAILED(hr) ? E_INVALIDARG : S_OK;
}

HRESULT CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage(int32_t pageId, std::wstring& name)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInternalPrintDynDataAdaptorHelper::MapCapabilitiesPage");
    name.clear();
    // The < 1 test runs before the unsigned cast, so a negative id cannot wrap. An id of 58 fails
    // in ValueAt and also returns E_INVALIDARG with an empty name.
    if (pageId < 1 || FAILED(m_Pages.ValueAt(static_cast<uint32_t>(pageId), name))) {
        name.clear();
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CInternalPrintDynDataAdaptorHelper::GetInternalPrintCmd(int32_t pageId, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CInternalPrintDynDataAdaptorHelper::GetInternalPrintCmd");
    // A null out-pointer is rejected. Otherwise *document is cleared before any other check, so no
    // failure path leaves a stale pointer for the caller.
    if (document == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *document = nullptr;
    if (m_pFactory == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> command;
    // The command starts as the factory's empty InternalPrintDyn template.
    HRESULT hr = m_pFactory->CreateEmptyDocument(VedraResources::InternalPrintDyn.ResourceType, command.Receive());
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!command)
        return KV_LOG_RETURN(E_ACCESSDENIED);
    try {
        const vx::CKvVedraXml root = IXmlDocument::GetDocument(command.Get());
        const vx::ipdyn::CInternalPrintDyn print =
            root.InternalPrintDyn.exists() ? root.InternalPrintDyn.first() : root.InternalPrintDyn.append();
        std::wstring name;
        // The id is checked only after the document has been built. On failure, TDisposablePtr
        // releases the unused command.
        hr = MapCapabilitiesPage(pageId, name);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        print.JobType.append().Value.set(name);
        *document = command.Detach();
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
