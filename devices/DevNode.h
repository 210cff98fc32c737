#pragma once
// One Plug and Play device node of the Windows device tree, with a reader per kind of fact the
// device model needs. Readers answer true on success and never report an error code: a devnode
// that cannot be read is treated by the caller as absent or bad.
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "devices/DeviceModel.h"

namespace KvUtils
{
class CProgressAggregator;
}

namespace KvDeviceManager
{

// Configuration-manager registry properties read here.
enum DevNodeProperty : ULONG
{
    DevNodeProperty_HardwareId = 2,     // CM_DRP_HARDWAREID
    DevNodeProperty_CompatibleIds = 3,  // CM_DRP_COMPATIBLEIDS
    DevNodeProperty_ClassGuid = 9,      // CM_DRP_CLASSGUID
    DevNodeProperty_Driver = 10,        // CM_DRP_DRIVER
    DevNodeProperty_ConfigFlags = 11,   // CM_DRP_CONFIGFLAGS
    DevNodeProperty_FriendlyName = 13,  // CM_DRP_FRIENDLYNAME
};

class CDevNode
{
public:
    explicit CDevNode(DEVINST handle = 0) : m_handle(handle) {}
    // Locates the devnode, present or not; a failure leaves handle 0.
    explicit CDevNode(const wchar_t* instanceId);
    virtual ~CDevNode() {}

    DEVINST GetHandle() const { return m_handle; }

    bool GetDeviceID(std::wstring& id) const;
    bool HasDeviceID() const;
    bool IsMissingOrDisabled() const;
    bool IsOnline() const;
    // The identifier up to (not including) its last backslash, and the text after it.
    bool GetDeviceIDPrefix(std::wstring& prefix) const;
    bool GetInstancePart(std::wstring& part) const;
    bool GetClassGUID(GUID& guid) const;
    bool GetRegistryProperty(ULONG property, std::wstring& value) const;
    bool GetRegistryProperty(ULONG property, StringList& values) const;
    // The configuration flags as a DWORD; false when unreadable or of another type.
    bool GetConfigFlags(DWORD& flags) const;
    // Values of the devnode's key under "System\CurrentControlSet\Enum" and of its "Device Parameters".
    bool GetEnumValue(const wchar_t* name, std::wstring& value) const;
    bool GetDeviceParameter(const wchar_t* name, DWORD& value) const;
    bool GetDeviceParameter(const wchar_t* name, std::wstring& value) const;
    // The driver key, given out only when it belongs to this devnode (its "MatchingDeviceId" is
    // one of the devnode's hardware or compatible identifiers).
    bool GetDriverKeyPath(std::wstring& path) const;
    bool GetDriverValue(const wchar_t* name, std::wstring& value) const;
    bool GetDevicePath(const GUID& interfaceClass, std::wstring& path) const;
    // "E:" for a mass-storage devnode, looked up through its volume or disk interface, else
    // through its first child, recursively.
    bool GetDriveLetter(std::wstring& letter) const;
    // Through the library's devnode cache; false when the library is not initialised.
    bool GetParent(CDevNode& parent) const;
    bool GetFirstChild(CDevNode& child, KvUtils::CProgressAggregator* progress) const;

private:
    bool SplitDeviceID(std::wstring& prefix, std::wstring& part) const;
    bool GetEnumKeyPath(std::wstring& path) const;
    bool GetDriveLetterDepth(std::wstring& letter, int depth) const;

    DEVINST m_handle;
};

} // namespace KvDeviceManager
