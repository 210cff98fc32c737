/*
 * Reads facts about one Plug and Play devnode through the configuration-manager, SetupAPI and
 * registry wrappers: its identifier and status, string and multi-string properties, values under
 * its Enum and driver keys, interface paths and a drive letter. Each reader starts from the stored
 * DEVINST and returns false at the first call that fails, so a handle of 0 or a vanished devnode
 * just yields false. Parent and child lookups go through the process-wide CDevNodeCache, and the
 * drive-letter search walks down first children through that cache.
 */
#include "devices/DevNode.h"

#include <cwchar>
#include <vector>

#include "devices/DevNodeCache.h"
#include "devices/DeviceManagerInternal.h"
#include "devices/RegUtil.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/RegistryApi.h"
#include "foundation/winapi/SetupApi.h"

namespace KvDeviceManager
{

KV_DEVMGR_LOG_SOURCE_FILE(L"DevNode");

namespace
{

const wchar_t kEnumRoot[] = L"System\\CurrentControlSet\\Enum\\";
const wchar_t kClassRoot[] = L"System\\CurrentControlSet\\Control\\Class\\";
const wchar_t kDeviceParameters[] = L"\\Device Parameters";
const ULONG kDeviceIdBufferChars = 200;
const ULONG kProblemDisabled = 22;
const ULONG kProblemDeviceNotThere = 24;
const ULONG kProblemPhantom = 45;
// Mass storage sits at most a few levels below the USB device; this only bounds a broken tree.
const int kMaxDriveLetterDepth = 8;

const GUID kVolumeInterface = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// Releases a device-information set on every way out.
class CDeviceInfoSet
{
public:
    explicit CDeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~CDeviceInfoSet()
    {
        // A set that is INVALID_HANDLE_VALUE or null is never destroyed, so a failed
        // SetupDiGetClassDevs needs no special path.
        if (IsValid() && !g_pSetupApi->SetupDiDestroyDeviceInfoList(m_set))
        {
            KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNode::DestroyDeviceInfoList");
            KV_LOG_ERROR(L"DestroyDeviceInfoList failed with err = %d", static_cast<int>(GetLastError()));
        }
    }
    CDeviceInfoSet(const CDeviceInfoSet&) = delete;
    CDeviceInfoSet& operator=(const CDeviceInfoSet&) = delete;
    bool IsValid() const { return m_set != INVALID_HANDLE_VALUE && m_set != nullptr; }
    HDEVINFO Get() const { return m_set; }

private:
    HDEVINFO m_set;
};

// The raw bytes of a string-typed property: a size query that must answer "buffer too small" with
// the wanted type, then the read.
bool ReadProperty(DEVINST handle, ULONG property, ULONG wantedType, std::vector<BYTE>& data)
{
    ULONG type = 0;
    ULONG length = 0;
    // A property of another registry type or of length 0 is refused before any buffer is sized.
    // For a REG_SZ of "AB" the size answer is 6 bytes: two characters and the terminator.
    if (g_pSetupApi->CM_Get_DevNode_Registry_Property(handle, property, &type, nullptr, &length, 0) != CR_BUFFER_SMALL ||
        type != wantedType || length == 0)
        return false;
    data.assign(length, 0);
    // The read goes into exactly the size just reported; a property that grew in between makes
    // this call fail, and false is returned.
    return g_pSetupApi->CM_Get_DevNode_Registry_Property(handle, property, &type, data.data(), &length, 0) == CR_SUCCESS;
}

} // namespace

CDevNode::CDevNode(const wchar_t* instanceId) : m_handle(0)
{
    if (instanceId == nullptr)
        return;
    std::wstring id(instanceId);  // the call takes a writable pointer
    DEVINST handle = 0;
    // CM_LOCATE_DEVNODE_PHANTOM also finds devnodes whose device is not present, so a located
    // handle does not mean the device is attached; IsOnline tells that apart.
    if (g_pSetupApi->CM_Locate_DevNode(&handle, &id[0], CM_LOCATE_DEVNODE_PHANTOM) == CR_SUCCESS)
        m_handle = handle;
}

bool CDevNode::GetDeviceID(std::wstring& id) const
{
    wchar_t buffer[kDeviceIdBufferChars] = {};
    if (g_pSetupApi->CM_Get_Device_ID(m_handle, buffer, kDeviceIdBufferChars, 0) != CR_SUCCESS)
        return false;
    // The last character is forced to a terminator, so an identifier that fills all
    // kDeviceIdBufferChars characters still ends inside the buffer.
    buffer[kDeviceIdBufferChars - 1] = L'\0';
    id = buffer;
    return true;
}

bool CDevNode::HasDeviceID() const
{
    std::wstring id;
    return GetDeviceID(id);
}

bool CDevNode::IsMissingOrDisabled() const
{
    ULONG status = 0;
    ULONG problem = 0;
    if (g_pSetupApi->CM_Get_DevNode_Status(&status, &problem, m_handle, 0) != CR_SUCCESS)
        return true;
    // Only a reported problem equal to kProblemDisabled, kProblemDeviceNotThere or kProblemPhantom
    // counts here; any other problem code leaves the devnode online.
    return (status & DN_HAS_PROBLEM) != 0 &&
           (problem == kProblemDisabled || problem == kProblemDeviceNotThere || problem == kProblemPhantom);
}

bool CDevNode::IsOnline() const
{
    return HasDeviceID() && !IsMissingOrDisabled();
}

bool CDevNode::SplitDeviceID(std::wstring& prefix, std::wstring& part) const
{
    std::wstring id;
    if (!GetDeviceID(id))
        return false;
    // The split is at the last backslash: "A\B\C" gives the prefix "A\B" and the part "C". An
    // identifier without a backslash fails.
    const size_t slash = id.rfind(L'\\');
    if (slash == std::wstring::npos)
        return false;
    prefix = id.substr(0, slash);
    part = id.substr(slash + 1);
    return true;
}

bool CDevNode::GetDeviceIDPrefix(std::wstring& prefix) const
{
    std::wstring part;
    return SplitDeviceID(prefix, part);
}

bool CDevNode::GetInstancePart(std::wstring& part) const
{
    std::wstring prefix;
    return SplitDeviceID(prefix, part);
}

bool CDevNode::GetClassGUID(GUID& guid) const
{
    std::wstring text;
    if (!GetRegistryProperty(DevNodeProperty_ClassGuid, text))
        return false;
    // The system's parser takes the braced form exactly, of ASCII hexadecimal digits only; the
    // run-time library's scanners also read full-width digits.
    GUID parsed = {};
    if (FAILED(IIDFromString(text.c_str(), &parsed)))
        return false;
    guid = parsed;
    return true;
}

bool CDevNode::GetRegistryProperty(ULONG property, std::wstring& value) const
{
    std::vector<BYTE> data;
    if (!ReadProperty(m_handle, property, REG_SZ, data))
        return false;
    // The byte length is halved to characters and the text is cut at the first null, so 6 bytes
    // holding "AB" and its terminator give "AB". An odd trailing byte is dropped.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    value.swap(text);
    return true;
}

bool CDevNode::GetRegistryProperty(ULONG property, StringList& values) const
{
    values.clear();
    std::vector<BYTE> data;
    if (!ReadProperty(m_handle, property, REG_MULTI_SZ, data))
        return false;
    // The character count includes the terminators, and CRegUtil::SplitMultiString turns the block
    // into separate values.
    CRegUtil::SplitMultiString(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t), values);
    return true;
}

