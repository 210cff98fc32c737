/*
 * Keeps a process-wide map of devnode parents and children. The map is built by matching each
 * devnode's instance part against the ParentIdPrefix value that other devnodes carry under their
 * Enum key. The single instance exists between CreateInstance and DestroyInstance, and Instance
 * answers null outside that span. Lookups call RefreshMap first, which rebuilds the whole map when
 * the entries for the devnode asked about no longer agree with the registry. m_childrenLock and
 * m_parentLock guard the two maps.
 */
#include "devices/DevNodeCache.h"

#include <string>

#include "devices/DevNode.h"
#include "devices/DeviceManagerInternal.h"
#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"
#include "foundation/winapi/SetupApi.h"

namespace KvDeviceManager
{

KV_DEVMGR_LOG_SOURCE_FILE(L"DevNodeCache");

namespace
{

CDevNodeCache* g_pDevNodeCache = nullptr;

std::wstring ParentIdPrefixOf(DEVINST devnode)
{
    std::wstring prefix;
    // An absent or unreadable value leaves the prefix empty, and the map treats such a devnode as
    // having no children.
    CDevNode(devnode).GetEnumValue(L"ParentIdPrefix", prefix);
    return prefix;
}

bool InstancePartBeginsWith(DEVINST devnode, const std::wstring& prefix)
{
    std::wstring part;
    return CDevNode(devnode).GetInstancePart(part) && part.compare(0, prefix.size(), prefix) == 0;
}

// Releases the full enumeration on every way out, also when an allocation failure passes.
class CEnumeration
{
public:
    CEnumeration()
        : m_set(g_pSetupApi->SetupDiGetClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PROFILE))
    {
    }
    ~CEnumeration()
    {
        if (IsValid() && !g_pSetupApi->SetupDiDestroyDeviceInfoList(m_set))
        {
            KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeCache::RefreshMap");
            KV_LOG_ERROR(L"DestroyDeviceInfoList failed with err = %d", static_cast<int>(GetLastError()));
        }
    }
    CEnumeration(const CEnumeration&) = delete;
    CEnumeration& operator=(const CEnumeration&) = delete;
    bool IsValid() const { return m_set != INVALID_HANDLE_VALUE && m_set != nullptr; }
    HDEVINFO Get() const { return m_set; }

private:
    HDEVINFO m_set;
};

} // namespace

CDevNodeCache::CDevNodeCache()
{
    InitializeCriticalSection(&m_childrenLock);
    InitializeCriticalSection(&m_parentLock);
}

CDevNodeCache::~CDevNodeCache()
{
    DeleteCriticalSection(&m_parentLock);
    DeleteCriticalSection(&m_childrenLock);
}

CDevNodeCache* CDevNodeCache::Instance()
{
    return g_pDevNodeCache;
}

void CDevNodeCache::CreateInstance()
{
    // A second call keeps the existing instance.
    if (g_pDevNodeCache == nullptr)
        g_pDevNodeCache = new CDevNodeCache();
}

void CDevNodeCache::DestroyInstance()
{
    delete g_pDevNodeCache;
    // After this, Instance answers null, and CDevNode's parent and child lookups return false.
    g_pDevNodeCache = nullptr;
}

void CDevNodeCache::RefreshMap(DEVINST devnode, KvUtils::CProgressAggregator* progress, bool force)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeCache::RefreshMap");
    // Always children lock first, then parent lock: the one order every holder of both keeps.
    KvUtils::CCriticalSectionLock childrenLock(m_childrenLock);
    KvUtils::CCriticalSectionLock parentLock(m_parentLock);
    // Two progress steps surround the staleness check and the rebuild. Their answers are not
    // checked, so a refresh cannot be cancelled.
    KvUtils::CProgressAggregator outer(progress, 2);
    const bool stale = force || IsStale(devnode);
    outer.Step(0);
    if (stale)
        Rebuild(&outer);
    outer.Step(0);
}

bool CDevNodeCache::IsStale(DEVINST devnode)
{
    const auto parentEntry = m_parents.find(devnode);
    // A devnode the last rebuild did not see is always stale.
    if (parentEntry == m_parents.end())
        return true;
    // When the recorded parent has a child list, the parent's prefix must still begin this
    // devnode's instance part.
    if (m_children.count(parentEntry->second) != 0)
    {
        const std::wstring parentPrefix = ParentIdPrefixOf(parentEntry->second);
        if (parentPrefix.empty() || !InstancePartBeginsWith(devnode, parentPrefix))
            return true;
    }
    const auto childEntry = m_children.find(devnode);
    const std::wstring ownPrefix = ParentIdPrefixOf(devnode);
    // A devnode with no child list is stale only if it has since gained a prefix.
    if (childEntry == m_children.end())
        return !ownPrefix.empty();
    // A lost prefix or an empty child list counts as stale, and so does any child whose instance
    // part no longer begins with the prefix.
    if (ownPrefix.empty() || childEntry->second.empty())
        return true;
    for (DEVINST child : childEntry->second)
        if (!InstancePartBeginsWith(child, ownPrefix))
            return true;
    return false;
}

