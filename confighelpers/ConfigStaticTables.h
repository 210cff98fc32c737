#pragma once
// Read-only tables of the configuration helpers, built before the program's entry point: the
// enumeration lists through which the network and media-handling helpers turn schema values into
// positions (1-based, through KvDeviceModel::CSchemaEnumeration), and the usage-type maps of the
// usage-data-collection setting.
#include "documents/SchemaEnumeration.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

namespace KvDeviceModel {

extern const CSchemaEnumeration s_AuthenticationModeValues;          // wifi:AuthenticationMode, 7
extern const CSchemaEnumeration s_CommunicationModeValues;           // wifi:CommunicationMode, 2
extern const CSchemaEnumeration s_CompatibilityValues;               // wifi:Compatibility, 2
extern const CSchemaEnumeration s_ConfigMethodValues;                // dd:ConfigMethod, 8
extern const CSchemaEnumeration s_DeviceConnectivityPortTypeValues;  // dd:DeviceConnectivityPortType, 14
extern const CSchemaEnumeration s_EncryptionTypeValues;              // wifi:EncryptionType, 6
extern const CSchemaEnumeration s_EnableDisableValues;               // dd:EnableDisable, 2
extern const CSchemaEnumeration s_IoMgmtResourceTypeValues;          // io:IoMgmtResourceType, 22
extern const CSchemaEnumeration s_OnOffValues;                       // dd:OnOff, 2
extern const CSchemaEnumeration s_RsnAuthorizationValues;            // wifi:RsnAuthorization, 3
extern const CSchemaEnumeration s_RsnEncryptionValues;               // wifi:RsnEncryption, 5
extern const CSchemaEnumeration s_SeverityValues;                    // dd:Severity, 6
extern const CSchemaEnumeration s_WEPBitDepthValues;                 // wifi:WEPBitDepth, 2
extern const CSchemaEnumeration s_WEPKeyIndexValues;                 // wifi:WEPKeyIndex, 5
extern const CSchemaEnumeration s_MediaHandlingDeviceFunctionTypesValues;  // dd:MediaHandlingDeviceFunctionTypes, 27

// The printer's web firmware update, older schema (fwu) and newer schema (fwudyn).
extern const CSchemaEnumeration s_WebFWUpdateActionValues;       // fwu:UpdateAction, 3
extern const CSchemaEnumeration s_WebFWUpdateStatusValues;       // fwu:UpdateStatus, 12
extern const CSchemaEnumeration s_WebFWUpdateErrorValues;        // fwu:UpdateError, 11
extern const CSchemaEnumeration s_WebFWUpdateTypeValues;         // fwu:UpdateType, 3
extern const CSchemaEnumeration s_FWUpdateVedraActionValues;     // fwudyn:UpdateAction, 4
extern const CSchemaEnumeration s_FWUpdateVedraStatusValues;     // fwudyn:UpdateStatus, 14
extern const CSchemaEnumeration s_FWUpdateVedraErrorValues;      // fwudyn:UpdateError, 12
extern const CSchemaEnumeration s_FWUpdateVedraTypeValues;       // fwudyn:UpdateType, 3
// Cloud printing.
extern const CSchemaEnumeration s_RegistrationStateValues;       // nimb:RegistrationState, 5

// Where a printer is used, by the user location code a caller gives.
struct UsageInfo {
    int32_t UserLocation;       // the key
    const wchar_t* DevicePurpose;  // written to nimb:DevicePurpose
    int32_t MinEmployees;       // dd:Min of NumberOfEmployees, -1 for none
    int32_t MaxEmployees;       // dd:Max, -1 for none
};

// The code that ends a map; its record is the answer for an unknown code ("undefined", -1, -1).
const int32_t kUsageTypeMapEnd = 999999;
const size_t kUsageTypeMapSize = 9;
extern const UsageInfo s_UsageTypeMap[kUsageTypeMapSize];       // current firmware
extern const UsageInfo s_UsageTypeMapOlderFW[kUsageTypeMapSize];  // older firmware

// The record of a user location code: walks the map from its first record to the code or the end
// record (then "undefined" with both bounds -1, and false).
bool FindUsageInfo(const UsageInfo* map, int32_t userLocation, UsageInfo& info);

} // namespace KvDeviceModel