bool CDevNode::GetConfigFlags(DWORD& flags) const
{
    ULONG type = 0;
    DWORD value = 0;
    // This is a fixed-size read straight into the DWORD, with no size query like the one
    // ReadProperty makes first.
    ULONG length = sizeof(value);
    if (g_pSetupApi->CM_Get_DevNode_Registry_Property(m_handle, DevNodeProperty_ConfigFlags, &type, &value, &length, 0) !=
            CR_SUCCESS ||
        type != REG_DWORD)
        return false;
    flags = value;
    return true;
}

bool CDevNode::GetEnumKeyPath(std::wstring& path) const
{
    std::wstring id;
    if (!GetDeviceID(id) || id.empty())
        return false;
    // The path is relative: identifier "A\B\C" gives "System\CurrentControlSet\Enum\A\B\C", and
    // CRegUtil::GetValue receives it as is.
    path = kEnumRoot + id;
    return true;
}

bool CDevNode::GetEnumValue(const wchar_t* name, std::wstring& value) const
{
    std::wstring path;
    return GetEnumKeyPath(path) && CRegUtil::GetValue(path.c_str(), name, value) == S_OK;
}

bool CDevNode::GetDeviceParameter(const wchar_t* name, DWORD& value) const
{
    std::wstring path;
    // This reads the same key with "\Device Parameters" appended.
    return GetEnumKeyPath(path) && CRegUtil::GetValue((path + kDeviceParameters).c_str(), name, value) == S_OK;
}

