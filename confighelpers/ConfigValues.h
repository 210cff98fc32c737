#pragma once
// Reading the values of configuration elements the way the consumables helpers need them: a value
// a printer writes that its type cannot hold is read as the field's default, so one odd value
// never costs the rest of a document.
#include "platform/databinding/TypeSupport.h"

#include <cstdint>
#include <string>

namespace KvDeviceModel {
namespace ConfigValues {

inline std::wstring Text(const altova::NodeHolder& element)
{
    return altova::XmlTree::ReadText(element.CheckedNode());
}

// The text of an optional element's first occurrence; false (target untouched) when absent.
template <class TMember>
bool ReadText(const TMember& member, std::wstring& target)
{
    if (!member.exists())
        return false;
    target = Text(member.first());
    return true;
}

// The bindings' rule: "false" and "0" are false, any other text is true.
inline bool IsTrue(const std::wstring& text)
{
    return text != L"false" && text != L"0";
}

inline int64_t Integer64(const altova::NodeHolder& element, int64_t unreadable)
{
    try {
        return element.AsInt64();
    } catch (const altova::Exception&) {
        return unreadable;
    }
}

// The low 32 bits of the integer, as the records store it.
inline int32_t Integer(const altova::NodeHolder& element, int32_t unreadable)
{
    try {
        return static_cast<int32_t>(element.AsInt64());
    } catch (const altova::Exception&) {
        return unreadable;
    }
}

// A level in percent, truncated; 0 for a negative, unreadable or oversized value (NaN included).
inline uint32_t Percent(const altova::NodeHolder& element)
{
    double value = 0.0;
    try {
        value = element.AsDouble();
    } catch (const altova::Exception&) {
        return 0;
    }
    if (!(value >= 0.0 && value < 4294967296.0))
        return 0;
    return static_cast<uint32_t>(value);
}

} // namespace ConfigValues
} // namespace KvDeviceModel
