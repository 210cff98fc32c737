// The generated tables of the device-protocol set follow the table rules, and the enumerations
// hold their values at the positions the document layer compares.
#include "schemas/vedra/KvVedraXml.h"
#include "schemas/tests/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace KvVedraXml {
namespace {

// Spot-checks the namespace table by index: entry 0 has an empty prefix and URI, the schema's own
// namespaces sit between it and the XML Schema namespace at 29, and the null binder at 30 is the
// end record, so adding or removing a namespace shifts these indices and fails here.
TEST(VedraTables, NamespacesInTableOrderUnderTheSchemaDomain)
{
    // The expected URIs are built from the domain macro, so the test follows the domain the
    // schemas are built with.
    const std::wstring domain = std::wstring(L"http://") + KV_SCHEMA_DOMAIN_W;
    struct Case { int index; const wchar_t* prefix; std::wstring uri; } cases[] = {
        {0, L"", L""},
        {1, L"count", domain + L"/schemas/imaging/con/counter/2006/01/13"},
        {2, L"dd", domain + L"/schemas/imaging/con/dictionaries/1.0/"},
        {16, L"prdcfgdyn", domain + L"/schemas/imaging/con/vedra/productconfigdyn/2007/11/05"},
        {17, L"prdcfgdyn2", domain + L"/schemas/imaging/con/vedra/productconfigdyn/2009/03/16"},
        {23, L"pscat", domain + L"/schemas/imaging/con/vedra/productstatuscategories/2007/10/31"},
        {28, L"pwg", domain + L"/schemas/imaging/con/pwg/sm/1.0/"},
        {29, L"xs", L"http://www.w3.org/2001/XMLSchema"},
    };
    for (const Case& c : cases)
    {
        // The prefix is a C string, hence STREQ; the URI is compared by content against a
        // std::wstring, and each failure is tagged with its index.
        EXPECT_STREQ(c.prefix, binder.namespaces[c.index].prefix) << c.index;
        EXPECT_EQ(c.uri, binder.namespaces[c.index].namespaceURI) << c.index;
    }
    // Reading index 30 relies on the end record being there; a table of 29 namespaces would make
    // this read the wrong entry.
    EXPECT_EQ(nullptr, binder.namespaces[30].binder) << "30 namespaces and the end record";
}

TEST(VedraTables, RangesAreAdjacentAndCoverTheTables)
{
    KvSchemaTests::ExpectRangesCoverTheTables(binder);
}

TEST(VedraTables, TypeZeroIsTheDocumentClass)
{
    // Comparing addresses shows that StaticInfo hands out the table entry itself, not an equal
    // copy.
    const altova::SchemaTypeInfo& document = CKvVedraXml::StaticInfo();
    EXPECT_EQ(&binder.types[0], &document);
    EXPECT_STREQ(L"KvVedraXml", document.localName);
    EXPECT_EQ(-1, document.baseType);
    EXPECT_EQ(-1, document.firstFacet);
    EXPECT_EQ(nullptr, document.formatter);
    // Every member of the document class must be an element; an empty range [firstMember,
    // endMember) passes without a check.
    for (int m = document.firstMember; m < document.endMember; ++m)
        EXPECT_EQ(altova::kMemberElement, binder.members[m].flags);
}

TEST(VedraTables, WrappersCarryOneTextMemberOfTheirContentType)
{
    const altova::SchemaTypeInfo& wrapper = CStatusCategoryType::StaticInfo();
    // ASSERT rather than EXPECT, so a wrong member count stops before members[firstMember] is read
    // as the text.
    ASSERT_EQ(1, wrapper.endMember - wrapper.firstMember);
    const altova::SchemaMemberInfo& text = binder.members[wrapper.firstMember];
    EXPECT_TRUE(altova::IsText(text));
    EXPECT_EQ(1, text.minOccurs);
    // The text member's data type must be the content type itself (same address), which here is
    // pscat:StatusCategory.
    EXPECT_EQ(&CStatusCategoryType::ContentTypeInfo(), &altova::DataTypeOf(text));
    EXPECT_STREQ(L"StatusCategory", CStatusCategoryType::ContentTypeInfo().localName);
    EXPECT_STREQ(L"pscat", altova::NamespaceOf(CStatusCategoryType::ContentTypeInfo()).prefix);
}

TEST(VedraTables, FormattersFollowTheBuiltInFamily)
{
    // The formatter field holds a pointer to a formatter pointer: the entry is first checked for
    // null and then dereferenced to compare with the expected formatter's address. xs:dateTime and
    // simple content with attributes both expect the general xmlFormatter.
    struct Case { const char* proves; const altova::SchemaTypeInfo& type; const altova::ValueFormatter* expected; } cases[] = {
        {"xs:time content", CAutoOffTimeValueType::StaticInfo(), &altova::xmlTimeFormatter},
        {"xs:dateTime content", CTimeStampType::StaticInfo(), &altova::xmlFormatter},
        {"xs:hexBinary content", CCartridgeMemoryTagControlType::StaticInfo(), &altova::xmlHexBinaryFormatter},
        {"xs:nonNegativeInteger content", CSuccessfulAttemptsRemainingType::StaticInfo(), &altova::xmlIntegerFormatter},
        {"xs:date through dd:Date", CDateType::StaticInfo(), &altova::xmlDateFormatter},
        {"simple content with attributes", dd::CCountryAndRegionName::StaticInfo(), &altova::xmlFormatter},
    };
    for (const Case& c : cases)
    {
        // Checked before the dereference on the next line, so a missing formatter fails the case
        // instead of crashing.
        ASSERT_NE(nullptr, c.type.formatter) << c.proves;
        EXPECT_EQ(c.expected, *c.type.formatter) << c.proves;
    }
    EXPECT_EQ(nullptr, psdyn::CAlert::StaticInfo().formatter) << "a complex type has no value";
}

// The enumerations of the set, by their 1-based positions as the document layer numbers them.
TEST(VedraTables, EnumerationPositions)
{
    // Each case pins the value count as well as one value, so a value added anywhere in an
    // enumeration fails the test even when the checked position still matches.
    struct Case { const char* proves; const altova::SchemaTypeInfo& type; size_t count; size_t position; const wchar_t* value; } cases[] = {
        {"ready means ready", CStatusCategoryType::ContentTypeInfo(), 237, 158, L"ready"},
        {"in power save means ready", CStatusCategoryType::ContentTypeInfo(), 237, 84, L"inPowerSave"},
        {"job canceled", CJobStateType::ContentTypeInfo(), 8, 5, L"Canceled"},
        {"job completed", CJobStateType::ContentTypeInfo(), 8, 6, L"Completed"},
        {"firmware upgrade job", CJobCategoryType::ContentTypeInfo(), 18, 7, L"FwUpgrade"},
        {"enabled first", CAdditionalPhoneLineType::ContentTypeInfo(), 2, 1, L"enabled"},
        {"password set first", CPasswordStatusType::ContentTypeInfo(), 2, 1, L"set"},
        {"auto-off never", CAutoOffDelayTimeType::ContentTypeInfo(), 31, 1, L"never"},
        {"auto-off 24 hours last", CAutoOffDelayTimeType::ContentTypeInfo(), 31, 31, L"24hours"},
        {"out-of-box phase", COobePhaseType::ContentTypeInfo(), 23, 17, L"setupComplete"},
        {"configuration page", CJobTypeType2::ContentTypeInfo(), 57, 10, L"configurationPage"},
        {"network summary", CJobTypeType2::ContentTypeInfo(), 57, 28, L"networkSummary"},
        {"alert identifier", CProductStatusAlertIDType::ContentTypeInfo(), 213, 213, L"webWipeEmpty"},
        {"media size", CAlertDetailsMediaSizeType::ContentTypeInfo(), 127, 127, L"b5"},
        {"marker colour", CMarkerColorType::ContentTypeInfo(), 54, 4, L"Black+Yellow"},
        {"consumable type", CConsumableTypeEnumType::ContentTypeInfo(), 24, 24, L"introPrinthead"},
        {"resource-map base", CBaseType::ContentTypeInfo(), 2, 2, L"Child"},
        {"verb", CVerbType::ContentTypeInfo(), 4, 3, L"Put"},
        {"severity", CSeverityType2::ContentTypeInfo(), 4, 1, L"Error"},
        {"operation status", CWOOBEStateType::ContentTypeInfo(), 4, 4, L"OperationCompleted"},
        {"media type repeats glossy", CAlertDetailsMediaTypeType::ContentTypeInfo(), 61, 55, L"glossy"},
        {"media type repeats vellum", CAlertDetailsMediaTypeType::ContentTypeInfo(), 61, 54, L"vellum"},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::wstring> values = altova::EnumerationValues(c.type);
        ASSERT_EQ(c.count, values.size()) << c.proves;
        // Positions are 1-based: "ready" at 158 of 237 is read from values[157]. The count ASSERT
        // above keeps the index in range.
        EXPECT_EQ(c.value, values[c.position - 1]) << c.proves;
    }
    // A type without facets yields an empty list, and its firstFacet is -1.
    EXPECT_TRUE(altova::EnumerationValues(CMakeAndModelType::ContentTypeInfo()).empty()) << "no facets";
    EXPECT_EQ(-1, CMakeAndModelType::ContentTypeInfo().firstFacet);
}

TEST(VedraTables, MembersOfDerivedTypesIncludeTheBaseText)
{
    // dd:CountryAndRegionName extends the wrapper of dd:SimpleCountryAndRegionName with PEID.
    const std::vector<const altova::SchemaMemberInfo*> members = altova::MembersOf(dd::CCountryAndRegionName::StaticInfo());
    // MembersOf lists the base's text member first and the derived attribute after it; PEID is
    // optional (minOccurs 0).
    ASSERT_EQ(2u, members.size());
    EXPECT_TRUE(altova::IsText(*members[0]));
    EXPECT_TRUE(altova::IsAttribute(*members[1]));
    EXPECT_STREQ(L"PEID", members[1]->localName);
    EXPECT_EQ(0, members[1]->minOccurs);
}

} // namespace
} // namespace KvVedraXml
