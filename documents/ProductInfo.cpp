// The product-information facade of a printer's configuration service.
#include "documents/ProductInfo.h"

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

// Serves a printer's product identity, its firmware download identifier and the setting of its
// clock from the cached product configuration resource. Initialize hands the HTTP client, data
// adaptor and document cache to the facade base's Bind. After that, each call builds its own
// short-lived CProductConfigDynDataAdaptorHelper over the cache, on its own stack. Reads go
// straight to the helper, while SetTimeStamp first checks the binding, has the helper build a
// command document and then sends that document through the bound HTTP client.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CProductInfo::~CProductInfo() {}

HRESULT CProductInfo::Initialize(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductInfo::Initialize");
    return KV_LOG_RETURN(Bind(client, adaptor, cache));
}

HRESULT CProductInfo::GetProductInfo(ProductInfo& info, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductInfo::GetProductInfo");
    CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
    return KV_LOG_RETURN(helper.GetProductInfo(info, progress));
}

HRESULT CProductInfo::GetFirmwareDownloadId(std::vector<uint8_t>& id, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductInfo::GetFirmwareDownloadId");
    CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
    return KV_LOG_RETURN(helper.GetFirmwareDownloadId(id, progress));
}

HRESULT CProductInfo::SetTimeStamp(const SYSTEMTIME& time, bool hasZone, uint16_t zoneMinutes,
                                   KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductInfo::SetTimeStamp");
    // Writing needs the HTTP client as well as the cache, so an unbound object stops here with
    // ServiceError_NotInitialized before any helper is built.
    if (!IsBound())
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
        // The command document is held by the disposable pointer and released when it leaves
        // scope, both on the failure return and after the send.
        KvUtils::TDisposablePtr<IXmlDocument> document;
        const HRESULT hr = helper.GetTimeStampCmd(time, hasZone, zoneMinutes, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(helper.SendProductConfig(m_pHTTPClient, document.Get(), progress));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
