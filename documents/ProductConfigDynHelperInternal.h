#pragma once
// The fetch, payload and send patterns and the read of an optional value that the operations of
// CProductConfigDynDataAdaptorHelper share; included by the source files of the helper only. The
// fetch and the payload trace under this header's name ("productconfigdynhelperinternal.h" in the
// log settings), whichever of those sources instantiates them.
#include "documents/ProductConfigDynDataAdaptorHelper.h"

#include <comdef.h>

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "platform/databinding/Exceptions.h"

namespace KvDeviceModel {

namespace ProductConfigDynDetail {
KV_LOG_HEADER_FILE(LogSourceFile);
} // namespace ProductConfigDynDetail

inline const altova::SchemaTypeInfo& ProductConfigTypeAt(int index)
{
    return KvVedraXml::binder.types[index];
}

// A value that only describes the printer (its firmware date, its region counters, its clock) and
// that its type cannot hold stays unknown: it must not cost the values beside it, such as the
// model, serial number and version that decide the update.
template <class TConvert>
void ReadOptionalValue(KvLogging::CLogFunction& kvLogFunction, const wchar_t* element, TConvert convert)
{
    try {
        convert();
    } catch (const altova::Exception& error) {
        KV_LOG_WARNING(L"ProductConfigDyn: %s holds a value that cannot be read (%s); it stays unknown", element,
                       error.message().c_str());
    }
}

template <class TWalk>
HRESULT CProductConfigDynDataAdaptorHelper::ReadProductConfig(KvUtils::CProgressAggregator* progress, TWalk walk,
                                                              HRESULT noDocument)
{
    KV_LOG_FUNCTION_IN(ProductConfigDynDetail::LogSourceFile(), g_pLogVedraCommon,
                       L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::ReadProductConfig");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> held;
    HRESULT hr = m_pDocumentCache->GetDocument(VedraResources::ProductConfigDyn.ResourceType, held.Receive(),
                                               progress, true);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to retrieve ProductConfigDyn resource");
        return KV_LOG_RETURN(hr);
    }
    if (held.Get() == nullptr)
        return KV_LOG_RETURN(noDocument);
    try {
        return KV_LOG_RETURN(walk(held.Get()));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_ERROR(L"ProductConfigDyn lacks %S", error.what());
    } catch (const altova::Exception& error) {
        // A value the device sent that its type cannot hold: the element is not usable.
        KV_LOG_ERROR(L"ProductConfigDyn holds a value that cannot be read: %s", error.message().c_str());
    } catch (const _com_error& error) {
        KV_LOG_ERROR(L"ProductConfigDyn could not be walked: 0x%08X", error.Error());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while walking ProductConfigDyn");
    }
    return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
}

template <class TBuild>
HRESULT CProductConfigDynDataAdaptorHelper::ConstructSettingsPayload(IXmlDocument** document, TBuild build,
                                                                     HRESULT noDocument)
{
    KV_LOG_FUNCTION_IN(ProductConfigDynDetail::LogSourceFile(), g_pLogVedraCommon,
                       L"KvDeviceModel::CProductConfigDynDataAdaptorHelper::ConstructSettingsPayload");
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> created;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(VedraResources::ProductConfigDyn.ResourceType, created.Receive());
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    if (!created)
        return KV_LOG_RETURN(noDocument);
    try {
        const KvVedraXml::CKvVedraXml root = IXmlDocument::GetDocument(created.Get());
        // A document without its root would go out empty: refused, whatever the setting.
        if (!root.ProductConfigDyn.exists())
            return KV_LOG_RETURN(E_ACCESSDENIED);
        const KvVedraXml::prdcfgdyn2::CProductSettings settings = root.ProductConfigDyn.first().ProductSettings.append();
        hr = build(settings);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        *document = created.Get();
        (*document)->AddRef();
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (const _com_error& error) {
        return KV_LOG_RETURN(error.Error());
    } catch (...) {
        KV_LOG_EXCEPTION(L"The ProductConfigDyn payload could not be built");
    }
    return KV_LOG_RETURN(KvErrorCode::ServiceError_ResourceNotAccessible);
}

template <class TConstruct>
HRESULT CProductConfigDynDataAdaptorHelper::SetSetting(KvIOStack::IHTTPClient* client,
                                                       KvUtils::CProgressAggregator* progress, TConstruct construct)
{
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = construct(document.Receive());
    if (FAILED(hr))
        return hr;
    if (!document)
        return E_POINTER;
    return SendProductConfig(client, document.Get(), progress);
}

} // namespace KvDeviceModel
