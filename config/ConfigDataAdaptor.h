#pragma once
// The data adaptor of one configuration service: bound to the device's document cache and HTTP
// client, it registers the device's resources (Initialize) and carries the feature operations that
// the facades call, each building one short-lived resource helper on its own stack.
//
// Every URI it registers or reads is this device's own, kept in the device's document cache:
// services of several printers run at once on different threads, and a URI shared by the process
// would send one printer's requests to the path another printer announced.
#include "documents/DataAdaptorImpl.h"  // Winsock 2 before windows.h

#include <string>
#include <vector>

#include "documents/ProductStatus.h"
#include "documents/VedraResourceDescriptor.h"

namespace KvDeviceModel {

class CConfigDataAdaptor : public CDataAdaptorImpl {
public:
    CConfigDataAdaptor(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client);
    ~CConfigDataAdaptor() override;

    // Reads the discovery tree (the base), then registers the fixed resources that the features read
    // without a manifest. The first failure is returned.
    HRESULT Initialize(KvUtils::CProgressAggregator* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CConfigDataAdaptor"; }

    // Set by Initialize when this device's discovery tree announces a disk-drive manifest.
    bool IsDiskDriveManifestKnown() const { return m_bDiskDriveManifestKnown; }

    // This device's URI of a resource type: what its discovery tree (or a registration) gave, else
    // the type's default; E_FAIL when neither is known.
    HRESULT GetResourceURI(const CVedraResourceDescriptor& resource, std::wstring& uri);
    IXmlDocumentCache* GetDocumentCache() const { return m_pDocumentCache; }
    KvIOStack::IHTTPClient* GetHTTPClient() const { return m_pHTTPClient; }

    // Product status and alerts.
    HRESULT GetStatus(std::vector<StatusInfo>& statuses, KvUtils::CProgressAggregator* progress);
    HRESULT GetStatusAndAlerts(std::vector<StatusInfo>& statuses, AlertTableInfo& alerts,
                               KvUtils::CProgressAggregator* progress);
    HRESULT GetAlerts(AlertTableInfo& alerts, KvUtils::CProgressAggregator* progress);
    HRESULT GetAlertActionAcknowledgmentPayload(const std::vector<AlertActionInfo>& actions, IXmlDocument** document);
    HRESULT GetProductStatusDynXML(std::wstring& xml, KvUtils::CProgressAggregator* progress);

    // Product configuration.
    HRESULT GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress);

private:
    HRESULT RegisterFixedResource(const CVedraResourceDescriptor& resource);

    bool m_bDiskDriveManifestKnown = false;
};

} // namespace KvDeviceModel
