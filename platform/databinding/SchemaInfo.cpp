/*
 * Navigates the generated schema tables. Each record keeps a pointer to its binder, and its index
 * fields select entries of the binder's namespace, type, member and facet arrays. A type's member
 * list is gathered by walking its base chain, and enumeration values are read from facet groups
 * that end in a record with a null name.
 */
#include "platform/databinding/SchemaInfo.h"

#include "platform/databinding/Exceptions.h"
#include "platform/databinding/Formatters.h"

#include <cwchar>

namespace altova {

const SchemaTypeInfo& DataTypeOf(const SchemaMemberInfo& member)
{
    return member.binder->types[member.dataType];
}

const SchemaTypeInfo& ContainingTypeOf(const SchemaMemberInfo& member)
{
    return member.binder->types[member.containingType];
}

const SchemaNamespaceInfo& NamespaceOf(const SchemaTypeInfo& type)
{
    return type.binder->namespaces[type.namespaceIndex];
}

const ValueFormatter& FormatterOf(const SchemaMemberInfo& member)
{
    const SchemaTypeInfo& type = DataTypeOf(member);
    // Both levels are checked: a type without a value has no reference, and a reference that still
    // holds null also falls back to the general formatter.
    if (type.formatter != nullptr && *type.formatter != nullptr)
        return **type.formatter;
    return xmlFormatter;
}

namespace {

bool IsAnyTypeText(const SchemaMemberInfo& member)
{
    const SchemaTypeInfo& owner = ContainingTypeOf(member);
    return IsText(member) && std::wcscmp(owner.localName, L"anyType") == 0 &&
           std::wcscmp(NamespaceOf(owner).namespaceURI, L"http://www.w3.org/2001/XMLSchema") == 0;
}

void AppendMembers(const SchemaTypeInfo& type, int depth, std::vector<const SchemaMemberInfo*>& out)
{
    // A base chain longer than the type table would be a cycle in broken tables.
    if (type.baseType >= 0 && depth < 1000)
        AppendMembers(type.binder->types[type.baseType], depth + 1, out);
    for (int i = type.firstMember; i < type.endMember; ++i)
    {
        const SchemaMemberInfo& member = type.binder->members[i];
        // The text content of xs:anyType is left out, so a derived type's list never carries it.
        if (IsAnyTypeText(member))
            continue;
        // A member with the same flags, local name and namespace as one already listed counts as
        // restated and is skipped, so the earlier base entry is the one kept.
        bool restated = false;
        for (const SchemaMemberInfo* known : out)
            restated = restated || (known->flags == member.flags && std::wcscmp(known->localName, member.localName) == 0 &&
                                    std::wcscmp(known->namespaceURI, member.namespaceURI) == 0);
        if (!restated)
            out.push_back(&member);
    }
}

} // namespace

std::vector<const SchemaMemberInfo*> MembersOf(const SchemaTypeInfo& type)
{
    std::vector<const SchemaMemberInfo*> result;
    AppendMembers(type, 0, result);
    return result;
}

std::vector<std::wstring> EnumerationValues(const SchemaTypeInfo& type)
{
    std::vector<std::wstring> values;
    if (type.firstFacet < 0)
        return values;
    // Starts at the type's first facet and reads records until one with a null facetName ends the
    // group; facets of other kinds are passed over.
    for (const SchemaFacetInfo* facet = &type.binder->facets[type.firstFacet]; facet->facetName != nullptr; ++facet)
    {
        if (std::wcscmp(facet->facetName, L"enumeration") == 0)
            values.emplace_back(facet->value);
    }
    return values;
}

int FindEnumerationIndex(const SchemaBinderInfo& binder, int firstFacet, int count, const std::wstring& text)
{
    // The comparison is exact, so a value differing in case or white space does not match; with
    // duplicate values the first position wins.
    for (int i = 0; i < count; ++i)
    {
        if (text == binder.facets[firstFacet + i].value)
            return i;
    }
    return -1;
}

std::wstring EnumerationValueAt(const SchemaBinderInfo& binder, int firstFacet, int count, int index)
{
    if (index < 0 || index >= count)
        throw ConversionException(L"Enumeration index out of range.");
    // No check is made that the range lies inside the facet table; the caller's FirstEnum and
    // EnumCount must.
    return binder.facets[firstFacet + index].value;
}

} // namespace altova
