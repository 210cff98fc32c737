// The manifest steps' table: which manifest each step reads and what it registers.
#include "config/ConfigManifestSteps.h"

#include "documents/VedraResourceTable.h"

namespace KvDeviceModel {

namespace {

namespace R = VedraResources;

// The adaptor registers these rows in order. Every IoMgmt resource takes ManifestVerb_Any, so no
// verb chooses among nodes of one type. Each row's LogName is the text its registration failure is
// logged under.
const ManifestResourceRow kIoMgmt[] = {
    {&R::IoMgmtResourceType_ActiveProfile, ManifestVerb_Any, L"ActiveProfile"},
    {&R::IoMgmtResourceType_Adapters, ManifestVerb_Any, L"Adapters"},
    {&R::IoMgmtResourceType_EthernetAdapter, ManifestVerb_Any, L"EthernetAdapter"},
    {&R::IoMgmtResourceType_WifiAdapter, ManifestVerb_Any, L"WifiAdapter"},
    {&R::IoMgmtResourceType_Protocols, ManifestVerb_Any, L"Protocols"},
    {&R::IoMgmtResourceType_Profiles, ManifestVerb_Any, L"Profiles"},
    {&R::IoMgmtResourceType_Profile, ManifestVerb_Any, L"Profile"},
    {&R::IoMgmtResourceType_WifiNetworks, ManifestVerb_Any, L"WifiNetworks"},
    {&R::IoMgmtResourceType_VsaCodes, ManifestVerb_Any, L"VsaCodes"},
};

// CalibrationSession alone takes ManifestVerb_Post (2). Where the manifest lists several session
// nodes, the first that accepts POST is the one registered. The capabilities row logs as
// CalibrationCapabilities rather than under the bare type name.
const ManifestResourceRow kCalibration[] = {
    {&R::CalibrationType_CalibrationState, ManifestVerb_Any, L"CalibrationState"},
    {&R::CalibrationType_CalibrationSession, ManifestVerb_Post, L"CalibrationSession"},
    {&R::CalibrationType_Capabilities, ManifestVerb_Any, L"CalibrationCapabilities"},
    {&R::CalibrationType_ManualSupportedPatterns, ManifestVerb_Any, L"ManualSupportedPatterns"},
    {&R::CalibrationType_ManualSelectedPatterns, ManifestVerb_Any, L"ManualSelectedPatterns"},
};

// Four subscription resources, each registered with ManifestVerb_Any and logged under its own type
// name.
const ManifestResourceRow kSubscription[] = {
    {&R::ConsumableSubscriptionResourceType_ConsumableSubscriptionCap, ManifestVerb_Any, L"ConsumableSubscriptionCap"},
    {&R::ConsumableSubscriptionResourceType_ConsumableSubscriptionInfo, ManifestVerb_Any, L"ConsumableSubscriptionInfo"},
    {&R::ConsumableSubscriptionResourceType_ConsumableSubscriptionConfig, ManifestVerb_Any,
     L"ConsumableSubscriptionConfig"},
    {&R::ConsumableSubscriptionResourceType_ConsumableSubscriptionUnsecureConfig, ManifestVerb_Any,
     L"ConsumableSubscriptionUnsecureConfig"},
};

// From this table on, each one belongs to a Temporary step: the manifest information is dropped
// after the step, and only these registrations remain.
const ManifestResourceRow kNimbulo[] = {
    {&R::NimbuloResourceType_NimbuloConfigCap, ManifestVerb_Any, L"NimbuloConfigCap"},
    {&R::NimbuloResourceType_NimbuloConfigDyn, ManifestVerb_Any, L"NimbuloConfigDyn"},
    {&R::NimbuloResourceType_UsageDataCollectionSetting, ManifestVerb_Any, L"UsageDataCollectionSetting"},
};

// A one-row table still gets ResourceCount 1 through the count macro below.
const ManifestResourceRow kColorAccessControl[] = {
    {&R::ColorAccessControlResourceType_ColorAccessControlCap, ManifestVerb_Any, L"ColorAccessControlCap"},
};

const ManifestResourceRow kNetAppsSecure[] = {
    {&R::NetAppsSecureResourceType_NetAppsSecureCap, ManifestVerb_Any, L"NetAppsSecureCap"},
    {&R::NetAppsSecureResourceType_NetAppsSecureDyn, ManifestVerb_Any, L"NetAppsSecureDyn"},
};

// As in calibration, the session resource is the only row taking ManifestVerb_Post, while state
// and action take Any.
const ManifestResourceRow kWebFWUpdate[] = {
    {&R::WebFirmwareUpdateElementType_WebFirmwareUpdateState, ManifestVerb_Any, L"WebFirmwareUpdateState"},
    {&R::WebFirmwareUpdateElementType_WebFirmwareUpdateAction, ManifestVerb_Any, L"WebFirmwareUpdateAction"},
    {&R::WebFirmwareUpdateElementType_WebFirmwareUpdateSession, ManifestVerb_Post, L"WebFirmwareUpdateSession"},
};

// This is read by the only step whose row names a fallback. When VedraFirmwareUpdateManifest is
// not registered, FirmwareUpdateManifest is parsed instead, and this same table serves either
// manifest.
const ManifestResourceRow kWebFWUpdateVedra[] = {
    {&R::FirmwareUpdateElementType_FirmwareUpdate, ManifestVerb_Any, L"FirmwareUpdate"},
    {&R::FirmwareUpdateElementType_FirmwareUpdateDyn, ManifestVerb_Any, L"FirmwareUpdateDyn"},
    {&R::FirmwareUpdateElementType_FirmwareUpdateState, ManifestVerb_Any, L"FirmwareUpdateState"},
    {&R::FirmwareUpdateElementType_FirmwareUpdateAction, ManifestVerb_Any, L"FirmwareUpdateAction"},
    {&R::FirmwareUpdateElementType_FirmwareUpdateConfig, ManifestVerb_Any, L"FirmwareUpdateConfig"},
};

// The claim-state resource is logged under the name DiskDrive, so a log line with that name points
// at DiskDriveResourceType_DiskClaimState.
const ManifestResourceRow kDiskDrive[] = {
    {&R::DiskDriveResourceType_DiskClaimState, ManifestVerb_Any, L"DiskDrive"},
    {&R::DiskDriveResourceType_DiskDriveCap, ManifestVerb_Any, L"DiskDriveCap"},
};

// The resource names begin in lower case while their log names are capitalised, and the logs show
// the LogName text.
const ManifestResourceRow kGen2CloudService[] = {
    {&R::Gen2CloudServiceResourceType_identificationAckPostcard, ManifestVerb_Any, L"IdentificationAckPostcard"},
    {&R::Gen2CloudServiceResourceType_identificationPostcard, ManifestVerb_Any, L"IdentificationPostcard"},
    {&R::Gen2CloudServiceResourceType_claimPostcard, ManifestVerb_Any, L"ClaimPostcard"},
};

// Each OOBE log name carries an OOBE prefix even where the resource name lacks one, so the four
// can be told apart in logs.
const ManifestResourceRow kOOBE[] = {
    {&R::OOBEResourceType_Status, ManifestVerb_Any, L"OOBEStatus"},
    {&R::OOBEResourceType_DeviceInfo, ManifestVerb_Any, L"OOBEDeviceInfo"},
    {&R::OOBEResourceType_OOBECap, ManifestVerb_Any, L"OOBECap"},
    {&R::OOBEResourceType_Config, ManifestVerb_Any, L"OOBEConfig"},
};

// Expands to the array and its element count, filling Resources and ResourceCount together; for
// kIoMgmt that is 9 rows. The count is right only for a true array, not a pointer. The kSteps rows
// below must stay in ManifestStep order. Only IoMgmt, Calibration and Subscription keep their
// manifest information.
#define KV_MANIFEST_RESOURCES(rows) rows, sizeof(rows) / sizeof(rows[0])

// In the order of ManifestStep.
const ManifestStepRow kSteps[ManifestStep_Count] = {
    {L"ParseIoMgmtManifest", &R::IoMgmt, nullptr, ManifestShape::Kept, KV_MANIFEST_RESOURCES(kIoMgmt)},
    {L"ParseCalibrationManifest", &R::QloCalibrationManifest, nullptr, ManifestShape::Kept,
     KV_MANIFEST_RESOURCES(kCalibration)},
    {L"ParseSubscriptionManifest", &R::ConsumableSubscriptionManifest, nullptr, ManifestShape::Kept,
     KV_MANIFEST_RESOURCES(kSubscription)},
    {L"ParseNimbuloManifest", &R::NimbuloManifest, nullptr, ManifestShape::Temporary, KV_MANIFEST_RESOURCES(kNimbulo)},
    {L"ParseColorAccessControlManifest", &R::ColorAccessControlManifest, nullptr, ManifestShape::Temporary,
     KV_MANIFEST_RESOURCES(kColorAccessControl)},
    {L"ParseNetAppsSecureManifest", &R::NetAppsSecureManifest, nullptr, ManifestShape::Temporary,
     KV_MANIFEST_RESOURCES(kNetAppsSecure)},
    {L"ParseWebFWUpdateManifest", &R::WebFirmwareUpdateManifest, nullptr, ManifestShape::Temporary,
     KV_MANIFEST_RESOURCES(kWebFWUpdate)},
    {L"ParseWebFWUpdateVedraManifest", &R::VedraFirmwareUpdateManifest, &R::FirmwareUpdateManifest,
     ManifestShape::Temporary, KV_MANIFEST_RESOURCES(kWebFWUpdateVedra)},
    {L"ParseDiskDriveManifest", &R::DiskDriveManifest, nullptr, ManifestShape::Temporary,
     KV_MANIFEST_RESOURCES(kDiskDrive)},
    {L"ParsGen2CloudServiceManifest", &R::GenTwoCloudServiceManifest, nullptr, ManifestShape::Temporary,
     KV_MANIFEST_RESOURCES(kGen2CloudService)},
    {L"ParseOOBEManifest", &R::OOBEManifest, nullptr, ManifestShape::Temporary, KV_MANIFEST_RESOURCES(kOOBE)},
};

#undef KV_MANIFEST_RESOURCES

} // namespace

// Indexes kSteps directly by the enum value, so step must lie in 0..ManifestStep_Count - 1
// (0..10). For example, ManifestStep_WebFWUpdateVedra, 7, yields the eighth row, the only one with
// a fallback. The reference points into static storage and stays valid for the program's life.
const ManifestStepRow& GetManifestStepRow(ManifestStep step)
{
    return kSteps[step];
}

} // namespace KvDeviceModel
