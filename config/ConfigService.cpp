// The configuration service: its stack (TServiceModelBase, instantiated here) and its interface
// table.
#include "config/ConfigService.h"

#include <new>

#include "config/ColorAccessControlConfig.h"
#include "config/ConfigLog.h"
#include "config/DiskDriveInfo.h"
#include "config/FWUpdateConfig.h"
#include "config/NetAppsConfig.h"
#include "config/NetAppsSecureConfig.h"
#include "config/NetworkConfig.h"
#include "config/NimbuloConfig.h"
#include "config/OOBEInfo.h"
#include "config/WebFWUpdateVedraConfig.h"
#include "config/WifiConfig.h"
#include "config/ConfigCapabilities.h"
#include "config/ConfigJobMetaFactory.h"
#include "config/ConsumablesInfo.h"
#include "config/FeatureObjects.h"
#include "config/MediaAndUsageFacades.h"
#include "config/ProductConfigFacades.h"
#include "documents/FWJobs.h"
#include "documents/ProductSettings.h"

KV_LOG_SOURCE_FILE();

#include "config/ServiceModelBaseImpl.h"

namespace KvDeviceModel {

// Emits every member of the base template for this one set of arguments. The template bodies come
// from ServiceModelBaseImpl.h, included just above. CConfigService derives from exactly this
// specialisation, so these arguments must match its declaration.
template class TServiceModelBase<IConfigService, CConfigXmlDocumentFactoryAggregator, CConfigDataAdaptor, 0x13278>;

CConfigService::CConfigService() = default;

CConfigService::~CConfigService() = default;

// Hands out the cache the stack holds, with a reference added for the caller.
HRESULT CConfigService::GetXmlDocumentCache(IXmlDocumentCache** cache)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigService::GetXmlDocumentCache");
    if (cache == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *cache = m_pXmlDocumentCache;
    // With no cache held, *cache has already been set to null, so the E_FAIL return leaves the
    // caller nothing to release.
    if (*cache == nullptr)
        return KV_LOG_RETURN(E_FAIL);
    (*cache)->AddRef();
    return KV_LOG_RETURN(S_OK);
}

// The five steps of every creation kind: make, Initialize with the kind's parts, hand out the
// interface; the object dies with the local reference when either fails.
template <class TObject, class I, class... TParts>
HRESULT CConfigService::CreateInitialized(I** out, TParts... parts)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigService::CreateInitialized");
    if (out == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *out = nullptr;
    // Nothrow new yields null instead of throwing, which turns an allocation failure into
    // E_OUTOFMEMORY with *out still null.
    TObject* object = new (std::nothrow) TObject();
    if (object == nullptr)
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    // The local reference keeps the object alive through Initialize and QueryInterface. Dispose
    // below drops it on every path, so after success only the reference given to *out remains.
    object->AddRef();
    // The parts are passed in the order the kind names them, so each object's Initialize must take
    // exactly that sequence. A failure here skips QueryInterface.
    HRESULT hr = object->Initialize(parts...);
    if (SUCCEEDED(hr))
        hr = QueryInterface<I>(object, out);
    object->Dispose();
    return KV_LOG_RETURN(hr);
}

// By data adaptor: the only kind whose object may ask the printer while it is made, so the
// caller's progress goes with it.
template <class TObject, class I>
HRESULT CConfigService::GetInterfaceHelper(I** out, KvUtils::IProgress* progress)
{
    return CreateInitialized<TObject>(out, m_pDataAdaptorObject, progress);
}

// Device kind: the object gets the device and the data adaptor, and the caller's progress is not
// passed on.
template <class TObject, class I>
HRESULT CConfigService::GetInterfaceHelperDevice(I** out)
{
    return CreateInitialized<TObject>(out, m_pDevice, m_pDataAdaptorObject);
}

// HTTP kind: the HTTP client and the data adaptor, in that order.
template <class TObject, class I>
HRESULT CConfigService::GetInterfaceHelperHttp(I** out)
{
    return CreateInitialized<TObject>(out, m_pHTTPClient, m_pDataAdaptorObject);
}

// HTTP kind plus the service's document cache as a third part, used by product information and
// product settings.
template <class TObject, class I>
HRESULT CConfigService::GetInterfaceHelperHttpDocCache(I** out)
{
    return CreateInitialized<TObject>(out, m_pHTTPClient, m_pDataAdaptorObject, m_pXmlDocumentCache);
}

HRESULT CConfigService::GetInterface(IProductInfo** out, KvUtils::IProgress* /*progress*/)
{
    return GetInterfaceHelperHttpDocCache<CProductInfo>(out);
}

HRESULT CConfigService::GetInterface(IProductStatusInfo** out, KvUtils::IProgress* /*progress*/)
{
    return GetInterfaceHelperHttp<CProductStatusInfo>(out);
}

HRESULT CConfigService::GetInterface(IProductSettings** out, KvUtils::IProgress* /*progress*/)
{
    return GetInterfaceHelperHttpDocCache<CProductSettings>(out);
}

// The service's canceller watches print jobs.
HRESULT CConfigService::GetInterface(IFWJobCanceler** out, KvUtils::IProgress* /*progress*/)
{
    // This kind's parts come cache first, then client, then the category, unlike the other kinds,
    // where the client or device leads.
    const int32_t printCategory = 1;
    return CreateInitialized<CFWJobCanceler>(out, m_pXmlDocumentCache, m_pHTTPClient, printCategory);
}

// Each use defines one GetInterface override that passes the caller's progress on to the
// data-adaptor kind. The class named second is the one made for the interface named first; for
// example, IInkSubscriptionInfo yields a CConsumableSubscription.
#define KV_CONFIG_BY_DATA_ADAPTOR(Interface, Object)                                        \
    HRESULT CConfigService::GetInterface(Interface** out, KvUtils::IProgress* progress)     \
    {                                                                                        \
        return GetInterfaceHelper<Object>(out, progress);                                    \
    }
KV_CONFIG_BY_DATA_ADAPTOR(IQuietModeInfo, CQuietModeInfo)
KV_CONFIG_BY_DATA_ADAPTOR(ILangCountryAndRegionInfo, CLangCountryAndRegionInfo)
KV_CONFIG_BY_DATA_ADAPTOR(IWOOBEState, CWOOBEState)
KV_CONFIG_BY_DATA_ADAPTOR(IAutoOffSettings, CAutoOffSettings)
KV_CONFIG_BY_DATA_ADAPTOR(IResetRegion, CResetRegion)
KV_CONFIG_BY_DATA_ADAPTOR(IRefillaAdvertisement, CRefillaAdvertisement)
KV_CONFIG_BY_DATA_ADAPTOR(IInkSubscriptionInfo, CConsumableSubscription)
KV_CONFIG_BY_DATA_ADAPTOR(IAntiTheft, CAntiTheft)
KV_CONFIG_BY_DATA_ADAPTOR(IMediaHandlingConfig, CMediaHandlingConfig)
KV_CONFIG_BY_DATA_ADAPTOR(IRefillaOfferInfo, CRefillaOfferStatusSupport)
KV_CONFIG_BY_DATA_ADAPTOR(IOOBEInfo, COOBEInfo)
KV_CONFIG_BY_DATA_ADAPTOR(INetAppsSecureConfig, CNetAppsSecureConfig)
KV_CONFIG_BY_DATA_ADAPTOR(INetAppsConfig, CNetAppsConfig)
KV_CONFIG_BY_DATA_ADAPTOR(INetworkConfig, CNetworkConfig)
KV_CONFIG_BY_DATA_ADAPTOR(IWifiConfig, CWifiConfig)
#undef KV_CONFIG_BY_DATA_ADAPTOR

HRESULT CConfigService::GetInterface(IProductUsageInfo** out, KvUtils::IProgress* /*progress*/)
{
    // Usage information, consumables and disk-drive information each use the device kind and
    // ignore the caller's progress.
    return GetInterfaceHelperDevice<CProductUsageInfo>(out);
}

HRESULT CConfigService::GetInterface(IConsumablesInfo** out, KvUtils::IProgress* /*progress*/)
{
    return GetInterfaceHelperDevice<CConsumablesInfo>(out);
}

HRESULT CConfigService::GetInterface(IDiskDriveInfo** out, KvUtils::IProgress* /*progress*/)
{
    return GetInterfaceHelperDevice<CDiskDriveInfo>(out);
}

// Like the data-adaptor macro, except that the progress parameter is unnamed and each object is
// made with the HTTP client and the adaptor.
#define KV_CONFIG_BY_HTTP_CLIENT(Interface, Object)                                          \
    HRESULT CConfigService::GetInterface(Interface** out, KvUtils::IProgress* /*progress*/) \
    {                                                                                        \
        return GetInterfaceHelperHttp<Object>(out);                                          \
    }
KV_CONFIG_BY_HTTP_CLIENT(IColorAccessControlConfig, CColorAccessControlConfig)
KV_CONFIG_BY_HTTP_CLIENT(IWebFWUpdateVedraConfig, CWebFWUpdateVedraConfig)
KV_CONFIG_BY_HTTP_CLIENT(IFWUpdateConfig, CFWUpdateConfig)
KV_CONFIG_BY_HTTP_CLIENT(INimbuloConfig, CNimbuloConfig)
#undef KV_CONFIG_BY_HTTP_CLIENT

HRESULT CConfigService::GetInterface(IConfigCapabilities** out, KvUtils::IProgress* /*progress*/)
{
    // Capabilities also come from the device kind, with no progress passed on.
    return GetInterfaceHelperDevice<CConfigCapabilities>(out);
}

// The factory comes from the program's exported entry point, as for any other caller, and is then
// given this service's document layer and data adaptor.
HRESULT CConfigService::GetInterface(IConfigJobFactory** out, KvUtils::IProgress* /*progress*/)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigService::GetInterface(IConfigJobFactory)");
    if (out == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *out = nullptr;
    // The device is checked first, so a service without one returns NotInitialized and creates
    // nothing.
    if (m_pDevice == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    CConfigJobMetaFactory metaFactory;
    // The smart pointer takes over the entry point's single reference and disposes the factory on
    // every return unless Detach hands it out.
    KvUtils::TDisposablePtr<IConfigJobFactory> factory(metaFactory.Initialize(m_pDevice));
    // The entry point gives no object only when it runs out of memory.
    if (!factory)
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    KvUtils::TDisposablePtr<IXmlDocumentFactory> documentFactory;
    KvUtils::TDisposablePtr<IXmlDocumentCache> documentCache;
    // Both document parts are queried from the stack's objects into local pointers, and a failure
    // in either skips Initialize. The locals release their references on return, while Initialize
    // keeps references of its own.
    HRESULT hr = QueryInterface(m_pXmlDocumentFactory, documentFactory.Receive());
    if (SUCCEEDED(hr))
        hr = QueryInterface(m_pXmlDocumentCache, documentCache.Receive());
    if (SUCCEEDED(hr))
        hr = factory->Initialize(documentFactory.Get(), documentCache.Get(), m_pHTTPClient, m_pDataAdaptorObject);
    // Only an initialised factory reaches the caller; on any failure *out stays null and the
    // factory is disposed.
    if (SUCCEEDED(hr))
        *out = factory.Detach();
    return KV_LOG_RETURN(hr);
}

// Every job is made by a job factory of its own, which the job outlives.
template <class I>
HRESULT CConfigService::GetInterfaceHelperJobFactory(I** out, KvUtils::IProgress* progress)
{
    // The factory is requested with null progress, which that GetInterface ignores anyway, so the
    // caller's progress reaches only CreateInterface. The local factory is disposed on return
    // after the job is handed out. A failed factory request returns its code with *out still null.
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CConfigService::GetInterfaceHelperJobFactory");
    if (out == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *out = nullptr;
    KvUtils::TDisposablePtr<IConfigJobFactory> factory;
    HRESULT hr = GetInterface(factory.Receive(), nullptr);
    if (SUCCEEDED(hr))
        hr = factory->CreateInterface(out, progress);
    return KV_LOG_RETURN(hr);
}

#define KV_CONFIG_BY_JOB_FACTORY(Interface)                                                   \
    HRESULT CConfigService::GetInterface(Interface** out, KvUtils::IProgress* progress)     \
    {                                                                                        \
        return GetInterfaceHelperJobFactory(out, progress);                                  \
    }
KV_CONFIG_BY_JOB_FACTORY(IPrinterStatusReport)
KV_CONFIG_BY_JOB_FACTORY(IWirelessNetworkPage)
KV_CONFIG_BY_JOB_FACTORY(IPrintQualityDiagnosticPage)
KV_CONFIG_BY_JOB_FACTORY(ILinefeedCalibrationPage)
KV_CONFIG_BY_JOB_FACTORY(IRibCleanPrinter)
KV_CONFIG_BY_JOB_FACTORY(IDiagnosticPage)
KV_CONFIG_BY_JOB_FACTORY(ITestPage)
KV_CONFIG_BY_JOB_FACTORY(ICleanPens)
KV_CONFIG_BY_JOB_FACTORY(IScanCalibration)
KV_CONFIG_BY_JOB_FACTORY(IPenAlignment)
#undef KV_CONFIG_BY_JOB_FACTORY

} // namespace KvDeviceModel
