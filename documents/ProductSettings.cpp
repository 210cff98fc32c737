// The product-settings facade of a printer's configuration service.
#include "documents/ProductSettings.h"

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/ProductInfo.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

// Serves a printer's general settings, and its clock as text, from the cached product
// configuration resource, in the same shape as the product-information facade. Initialize binds
// the HTTP client, data adaptor and cache through the facade base, and every call then builds its
// own CProductConfigDynDataAdaptorHelper over the cache. The settings and time reads and the
// timezone query pass straight to the helper. SetProductTime alone checks the binding, has the
// helper turn the text into a payload document and sends that document through the bound HTTP
// client.
KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

CProductSettings::~CProductSettings() {}

HRESULT CProductSettings::Initialize(KvIOStack::IHTTPClient* client, IDataAdaptor* adaptor, IXmlDocumentCache* cache)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductSettings::Initialize");
    return KV_LOG_RETURN(Bind(client, adaptor, cache));
}

HRESULT CProductSettings::GetProductSettings(ProductSettings& settings, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductSettings::GetProductSettings");
    CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
    return KV_LOG_RETURN(helper.GetProductSettings(settings, progress));
}

HRESULT CProductSettings::GetProductTime(std::wstring& time, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductSettings::GetProductTime");
    CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
    return KV_LOG_RETURN(helper.GetProductTime(time, progress));
}

HRESULT CProductSettings::SetProductTime(const std::wstring& time, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductSettings::SetProductTime");
    // An unbound object answers E_INVALIDARG here, before any helper or document exists.
    if (!IsBound())
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
        KvUtils::TDisposablePtr<IXmlDocument> document;
        // Text that the helper cannot turn into a payload returns the helper's failure unchanged,
        // and nothing is sent.
        const HRESULT hr = helper.GetProductTimePayload(time, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(helper.SendProductConfig(m_pHTTPClient, document.Get(), progress));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

HRESULT CProductSettings::ProductSupportsTimezone(bool& supported)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CProductSettings::ProductSupportsTimezone");
    CProductConfigDynDataAdaptorHelper helper(m_pDocumentCache);
    return KV_LOG_RETURN(helper.ProductSupportsTimezone(supported));
}

} // namespace KvDeviceModel
