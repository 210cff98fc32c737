#include "app/ThreadGroup.h"

#include <algorithm>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

CThreadGroup::~CThreadGroup()
{
    // An early way out (an exception) must neither leak handles nor leave threads running on rows
    // that the caller may free next.
    if (m_threads.empty())
        return;
    WaitAll();
    for (HANDLE thread : m_threads)
        if (thread != nullptr)
            g_pKernelApi->CloseHandle(thread);
}

bool CThreadGroup::Start(LPTHREAD_START_ROUTINE procedure, void* data)
{
    // The slot first: a thread that runs is always joined, even when the list could not grow.
    m_threads.push_back(nullptr);
    m_threads.back() = g_pKernelApi->CreateThread(nullptr, 0, procedure, data, 0, nullptr);
    return m_threads.back() != nullptr;
}

void CThreadGroup::WaitAll()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CThreadGroup::WaitAll");
    std::vector<HANDLE> started;
    for (HANDLE thread : m_threads)
        if (thread != nullptr)
            started.push_back(thread);
    for (size_t first = 0; first < started.size(); first += MAXIMUM_WAIT_OBJECTS)
    {
        const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, started.size() - first));
        const DWORD wait = g_pKernelApi->WaitForMultipleObjects(count, &started[first], TRUE, INFINITE);
        if (wait == WAIT_FAILED)
        {
            // Never leave a thread running on data the caller frees next: join one by one.
            KV_LOG_ERROR(L"WaitForMultipleObjects failed (%u); waiting for each thread", GetLastError());
            for (DWORD i = 0; i < count; ++i)
                g_pKernelApi->WaitForSingleObject(started[first + i], INFINITE);
        }
    }
}

void CThreadGroup::CloseAll()
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::CThreadGroup::CloseAll");
    for (HANDLE& thread : m_threads)
    {
        if (thread == nullptr)
        {
            KV_LOG_ERROR(L"Unable to perform CloseHandle as handle is NULL!");
            continue;
        }
        g_pKernelApi->CloseHandle(thread);
        thread = nullptr;
    }
    m_threads.clear();
}

size_t CThreadGroup::GetStartedCount() const
{
    return static_cast<size_t>(std::count_if(m_threads.begin(), m_threads.end(), [](HANDLE h) { return h != nullptr; }));
}

} // namespace KvTessaro
