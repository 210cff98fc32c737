#pragma once
// The configuration data adaptor's manifest steps as data: per interface the manifest type (and
// the older type tried when the printer does not announce the first), how the step keeps what it
// read, and the resources it registers, in order, each with the verb that picks among several
// nodes of one type and the name its failure is logged under.
#include "documents/VedraResourceDescriptor.h"  // Winsock 2 before windows.h

#include <cstddef>
#include <cstdint>

namespace KvDeviceModel {

enum ManifestStep : int {
    ManifestStep_IoMgmt,
    ManifestStep_Calibration,
    ManifestStep_Subscription,
    ManifestStep_Nimbulo,
    ManifestStep_ColorAccessControl,
    ManifestStep_NetAppsSecure,
    ManifestStep_WebFWUpdate,
    ManifestStep_WebFWUpdateVedra,
    ManifestStep_DiskDrive,
    ManifestStep_Gen2CloudService,
    ManifestStep_OOBE,
    ManifestStep_Count
};

enum class ManifestShape {
    Temporary,  // the information lives for the call; only the registrations stay
    Kept,       // the information is kept for the adaptor's life (and copied out to helpers)
};

// Verb positions of the resource map's Verb enumeration.
const int32_t ManifestVerb_Any = 0;
const int32_t ManifestVerb_Post = 2;

struct ManifestResourceRow {
    const CVedraResourceDescriptor* Resource;
    int32_t Verb;  // among several nodes of the type, the first that accepts it; Any: none chosen
    const wchar_t* LogName;
};

struct ManifestStepRow {
    const wchar_t* Name;  // the step's operation, as logs and tools show it
    const CVedraResourceDescriptor* Manifest;
    const CVedraResourceDescriptor* Fallback;  // parsed when Manifest is not registered; may be null
    ManifestShape Shape;
    const ManifestResourceRow* Resources;
    size_t ResourceCount;
};

const ManifestStepRow& GetManifestStepRow(ManifestStep step);

} // namespace KvDeviceModel