bool CDevNode::GetDeviceParameter(const wchar_t* name, std::wstring& value) const
{
    std::wstring path;
    return GetEnumKeyPath(path) && CRegUtil::GetValue((path + kDeviceParameters).c_str(), name, value) == S_OK;
}

bool CDevNode::GetDriverKeyPath(std::wstring& path) const
{
    std::wstring driverKey;
    // The Driver property names a subkey under kClassRoot, and an empty name is refused.
    if (!GetRegistryProperty(DevNodeProperty_Driver, driverKey) || driverKey.empty())
        return false;
    const std::wstring candidate = kClassRoot + driverKey;
    std::wstring matching;
    if (CRegUtil::GetValue(candidate.c_str(), L"MatchingDeviceId", matching) != S_OK)
        return false;
    // The comparison is exact and case-sensitive, trying hardware identifiers first and then
    // compatible ones. The list can be reused because each read clears it first.
    StringList ids;
    bool belongs = false;
    if (GetRegistryProperty(DevNodeProperty_HardwareId, ids))
        for (const std::wstring& id : ids)
            belongs = belongs || id == matching;
    if (!belongs && GetRegistryProperty(DevNodeProperty_CompatibleIds, ids))
        for (const std::wstring& id : ids)
            belongs = belongs || id == matching;
    if (!belongs)
        return false;
    path = candidate;
    return true;
}

bool CDevNode::GetDriverValue(const wchar_t* name, std::wstring& value) const
{
    std::wstring path;
    return GetDriverKeyPath(path) && CRegUtil::GetValue(path.c_str(), name, value) == S_OK;
}

bool CDevNode::GetDevicePath(const GUID& interfaceClass, std::wstring& path) const
{
    std::wstring id;
    if (!GetDeviceID(id))
        return false;
    // Passing this devnode's identifier as the enumerator limits the set to its interfaces of the
    // given class, and only the first one, index 0, is used.
    CDeviceInfoSet set(g_pSetupApi->SetupDiGetClassDevs(&interfaceClass, id.c_str(), nullptr, DIGCF_DEVICEINTERFACE));
    if (!set.IsValid())
        return false;
    SP_DEVICE_INTERFACE_DATA interfaceData = {};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!g_pSetupApi->SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &interfaceClass, 0, &interfaceData))
        return false;
    DWORD size = 0;
    // This call only queries the size, so its failure is expected. A size smaller than the fixed
    // record means there is no usable path.
    g_pSetupApi->SetupDiGetDeviceInterfaceDetail(set.Get(), &interfaceData, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return false;
    // DWORD-aligned storage for the detail record.
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    // The vector above is rounded up to whole DWORDs plus one spare: a size of 13 bytes gives
    // (13+3)/4+1 = 5 DWORDs, or 20 bytes.
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize holds the fixed record's size, not the buffer's, as this call expects.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!g_pSetupApi->SetupDiGetDeviceInterfaceDetail(set.Get(), &interfaceData, detail, size, nullptr, nullptr))
        return false;
    // The characters after DevicePath, within the reported size, bound wcsnlen, so a path without
    // a terminator cannot be read past the buffer.
    const size_t maxChars = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    path.assign(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars));
    return true;
}

