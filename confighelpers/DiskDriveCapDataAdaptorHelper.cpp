// The disk drive's capabilities: the allowed length of the claiming device's identifier.
#include "confighelpers/DiskDriveCapDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
// The same path serves as the cache's document key and, through NetHelpers::RegisteredUri, as the
// source of the URI the document is fetched from.
const wchar_t kDiskDriveCap[] = L"rdd:DiskDriveResourceType/DiskDriveCap";
}

// A non-null cache is kept with a reference, which the destructor returns through Dispose. A null
// cache still constructs, and GetDiskDriveConfig then only reports ServiceError_NotInitialized.
CDiskDriveCapDataAdaptorHelper::CDiskDriveCapDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CDiskDriveCapDataAdaptorHelper::~CDiskDriveCapDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CDiskDriveCapDataAdaptorHelper::GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CDiskDriveCapDataAdaptorHelper::GetDiskDriveConfig");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // A failed fetch is returned unchanged, before any parsing is tried.
    const HRESULT hr = m_pDocumentCache->GetDocument(kDiskDriveCap, NetHelpers::RegisteredUri(m_pDocumentCache, kDiskDriveCap),
                                                     document.Receive(), progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
        // Any exception from reading the capabilities, including one from the element accessors
        // below, ends in the catch and becomes ServiceError_ResourceNotAccessible.
        const KvConfigXml::rddcap::CDiskDriveCap cap = toolbox.AccessDiskDriveCap(document.Get());
        if (cap.DiskClaimState.exists()) {
            int64_t length = 0;
            // Only the first claim state's first DeviceId is read. Its length text must parse as a
            // 64-bit integer, or the call fails with config untouched.
            const std::wstring text = cap.DiskClaimState.first().DeviceId.first().length.get();
            if (!NetHelpers::ParseInt64(text, length))
                return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
            // The 64-bit value is narrowed to int32_t: text "36" stores 36.
            config.DeviceIdLength = static_cast<int32_t>(length);
        }
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    }
}

} // namespace KvDeviceModel