void CDevNodeCache::Rebuild(KvUtils::CProgressAggregator* progress)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CDevNodeCache::Rebuild");
    KvUtils::CProgressAggregator inner(progress, 2);
    // Old entries are cleared first, so a failed enumeration leaves both maps empty and every
    // devnode reads as stale on the next lookup.
    m_children.clear();
    m_parents.clear();
    CEnumeration enumeration;
    if (!enumeration.IsValid())
    {
        KV_LOG_ERROR(L"GetClassDevs failed with err = %d", static_cast<int>(GetLastError()));
        return;
    }
    // Ordinal text order of the prefixes; the first devnode enumerated keeps a shared prefix.
    std::map<std::wstring, DEVINST> prefixes;
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    for (DWORD index = 0; g_pSetupApi->SetupDiEnumDeviceInfo(enumeration.Get(), index, &info); ++index)
    {
        inner.SetMessage(0);  // the enumeration cannot be cancelled
        // Every devnode starts with parent 0, which means none.
        m_parents.emplace(info.DevInst, 0);
        const std::wstring prefix = ParentIdPrefixOf(info.DevInst);
        if (!prefix.empty())
        {
            // Only devnodes with a prefix get a child list, and it stays empty until the second
            // pass.
            m_children.emplace(info.DevInst, std::list<DEVINST>());
            prefixes.emplace(prefix, info.DevInst);
        }
        // cbSize is set again before the next enumeration call, which needs it in place.
        info.cbSize = sizeof(info);
    }
    inner.Step(0);
    if (!m_parents.empty())
    {
        // The second pass takes one progress step per devnode.
        KvUtils::CProgressAggregator perDevnode(&inner, static_cast<unsigned>(m_parents.size()));
        for (auto& entry : m_parents)
        {
            std::wstring part;
            const bool hasPart = CDevNode(entry.first).GetInstancePart(part);
            perDevnode.Step(0);
            if (!hasPart)
                continue;
            // With a prefix "7&2a" owned by devnode P, an instance part "7&2a&0&1" makes the
            // devnode a child of P. The first prefix that matches wins, and the search stops
            // there.
            for (const auto& prefix : prefixes)
            {
                // A devnode is never its own parent: that would make its subtree endless.
                if (prefix.second == entry.first || part.compare(0, prefix.first.size(), prefix.first) != 0)
                    continue;
                m_children[prefix.second].push_back(entry.first);
                entry.second = prefix.second;
                break;
            }
        }
    }
    inner.Step(0);
}

bool CDevNodeCache::GetFirstChild(DEVINST& child, DEVINST devnode, KvUtils::CProgressAggregator* progress)
{
    // The refresh happens before locking, because RefreshMap takes both locks itself, children
    // first.
    RefreshMap(devnode, progress, false);
    KvUtils::CCriticalSectionLock lock(m_childrenLock);
    const auto entry = m_children.find(devnode);
    if (entry == m_children.end() || entry->second.empty())
        return false;
    // The answer is the first devnode the second pass appended to this list.
    child = entry->second.front();
    return true;
}

bool CDevNodeCache::GetNextSibling(DEVINST& sibling, DEVINST devnode)
{
    RefreshMap(devnode, nullptr, false);
    DEVINST parent = 0;
    // A devnode without a recorded parent has no siblings here.
    if (!GetParent(parent, devnode))
        return false;
    KvUtils::CCriticalSectionLock lock(m_childrenLock);
    const auto entry = m_children.find(parent);
    if (entry == m_children.end())
        return false;
    for (auto it = entry->second.begin(); it != entry->second.end(); ++it)
    {
        if (*it != devnode)
            continue;
        // The answer is the entry after devnode in its parent's list, so the last child has no
        // next sibling.
        if (++it == entry->second.end())
            return false;
        sibling = *it;
        return true;
    }
    return false;
}

bool CDevNodeCache::GetParent(DEVINST& parent, DEVINST devnode)
{
    // No refresh is done here; CDevNode::GetParent refreshes before calling this.
    KvUtils::CCriticalSectionLock lock(m_parentLock);
    const auto entry = m_parents.find(devnode);
    if (entry == m_parents.end() || entry->second == 0)
        return false;
    parent = entry->second;
    return true;
}

} // namespace KvDeviceManager
