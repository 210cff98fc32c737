#pragma once
// The configuration service's view of what a printer reports about its state: statuses, the alert
// table, and the acknowledgement that tells the printer that alerts were handled. The facade keeps
// no device data; every read is one operation of the service's data adaptor.
//
// Readiness as the update application tests it: GetStatusAndAlerts, then any status entry whose
// StatusCode is 84 ("inPowerSave") or 158 ("ready") (KvDeviceModel::IsAnyStatusReady).
#include "config/ConfigDataAdaptor.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "documents/ProductStatus.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

class IProductStatusInfo : public virtual IDisposable {
public:
    virtual ~IProductStatusInfo() {}
    virtual HRESULT GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                                       KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetStatus(std::vector<StatusInfo>& statuses, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetAlerts(AlertTableInfo& alerts, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                KvUtils::IProgress* progress) = 0;
    virtual HRESULT AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                 KvUtils::IProgress* progress) = 0;
    virtual HRESULT AcknowledgeAlertActions(const std::vector<AlertActionInfo>& actions,
                                            KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetServiceID(std::wstring& serviceId, KvUtils::IProgress* progress) = 0;
    // The raw text of the ProductStatusDyn document.
    virtual HRESULT GetProductStatusDynXML(std::wstring& xml, KvUtils::IProgress* progress) = 0;
};

class CProductStatusInfo : public IDisposableImpl, public IProductStatusInfo {
public:
    CProductStatusInfo() = default;
    ~CProductStatusInfo() override;

    HRESULT GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                               KvUtils::IProgress* progress) override;
    HRESULT GetStatus(std::vector<StatusInfo>& statuses, KvUtils::IProgress* progress) override;
    HRESULT GetAlerts(AlertTableInfo& alerts, KvUtils::IProgress* progress) override;
    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                        KvUtils::IProgress* progress) override;
    // PUTs the answers to this printer's own ConsumableConfigDyn URI; nothing is sent when one
    // answer cannot be written or the printer announced no such resource.
    HRESULT AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                         KvUtils::IProgress* progress) override;
    // PUTs the acknowledgement to this printer's ProductStatusDyn URI.
    HRESULT AcknowledgeAlertActions(const std::vector<AlertActionInfo>& actions, KvUtils::IProgress* progress) override;
    HRESULT GetServiceID(std::wstring& serviceId, KvUtils::IProgress* progress) override;
    HRESULT GetProductStatusDynXML(std::wstring& xml, KvUtils::IProgress* progress) override;
    // Both must be given (E_INVALIDARG); keeps a reference on each.
    virtual HRESULT Initialize(KvIOStack::IHTTPClient* client, CConfigDataAdaptor* adaptor);
    const char* GetTypeName() override { return "KvDeviceModel::CProductStatusInfo"; }

private:
    HRESULT SendAcknowledgement(IXmlDocument* document, const std::wstring& uri, KvUtils::IProgress* progress);

    CConfigDataAdaptor* m_pDataAdaptor = nullptr;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
};

} // namespace KvDeviceModel