bool CDevNode::GetDriveLetter(std::wstring& letter) const
{
    return GetDriveLetterDepth(letter, 0);
}

bool CDevNode::GetDriveLetterDepth(std::wstring& letter, int depth) const
{
    std::wstring path;
    // The volume interface is tried first and the disk interface second; only the first that
    // yields a path is used.
    if (GetDevicePath(kVolumeInterface, path) || GetDevicePath(kDiskInterface, path))
    {
        // The "\\?\" prefix is removed so that the rest of the path can be searched for inside the
        // MountedDevices data.
        if (path.size() >= 4 && _wcsnicmp(path.c_str(), L"\\\\?\\", 4) == 0)
            path.erase(0, 4);
        HKEY key = nullptr;
        if (!path.empty() && g_pRegistryApi->OpenKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\MountedDevices", KEY_READ, &key) == ERROR_SUCCESS)
        {
            bool found = false;
            // Letters run from A to Z in order, and the first value whose data holds the path
            // wins.
            for (wchar_t drive = L'A'; drive <= L'Z' && !found; ++drive)
            {
                const std::wstring valueName = std::wstring(L"\\DosDevices\\") + drive + L":";
                DWORD type = 0;
                DWORD size = 0;
                // Only non-empty REG_BINARY values are read.
                if (g_pRegistryApi->QueryValue(key, valueName.c_str(), &type, nullptr, &size) != ERROR_SUCCESS ||
                    type != REG_BINARY || size == 0)
                    continue;
                // Two extra zero bytes make the data end in a terminator when read as text, and
                // the wcsnlen below is bounded to this buffer as well.
                std::vector<BYTE> data(size + 2, 0);
                DWORD readSize = size;
                if (g_pRegistryApi->QueryValue(key, valueName.c_str(), &type, data.data(), &readSize) != ERROR_SUCCESS)
                    continue;
                const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                                        wcsnlen(reinterpret_cast<const wchar_t*>(data.data()), (size + 2) / 2));
                if (ContainsNoCase(text, path))
                {
                    // The last two characters of a name like "\DosDevices\E:" give "E:".
                    letter = valueName.substr(valueName.size() - 2);
                    found = true;
                }
            }
            // The key is closed before the method either returns or descends.
            g_pRegistryApi->CloseKey(key);
            if (found)
                return true;
        }
    }
    CDevNode child;
    // Only the first child is followed. Depths 0 through kMaxDriveLetterDepth mean at most nine
    // devnodes are examined.
    if (depth >= kMaxDriveLetterDepth || !GetFirstChild(child, nullptr))
        return false;
    return child.GetDriveLetterDepth(letter, depth + 1);
}

bool CDevNode::GetParent(CDevNode& parent) const
{
    CDevNodeCache* cache = CDevNodeCache::Instance();
    if (cache == nullptr)
        return false;
    // The cache is refreshed for this devnode first, because the cache's GetParent does not
    // refresh on its own. A recorded parent of 0 means there is none.
    cache->RefreshMap(m_handle, nullptr, false);
    DEVINST handle = 0;
    if (!cache->GetParent(handle, m_handle))
        return false;
    parent = CDevNode(handle);
    return true;
}

bool CDevNode::GetFirstChild(CDevNode& child, KvUtils::CProgressAggregator* progress) const
{
    CDevNodeCache* cache = CDevNodeCache::Instance();
    if (cache == nullptr)
        return false;
    DEVINST handle = 0;
    // The cache refreshes itself inside this call and answers the first child it recorded.
    if (!cache->GetFirstChild(handle, m_handle, progress))
        return false;
    child = CDevNode(handle);
    return true;
}

} // namespace KvDeviceManager
