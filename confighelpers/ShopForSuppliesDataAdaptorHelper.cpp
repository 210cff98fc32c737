// The supplies-ordering request of a printer.
#include "confighelpers/ShopForSuppliesDataAdaptorHelper.h"

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"

// Fetches the printer's supplies-ordering document from the document cache and returns it
// serialized as a byte string. One overload first appends a Referrer element, with a type and a
// value, to the document's ShopForSuppliesRequest. Both overloads go through Fetch, which turns a
// missing cache or a missing document into failure codes. Both clear xml first, so a failure
// leaves it empty. The cache reference taken in the constructor is released in the destructor.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace cx = KvConfigXml;

CShopForSuppliesDataAdaptorHelper::CShopForSuppliesDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CShopForSuppliesDataAdaptorHelper::~CShopForSuppliesDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

// A missing cache gives ServiceError_NotInitialized, and a successful fetch without a document
// gives E_ACCESSDENIED. Every failure is logged with its code here, so callers only pass it on.
HRESULT CShopForSuppliesDataAdaptorHelper::Fetch(KvUtils::TDisposablePtr<IXmlDocument>& document,
                                                 KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CShopForSuppliesDataAdaptorHelper::Fetch");
    HRESULT hr = m_pDocumentCache ? m_pDocumentCache->GetDocument(VedraResources::ShopForSupplies.ResourceType,
                                                                  document.Receive(), progress, true)
                                  : KvErrorCode::ServiceError_NotInitialized;
    if (SUCCEEDED(hr) && !document)
        hr = E_ACCESSDENIED;
    if (FAILED(hr))
        KV_LOG_ERROR(L"Unable to retrieve ShopForSupplies resource, HR = 0x%08X", static_cast<unsigned>(hr));
    return KV_LOG_RETURN(hr);
}

HRESULT CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml(std::string& xml, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml");
    xml.clear();
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = Fetch(document, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    hr = document->Serialize(xml);
    if (FAILED(hr))
        KV_LOG_ERROR(L"GetTextualRepresentation failed, HR = 0x%08X", static_cast<unsigned>(hr));
    return KV_LOG_RETURN(hr);
}

// A Referrer is appended only when both referrerType and referrer are non-empty; otherwise the
// request is serialized as fetched. A document without ShopForSuppliesRequest, or a
// CXmlNotAccessibleException, gives ServiceError_ResourceNotAccessible. Any other data-binding
// exception gives E_INVALIDARG. In each of these cases the document is not serialized.
HRESULT CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml(const std::wstring& referrerType,
                                                                 const std::wstring& referrer, std::string& xml,
                                                                 KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CShopForSuppliesDataAdaptorHelper::GetShopForSuppliesXml");
    xml.clear();
    KvUtils::TDisposablePtr<IXmlDocument> document;
    HRESULT hr = Fetch(document, progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        const cx::CKvConfigXml root = GetConfigDocument(document.Get());
        if (!root.ShopForSuppliesRequest.exists())
            return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
        if (!referrerType.empty() && !referrer.empty()) {
            const cx::ss::CReferrer added = root.ShopForSuppliesRequest.first().Referrer.append();
            added.type.set(referrerType);
            added.Value.set(referrer);
        }
    } catch (const CXmlNotAccessibleException&) {
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    } catch (const altova::Exception&) {
        return KV_LOG_RETURN(E_INVALIDARG);
    }
    hr = document->Serialize(xml);
    if (FAILED(hr))
        KV_LOG_ERROR(L"GetTextualRepresentation failed, HR = 0x%08X", static_cast<unsigned>(hr));
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
