#pragma once
#include <string>

#include "devices/DeviceModel.h"

namespace KvDeviceManager
{

// The function object every device class fills its slots with. The device holding it owns it.
class CDeviceFunction : public IDeviceFunction
{
public:
    explicit CDeviceFunction(DeviceFunctionKind kind);
    ~CDeviceFunction() override;

    DeviceFunctionKind GetFunctionType() override;
    const std::wstring& GetFriendlyName() override;
    const std::wstring& GetDriverName() override;
    const std::wstring& GetAddress() override;
    void Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address) override;
    void Clear() override;

private:
    const DeviceFunctionKind m_kind;
    std::wstring m_friendlyName;
    std::wstring m_driverName;
    std::wstring m_address;
};

} // namespace KvDeviceManager
