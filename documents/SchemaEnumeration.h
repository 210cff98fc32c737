#pragma once
// The translation between an enumeration value of a schema type and its position counted from 1
// (0 for none), which is how the library's records carry enumerated values. Every look-up first
// compares the number of values with the count its user was written for, so a schema table that
// no longer matches the code fails instead of giving a wrong position.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/databinding/SchemaInfo.h"

namespace KvDeviceModel {

class CSchemaEnumeration {
public:
    CSchemaEnumeration() = default;
    // The "enumeration" facets of a simple type, in table order.
    CSchemaEnumeration(const altova::SchemaTypeInfo& type, uint32_t expectedCount);
    CSchemaEnumeration(std::vector<std::wstring> values, uint32_t expectedCount);

    // index = the 1-based position of value; E_FAIL when the counts differ, E_INVALIDARG for an
    // empty or unknown value (index 0).
    HRESULT IndexOf(const std::wstring& value, int32_t& index) const;
    // value = the entry at a 1-based position, bounded by the number of values; E_FAIL when the
    // counts differ, E_INVALIDARG outside 1..count (value unchanged).
    HRESULT ValueAt(uint32_t index, std::wstring& value) const;

    const std::vector<std::wstring>& Values() const { return m_Values; }
    uint32_t ExpectedCount() const { return m_ulExpectedCount; }
    void SetExpectedCount(uint32_t count) { m_ulExpectedCount = count; }

private:
    std::vector<std::wstring> m_Values;
    uint32_t m_ulExpectedCount = 0;
};

} // namespace KvDeviceModel
