// Time-outs, job paths and resource URIs of the maintenance jobs.
#include "config/DeviceJobSupport.h"

#include "config/ConfigLog.h"
#include "documents/DeviceUri.h"
#include "documents/FWJobs.h"
#include "documents/VedraResourceDescriptor.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

void RaiseJobTimeouts(KvIOStack::CScopedTimeouts& timeouts, KvIOStack::IHTTPClient* client, DWORD floorMs)
{
    timeouts.Attach(client ? client->GetDeviceConnection() : nullptr);
    timeouts.AtLeast(KvIOStack::CScopedTimeouts::Open, floorMs)
        .AtLeast(KvIOStack::CScopedTimeouts::Read, floorMs)
        .AtLeast(KvIOStack::CScopedTimeouts::Write, floorMs);
}

HRESULT JobPathFromLocation(std::wstring& location)
{
    if (FAILED(CheckDeviceURI(location)))
        return E_INVALIDARG;
    // A printer that answers with the path itself has started the job as well; refusing it would
    // invite a second page.
    if (location[0] == L'/')
        return S_OK;
    return CFWJobsHelper::MakeJobPath(location);
}

void CloseJobSession(IXmlDocumentCache* cache, bool& open)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CloseJobSession");
    if (!open)
        return;
    open = false;
    if (cache == nullptr) {
        KV_LOG_ERROR(L"Unable to call CloseSession since m_pIXmlDocumentCache is NULL");
        return;
    }
    const HRESULT hr = cache->CloseSession();
    if (FAILED(hr))
        KV_LOG_ERROR(L"CloseSession failed with error=%ld", static_cast<long>(hr));
}

std::wstring PrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type)
{
    std::wstring uri;
    if (cache == nullptr || FAILED(cache->GetResourceURI(type, uri)))
        uri.clear();
    if (uri.empty()) {
        const CVedraResourceDescriptor* descriptor = CVedraResourceRegistry::Instance().Find(type);
        if (descriptor && descriptor->GetDefaultURI())
            uri = descriptor->GetDefaultURI();
    }
    return uri;
}

} // namespace KvDeviceModel
