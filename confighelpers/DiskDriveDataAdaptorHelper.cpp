// The disk drive's claim state.
#include "confighelpers/DiskDriveDataAdaptorHelper.h"

#include "confighelpers/NetHelpersInternal.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace {
const wchar_t kDiskClaimState[] = L"rdd:DiskDriveResourceType/DiskClaimState";
}

// A non-null cache is kept with a reference, which the destructor returns through Dispose. With a
// null cache, GetDiskDriveData only reports ServiceError_NotInitialized.
CDiskDriveDataAdaptorHelper::CDiskDriveDataAdaptorHelper(IXmlDocumentCache* cache) : m_pDocumentCache(cache)
{
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
}

CDiskDriveDataAdaptorHelper::~CDiskDriveDataAdaptorHelper()
{
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CDiskDriveDataAdaptorHelper::GetDiskDriveData(DiskDriveData& data, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CDiskDriveDataAdaptorHelper::GetDiskDriveData");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> document;
    // The path is both the cached document's key and, through NetHelpers::RegisteredUri, the
    // source of its URI. A fetch failure is returned unchanged.
    const HRESULT hr = m_pDocumentCache->GetDocument(
        kDiskClaimState, NetHelpers::RegisteredUri(m_pDocumentCache, kDiskClaimState), document.Receive(), progress);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
        // Each field is written only when its element is present, so an absent element leaves the
        // caller's earlier value in data.
        const KvConfigXml::rdd::CDiskClaimState claim = toolbox.AccessDiskDrive(document.Get());
        if (claim.DeviceId.exists())
            data.DeviceId = claim.DeviceId.first().Value.get();
        if (claim.ClaimStatus.exists())
            data.ClaimStatus = NetHelpers::IsTrue(claim.ClaimStatus.first().Value.get());
        if (claim.ScanToNC.exists())
            data.ScanToNetworkCloud = NetHelpers::IsTrue(claim.ScanToNC.first().Value.get());
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
    }
}

} // namespace KvDeviceModel
