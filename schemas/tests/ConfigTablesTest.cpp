// The generated tables of the configuration set follow the table rules; its enumerations hold their
// values at the positions the configuration helpers compare and write, and every enumeration list
// expects exactly the values its type has.
#include "schemas/config/KvConfigXml.h"
#include "schemas/tests/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace KvConfigXml {
namespace {

// Walks the namespace table row by row against the case at the same index, so a row moved or
// inserted anywhere in the table fails at the first shifted index and the streamed index names it.
TEST(ConfigTables, NamespacesInTableOrderUnderTheSchemaDomain)
{
    // Every case with a path is checked against this scheme-plus-domain prefix followed by its
    // path, so the expected URIs follow KV_SCHEMA_DOMAIN_W rather than a spelled-out host.
    const std::wstring domain = std::wstring(L"http://") + KV_SCHEMA_DOMAIN_W;
    // Cases are in table order; the first row (empty prefix) and the last (xs) have no path
    // because the loop below gives them fixed URIs instead of building them from the domain.
    struct Case { const wchar_t* prefix; const wchar_t* path; } cases[] = {
        {L"", nullptr},
        {L"cal", L"/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08"},
        {L"dd", L"/schemas/imaging/con/dictionaries/1.0/"},
        {L"dd2", L"/schemas/imaging/con/dictionaries/2008/10/10"},
        {L"dd3", L"/schemas/imaging/con/dictionaries/2009/04/06"},
        {L"nimb", L"/schemas/imaging/con/nimbulo/2010/04/30"},
        {L"ns3", L"/schemas/imaging/con/gen2cloudservice/2015/07/27"},
        {L"vedra", L"/schemas/imaging/con/vedra/2007/09/21"},
        {L"ad", L"/schemas/imaging/con/vedra/alertdetails/2007/10/31"},
        {L"cccap", L"/schemas/imaging/con/vedra/consumableconfigcap/2007/11/19"},
        {L"ccdyn", L"/schemas/imaging/con/vedra/consumableconfigdyn/2007/11/19"},
        {L"cs", L"/schemas/imaging/con/vedra/consumablesubscription/2012/06/18"},
        {L"cscap", L"/schemas/imaging/con/vedra/consumablesubscriptioncap/2012/06/08"},
        {L"rdd", L"/schemas/imaging/con/vedra/diskdrive/2013/08/03"},
        {L"rddcap", L"/schemas/imaging/con/vedra/diskdrivecap/2013/08/03"},
        {L"nimbcap", L"/schemas/imaging/con/vedra/NimbuloConfigCap/2010/04/30"},
        {L"fwucap", L"/schemas/imaging/con/vedra/firmwareupdatecap/2010/12/12"},
        {L"fwudyn", L"/schemas/imaging/con/vedra/firmwareupdatedyn/2010/12/12"},
        {L"io", L"/schemas/imaging/con/vedra/iomgmt/2008/11/30"},
        {L"iocap", L"/schemas/imaging/con/vedra/iomgmtcap/2009/07/21"},
        {L"locid", L"/schemas/imaging/con/vedra/localizationids/2007/10/31"},
        {L"mhcap", L"/schemas/imaging/con/vedra/mediahandlingcap/2007/11/26"},
        {L"mhcap2", L"/schemas/imaging/con/vedra/mediahandlingcap/2009/06/25"},
        {L"mhdyn", L"/schemas/imaging/con/vedra/mediahandlingdyn/2007/11/21"},
        {L"nacap", L"/schemas/imaging/con/vedra/netappcap/2009/06/24"},
        {L"nadyn", L"/schemas/imaging/con/vedra/netappdyn/2009/06/24"},
        {L"nascap", L"/schemas/imaging/con/vedra/netappseccap/2012/11/15"},
        {L"nasdyn", L"/schemas/imaging/con/vedra/netappsecdyn/2012/11/15"},
        {L"ns4", L"/schemas/imaging/con/vedra/oobe/2015/12/14"},
        {L"ns5", L"/schemas/imaging/con/vedra/oobecap/2015/12/14"},
        {L"pscat", L"/schemas/imaging/con/vedra/productstatuscategories/2007/10/31"},
        {L"psdyn", L"/schemas/imaging/con/vedra/productstatusdyn/2007/10/31"},
        {L"pudyn", L"/schemas/imaging/con/vedra/productusagedyn/2007/12/11"},
        {L"map", L"/schemas/imaging/con/vedra/resourcemap/2009/01/27"},
        {L"media", L"/schemas/imaging/con/media/2006/01/13"},
        {L"pwg", L"/schemas/imaging/con/pwg/sm/1.0/"},
        {L"security", L"/schemas/imaging/con/security/2009/02/11"},
        {L"fwuc", L"/schemas/imaging/con/webfirmwareupdatecap/2010/09/29"},
        {L"fwu", L"/schemas/imaging/con/webfirmwareupdatedyn/2010/09/29"},
        {L"wifi", L"/schemas/imaging/con/wifi/2009/06/26"},
        {L"ss", L"/schemas/imaging/tns/shopforsuppliesrequest/2007/11/07"},
        {L"xs", nullptr},
    };
    // The array size divided by one element's size gives the number of cases, here 42.
    const int count = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    // ASSERT stops the test if the case list changes length, because the end-record check below
    // indexes binder.namespaces[count] and would otherwise look at an ordinary row.
    ASSERT_EQ(42, count);
    // Index 0 expects the empty URI, the last index the XML Schema namespace, and each index
    // between expects domain + path; for example index 2 yields the domain followed by the dd
    // path.
    for (int i = 0; i < count; ++i)
    {
        const std::wstring uri = i == 0 ? L"" : (i == count - 1 ? L"http://www.w3.org/2001/XMLSchema" : domain + cases[i].path);
        // EXPECT_STREQ compares the wide prefixes by content, so the empty prefix of row 0 must be
        // an empty string and not a null pointer.
        EXPECT_STREQ(cases[i].prefix, binder.namespaces[i].prefix) << i;
        // The expected side is a std::wstring, so the URI is compared by its characters.
        EXPECT_EQ(uri, binder.namespaces[i].namespaceURI) << i;
    }
    // The row after the last namespace is the end record, marked by a null binder; loops over this
    // table, such as the one in ExpectRangesCoverTheTables, stop there.
    EXPECT_EQ(nullptr, binder.namespaces[count].binder) << "42 namespaces and the end record";
}

// Delegates to the shared check in SchemaTestSupport.h: namespace type ranges and type member
// ranges must be adjacent, cover their tables, agree with each record's namespace and owner, and
// end with a zero record.
TEST(ConfigTables, RangesAreAdjacentAndCoverTheTables)
{
    KvSchemaTests::ExpectRangesCoverTheTables(binder);
}

// Facet rows are the facets of each group plus one end record per group: nothing else, no gap.
TEST(ConfigTables, FacetGroupsAreAdjacentWithOneEndRecordEach)
{
    // CountTypes stops at the first type whose binder is null, so types excludes the end record of
    // the type table.
    const int types = KvSchemaTests::CountTypes(binder);
    // expectedStart is the row where the next facet group must begin: 0 for the first group, then
    // one past the previous group's end record.
    int expectedStart = 0, facets = 0, groups = 0;
    for (int t = 0; t < types; ++t)
    {
        // A type without facets has a negative firstFacet and is skipped, so it takes no rows in
        // the facet table.
        const int first = binder.types[t].firstFacet;
        if (first < 0)
            continue;
        // A group that starts anywhere but right after the previous end record leaves a gap or an
        // overlap, and fails here.
        EXPECT_EQ(expectedStart, first) << "type " << t;
        int row = first;
        // A group runs until the first row with a null facetName; every row before that must carry
        // a value.
        while (binder.facets[row].facetName != nullptr)
        {
            EXPECT_NE(nullptr, binder.facets[row].value);
            ++row;
            ++facets;
        }
        // The end record has a null name and also a null value.
        EXPECT_EQ(nullptr, binder.facets[row].value);
        ++groups;
        // For example a group starting at row 10 with three facets uses rows 10 to 12 and its end
        // record at 13, so the next group must start at 14.
        expectedStart = row + 1;
    }
    // Each facet row was counted once and each group adds one end record, so the row after the
    // last group equals facets + groups only when no stray rows lie between groups.
    EXPECT_EQ(facets + groups, expectedStart) << "facet rows = facets + end records";
    // The lower bound makes the test fail if nearly every type reports no facets, in which case
    // the loop above would check almost nothing.
    EXPECT_GT(groups, 50);
}

TEST(ConfigTables, TypeZeroIsTheDocumentClassWithOneMemberPerGlobalElement)
{
    // Compared by address: the document class's static record must be the very first entry of
    // binder.types.
    const altova::SchemaTypeInfo& document = CKvConfigXml::StaticInfo();
    EXPECT_EQ(&binder.types[0], &document);
    EXPECT_STREQ(L"KvConfigXml", document.localName);
    EXPECT_EQ(-1, document.baseType);
    EXPECT_EQ(-1, document.firstFacet);
    EXPECT_EQ(nullptr, document.formatter);
    // The 34 document roots and CalibrationStateAccess at least; a set may hold more global elements.
    EXPECT_LE(35, document.endMember - document.firstMember);
    // Each member of the document type must have flags exactly equal to kMemberElement, so an
    // attribute member or any extra flag bit fails.
    for (int m = document.firstMember; m < document.endMember; ++m)
        EXPECT_EQ(altova::kMemberElement, binder.members[m].flags) << "member " << m;
    // The two media handling roots share their local name and keep their own namespaces.
    EXPECT_STREQ(L"MediaHandlingCap", CKvConfigXml().MediaHandlingCap.Info().localName);
    // Both members report the same local name, so only their namespaces tell the two roots apart.
    EXPECT_STREQ(L"MediaHandlingCap", CKvConfigXml().MediaHandlingCap2.Info().localName);
    // Indices 21 and 22 are the mhcap and mhcap2 rows of the namespace list in the first test,
    // which ties each member to its own namespace version.
    EXPECT_STREQ(binder.namespaces[21].namespaceURI, CKvConfigXml().MediaHandlingCap.Info().namespaceURI);
    EXPECT_STREQ(binder.namespaces[22].namespaceURI, CKvConfigXml().MediaHandlingCap2.Info().namespaceURI);
}

// Each class of simple content stands for the simple type its elements carry (the anonymous
// calibration state has no name and sits in namespace 0).
TEST(ConfigTables, ValueClassesCarryTheirContentTypes)
{
    // cls is only the failure label; content is the record returned by the class's
    // ContentTypeInfo, and prefix plus name identify the simple type it must be.
    struct Case { const char* cls; const altova::SchemaTypeInfo& content; const wchar_t* prefix; const wchar_t* name; } cases[] = {
        {"CAbbreviatedNameType", CAbbreviatedNameType::ContentTypeInfo(), L"dd", L"String"},
        {"CAdditionalPhoneLineType", CAdditionalPhoneLineType::ContentTypeInfo(), L"dd", L"EnableDisable"},
        {"CAddressTemplateNameType", CAddressTemplateNameType::ContentTypeInfo(), L"dd", L"Name"},
        {"CAdminDisabledType", CAdminDisabledType::ContentTypeInfo(), L"dd", L"Boolean"},
        {"CAgingStampType", CAgingStampType::ContentTypeInfo(), L"xs", L"string"},
        {"CAlignmentModeType", CAlignmentModeType::ContentTypeInfo(), L"dd", L"AlignmentMode"},
        {"CApproximatePagesRemainingSymbolType", CApproximatePagesRemainingSymbolType::ContentTypeInfo(), L"dd", L"ApproximatePagesRemainingSymbol"},
        {"CAuthenticationModeType", CAuthenticationModeType::ContentTypeInfo(), L"wifi", L"AuthenticationMode"},
        {"CAutoContinueType", CAutoContinueType::ContentTypeInfo(), L"dd", L"OnOff"},
        {"CAutoOffAutoOnPowerMeterType", CAutoOffAutoOnPowerMeterType::ContentTypeInfo(), L"dd", L"NonNegativeInteger"},
        {"CBackgroundRemovalType", CBackgroundRemovalType::ContentTypeInfo(), L"dd", L"Int"},
        {"CBodyTextEditableType", CBodyTextEditableType::ContentTypeInfo(), L"xs", L"boolean"},
        {"CBrandType", CBrandType::ContentTypeInfo(), L"dd", L"BrandOptions"},
        {"CCalibrationStateType", CCalibrationStateType::ContentTypeInfo(), L"", L""},
        {"CCarouselPositionType", CCarouselPositionType::ContentTypeInfo(), L"dd", L"ConsumableLabelCodes"},
        {"CCartridgeMemoryTagControlType", CCartridgeMemoryTagControlType::ContentTypeInfo(), L"xs", L"hexBinary"},
        {"CClientRelativeURLType", CClientRelativeURLType::ContentTypeInfo(), L"dd", L"URI"},
        {"CClientURLMaxStringLengthType", CClientURLMaxStringLengthType::ContentTypeInfo(), L"xs", L"positiveInteger"},
        {"CCollectedByType", CCollectedByType::ContentTypeInfo(), L"nimb", L"UsageDataCollectedBy"},
        {"CCommunicationModeType", CCommunicationModeType::ContentTypeInfo(), L"wifi", L"CommunicationMode"},
        {"CCompatibilityType", CCompatibilityType::ContentTypeInfo(), L"wifi", L"Compatibility"},
        {"CConfigMethodType", CConfigMethodType::ContentTypeInfo(), L"dd", L"ConfigMethod"},
        {"CConsumableIDType", CConsumableIDType::ContentTypeInfo(), L"dd2", L"ConsumableID"},
        {"CConsumableLastUsedDateType", CConsumableLastUsedDateType::ContentTypeInfo(), L"dd", L"Date"},
        {"CConsumablePercentageLevelRemainingType", CConsumablePercentageLevelRemainingType::ContentTypeInfo(), L"dd", L"Percent"},
        {"CConsumableSlotDirectionType", CConsumableSlotDirectionType::ContentTypeInfo(), L"dd", L"ConsumableSlotDirection"},
        {"CConsumableStateActionType", CConsumableStateActionType::ContentTypeInfo(), L"dd", L"ConsumableStateAction"},
        {"CConsumableStateType", CConsumableStateType::ContentTypeInfo(), L"dd", L"ConsumableState"},
        {"CConsumableStationType", CConsumableStationType::ContentTypeInfo(), L"dd", L"ConsumableStation"},
        {"CConsumableTypeEnumType", CConsumableTypeEnumType::ContentTypeInfo(), L"dd", L"ConsumableTypeEnum"},
        {"CConsumableUsageTypeType", CConsumableUsageTypeType::ContentTypeInfo(), L"dd", L"ConsumableUsageType"},
        {"CCurrentEncryptionType", CCurrentEncryptionType::ContentTypeInfo(), L"wifi", L"RsnEncryption"},
        {"CCurrentMediaHandlingDeviceFunctionTypeType", CCurrentMediaHandlingDeviceFunctionTypeType::ContentTypeInfo(), L"dd", L"MediaHandlingDeviceFunctionTypes"},
        {"CDHCPServerIPAddressType", CDHCPServerIPAddressType::ContentTypeInfo(), L"dd", L"IPAddress"},
        {"CDeviceConnectivityPortTypeType", CDeviceConnectivityPortTypeType::ContentTypeInfo(), L"dd", L"DeviceConnectivityPortType"},
        {"CDevicePurposeType", CDevicePurposeType::ContentTypeInfo(), L"dd", L"DevicePurpose"},
        {"CEnableDisableRemoveType", CEnableDisableRemoveType::ContentTypeInfo(), L"dd", L"EnableDisableRemove"},
        {"CEncryptionTypeType", CEncryptionTypeType::ContentTypeInfo(), L"wifi", L"EncryptionType"},
        {"CEnglishStringType", CEnglishStringType::ContentTypeInfo(), L"psdyn", L"EnglishString"},
        {"CErrorType2", CErrorType2::ContentTypeInfo(), L"fwudyn", L"UpdateError"},
        {"CErrorType3", CErrorType3::ContentTypeInfo(), L"fwu", L"UpdateError"},
        {"CIKType", CIKType::ContentTypeInfo(), L"dd", L"IK"},
        {"CIPVersionSupportType", CIPVersionSupportType::ContentTypeInfo(), L"dd", L"IPVersionSupport"},
        {"CIPv4AddressType", CIPv4AddressType::ContentTypeInfo(), L"dd", L"IPv4Address"},
        {"CIPv6AddressType", CIPv6AddressType::ContentTypeInfo(), L"dd", L"IPv6Address"},
        {"CLabelType", CLabelType::ContentTypeInfo(), L"dd", L"ConsumableIconLabel"},
        {"CMacAddressType", CMacAddressType::ContentTypeInfo(), L"dd", L"MacAddress"},
        {"CMarkerColorType", CMarkerColorType::ContentTypeInfo(), L"dd", L"MarkerColor"},
        {"CMarkingAgentSubscriptionLevelType", CMarkingAgentSubscriptionLevelType::ContentTypeInfo(), L"xs", L"nonNegativeInteger"},
        {"CMaxCapacityType", CMaxCapacityType::ContentTypeInfo(), L"dd", L"MaxCapacity"},
        {"CPasswordType", CPasswordType::ContentTypeInfo(), L"dd", L"Password"},
        {"CPersistentMarkerStateType", CPersistentMarkerStateType::ContentTypeInfo(), L"dd", L"PersistentMarkerState"},
        {"CPlatformIdentifierType", CPlatformIdentifierType::ContentTypeInfo(), L"nimb", L"PlatformIdentifier"},
        {"CPortType", CPortType::ContentTypeInfo(), L"dd", L"Port"},
        {"CPostcardType", CPostcardType::ContentTypeInfo(), L"xs", L"base64Binary"},
        {"CPrinterIDType", CPrinterIDType::ContentTypeInfo(), L"nimb", L"PrinterID"},
        {"CProductNumberType", CProductNumberType::ContentTypeInfo(), L"dd", L"ProductNumber"},
        {"CReceivedDateType", CReceivedDateType::ContentTypeInfo(), L"xs", L"date"},
        {"CRefillaOfferStatusType", CRefillaOfferStatusType::ContentTypeInfo(), L"cs", L"RefillaOfferStatus"},
        {"CRegistrationStateType", CRegistrationStateType::ContentTypeInfo(), L"nimb", L"RegistrationState"},
        {"CRegistrationTriggeredByType", CRegistrationTriggeredByType::ContentTypeInfo(), L"nimb", L"UserConsentSource"},
        {"CRotationType", CRotationType::ContentTypeInfo(), L"dd", L"Rotation"},
        {"CRsnAuthorizationType", CRsnAuthorizationType::ContentTypeInfo(), L"wifi", L"RsnAuthorization"},
        {"CSecondaryWINSServerNameType", CSecondaryWINSServerNameType::ContentTypeInfo(), L"dd", L"ServerName"},
        {"CSerialNumberType", CSerialNumberType::ContentTypeInfo(), L"dd", L"SerialNumber"},
        {"CSeverityType", CSeverityType::ContentTypeInfo(), L"dd", L"Severity"},
        {"CShapeType", CShapeType::ContentTypeInfo(), L"dd", L"Shape"},
        {"CStatusType2", CStatusType2::ContentTypeInfo(), L"cs", L"ConsumableSubscriptionStatus"},
        {"CStatusType3", CStatusType3::ContentTypeInfo(), L"fwudyn", L"UpdateStatus"},
        {"CStatusType5", CStatusType5::ContentTypeInfo(), L"fwu", L"UpdateStatus"},
        {"CSupportMessageTypeType", CSupportMessageTypeType::ContentTypeInfo(), L"dd", L"SupportMessageType"},
        {"CTypeType", CTypeType::ContentTypeInfo(), L"fwudyn", L"UpdateType"},
        {"CTypeType2", CTypeType2::ContentTypeInfo(), L"fwu", L"UpdateType"},
        {"CUnitType", CUnitType::ContentTypeInfo(), L"dd", L"Unit"},
        {"CUpdateActionType", CUpdateActionType::ContentTypeInfo(), L"fwudyn", L"UpdateAction"},
        {"CUpdateActionType2", CUpdateActionType2::ContentTypeInfo(), L"fwu", L"UpdateAction"},
        {"CUserConsentType", CUserConsentType::ContentTypeInfo(), L"nimb", L"UserConsent"},
        {"CUserNameType", CUserNameType::ContentTypeInfo(), L"dd", L"UserName"},
        {"CValueFloatType", CValueFloatType::ContentTypeInfo(), L"dd", L"ValueFloat"},
        {"CWEPBitDepthType", CWEPBitDepthType::ContentTypeInfo(), L"wifi", L"WEPBitDepth"},
        {"CWEPKeyIndexType", CWEPKeyIndexType::ContentTypeInfo(), L"wifi", L"WEPKeyIndex"},
        {"CXMPPConnectionStateType", CXMPPConnectionStateType::ContentTypeInfo(), L"nimb", L"XMPPConnectionState"},
    };
    // Checking the case count first makes an added or removed row visible before the per-case
    // checks run.
    ASSERT_EQ(82u, sizeof(cases) / sizeof(cases[0]));
    // Record addresses seen so far, used to show that no two classes in the list share one content
    // type record.
    std::set<const altova::SchemaTypeInfo*> distinct;
    for (const Case& c : cases)
    {
        // The prefix is taken from the namespace the type belongs to, so this checks the type sits
        // in the expected namespace.
        EXPECT_STREQ(c.prefix, altova::NamespaceOf(c.content).prefix) << c.cls;
        EXPECT_STREQ(c.name, c.content.localName) << c.cls;
        // insert reports false in .second when the address is already in the set, so two listed
        // classes with the same content type fail here.
        EXPECT_TRUE(distinct.insert(&c.content).second) << c.cls << ": one class per simple type";
    }
    // Derived classes keep their base's value operations.
    EXPECT_EQ(&CBackgroundRemovalType::ContentTypeInfo(), &dd2::CCumulativeConsumableCount::ContentTypeInfo());
    // Derived classes return their base's content record by address: the dd2 count has the same
    // record as the dd:Int class above, and the referrer text the same record as the xs:string
    // aging stamp.
    EXPECT_EQ(&CAgingStampType::ContentTypeInfo(), &ss::CReferrer::ContentTypeInfo());
}

TEST(ConfigTables, FormattersFollowTheBuiltInFamily)
{
    // proves is only the failure label; expected is the address of the formatter the type must end
    // up with.
    struct Case { const char* proves; const altova::SchemaTypeInfo& type; const altova::ValueFormatter* expected; } cases[] = {
        {"hexBinary keys and names", CCartridgeMemoryTagControlType::StaticInfo(), &altova::xmlHexBinaryFormatter},
        {"xs:date content", CReceivedDateType::StaticInfo(), &altova::xmlDateFormatter},
        {"xs:date through dd:Date", CConsumableLastUsedDateType::StaticInfo(), &altova::xmlDateFormatter},
        {"unsignedShort port", CPortType::StaticInfo(), &altova::xmlIntegerFormatter},
        {"nonNegativeInteger", CMarkingAgentSubscriptionLevelType::StaticInfo(), &altova::xmlIntegerFormatter},
        {"positiveInteger identifiers", CClientURLMaxStringLengthType::StaticInfo(), &altova::xmlIntegerFormatter},
        {"decimal percent", CConsumablePercentageLevelRemainingType::StaticInfo(), &altova::xmlFormatter},
        {"float usage", CValueFloatType::StaticInfo(), &altova::xmlFormatter},
        {"base64 postcard", CPostcardType::StaticInfo(), &altova::xmlFormatter},
        {"integer counter with attributes", dd::CIntegerCounter::StaticInfo(), &altova::xmlIntegerFormatter},
        {"count derived from dd:Int", dd2::CCumulativeConsumableCount::StaticInfo(), &altova::xmlIntegerFormatter},
        {"referrer text", ss::CReferrer::StaticInfo(), &altova::xmlFormatter},
    };
    for (const Case& c : cases)
    {
        // type.formatter holds the address of a formatter pointer; ASSERT rather than EXPECT
        // because the next line dereferences it.
        ASSERT_NE(nullptr, c.type.formatter) << c.proves;
        // Per the cases, the integer built-ins (unsignedShort, nonNegativeInteger,
        // positiveInteger, and xs:integer or dd:Int content) use xmlIntegerFormatter, while
        // decimal, float, base64 and string content use the plain xmlFormatter.
        EXPECT_EQ(c.expected, *c.type.formatter) << c.proves;
    }
    // A complex type has no value, so its formatter pointer itself is null, and a type derived
    // from one is null as well.
    EXPECT_EQ(nullptr, ccdyn::CConsumableInfo::StaticInfo().formatter) << "a complex type has no value";
    EXPECT_EQ(nullptr, dd2::CCumulativeMarkingAgentUsed::StaticInfo().formatter) << "nor does one derived from it";
}

// Members in holder order: the base's first, then the type's own.
TEST(ConfigTables, DerivedTypesListTheirBaseMembersFirst)
{
    // names lists local names in holder order; simple content appears as an empty name ahead of
    // the attributes, and an attribute-only type has no such entry.
    struct Case { const char* proves; const altova::SchemaTypeInfo& type; std::vector<std::wstring> names; } cases[] = {
        {"extension of dd:ValueWithUnit", dd2::CCumulativeMarkingAgentUsed::StaticInfo(), {L"ValueFloat", L"Unit", L"PEID"}},
        {"extension without own members", dd2::CCumulativeOrvMarkingAgentUsed::StaticInfo(), {L"ValueFloat", L"Unit"}},
        {"simple content of dd:Int", dd2::CCumulativeConsumableCount::StaticInfo(), {L"", L"PEID"}},
        {"simple content of xs:integer", dd::CIntegerCounter::StaticInfo(), {L"", L"PEID"}},
        {"referrer text and attributes", ss::CReferrer::StaticInfo(), {L"", L"type", L"filter"}},
        {"attribute-only type", vedra::CUIAttributeString::StaticInfo(), {L"length"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::wstring> names;
        // MembersOf yields member records in order; only their local names are collected, so a
        // member in the wrong position fails the vector compare.
        for (const altova::SchemaMemberInfo* member : altova::MembersOf(c.type))
            names.push_back(member->localName);
        EXPECT_EQ(c.names, names) << c.proves;
    }
    // Info() on the type member gives that member's record, read here for its occurrence bounds.
    const altova::SchemaMemberInfo& type = ss::CReferrer().type.Info();
    // minOccurs 1 marks the referrer's type attribute as required.
    EXPECT_EQ(1, type.minOccurs) << "the referrer's type is required";
    // maxOccurs 4 caps the repeated WepKey element at four.
    EXPECT_EQ(4, io::CWepKeys().WepKey.Info().maxOccurs) << "one to four WEP keys";
}

// Positions counted from 1, as the configuration helpers and the enumeration lists number them.
TEST(ConfigTables, EnumerationValuesByPosition)
{
    // count is the full length of the type's value list and position counts from 1, so the check
    // reads values[position - 1]; for example toner at position 19 is values[18].
    struct Case { const char* proves; const altova::SchemaTypeInfo& type; size_t count; size_t position; const wchar_t* value; } cases[] = {
        {"calibration command", CCalibrationStateType::ContentTypeInfo(), 7, 3, L"ScanRequested"},
        {"calibration valid last", CCalibrationStateType::ContentTypeInfo(), 7, 7, L"CalibrationValid"},
        {"ink", CConsumableTypeEnumType::ContentTypeInfo(), 24, 9, L"ink"},
        {"toner", CConsumableTypeEnumType::ContentTypeInfo(), 24, 19, L"toner"},
        {"expired among the consumable states", CConsumableStateType::ContentTypeInfo(), 59, 8, L"expired"},
        {"typo kept in the states", CConsumableStateType::ContentTypeInfo(), 59, 13, L"geniuneOrvUnsupported"},
        {"marker state restricts the states", CPersistentMarkerStateType::ContentTypeInfo(), 4, 1, L"expired"},
        {"marker state last", CPersistentMarkerStateType::ContentTypeInfo(), 4, 4, L"unsupported"},
        {"newer update errors", CErrorType2::ContentTypeInfo(), 12, 12, L"InsufficientResources"},
        {"older update errors", CErrorType3::ContentTypeInfo(), 11, 11, L"UnknownFailure"},
        {"web update action check", CUpdateActionType2::ContentTypeInfo(), 3, 2, L"check"},
        {"web update action reset", CUpdateActionType2::ContentTypeInfo(), 3, 3, L"reset"},
        {"update action check", CUpdateActionType::ContentTypeInfo(), 4, 2, L"check"},
        {"update action reset", CUpdateActionType::ContentTypeInfo(), 4, 4, L"reset"},
        {"newer status", CStatusType3::ContentTypeInfo(), 14, 12, L"installing"},
        {"older status", CStatusType5::ContentTypeInfo(), 12, 12, L"notAvailable"},
        {"registration trigger", CRegistrationTriggeredByType::ContentTypeInfo(), 7, 4, L"software"},
        {"subscription status", CStatusType2::ContentTypeInfo(), 10, 10, L"subscriptionConsumableEndOfLife"},
        {"units", CUnitType::ContentTypeInfo(), 66, 66, L"5PercentPages"},
        {"marker colour typo kept", CMarkerColorType::ContentTypeInfo(), 54, 19, L"FlourescentPink"},
        {"label codes", CCarouselPositionType::ContentTypeInfo(), 30, 30, L"unknown"},
        {"port types", CDeviceConnectivityPortTypeType::ContentTypeInfo(), 14, 8, L"1284.4"},
        {"device functions", CCurrentMediaHandlingDeviceFunctionTypeType::ContentTypeInfo(), 27, 2, L"autoDuplexor"},
        {"consumable station", CConsumableStationType::ContentTypeInfo(), 11, 6, L"left"},
        {"access of anti-theft support", binder.types[TypeIndex::vedra_access], 3, 2, L"readWrite"},
        {"encryption", CEncryptionTypeType::ContentTypeInfo(), 6, 6, L"WPA_PSK"},
        {"WEP key index", CWEPKeyIndexType::ContentTypeInfo(), 5, 1, L"auto"},
    };
    for (const Case& c : cases)
    {
        // Going by the alignment checks below, the list holds enumeration facets only, in facet
        // table order.
        const std::vector<std::wstring> values = altova::EnumerationValues(c.type);
        // ASSERT keeps the index on the next line inside the vector whenever the length is wrong.
        ASSERT_EQ(c.count, values.size()) << c.proves;
        EXPECT_EQ(c.value, values[c.position - 1]) << c.proves;
    }
    // Facets before the enumeration are not values, and positions start at the first enumeration.
    const altova::SchemaTypeInfo& alignment = CAlignmentModeType::ContentTypeInfo();
    // firstFacet points at the group's first row, which here is a maxLength facet with the integer
    // value 255 rather than an enumeration value.
    EXPECT_STREQ(L"maxLength", binder.facets[alignment.firstFacet].facetName);
    EXPECT_EQ(255, binder.facets[alignment.firstFacet].intValue);
    // The list still begins with manual, so facets that come before the enumerations are skipped
    // and do not shift positions.
    EXPECT_EQ((std::vector<std::wstring>{L"manual", L"semiAutomatic", L"automatic"}), altova::EnumerationValues(alignment));
    // A type whose only facet is a pattern yields an empty list, and so does a type without
    // facets.
    EXPECT_TRUE(altova::EnumerationValues(CMacAddressType::ContentTypeInfo()).empty()) << "a pattern only";
    EXPECT_TRUE(altova::EnumerationValues(CUserNameType::ContentTypeInfo()).empty()) << "no facets";
}

// The shape of an enumeration list as the configuration helpers use it: values read from the facet
// table, and an expected count that every lookup checks first.
struct EnumerationList
{
    // Leaves values empty and expectedCount at 0, the state InitEnumerationFacets starts from.
    EnumerationList() = default;
    // Reads the values from the type's facets and stores the count lookups expect; the two are set
    // independently, which is why the test below compares them.
    EnumerationList(const altova::SchemaTypeInfo& type, uint32_t expected)
        : values(altova::EnumerationValues(type)), expectedCount(expected)
    {
    }
    // Values in facet table order; positions in this vector count from 0.
    std::vector<std::wstring> values;
    // The count a lookup compares against before using the list; 0 until it is set.
    uint32_t expectedCount = 0;
};

// Fills a default list through TType's static InitEnumerationFacets, which must take an
// EnumerationList by reference for this to compile.
template <class TType>
EnumerationList ListOf()
{
    EnumerationList list;
    TType::InitEnumerationFacets(list);
    return list;
}

TEST(ConfigTables, EveryEnumerationListExpectsAllValuesOfItsType)
{
    // count is what each generated list should expect and first is its first value in facet order.
    struct Case { const char* proves; EnumerationList list; uint32_t count; const wchar_t* first; } cases[] = {
        {"calibration state (anonymous type)", ListOf<CCalibrationStateType>(), 7, L"CalibrationRequired"},
        {"persistent marker state: four values, not three", ListOf<dd::CPersistentMarkerState>(), 4, L"expired"},
        {"newer update error: twelve values, not eleven", ListOf<fwudyn::CUpdateError>(), 12, L"CommunicationError"},
        {"alignment mode", ListOf<dd::CAlignmentMode>(), 3, L"manual"},
        {"pages remaining symbol", ListOf<dd::CApproximatePagesRemainingSymbol>(), 4, L"dashDash"},
        {"brand", ListOf<dd::CBrandOptions>(), 7, L"approvedOEM"},
        {"config method", ListOf<dd::CConfigMethod>(), 8, L"notConfigured"},
        {"label codes", ListOf<dd::CConsumableLabelCodes>(), 30, L"B"},
        {"slot direction", ListOf<dd::CConsumableSlotDirection>(), 3, L"leftToRight"},
        {"consumable state", ListOf<dd::CConsumableState>(), 59, L"antiTheftEnabledSupply"},
        {"state action", ListOf<dd::CConsumableStateAction>(), 5, L"acknowledge"},
        {"consumable type", ListOf<dd::CConsumableTypeEnum>(), 24, L"adfMaintKit"},
        {"usage type", ListOf<dd::CConsumableUsageType>(), 6, L"highVolume"},
        {"port type", ListOf<dd::CDeviceConnectivityPortType>(), 14, L"bluetooth"},
        {"enable disable", ListOf<dd::CEnableDisable>(), 2, L"enabled"},
        {"marker colour", ListOf<dd::CMarkerColor>(), 54, L"Black"},
        {"device functions", ListOf<dd::CMediaHandlingDeviceFunctionTypes>(), 27, L"adf"},
        {"on off", ListOf<dd::COnOff>(), 2, L"on"},
        {"password encoding", ListOf<dd::CPasswordEncoding>(), 3, L"plaintext"},
        {"rotation", ListOf<dd::CRotation>(), 8, L"rotateZero"},
        {"severity", ListOf<dd::CSeverity>(), 6, L"Fatal"},
        {"shape", ListOf<dd::CShape>(), 22, L"Banner"},
        {"support message", ListOf<dd::CSupportMessageType>(), 6, L"limitedInAvailability"},
        {"volume units", ListOf<dd::CVolumeUnits>(), 8, L"femtoliters"},
        {"web update action", ListOf<fwu::CUpdateAction>(), 3, L"cancel"},
        {"web update error", ListOf<fwu::CUpdateError>(), 11, L"CommunicationError"},
        {"web update status", ListOf<fwu::CUpdateStatus>(), 12, L"available"},
        {"web update type", ListOf<fwu::CUpdateType>(), 3, L"mandatory"},
        {"update action", ListOf<fwudyn::CUpdateAction>(), 4, L"cancel"},
        {"update status", ListOf<fwudyn::CUpdateStatus>(), 14, L"available"},
        {"update type", ListOf<fwudyn::CUpdateType>(), 3, L"mandatory"},
        {"resource types", ListOf<io::CIoMgmtResourceType>(), 22, L"IoMgmtCap"},
        {"registration state", ListOf<nimb::CRegistrationState>(), 5, L"unregistered"},
        {"authentication", ListOf<wifi::CAuthenticationMode>(), 7, L"open"},
        {"communication mode", ListOf<wifi::CCommunicationMode>(), 2, L"adHoc"},
        {"compatibility", ListOf<wifi::CCompatibility>(), 2, L"supported"},
        {"encryption", ListOf<wifi::CEncryptionType>(), 6, L"none"},
        {"RSN authorization", ListOf<wifi::CRsnAuthorization>(), 3, L"autoWPA"},
        {"RSN encryption", ListOf<wifi::CRsnEncryption>(), 5, L"AES"},
        {"WEP bit depth", ListOf<wifi::CWEPBitDepth>(), 2, L"WEP40"},
        {"WEP key index", ListOf<wifi::CWEPKeyIndex>(), 5, L"auto"},
    };
    for (const Case& c : cases)
    {
        // The count stored in the generated list must equal the number written here for its type.
        EXPECT_EQ(c.count, c.list.expectedCount) << c.proves;
        // A stored count that differs from the number of values read from the facets fails here,
        // since lookups check that count first.
        ASSERT_EQ(c.list.expectedCount, c.list.values.size()) << c.proves << ": a lookup in this list would fail";
        // front() is read only after the ASSERT, and every case count is at least 2, so the list
        // is not empty here.
        EXPECT_EQ(c.first, c.list.values.front()) << c.proves;
    }
}

// The generated lookups by value and by position (counted from 0) over the fixed facet ranges.
TEST(ConfigTables, LookupsByValueAndPosition)
{
    // Lookups take the binder, the first facet row and the value count, so the trigger type's
    // firstFacet and its 7 values define the range searched.
    const altova::SchemaTypeInfo& trigger = CRegistrationTriggeredByType::ContentTypeInfo();
    const int first = trigger.firstFacet;
    // Positions here count from 0, so software is 3, while the position test above counts it as 4.
    struct Case { const char* proves; const wchar_t* text; int position; } cases[] = {
        {"software is position 3", L"software", 3},
        {"letter case matters", L"Software", -1},
        {"first value", L"printerUI", 0},
        {"last value", L"other", 6},
        {"not a value", L"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.position, altova::FindEnumerationIndex(binder, first, 7, c.text)) << c.proves;
    // EnumerationValueAt is the reverse lookup: position 3 gives software again.
    EXPECT_EQ(L"software", altova::EnumerationValueAt(binder, first, 7, 3));
    // Position 7 equals the count and -1 lies below 0; both throw ConversionException rather than
    // returning a value.
    EXPECT_THROW(altova::EnumerationValueAt(binder, first, 7, 7), altova::ConversionException);
    EXPECT_THROW(altova::EnumerationValueAt(binder, first, 7, -1), altova::ConversionException);
}

} // namespace
} // namespace KvConfigXml
