// Writing a configuration document to the printer's own URI of its resource.
#include "confighelpers/ConfigHelpersLog.h"

KV_LOG_SOURCE_FILE();

#include "confighelpers/ConfigDocumentRead.h"
#include "documents/DeviceUri.h"
#include "documents/XmlDocumentSender.h"

namespace KvDeviceModel {

HRESULT GetPrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type, std::wstring& uri)
{
    // The URI is cleared first and again on any failure, so a failing caller never sees a partial
    // or unchecked URI; an empty URI from a successful lookup becomes
    // ServiceError_ResourceNotSupported before CheckDeviceURI runs.
    uri.clear();
    if (cache == nullptr)
        return KvErrorCode::ServiceError_NotInitialized;
    HRESULT hr = cache->GetResourceURI(type, uri);
    if (SUCCEEDED(hr) && uri.empty())
        hr = KvErrorCode::ServiceError_ResourceNotSupported;
    if (SUCCEEDED(hr))
        hr = CheckDeviceURI(uri);
    if (FAILED(hr))
        uri.clear();
    return hr;
}

HRESULT PutToPrinterResource(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, const std::wstring& type,
                             IXmlDocument* document, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::PutToPrinterResource");
    // Cache and client are checked before the document, so a call missing both gets
    // ServiceError_NotInitialized rather than E_INVALIDARG.
    if (cache == nullptr || client == nullptr)
        return KV_LOG_RETURN(KvErrorCode::ServiceError_NotInitialized);
    if (document == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    std::wstring uri;
    // The URI is resolved before any traffic, so a type the printer gave no URI for ends here with
    // nothing sent.
    HRESULT hr = GetPrinterResourceURI(cache, type, uri);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"No URI of %s on this printer, nothing sent, HR = 0x%08X", type.c_str(), static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    }
    hr = PutDocumentOnce(client, document, uri, progress);
    KV_LOG_INFO(4, L"PUT of %s to %s: 0x%08X", type.c_str(), uri.c_str(), static_cast<unsigned>(hr));
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
