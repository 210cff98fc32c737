// The rules by which the runtime reads a set's tables, on a hand-made set of four types.
#include "platform/databinding/Exceptions.h"
#include "platform/databinding/Formatters.h"
#include "platform/databinding/SchemaInfo.h"

#include <gtest/gtest.h>

namespace altova {
namespace {

// Declared ahead because every table row below points back at kBinder, while kBinder, defined
// after the tables, points at all four of them.
extern const SchemaBinderInfo kBinder;
// Not const: type 3 holds the address of a slot in this array rather than a formatter, so a test
// can swap the slot and see the change when the formatter is next looked up.
const ValueFormatter* g_references[kFormatterFamilyCount] = {&xmlIntegerFormatter, &xmlFormatter};

// Each table here, this one included, ends in an all-null row.
const SchemaNamespaceInfo kNamespaces[] = {
    {&kBinder, L"", L"", 0, 3},
    {&kBinder, L"http://www.w3.org/2001/XMLSchema", L"xs", 3, 4},
    {nullptr, nullptr, nullptr, 0, 0},
};
// 0 document, 1 a complex base with one element, 2 derived from 1 restating it and adding an
// attribute, 3 xs:string with a facet group: maxLength, whitespace, then three values.
const SchemaTypeInfo kTypes[] = {
    {&kBinder, 0, L"Sample", -1, 0, 1, -1, 0, nullptr},
    {&kBinder, 0, L"", -1, 1, 2, -1, 0, nullptr},
    {&kBinder, 0, L"", 1, 2, 4, -1, 0, nullptr},
    {&kBinder, 1, L"string", -1, 4, 4, 0, 0, &g_references[kFamilyGeneral]},
    {nullptr, 0, nullptr, 0, 0, 0, 0, 0, nullptr},
};
// kMembers[2] repeats kMembers[1]'s namespace and local name on derived type 2, and kMembers[3]
// belongs to type 2 with type 3 as its data type.
const SchemaMemberInfo kMembers[] = {
    {&kBinder, L"urn:s", L"Root", 0, 2, kMemberElement, 0, 1},
    {&kBinder, L"urn:s", L"Item", 1, 1, kMemberElement, 1, -1},
    {&kBinder, L"urn:s", L"Item", 2, 1, kMemberElement, 1, -1},
    {&kBinder, L"", L"kind", 2, 3, kMemberAttributeOrText, 0, 1},
    {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0},
};
// The three enumeration rows sit at facet indices 2 to 4, behind two facets of other kinds, and
// the first value returns as the last.
const SchemaFacetInfo kFacets[] = {
    {0, L"maxLength", L"8", 8},
    {0, L"whitespace", L"collapse", 0},
    {0, L"enumeration", L"red", 0},
    {0, L"enumeration", L"Green", 0},
    {0, L"enumeration", L"red", 0},
    {0, nullptr, nullptr, 0},
};
const SchemaBinderInfo kBinder = {kNamespaces, kTypes, kMembers, kFacets};

TEST(SchemaInfo, EnumerationValuesSkipOtherFacets)
{
    // Type 3's facet group is walked from its start, and only enumeration rows are kept, in order
    // and with the repeat left in.
    EXPECT_EQ((std::vector<std::wstring>{L"red", L"Green", L"red"}), EnumerationValues(kTypes[3]));
    // Type 1's facet field is -1, which is what marks it as having no group.
    EXPECT_TRUE(EnumerationValues(kTypes[1]).empty()) << "no facet group";
}

TEST(SchemaInfo, EnumerationLookupOverAFixedRange)
{
    // Every lookup below passes first index 2 and count 3, so it covers kFacets[2] to kFacets[4]
    // only.
    struct Case { const char* proves; const wchar_t* text; int expected; } cases[] = {
        {"first value", L"red", 0},
        {"a repeated value finds its first position", L"red", 0},
        {"exact case", L"Green", 1},
        {"case differs", L"green", -1},
        {"empty text", L"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FindEnumerationIndex(kBinder, 2, 3, c.text)) << c.proves;

    // Index 2 reads kFacets[2 + 2], the second "red".
    EXPECT_EQ(L"red", EnumerationValueAt(kBinder, 2, 3, 2)) << "count - 1 is the last value";
    // 3 equals the count, so both values fall just outside the valid positions 0 to 2.
    for (int outside : {3, -1})
    {
        try
        {
            EnumerationValueAt(kBinder, 2, 3, outside);
            ADD_FAILURE() << outside;
        }
        catch (const ConversionException& e)
        {
            EXPECT_EQ(L"Enumeration index out of range.", e.message());
        }
    }
}

TEST(SchemaInfo, MembersComeBaseFirstAndRestatedOnce)
{
    // Type 2 derives from type 1, so type 1's member comes first, and kMembers[2] is dropped
    // because its namespace and name match kMembers[1].
    const std::vector<const SchemaMemberInfo*> members = MembersOf(kTypes[2]);
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ(&kMembers[1], members[0]) << "the base's member, not the restatement";
    EXPECT_EQ(&kMembers[3], members[1]);
    EXPECT_TRUE(IsAttribute(*members[1]));
    EXPECT_TRUE(IsElement(*members[0]));
}

TEST(SchemaInfo, FormatterComesFromTheDataTypeOrIsTheGeneralOne)
{
    EXPECT_EQ(&xmlFormatter, &FormatterOf(kMembers[3]));
    // The data type of kMembers[1] is type 1, whose formatter pointer is null.
    EXPECT_EQ(&xmlFormatter, &FormatterOf(kMembers[1])) << "a complex data type has no formatter";
    g_references[kFamilyGeneral] = &xmlHexBinaryFormatter;  // references are read at the time of use
    EXPECT_EQ(&xmlHexBinaryFormatter, &FormatterOf(kMembers[3]));
    // Restores the slot so that the lookups that follow, and later tests, see the original
    // formatter.
    g_references[kFamilyGeneral] = &xmlFormatter;
    EXPECT_EQ(&kTypes[3], &DataTypeOf(kMembers[3]));
    EXPECT_EQ(&kTypes[2], &ContainingTypeOf(kMembers[3]));
    EXPECT_STREQ(L"xs", NamespaceOf(kTypes[3]).prefix);
}

} // namespace
} // namespace altova
