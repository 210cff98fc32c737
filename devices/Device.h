#pragma once
// Root class and shared template base of every device class, and the abstract collection base.
#include <array>
#include <string>

#include "devices/DeviceFunction.h"
#include "devices/DeviceModel.h"

namespace KvDeviceManager
{

// Root of every device object; owners delete devices through it.
class CDevice
{
public:
    virtual ~CDevice() {}
    // Each device class gives the name its own meaning (a devnode, a port name, a serial number ...).
    virtual HRESULT Init(const wchar_t* name, KvUtils::CProgressAggregator* progress, bool onlineOnly) = 0;
};

// State and operations common to all devices, over the device's public interface (IUSBDevice or
// INetworkDevice).
template <class I>
class CDeviceT : public CDevice, public I
{
public:
    CDeviceT() { m_functions.fill(nullptr); }
    ~CDeviceT() override { ClearState(); }

    CDeviceT(const CDeviceT&) = delete;
    CDeviceT& operator=(const CDeviceT&) = delete;

    // Primary operations after those of CDevice.
    virtual void Clear() { ClearState(); }

    virtual void ReleaseFunctions()
    {
        for (CDeviceFunction*& function : m_functions)
        {
            delete function;
            function = nullptr;
        }
    }

    virtual bool HasAnyFunction()
    {
        for (int kind = kFirstFunctionKind; kind <= kLastFunctionKind; ++kind)
            if (m_functions[kind] != nullptr)
                return true;
        return false;
    }

    // IDevice operations shared by every device class.
    bool HasFunction(DeviceFunctionKind kind) override
    {
        return IsValidKind(kind) && m_functions[kind] != nullptr;
    }

    bool HasAnyFunctionOf(const DeviceFunctionKinds& kinds) override
    {
        for (DeviceFunctionKind kind : kinds)
            if (HasFunction(kind))
                return true;
        return false;
    }

    bool HasBadDevNodes() override { return m_badDevNodes; }
    bool IsDriverMissing() override { return m_driverMissing; }
    const std::wstring& GetModelName() override { return m_modelName; }
    const std::wstring& GetSerialNumber() override { return m_serialNumber; }
    const std::wstring& GetContainerID() override { return m_containerId; }

    HRESULT GetBluetoothDevice(IBluetoothDevice** device) override
    {
        // No device class implements the Bluetooth view.
        return device == nullptr ? KvErrorCode::DevMgrError_InvalidArg : KvErrorCode::DevMgrError_WrongDeviceKind;
    }

    HRESULT GetFunction(DeviceFunctionKind kind, IDeviceFunction** function) override
    {
        if (function == nullptr)
            return KvErrorCode::DevMgrError_InvalidArg;
        if (HasFunction(kind))
        {
            *function = m_functions[kind];
            return S_OK;
        }
        return HasAnyFunction() ? KvErrorCode::DevMgrError_NotSupported : KvErrorCode::DevMgrError_DeviceError;
    }

    bool IsSecure() override { return m_secure; }
    void SetSecure(bool secure) override { m_secure = secure; }
    bool ReservedQuery() override { return false; }

protected:
    static bool IsValidKind(int kind) { return kind >= kFirstFunctionKind && kind <= kLastFunctionKind; }

    // Puts a function into its kind's slot, replacing (and deleting) what was there. Takes ownership.
    void SetFunction(CDeviceFunction* function)
    {
        if (function == nullptr)
            return;
        const int kind = function->GetFunctionType();
        if (!IsValidKind(kind))
        {
            delete function;
            return;
        }
        delete m_functions[kind];
        m_functions[kind] = function;
    }

    CDeviceFunction* FunctionSlot(DeviceFunctionKind kind) { return IsValidKind(kind) ? m_functions[kind] : nullptr; }

    std::wstring m_modelName;
    std::wstring m_serialNumber;
    std::wstring m_containerId;
    std::array<CDeviceFunction*, kFunctionSlotCount> m_functions;
    bool m_badDevNodes = false;
    bool m_secure = false;
    bool m_driverMissing = false;

private:
    // Non-virtual so the destructor never reaches a derived override. The secure and driver-missing
    // flags keep their values: they describe how the device is reached, not what was read from it.
    void ClearState()
    {
        m_modelName.clear();
        m_serialNumber.clear();
        m_containerId.clear();
        m_badDevNodes = false;
        ReleaseFunctions();
    }
};

// Abstract base of every collection; only its destructor has a body.
class CDevices : public IDevices
{
public:
    ~CDevices() override {}
};

} // namespace KvDeviceManager
