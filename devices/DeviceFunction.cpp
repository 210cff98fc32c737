/*
 * Holds one device function: its kind, fixed at construction, and three texts that Init sets and
 * Clear empties. The getters return references to the members themselves, so a caller keeping one
 * sees later Init or Clear changes.
 */
#include "devices/DeviceFunction.h"

namespace KvDeviceManager
{

CDeviceFunction::CDeviceFunction(DeviceFunctionKind kind) : m_kind(kind) {}

CDeviceFunction::~CDeviceFunction() {}

DeviceFunctionKind CDeviceFunction::GetFunctionType()
{
    return m_kind;
}

const std::wstring& CDeviceFunction::GetFriendlyName()
{
    return m_friendlyName;
}

const std::wstring& CDeviceFunction::GetDriverName()
{
    return m_driverName;
}

const std::wstring& CDeviceFunction::GetAddress()
{
    return m_address;
}

void CDeviceFunction::Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address)
{
    // A null pointer stores an empty text, so the getters never hand out a null.
    m_friendlyName = friendlyName != nullptr ? friendlyName : L"";
    m_driverName = driverName != nullptr ? driverName : L"";
    m_address = address != nullptr ? address : L"";
}

void CDeviceFunction::Clear()
{
    m_friendlyName.clear();
    m_driverName.clear();
    m_address.clear();
}

} // namespace KvDeviceManager
