#pragma once
// The data adaptor of one configuration service: bound to the device's document cache and HTTP
// client, it registers the device's resources (Initialize) and carries the feature operations that
// the facades call, each building one short-lived resource helper on its own stack.
//
// Every URI it registers or reads is this device's own, kept in the device's document cache:
// services of several printers run at once on different threads, and a URI shared by the process
// would send one printer's requests to the path another printer announced.
#include "documents/DataAdaptorImpl.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

#include "config/ConfigManifestSteps.h"
#include "confighelpers/ConsumableRecords.h"
#include "confighelpers/NetworkCloudRecords.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"
#include "documents/CapabilityHelpers.h"
#include "documents/ManifestInformation.h"
#include "documents/ProductSettings.h"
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

    // Product configuration: region, language and country, auto-off, quiet mode, first-use phase.
    // The writers send through this adaptor's HTTP client.
    HRESULT GetServiceID(std::wstring& serviceId, KvUtils::CProgressAggregator* progress);
    HRESULT ResetRegion(const std::wstring& regionSetup, KvUtils::CProgressAggregator* progress);
    HRESULT GetAutoOff(int32_t& index, KvUtils::CProgressAggregator* progress);
    HRESULT SetAutoOff(uint32_t index, KvUtils::CProgressAggregator* progress);
    HRESULT IsAutoOffSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::CProgressAggregator* progress);
    HRESULT GetCountryAndRegionName(int32_t& peid, std::wstring& name, KvUtils::CProgressAggregator* progress);
    HRESULT SetCountryAndRegionName(const std::wstring& name, KvUtils::CProgressAggregator* progress);
    HRESULT SetCountryAndRegionNameNoReboot(const std::wstring& name, KvUtils::CProgressAggregator* progress);
    HRESULT GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names, KvUtils::CProgressAggregator* progress);
    HRESULT GetDeviceLanguage(std::wstring& language, KvUtils::CProgressAggregator* progress);
    HRESULT SetDeviceLanguage(const std::wstring& language, KvUtils::CProgressAggregator* progress);
    HRESULT GetSupportedLanguages(std::vector<std::wstring>& languages, KvUtils::CProgressAggregator* progress);
    HRESULT GetQuietModeCapabilities(QuietModeCapabilities& capabilities, KvUtils::CProgressAggregator* progress);
    HRESULT GetQuietModeInfo(QuietModeInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT SetQuietModeInfo(const QuietModeInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT GetOobePhase(int32_t& phase, KvUtils::CProgressAggregator* progress);
    // The printer's first-use state becomes "OperationInProgress".
    HRESULT SetWOOBEState();

    // Consumables and supplies. The supply and pen counts answer E_ACCESSDENIED with a count of 0
    // when the consumables document lacks what they count.
    HRESULT GetInkSupplyCount(int32_t& count, KvUtils::CProgressAggregator* progress);
    HRESULT GetPenCount(int32_t& count, KvUtils::CProgressAggregator* progress);
    HRESULT GetConsumablesCount(int32_t& count, KvUtils::CProgressAggregator* progress);
    HRESULT GetInkSupplyInfos(InkSupplyList& supplies, KvUtils::CProgressAggregator* progress);
    HRESULT GetInkSupplyInfoAndActions(InkSupplyList& supplies, std::vector<PendingConsumableAction>& actions,
                                       KvUtils::CProgressAggregator* progress);
    // A secret of the printer's owner: never logged or shown.
    HRESULT GetExtendedWarrantyKey(std::wstring& key, KvUtils::CProgressAggregator* progress);
    HRESULT GetAntiTheftMode(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT SetAntiTheftMode(bool enable, KvUtils::CProgressAggregator* progress);
    HRESULT GetPenAlignmentMode(int32_t& mode, KvUtils::CProgressAggregator* progress);
    HRESULT GetPenSlotDirectionality(int32_t& directionality, KvUtils::CProgressAggregator* progress);
    HRESULT GetSupportedConsumableCategories(std::set<int32_t>& categories, KvUtils::CProgressAggregator* progress);
    HRESULT IsAntiTheftSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT IsConsumableReserveInfoSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT GetShopForSuppliesXml(std::string& xml, KvUtils::CProgressAggregator* progress);
    HRESULT GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                                  KvUtils::CProgressAggregator* progress);
    HRESULT GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::CProgressAggregator* progress);
    HRESULT GetCumulativeInkUsage(InkSupplyList& supplies, KvUtils::CProgressAggregator* progress);
    HRESULT GetPrinterInkUsageInfo(PrinterInkUsage& usage, KvUtils::CProgressAggregator* progress);
    HRESULT GetTrialImpressionsInfo(TrialImpressionsInfo& trial, KvUtils::CProgressAggregator* progress);

    // The consumable actions of the product status facade.
    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                        KvUtils::CProgressAggregator* progress);
    // Fails without a document and sends nothing when an answer is not one the printer can take.
    HRESULT GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                     IXmlDocument** document);

    // Ink subscription (its resources come with the subscription manifest).
    HRESULT IsSubscriptionActive(bool& active, KvUtils::CProgressAggregator* progress);
    // Joins the subscription, the page counts, the cloud connection and the supplies; only the
    // supply read decides the result.
    HRESULT GetInkSubscriptionInfo(InkSubscriptionInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT GetInkSubscriptionStatus(std::wstring& status, KvUtils::CProgressAggregator* progress);
    HRESULT GetRefillaOfferInfo(std::wstring& status, KvUtils::CProgressAggregator* progress);
    HRESULT SetRefillaOfferStatus(std::wstring status, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdvertismentEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);

    // Region reset: the product configuration's record, the printer's ink supplies and its page count.
    HRESULT GetRegionResetInfo(RegionResetInfo& info, KvUtils::CProgressAggregator* progress);

    // Internal pages and capabilities.
    HRESULT GetSupportedFrontPanelPages(std::set<int32_t>& pages, KvUtils::CProgressAggregator* progress);
    // E_ACCESSDENIED when the printer gives no InternalPrintCap document or one without the pages.
    HRESULT GetSupportedInternalPrintPages(std::set<int32_t>& pages, KvUtils::CProgressAggregator* progress);
    HRESULT IsScanCalibrationSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, KvUtils::CProgressAggregator* progress);

    // Network: adapters and IP settings, Wi-Fi, proxy and direct print (the IoMgmt and secure
    // network-apps operations first run their manifest's step).
    // True whenever the Wi-Fi adapter answers, whatever its power.
    HRESULT IsWifiSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT IsWifiAdminDisabled(bool& disabled, KvUtils::CProgressAggregator* progress);
    // Scans with a 10000 ms read time-out; the connection's own time-out is back afterwards.
    HRESULT GetWifiNetworks(std::vector<WifiNetworkInfo>& networks, const std::wstring& ssid,
                            KvUtils::CProgressAggregator* progress);
    HRESULT GetActiveWifiProfile(WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT GetActiveWifiDirectProfile(WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT SetActiveWifiProfile(const WifiProfileInfo& profile, KvUtils::CProgressAggregator* progress);
    HRESULT GetVsaCodes(std::vector<VsaCodeInfo>& codes, KvUtils::CProgressAggregator* progress);
    HRESULT GetIPSettings(const std::set<int32_t>& portTypes, std::vector<IPSettings>& settings,
                          KvUtils::CProgressAggregator* progress);
    HRESULT GetIPSettings(int32_t portType, IPSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT SetConfigMethod(const IPSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT GetProxyInfo(ProxyInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT SetProxyInfo(const ProxyInfo& info, KvUtils::CProgressAggregator* progress);
    HRESULT IsProxySupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT SetDirectPrint(const std::wstring& state, KvUtils::CProgressAggregator* progress);
    HRESULT IsProxyConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT IsWPADConfigEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);

    // Cloud printing and usage-data consent (the cloud printing manifest first; the claim postcard
    // the second-generation cloud service manifest), and colour access control.
    HRESULT IsAdminOptInSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    HRESULT IsCloudRegistrationSupported(bool& supported, bool& optInSupported, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdminOptInEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT IsAdminRefillaEnabled(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrAdminRefilla(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrAdminOptedIn(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrEmailService(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrSipService(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrPlatformIdentifier(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrRegistrationState(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetwstrRegistrationTriggeredBy(std::wstring& text, KvUtils::CProgressAggregator* progress);
    // A secret of the printer's owner: never logged.
    HRESULT GetwstrClaimPostcard(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT IsRegisteredForCloudServices(bool& registered, bool includeOptIn, bool& optedIn, std::wstring& printerId,
                                         KvUtils::CProgressAggregator* progress);
    HRESULT RegisterForCloudServices(std::wstring& printerId, KvUtils::CProgressAggregator* progress);
    HRESULT UserConsentState(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT SetUserConsent(const std::wstring& value, KvUtils::CProgressAggregator* progress);
    HRESULT UserAdminSetting(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetCollectedBy(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT SetUserConsentCollectedBy(const std::wstring& value, KvUtils::CProgressAggregator* progress);
    HRESULT SetUserConsentSource(const std::wstring& value, KvUtils::CProgressAggregator* progress);
    HRESULT GetDevicePurpose(std::wstring& text, KvUtils::CProgressAggregator* progress);
    HRESULT GetUserLocationNumberOfEmployee(int64_t& minimum, int64_t& maximum, KvUtils::CProgressAggregator* progress);
    HRESULT SetUserLocation(int32_t userLocation, KvUtils::CProgressAggregator* progress);
    // True once the colour access control manifest was found.
    HRESULT IsColorAccessControlSupported(bool& supported, KvUtils::CProgressAggregator* progress);

    // The printer's own web firmware update, both resource generations.
    HRESULT CheckWebFWUpdateAvailability(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    HRESULT StartWebFWDownload(std::wstring& sessionUri, KvUtils::CProgressAggregator* progress);
    HRESULT WaitForWebFWDownload(std::wstring sessionUri, WebFWUpdateState& state,
                                 KvUtils::CProgressAggregator* progress);
    HRESULT WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                        KvUtils::CProgressAggregator* progress);
    HRESULT ResetWebFWUpdateStatus(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    HRESULT SetAutoWebFWUpdates(bool enable, KvUtils::CProgressAggregator* progress);
    HRESULT CheckWebFWUpdateVedraAvailability(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);
    // Makes the printer's automatic check and update match the wanted settings.
    HRESULT CheckFWUpdateVedraAvailability(const FWUpdateConfigSettings& wanted, KvUtils::CProgressAggregator* progress);
    HRESULT GetCurrentWebFWUpdateConfig(FWUpdateConfigSettings& settings, KvUtils::CProgressAggregator* progress);
    HRESULT GetCurrentWebFWUpdateConfigInWstr(FWUpdateConfigSettingsText& settings,
                                              KvUtils::CProgressAggregator* progress);
    HRESULT ResetWebFWUpdateVedraStatus(WebFWUpdateState& state, KvUtils::CProgressAggregator* progress);

    // Disk drive: the helper answers even when the manifest step failed. The configuration reads
    // nothing on a printer whose discovery tree announced no disk-drive manifest.
    HRESULT GetDiskDriveConfig(DiskDriveConfig& config, KvUtils::CProgressAggregator* progress);
    HRESULT GetDiskDriveData(DiskDriveData& data, KvUtils::CProgressAggregator* progress);

    // First-use state.
    HRESULT GetOOBEStatusXMLData(std::wstring& text, KvUtils::CProgressAggregator* progress);

    // The manifest steps: each fetches its interface's manifest at most once per adaptor and
    // registers the resources it describes in this printer's document cache. A printer without the
    // manifest is answered ServiceError_ResourceNotSupported, on this call and every later one,
    // without another request; any other failure leaves the step to be tried again.
    HRESULT ParseIoMgmtManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseCalibrationManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseSubscriptionManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseNimbuloManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseColorAccessControlManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseNetAppsSecureManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseWebFWUpdateManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseWebFWUpdateVedraManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseDiskDriveManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParsGen2CloudServiceManifest(KvUtils::CProgressAggregator* progress);
    HRESULT ParseOOBEManifest(KvUtils::CProgressAggregator* progress);
    // The step of the table's row (what the named steps run).
    HRESULT RunManifestStep(ManifestStep step, KvUtils::CProgressAggregator* progress);

    // The kept manifests: run their step when nothing is kept yet, then copy what is kept.
    HRESULT GetCalibrationManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator* progress);
    HRESULT GetSubscriptionManifest(CManifestInformation& manifest, KvUtils::CProgressAggregator* progress);
    // What the IoMgmt step kept (empty before it succeeded), for the network helpers.
    const CManifestInformation& GetIoMgmtManifest() const { return m_IoMgmtManifest; }

    // Registers one resource of a parsed manifest in this printer's cache: the URI of its only
    // node, or among several the first that accepts the verb, else the type's default. E_FAIL when
    // the manifest does not describe the type; E_INVALIDARG for a URI no request may carry.
    HRESULT RegisterManifestResource(const CManifestInformation& manifest, const CVedraResourceDescriptor& resource,
                                     int32_t verb);

private:
    enum class ManifestState : uint8_t { ToDo, Parsed, Absent };

    HRESULT RegisterFixedResource(const CVedraResourceDescriptor& resource);
    HRESULT ParseStepManifest(const ManifestStepRow& row, CManifestInformation& manifest,
                              KvUtils::CProgressAggregator* progress);
    void RegisterStepResources(const ManifestStepRow& row, const CManifestInformation& manifest);
    CManifestInformation* KeptManifest(ManifestStep step);
    HRESULT GetKeptManifest(ManifestStep step, CManifestInformation& manifest, KvUtils::CProgressAggregator* progress);

    bool m_bDiskDriveManifestKnown = false;
    ManifestState m_ManifestState[ManifestStep_Count] = {};
    CManifestInformation m_IoMgmtManifest;
    CManifestInformation m_CalibrationManifest;
    CManifestInformation m_SubscriptionManifest;
};

} // namespace KvDeviceModel
