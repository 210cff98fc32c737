// Enumeration values of a schema type by 1-based position.
#include "documents/SchemaEnumeration.h"

#include <cwchar>

namespace KvDeviceModel {

CSchemaEnumeration::CSchemaEnumeration(const altova::SchemaTypeInfo& type, uint32_t expectedCount)
    : m_ulExpectedCount(expectedCount)
{
    // A type without facets (negative firstFacet) or without a binder keeps an empty list, so
    // later look-ups fail with E_FAIL unless the expected count is 0.
    if (type.firstFacet < 0 || type.binder == nullptr)
        return;
    // Walks the binder's facet array from the type's first facet up to the entry with a null
    // facetName, skipping other facet kinds; a null value is kept as empty text so positions stay
    // aligned.
    for (const altova::SchemaFacetInfo* facet = &type.binder->facets[type.firstFacet]; facet->facetName; ++facet) {
        if (std::wcscmp(facet->facetName, L"enumeration") == 0)
            m_Values.emplace_back(facet->value ? facet->value : L"");
    }
}

CSchemaEnumeration::CSchemaEnumeration(std::vector<std::wstring> values, uint32_t expectedCount)
    : m_Values(std::move(values)), m_ulExpectedCount(expectedCount)
{
}

HRESULT CSchemaEnumeration::IndexOf(const std::wstring& value, int32_t& index) const
{
    index = 0;
    // The count check comes before any argument check, so a mismatched table reports E_FAIL even
    // for an empty value.
    if (m_Values.size() != m_ulExpectedCount)
        return E_FAIL;
    if (value.empty())
        return E_INVALIDARG;
    for (size_t i = 0; i < m_Values.size(); ++i) {
        if (m_Values[i] == value) {
            // Counted from 1: the third value gives index 3; with duplicates the first match wins.
            index = static_cast<int32_t>(i + 1);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CSchemaEnumeration::ValueAt(uint32_t index, std::wstring& value) const
{
    if (m_Values.size() != m_ulExpectedCount)
        return E_FAIL;
    // Bounded by the list itself: a fixed bound would read past a shorter list.
    if (index < 1 || index > m_Values.size())
        return E_INVALIDARG;
    value = m_Values[index - 1];
    return S_OK;
}

} // namespace KvDeviceModel
