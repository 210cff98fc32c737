#pragma once
// Lists devnodes of the Windows device tree and removes them: all devnodes of an enumerator, all
// descendants of a devnode, a devnode with its subtree, or every devnode of one device container.
// Callers make a manager on their stack for one operation.
#include "foundation/winapi/WinApiPlatform.h"

#include <list>
#include <set>

#include "devices/DevNode.h"

namespace KvUtils
{
class CProgressAggregator;
}

namespace KvDeviceManager
{

using DevNodeList = std::list<CDevNode>;

class CDevNodeManager
{
public:
    virtual ~CDevNodeManager() {}
    // Appends (never empties first) every devnode of the class and/or enumerator, present or not.
    virtual HRESULT GetDevices(const GUID* classGuid, const wchar_t* enumerator, DevNodeList* devnodes,
                               KvUtils::CProgressAggregator* progress);
    // Appends every descendant in depth-first pre-order.
    virtual HRESULT GetDeviceChildren(CDevNode devnode, DevNodeList* devnodes, KvUtils::CProgressAggregator* progress);
    // Removes the devnode and its subtree, descendants first.
    virtual HRESULT UninstallDevice(CDevNode devnode, KvUtils::CProgressAggregator* progress);
    // Removes every devnode whose Enum value "ContainerID" equals the identifier exactly; refuses
    // (DevMgrError_InvalidArg, nothing removed) an identifier that IsDeviceContainerId does not take.
    virtual HRESULT UninstallDeviceContainerNodes(const std::wstring& containerId, KvUtils::CProgressAggregator* progress);

    // Whether the text names one device's own container: a GUID in braces, and neither the
    // computer's container, which holds the computer's own devices and every device on a port
    // Windows counts as not removable, nor the null GUID. Nothing may be removed or claimed by any
    // other.
    static bool IsDeviceContainerId(const std::wstring& containerId);

    // From the last to the first, so descendants go before their ancestors.
    HRESULT RemoveDevNodes(const DevNodeList& devnodes, KvUtils::CProgressAggregator* progress);
    HRESULT RemoveDevNode(const CDevNode& devnode);
    static HRESULT MapWin32Error(DWORD error);

private:
    HRESULT CollectChildren(const CDevNode& devnode, DevNodeList& devnodes, KvUtils::CProgressAggregator* progress,
                            std::set<DEVINST>& visited);
};

} // namespace KvDeviceManager
