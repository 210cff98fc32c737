#pragma once
// The process-wide cache of the parent/child relation between devnodes. The relation is taken
// from the devnodes' "ParentIdPrefix" values (a child's instance part begins with its parent's
// prefix) rather than from the Configuration Manager's tree, and the cache is rebuilt from a full
// enumeration only when a lookup finds it stale.
#include "foundation/winapi/WinApiPlatform.h"

#include <list>
#include <map>

namespace KvUtils
{
class CProgressAggregator;
}

namespace KvDeviceManager
{

class CDevNodeCache
{
public:
    CDevNodeCache();
    virtual ~CDevNodeCache();
    CDevNodeCache(const CDevNodeCache&) = delete;
    CDevNodeCache& operator=(const CDevNodeCache&) = delete;

    // Brings the maps up to date for the devnode (or rebuilds when forced). Lets an allocation
    // failure pass, with both locks released.
    void RefreshMap(DEVINST devnode, KvUtils::CProgressAggregator* progress, bool force);
    bool GetFirstChild(DEVINST& child, DEVINST devnode, KvUtils::CProgressAggregator* progress);
    bool GetNextSibling(DEVINST& sibling, DEVINST devnode);
    // The recorded parent; false when the devnode is unknown or has none.
    bool GetParent(DEVINST& parent, DEVINST devnode);

    // The library's one cache: made by the first initialisation of the library and deleted by the
    // last termination (the device manager's entry points call these under their own lock).
    static CDevNodeCache* Instance();
    static void CreateInstance();  // throws std::bad_alloc
    static void DestroyInstance();

private:
    bool IsStale(DEVINST devnode);
    void Rebuild(KvUtils::CProgressAggregator* progress);

    std::map<DEVINST, std::list<DEVINST>> m_children;
    std::map<DEVINST, DEVINST> m_parents;
    CRITICAL_SECTION m_childrenLock;
    CRITICAL_SECTION m_parentLock;
};

} // namespace KvDeviceManager
