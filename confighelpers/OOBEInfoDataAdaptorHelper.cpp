// The printer's first-use status text.
#include "confighelpers/OOBEInfoDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"
#include "foundation/utils/StringUtils.h"

// Returns the printer's first-use status body as wide text, taken from the document cache's last
// raw data for the status path and decoded from UTF-8. The constructor takes a reference on the
// cache and the destructor releases it, so the cache stays alive for the helper's whole life.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

COOBEInfoDataAdaptorHelper::COOBEInfoDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

COOBEInfoDataAdaptorHelper::~COOBEInfoDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT COOBEInfoDataAdaptorHelper::GetOOBEStatusXMLData(std::wstring& text, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::COOBEInfoDataAdaptorHelper::GetOOBEStatusXMLData");
    // Without a cache the call fails before touching text, so text keeps whatever the caller put
    // in it.
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    std::string raw;
    const HRESULT hr = m_pDocumentCache->GetLastRawXMLData(L"ob:OOBEResourceType/Status", raw, progress, false);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Failed to get OOBEStatus XML Data");
        return KV_LOG_RETURN(hr);
    }
    // The printer writes UTF-8: decoded, so a non-ASCII character survives as itself.
    text = raw.empty() ? std::wstring() : KvUtils::CStringUtils::Utf8ToWide(raw.data(), static_cast<int>(raw.size()));
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceModel
