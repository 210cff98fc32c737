/*
 * Lists and removes devnodes through SetupAPI, reached via g_pSetupApi. Enumerations open a
 * device-information set, walk it index by index and wrap each DevInst in a CDevNode. The
 * descendant walk takes first children from CDevNode and later siblings from the shared
 * CDevNodeCache, and keeps a visited set so a looping relation ends. A removal first gathers a
 * list in which, for a subtree, each ancestor comes before its descendants, then removes the list
 * from the back with one DIF_REMOVE class-installer call per devnode. Progress aggregators nest
 * per level and are checked between steps, so a cancel returns Error_Cancelled at the next step.
 */
#include "devices/DevNodeManager.h"

#include <new>
#include <string>
#include <vector>

#include "devices/DevNodeCache.h"
#include "devices/DeviceManagerInternal.h"
#include "foundation/utils/Progress.h"
#include "foundation/winapi/SetupApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"DevNodeManager");

namespace
{

// Releases a device-information set on every way out.
class CInfoSetHolder
{
public:
    // Takes the handle as returned, valid or not; only IsValid decides whether the destructor
    // frees it.
    explicit CInfoSetHolder(HDEVINFO set) : m_set(set) {}
    ~CInfoSetHolder()
    {
        // A failed destroy is only logged, because a destructor has no way to return the error.
        if (IsValid() && !g_pSetupApi->SetupDiDestroyDeviceInfoList(m_set))
        {
            KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::DestroyDeviceInfoList");
            KV_LOG_ERROR(L"DestroyDeviceInfoList failed, err=%d", static_cast<int>(GetLastError()));
        }
    }
    // Copying is barred so that one set is never destroyed twice.
    CInfoSetHolder(const CInfoSetHolder&) = delete;
    CInfoSetHolder& operator=(const CInfoSetHolder&) = delete;
    // SetupDiGetClassDevs and SetupDiCreateDeviceInfoList signal failure with
    // INVALID_HANDLE_VALUE; a null handle is treated as a failure as well.
    bool IsValid() const { return m_set != INVALID_HANDLE_VALUE && m_set != nullptr; }
    HDEVINFO Get() const { return m_set; }

private:
    HDEVINFO m_set;
};

} // namespace

// Any error without a case below, including ERROR_SUCCESS, becomes DevMgrError_SystemCallFailed.
HRESULT CDevNodeManager::MapWin32Error(DWORD error)
{
    switch (error)
    {
    case ERROR_ACCESS_DENIED:
        return DevMgrError_AccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return DevMgrError_OutOfMemory;
    case ERROR_BAD_UNIT:
    case 15299:  // ERROR_SYSTEM_DEVICE_NOT_FOUND
        return DevMgrError_DeviceNotFound;
    // ERROR_DEV_NOT_EXIST becomes a device error, not DevMgrError_DeviceNotFound.
    case ERROR_DEV_NOT_EXIST:
        return DevMgrError_DeviceError;
    case ERROR_INVALID_PARAMETER:
        return DevMgrError_InvalidArg;
    default:
        return DevMgrError_SystemCallFailed;
    }
}

HRESULT CDevNodeManager::GetDevices(const GUID* classGuid, const wchar_t* enumerator, DevNodeList* devnodes,
                                    KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::GetDevices");
    if (devnodes == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // The whole enumeration is one step. Each devnode only polls for a cancel through
        // SetMessage.
        KvUtils::CProgressAggregator aggregator(progress, 1);
        // Non-present devnodes of the current hardware profile are included.
        const DWORD flags = classGuid != nullptr ? DIGCF_PROFILE : (DIGCF_ALLCLASSES | DIGCF_PROFILE);
        CInfoSetHolder set(g_pSetupApi->SetupDiGetClassDevs(classGuid, enumerator, nullptr, flags));
        if (!set.IsValid())
        {
            const DWORD error = GetLastError();
            KV_LOG_ERROR(L"GetClassDevs failed, err=%d", static_cast<int>(error));
            return KV_LOG_RETURN(MapWin32Error(error));
        }
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof(info);
        // The loop ends at the first index that SetupDiEnumDeviceInfo refuses. The end of the set
        // and an error are not told apart, and devnodes appended before either one, or before a
        // cancel, stay in the caller's list.
        for (DWORD index = 0; g_pSetupApi->SetupDiEnumDeviceInfo(set.Get(), index, &info); ++index)
        {
            if (!aggregator.SetMessage(0))
                return KV_LOG_RETURN(Error_Cancelled);
            devnodes->push_back(CDevNode(info.DevInst));
            // cbSize must hold the structure size on every call, so it is set again each round.
            info.cbSize = sizeof(info);
        }
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Exception in CDevNodeManager::GetDevices");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDevNodeManager::GetDeviceChildren(CDevNode devnode, DevNodeList* devnodes, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::GetDeviceChildren");
    // Only a devnode with a device ID can be walked. The caller's list is appended to and never
    // emptied first.
    if (devnodes == nullptr || !devnode.HasDeviceID())
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    try
    {
        // The root is put into visited first, so a relation that loops back to it stops there and
        // never lists the root as its own descendant.
        std::set<DEVINST> visited{devnode.GetHandle()};
        return KV_LOG_RETURN(CollectChildren(devnode, *devnodes, progress, visited));
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Exception in CDevNodeManager::GetDeviceChildren");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDevNodeManager::CollectChildren(const CDevNode& devnode, DevNodeList& devnodes,
                                         KvUtils::CProgressAggregator* progress, std::set<DEVINST>& visited)
{
    // Three steps: the first child is found, its subtree is walked, and the later siblings'
    // subtrees are done. The resulting order is pre-order: the first child, its descendants, then
    // each later sibling followed by its own descendants.
    KvUtils::CProgressAggregator aggregator(progress, 3);
    // With no first child, or a first child already visited, this level ends with S_OK and takes
    // no step.
    CDevNode first;
    // A devnode met twice (a parent relation that loops) is not walked again.
    if (!devnode.GetFirstChild(first, nullptr) || !visited.insert(first.GetHandle()).second)
        return S_OK;
    if (!aggregator.Step(0))
        return Error_Cancelled;
    devnodes.push_back(first);
    HRESULT hr = CollectChildren(first, devnodes, &aggregator, visited);
    if (hr != S_OK)
        return hr;
    if (!aggregator.Step(0))
        return Error_Cancelled;

    // All siblings are gathered before any of them is descended into, so the nested aggregator can
    // be sized by their count.
    std::vector<CDevNode> siblings;
    CDevNodeCache* cache = CDevNodeCache::Instance();
    DEVINST current = first.GetHandle();
    DEVINST next = 0;
    // The chain stops at the first sibling already visited, so a sibling chain that cycles is
    // listed once.
    while (cache != nullptr && cache->GetNextSibling(next, current) && visited.insert(next).second)
    {
        siblings.push_back(CDevNode(next));
        current = next;
    }
    if (!siblings.empty())
    {
        // One nested step per sibling, taken after that sibling's subtree has been collected.
        KvUtils::CProgressAggregator nested(&aggregator, static_cast<unsigned>(siblings.size()));
        for (const CDevNode& sibling : siblings)
        {
            devnodes.push_back(sibling);
            hr = CollectChildren(sibling, devnodes, &nested, visited);
            if (hr != S_OK)
                return hr;
            if (!nested.Step(0))
                return Error_Cancelled;
        }
    }
    return aggregator.Step(0) ? S_OK : Error_Cancelled;
}

HRESULT CDevNodeManager::UninstallDevice(CDevNode devnode, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::UninstallDevice");
    // A zero handle names no devnode, so nothing is enumerated.
    if (devnode.GetHandle() == 0)
        return KV_LOG_RETURN(DevMgrError_DeviceNotFound);
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 2);
        // The list starts with the devnode itself, and its descendants follow it, so the reverse
        // removal deletes leaves first and the devnode last. For example, root R with child A,
        // which has child B, gives [R, A, B], removed as B, A, R.
        DevNodeList devnodes{devnode};
        HRESULT hr = GetDeviceChildren(devnode, &devnodes, &aggregator);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        hr = RemoveDevNodes(devnodes, &aggregator);
        // A reboot-required result still counts as done: the last step is taken and that result is
        // returned.
        if ((hr == S_OK || hr == DevMgrError_RebootRequired) && !aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        return KV_LOG_RETURN(hr);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Exception in CDevNodeManager::UninstallDevice");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

HRESULT CDevNodeManager::UninstallDeviceContainerNodes(const std::wstring& containerId, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::UninstallDeviceContainerNodes");
    if (!IsDeviceContainerId(containerId))
    {
        KV_LOG_ERROR(L"The container %s is no device's own: nothing is removed by it", containerId.c_str());
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    try
    {
        KvUtils::CProgressAggregator aggregator(progress, 1);
        // Matches are collected first, inside a block that destroys the enumeration set before any
        // removal starts.
        DevNodeList collected;
        {
            // Present and non-present devnodes of all profiles.
            CInfoSetHolder set(g_pSetupApi->SetupDiGetClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES));
            // Without an enumeration set nothing is collected, and the call returns S_OK.
            if (!set.IsValid())
                return KV_LOG_RETURN(S_OK);
            SP_DEVINFO_DATA info = {};
            info.cbSize = sizeof(info);
            for (DWORD index = 0; g_pSetupApi->SetupDiEnumDeviceInfo(set.Get(), index, &info); ++index)
            {
                // A cancelled walk removes nothing: the user stopped before anything changed.
                if (!aggregator.SetMessage(0))
                    return KV_LOG_RETURN(Error_Cancelled);
                const CDevNode devnode(info.DevInst);
                std::wstring value;
                // This comparison is exact and case-sensitive, unlike the check in
                // IsDeviceContainerId. A devnode whose ContainerID can't be read is skipped.
                if (devnode.GetEnumValue(L"ContainerID", value) && value == containerId)
                    collected.push_back(devnode);
                info.cbSize = sizeof(info);
            }
        }
        // The matches are removed in reverse enumeration order; no parent/child order is worked
        // out among them.
        const HRESULT hr = RemoveDevNodes(collected, &aggregator);
        if ((hr == S_OK || hr == DevMgrError_RebootRequired) && !aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
        return KV_LOG_RETURN(hr);
    }
    catch (...)
    {
        KV_LOG_EXCEPTION(L"Exception in CDevNodeManager::UninstallDeviceContainerNodes");
        return KV_LOG_RETURN(DevMgrError_Fail);
    }
}

bool CDevNodeManager::IsDeviceContainerId(const std::wstring& containerId)
{
    // Windows writes a container identifier in upper case; any case names the same container.
    static const wchar_t kComputersContainer[] = L"{00000000-0000-0000-FFFF-FFFFFFFFFFFF}";
    static const wchar_t kNullContainer[] = L"{00000000-0000-0000-0000-000000000000}";
    // 38 characters means two braces around 36 characters of UUID text. The two reserved
    // containers are refused in any letter case, so the same text in lower case is refused too.
    return containerId.size() == 38 && containerId.front() == L'{' && containerId.back() == L'}' &&
           IsUuidText(containerId.substr(1, 36)) && _wcsicmp(containerId.c_str(), kComputersContainer) != 0 &&
           _wcsicmp(containerId.c_str(), kNullContainer) != 0;
}

HRESULT CDevNodeManager::RemoveDevNodes(const DevNodeList& devnodes, KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::RemoveDevNodes");
    if (devnodes.empty())
        return KV_LOG_RETURN(S_OK);
    // One step per devnode.
    KvUtils::CProgressAggregator aggregator(progress, static_cast<unsigned>(devnodes.size()));
    bool rebootRequired = false;
    for (auto it = devnodes.rbegin(); it != devnodes.rend(); ++it)
    {
        // A reboot-required result does not stop the loop; it is remembered and reported once all
        // devnodes are done. Any other failure stops at once, and earlier removals stay done.
        const HRESULT hr = RemoveDevNode(*it);
        if (hr == DevMgrError_RebootRequired)
            rebootRequired = true;
        else if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // A cancel between devnodes leaves the ones already removed removed.
        if (!aggregator.Step(0))
            return KV_LOG_RETURN(Error_Cancelled);
    }
    return KV_LOG_RETURN(rebootRequired ? DevMgrError_RebootRequired : S_OK);
}

HRESULT CDevNodeManager::RemoveDevNode(const CDevNode& devnode)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeManager::RemoveDevNode");
    std::wstring id;
    if (!devnode.GetDeviceID(id))
        return KV_LOG_RETURN(S_OK);  // gone already
    GUID classGuid = {};
    const bool hasClass = devnode.GetClassGUID(classGuid);
    // The list is scoped to the devnode's class when it has one, and to no class otherwise.
    CInfoSetHolder set(g_pSetupApi->SetupDiCreateDeviceInfoList(hasClass ? &classGuid : nullptr, nullptr));
    if (!set.IsValid())
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"CreateDeviceInfoList failed, err=%d", static_cast<int>(error));
        return KV_LOG_RETURN(MapWin32Error(error));
    }
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    // Opening by instance ID adds the devnode to this set and fills info for the calls below.
    if (!g_pSetupApi->SetupDiOpenDeviceInfo(set.Get(), id.c_str(), nullptr, 0, &info))
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"OpenDeviceInfo(%s) failed, err=%d", id.c_str(), static_cast<int>(error));
        return KV_LOG_RETURN(MapWin32Error(error));
    }
    SP_REMOVEDEVICE_PARAMS removal = {};
    // The header's cbSize is the size of the header alone; the size of the full structure goes to
    // SetClassInstallParams.
    removal.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    removal.ClassInstallHeader.InstallFunction = DIF_REMOVE;
    // Global scope removes the devnode from every hardware profile, so HwProfile is not used.
    removal.Scope = DI_REMOVEDEVICE_GLOBAL;
    removal.HwProfile = 0;
    // A failure here is only logged, and the class installer is still called.
    if (!g_pSetupApi->SetupDiSetClassInstallParams(set.Get(), &info, &removal.ClassInstallHeader, sizeof(removal)))
        KV_LOG_ERROR(L"SetClassInstallParams failed, err=%d", static_cast<int>(GetLastError()));
    if (!g_pSetupApi->SetupDiCallClassInstaller(DIF_REMOVE, set.Get(), &info))
    {
        // ERROR_NO_SUCH_DEVINST means the devnode disappeared in the meantime, so it counts as
        // removed.
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"CallClassInstaller(DIF_REMOVE) failed, err=%d", static_cast<int>(error));
        return KV_LOG_RETURN(error == ERROR_NO_SUCH_DEVINST ? S_OK : MapWin32Error(error));
    }
    SP_DEVINSTALL_PARAMS_W installParams = {};
    installParams.cbSize = sizeof(installParams);
    // The need for a restart is read back from the set's install params. If they can't be read,
    // the removal reports S_OK.
    if (g_pSetupApi->SetupDiGetDeviceInstallParams(set.Get(), &info, &installParams) &&
        (installParams.Flags & (DI_NEEDRESTART | DI_NEEDREBOOT)) != 0)
        return KV_LOG_RETURN(DevMgrError_RebootRequired);
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
