// CScopedTimeouts: the changes of every live guard, kept per client and time-out, so that guards
// that hold one client end in any order.
#include "io/httpclient/ScopedTimeouts.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace KvIOStack {

namespace {
// One guard's change of one time-out: a floor (AtLeast) or the value itself (Set).
struct GuardedTimeoutChange {
    const CScopedTimeouts* guard;
    bool atLeast;
    DWORD ms;
};

// A time-out of one client while guards change it: the value it had before the first of them, and
// the live changes in the order they were made.
struct GuardedTimeout {
    DWORD own;
    std::vector<GuardedTimeoutChange> changes;
};

typedef std::map<std::pair<const IHTTPClient*, int>, GuardedTimeout> GuardedTimeoutMap;

// The guards of one client may live on several threads (the jobs of one service).
std::mutex& GuardedTimeoutsLock()
{
    static std::mutex lock;
    return lock;
}

GuardedTimeoutMap& GuardedTimeouts()
{
    static GuardedTimeoutMap guarded;
    return guarded;
}

DWORD GuardedValue(const GuardedTimeout& guarded)
{
    DWORD value = guarded.own;
    for (const GuardedTimeoutChange& change : guarded.changes)
        value = change.atLeast ? std::max(value, change.ms) : change.ms;
    return value;
}

DWORD GetTimeout(IDeviceConnection* connection, CScopedTimeouts::Which which)
{
    switch (which) {
    case CScopedTimeouts::Open: return connection->GetOpenTimeout();
    case CScopedTimeouts::Read: return connection->GetReadTimeout();
    default: return connection->GetWriteTimeout();
    }
}

void PutTimeout(IDeviceConnection* connection, CScopedTimeouts::Which which, DWORD ms)
{
    switch (which) {
    case CScopedTimeouts::Open: connection->SetOpenTimeout(ms); break;
    case CScopedTimeouts::Read: connection->SetReadTimeout(ms); break;
    default: connection->SetWriteTimeout(ms); break;
    }
}
} // namespace

void CScopedTimeouts::Change(Which which, DWORD ms, bool atLeast)
{
    IDeviceConnection* connection = m_pClient ? m_pClient->GetDeviceConnection() : nullptr;
    if (connection == nullptr)
        return;
    std::lock_guard<std::mutex> lock(GuardedTimeoutsLock());
    GuardedTimeoutMap& all = GuardedTimeouts();
    const GuardedTimeoutMap::key_type key(m_pClient.Get(), which);
    GuardedTimeoutMap::iterator guarded = all.find(key);
    if (guarded == all.end()) {
        // A floor the time-out already meets changes nothing while no other guard holds it.
        if (atLeast && GetTimeout(connection, which) >= ms)
            return;
        guarded = all.emplace(key, GuardedTimeout{GetTimeout(connection, which), {}}).first;
    }
    guarded->second.changes.push_back(GuardedTimeoutChange{this, atLeast, ms});
    m_changed[which] = true;
    PutTimeout(connection, which, GuardedValue(guarded->second));
}

void CScopedTimeouts::Restore()
{
    IDeviceConnection* connection = m_pClient ? m_pClient->GetDeviceConnection() : nullptr;
    std::lock_guard<std::mutex> lock(GuardedTimeoutsLock());
    GuardedTimeoutMap& all = GuardedTimeouts();
    for (int which = Open; which <= Write; ++which) {
        if (!m_changed[which])
            continue;
        m_changed[which] = false;
        const GuardedTimeoutMap::iterator guarded = all.find(GuardedTimeoutMap::key_type(m_pClient.Get(), which));
        if (guarded == all.end())
            continue;
        std::vector<GuardedTimeoutChange>& changes = guarded->second.changes;
        changes.erase(std::remove_if(changes.begin(), changes.end(),
                                     [this](const GuardedTimeoutChange& change) { return change.guard == this; }),
                      changes.end());
        const DWORD value = GuardedValue(guarded->second);
        if (changes.empty())
            all.erase(guarded);
        if (connection)
            PutTimeout(connection, static_cast<Which>(which), value);
    }
}

} // namespace KvIOStack
