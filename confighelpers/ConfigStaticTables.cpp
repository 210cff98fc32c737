// The enumeration lists and usage-type maps of the configuration helpers.
#include "confighelpers/ConfigStaticTables.h"

#include "schemas/config/KvConfigXml.h"

namespace KvDeviceModel {

namespace {
// The same construction as ConfigEnumeration, kept local to this file for the tables below.
CSchemaEnumeration ListOf(int typeIndex, uint32_t expectedCount)
{
    return CSchemaEnumeration(KvConfigXml::binder.types[typeIndex], expectedCount);
}
} // namespace

namespace TypeIndex = KvConfigXml::TypeIndex;

// Namespace-scope constants, each built from the generated binder's type at its index with the
// count noted in the header.
const CSchemaEnumeration s_AuthenticationModeValues = ListOf(TypeIndex::wifi_AuthenticationMode, 7);
const CSchemaEnumeration s_CommunicationModeValues = ListOf(TypeIndex::wifi_CommunicationMode, 2);
const CSchemaEnumeration s_CompatibilityValues = ListOf(TypeIndex::wifi_Compatibility, 2);
const CSchemaEnumeration s_ConfigMethodValues = ListOf(TypeIndex::dd_ConfigMethod, 8);
const CSchemaEnumeration s_DeviceConnectivityPortTypeValues = ListOf(TypeIndex::dd_DeviceConnectivityPortType, 14);
const CSchemaEnumeration s_EncryptionTypeValues = ListOf(TypeIndex::wifi_EncryptionType, 6);
const CSchemaEnumeration s_EnableDisableValues = ListOf(TypeIndex::dd_EnableDisable, 2);
const CSchemaEnumeration s_IoMgmtResourceTypeValues = ListOf(TypeIndex::io_IoMgmtResourceType, 22);
const CSchemaEnumeration s_OnOffValues = ListOf(TypeIndex::dd_OnOff, 2);
const CSchemaEnumeration s_RsnAuthorizationValues = ListOf(TypeIndex::wifi_RsnAuthorization, 3);
const CSchemaEnumeration s_RsnEncryptionValues = ListOf(TypeIndex::wifi_RsnEncryption, 5);
const CSchemaEnumeration s_SeverityValues = ListOf(TypeIndex::dd_Severity, 6);
const CSchemaEnumeration s_WEPBitDepthValues = ListOf(TypeIndex::wifi_WEPBitDepth, 2);
const CSchemaEnumeration s_WEPKeyIndexValues = ListOf(TypeIndex::wifi_WEPKeyIndex, 5);
const CSchemaEnumeration s_MediaHandlingDeviceFunctionTypesValues =
    ListOf(TypeIndex::dd_MediaHandlingDeviceFunctionTypes, 27);

const CSchemaEnumeration s_WebFWUpdateActionValues = ListOf(TypeIndex::fwu_UpdateAction, 3);
const CSchemaEnumeration s_WebFWUpdateStatusValues = ListOf(TypeIndex::fwu_UpdateStatus, 12);
const CSchemaEnumeration s_WebFWUpdateErrorValues = ListOf(TypeIndex::fwu_UpdateError, 11);
const CSchemaEnumeration s_WebFWUpdateTypeValues = ListOf(TypeIndex::fwu_UpdateType, 3);
const CSchemaEnumeration s_FWUpdateVedraActionValues = ListOf(TypeIndex::fwudyn_UpdateAction, 4);
const CSchemaEnumeration s_FWUpdateVedraStatusValues = ListOf(TypeIndex::fwudyn_UpdateStatus, 14);
const CSchemaEnumeration s_FWUpdateVedraErrorValues = ListOf(TypeIndex::fwudyn_UpdateError, 12);
const CSchemaEnumeration s_FWUpdateVedraTypeValues = ListOf(TypeIndex::fwudyn_UpdateType, 3);
const CSchemaEnumeration s_RegistrationStateValues = ListOf(TypeIndex::nimb_RegistrationState, 5);

// Codes are searched in this order and the kUsageTypeMapEnd record must stay last, since
// FindUsageInfo stops only on a match or that code. Both maps hold the same codes, so a code's
// answer depends only on the map passed: 61 gives business with 100 to 499 here and business from
// 10 with no upper bound in the older map.
const UsageInfo s_UsageTypeMap[kUsageTypeMapSize] = {
    {2, L"homePersonal", -1, -1},     {31, L"homeBusiness", -1, -1}, {32, L"homeWorkUse", -1, -1},
    {33, L"homeTelecommuter", -1, -1}, {5, L"business", 1, 9},       {6, L"business", 10, 99},
    {61, L"business", 100, 499},       {62, L"business", 500, -1},   {kUsageTypeMapEnd, L"undefined", -1, -1},
};

// Older firmware knows no work-from-home purposes and no employee bands above ten.
const UsageInfo s_UsageTypeMapOlderFW[kUsageTypeMapSize] = {
    {2, L"homePersonal", -1, -1},  {31, L"homeBusiness", -1, -1}, {32, L"homeBusiness", -1, -1},
    {33, L"homeBusiness", -1, -1}, {5, L"business", 1, 9},        {6, L"business", 10, -1},
    {61, L"business", 10, -1},     {62, L"business", 10, -1},     {kUsageTypeMapEnd, L"undefined", -1, -1},
};

// The loop relies on the end record being present; passing kUsageTypeMapEnd itself returns that
// record and false. For example, code 7 walks all nine records and returns "undefined", -1, -1
// with false, while code 5 stops at the fifth record with business, 1 to 9, and true.
bool FindUsageInfo(const UsageInfo* map, int32_t userLocation, UsageInfo& info)
{
    size_t i = 0;
    while (map[i].UserLocation != userLocation && map[i].UserLocation != kUsageTypeMapEnd)
        ++i;
    info = map[i];
    return map[i].UserLocation != kUsageTypeMapEnd;
}

} // namespace KvDeviceModel
