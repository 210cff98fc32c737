// The product status facade.
#include "config/ProductStatusInfo.h"

#include <new>

#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"
#include "documents/VedraResourceTable.h"
#include "documents/XmlDocumentSender.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// Gives back the references taken in Initialize; both pointers stay null when Initialize never
// succeeded, and then nothing is disposed.
CProductStatusInfo::~CProductStatusInfo()
{
    if (m_pDataAdaptor)
        m_pDataAdaptor->Dispose();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
}

HRESULT CProductStatusInfo::Initialize(KvIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::Initialize");
    // A refusal leaves any previously kept client and adaptor in place.
    if (client == nullptr || adaptor == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    // References on the new objects are taken before the old ones are disposed. If Initialize is
    // called again with the same two objects, they never drop to zero references in between.
    client->AddRef();
    adaptor->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDataAdaptor)
        m_pDataAdaptor->Dispose();
    m_pHTTPClient = client;
    m_pDataAdaptor = adaptor;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CProductStatusInfo::GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                                               KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetStatusAndAlerts");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    // Wraps the caller's progress for the one adaptor call; the other getters below follow the
    // same pattern.
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetStatusAndAlerts(statuses, alerts, &steps));
}

HRESULT CProductStatusInfo::GetStatus(std::vector<StatusInfo>& statuses, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetStatus");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetStatus(statuses, &steps));
}

HRESULT CProductStatusInfo::GetAlerts(AlertTableInfo& alerts, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetAlerts");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetAlerts(alerts, &steps));
}

HRESULT CProductStatusInfo::GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                        KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetPendingConsumableActions");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetPendingConsumableActions(actions, &steps));
}

HRESULT CProductStatusInfo::SendAcknowledgement(IXmlDocument* document, const std::wstring& uri,
                                                KvUtils::IProgress* progress)
{
    // Does not check the client for null: Initialize sets the client and adaptor together or not
    // at all, so callers that found an adaptor also have a client.
    KvUtils::CProgressAggregator steps(progress, 1);
    return PutDocumentOnce(m_pHTTPClient, document, uri, &steps);
}

HRESULT CProductStatusInfo::AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                         KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::AcknowledgeConsumableActions");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        // Owns the payload, so it is disposed on every return path, including the exception
        // handlers.
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = m_pDataAdaptor->GetConsumableActionAcknowledgmentPayload(actions, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // A successful call that still yields no document is reported as E_POINTER, and nothing is
        // sent.
        if (!document)
            return KV_LOG_RETURN(E_POINTER);
        // Only where this printer's own tree placed the resource: no guessed path gets the answers.
        std::wstring uri;
        // Takes the URI from the document cache by the resource's type. If the printer never
        // announced that resource, the URI stays empty and the next check stops before any request
        // is made.
        hr = m_pDataAdaptor->GetDocumentCache()->GetResourceURI(VedraResources::ConsumableConfigDyn.ResourceType, uri);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (uri.empty())
            return KV_LOG_RETURN(ServiceError_ResourceNotSupported);
        // Passes the caller's own progress, because SendAcknowledgement wraps it itself.
        return KV_LOG_RETURN(SendAcknowledgement(document.Get(), uri, progress));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while acknowledging consumable actions");
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CProductStatusInfo::AcknowledgeAlertActions(const std::vector<AlertActionInfo>& actions,
                                                    KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::AcknowledgeAlertActions");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        KvUtils::TDisposablePtr<IXmlDocument> document;
        HRESULT hr = m_pDataAdaptor->GetAlertActionAcknowledgmentPayload(actions, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (!document)
            return KV_LOG_RETURN(E_POINTER);
        // The printer's own URI of the resource (its discovery tree may move it).
        std::wstring uri;
        // Asks the adaptor for the URI by the resource entry itself, unlike the consumable path,
        // and sends to whatever URI comes back.
        hr = m_pDataAdaptor->GetResourceURI(VedraResources::ProductStatusDyn, uri);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        return KV_LOG_RETURN(SendAcknowledgement(document.Get(), uri, progress));
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception while acknowledging alert actions");
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CProductStatusInfo::GetServiceID(std::wstring& serviceId, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetServiceID");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetServiceID(serviceId, &steps));
}

// Returns the document as text rather than parsed into structures.
HRESULT CProductStatusInfo::GetProductStatusDynXML(std::wstring& xml, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CProductStatusInfo::GetProductStatusDynXML");
    if (m_pDataAdaptor == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::CProgressAggregator steps(progress, 1);
    return KV_LOG_RETURN(m_pDataAdaptor->GetProductStatusDynXML(xml, &steps));
}

} // namespace KvDeviceModel
