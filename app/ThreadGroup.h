#pragma once
// The threads of one parallel step (queries, updates): started through the kernel wrapper and
// joined in groups, since one wait takes at most MAXIMUM_WAIT_OBJECTS handles and a fleet may be
// larger than that.
#include "foundation/winapi/KernelApi.h"

#include <vector>

namespace KvTessaro
{

class CThreadGroup
{
public:
    CThreadGroup() = default;
    // Joins what still runs.
    ~CThreadGroup();
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;

    // Starts one thread running at once; false when it could not be started (the slot is kept so
    // the failure is traced when the handles are closed).
    bool Start(LPTHREAD_START_ROUTINE procedure, void* data);
    // Waits until every started thread has ended. Each thread bounds its own work by time-outs.
    void WaitAll();
    // Closes every handle; a thread that never started is traced instead.
    void CloseAll();
    size_t GetStartedCount() const;

private:
    std::vector<HANDLE> m_threads;
};

} // namespace KvTessaro
