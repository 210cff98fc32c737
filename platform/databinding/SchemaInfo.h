// The constant description of one generated schema set: namespaces, types, members and facets,
// tied together by the binder. Generated accessors pass one member record to the runtime, which
// finds everything else (owner type, value type, formatter, enumeration values) through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace altova {

class ValueFormatter;
struct SchemaBinderInfo;

struct SchemaNamespaceInfo
{
    const SchemaBinderInfo* binder;
    const wchar_t* namespaceURI;  // empty for entry 0
    const wchar_t* prefix;        // empty for entry 0
    int32_t firstType;
    int32_t endType;
};

struct SchemaTypeInfo
{
    const SchemaBinderInfo* binder;
    int32_t namespaceIndex;
    const wchar_t* localName;  // empty for an anonymous type; the set's name for type 0
    int32_t baseType;          // -1 when none
    int32_t firstMember;
    int32_t endMember;
    int32_t firstFacet;  // -1 when the type has no facets
    int32_t whitespace;  // 0 not stated, 1 preserve, 2 replace, 3 collapse
    const ValueFormatter* const* formatter;  // the set's reference for the value family; null without a value
};

enum SchemaMemberFlags : int32_t
{
    kMemberElement = 0,
    kMemberAttributeOrText = 2,  // an attribute when localName is not empty, else the type's text
};

struct SchemaMemberInfo
{
    const SchemaBinderInfo* binder;
    const wchar_t* namespaceURI;  // empty for attributes and text
    const wchar_t* localName;     // empty for the text content
    int32_t containingType;
    int32_t dataType;
    int32_t flags;
    int32_t minOccurs;
    int32_t maxOccurs;  // -1 unbounded
};

struct SchemaFacetInfo
{
    int32_t reserved;
    const wchar_t* facetName;  // null in the record that ends a group
    const wchar_t* value;      // null in the record that ends a group
    int32_t intValue;
};

struct SchemaBinderInfo
{
    const SchemaNamespaceInfo* namespaces;
    const SchemaTypeInfo* types;
    const SchemaMemberInfo* members;
    const SchemaFacetInfo* facets;
};

// The built-in value families; each set holds one formatter reference per family, in this order.
enum FormatterFamily : int
{
    kFamilyInteger,
    kFamilyGeneral,
    kFamilyFloating,
    kFamilyDecimal,
    kFamilyDateTime,
    kFamilyHexBinary,
    kFamilyDate,
    kFamilyTime,
    kFamilyGYear,
    kFamilyGMonth,
    kFamilyGDay,
    kFamilyGYearMonth,
    kFamilyGMonthDay,
    kFormatterFamilyCount
};

inline bool IsElement(const SchemaMemberInfo& member)
{
    return member.flags == kMemberElement;
}
inline bool IsAttribute(const SchemaMemberInfo& member)
{
    return member.flags == kMemberAttributeOrText && member.localName[0] != L'\0';
}
inline bool IsText(const SchemaMemberInfo& member)
{
    return member.flags == kMemberAttributeOrText && member.localName[0] == L'\0';
}

const SchemaTypeInfo& DataTypeOf(const SchemaMemberInfo& member);
const SchemaTypeInfo& ContainingTypeOf(const SchemaMemberInfo& member);
const SchemaNamespaceInfo& NamespaceOf(const SchemaTypeInfo& type);

// The formatter for a member's value: its data type's reference, read now; the general formatter
// when the type has none.
const ValueFormatter& FormatterOf(const SchemaMemberInfo& member);

// The members of a type in holder order: inherited ones first (base-most first, the text member of
// xs:anyType left out), then its own; a member a restriction restates is listed once.
std::vector<const SchemaMemberInfo*> MembersOf(const SchemaTypeInfo& type);

// The values of the "enumeration" facets of a type's facet group, in table order.
std::vector<std::wstring> EnumerationValues(const SchemaTypeInfo& type);

// The lookup the generated getEnumeration does over a fixed facet range: the position (from 0) of
// the first value equal to text, compared exactly; -1 when none is equal.
int FindEnumerationIndex(const SchemaBinderInfo& binder, int firstFacet, int count, const std::wstring& text);

// The value at a position of a fixed facet range; ConversionException "Enumeration index out of
// range." when the position is negative or not below count.
std::wstring EnumerationValueAt(const SchemaBinderInfo& binder, int firstFacet, int count, int index);

} // namespace altova
