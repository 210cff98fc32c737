// The product-information facade of a printer's configuration service.
#include "documents/ProductInfo.h"

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "documents/XmlDocumentSender.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CProductInfo::~CProductInfo()
{
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDataAdaptor)
        m_pDataAdaptor->Dispose();
}

HRESULT CProductInfo::Initialize(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductInfo::Initialize");
    if (client == nullptr || adaptor == nullptr || cache == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    client->AddRef();
    adaptor->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDataAdaptor)
        m_pDataAdaptor->Dispose();
    m_pHTTPClient = client;
    m_pDataAdaptor = adaptor;
    m_pDocumentCache = cache;
    return KV_LOG_RETURN(S_OK);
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
    if (m_pHTTPClient == nullptr || m_pDataAdaptor == nullptr || m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
        IXmlDocument* document = nullptr;
        HRESULT hr = helper.GetTimeStampCmd(time, hasZone, zoneMinutes, &document);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // This printer's URI of the resource, as its discovery tree announced it.
        const CVedraResourceDescriptor& resource = VedraResources::ProductConfigDyn;
        std::wstring uri;
        if (FAILED(m_pDocumentCache->GetResourceURI(resource.ResourceType, uri)) || uri.empty())
            uri = resource.GetDefaultURI();
        CXmlDocumentSender sender;
        sender.SetKeep(true);
        hr = sender.Initialize(m_pHTTPClient);
        if (SUCCEEDED(hr)) {
            std::wstring eTag, location;
            KvIOStack::HTTPHeaderMap headers;
            hr = sender.PutDocument(document, uri, eTag, location, headers, progress);
        }
        document->Dispose();
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

} // namespace KvDeviceModel
