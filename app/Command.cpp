// Commands, their invoker and the receivers that queue and serve them.
#include <windows.h>
#include <process.h>

#include "app/UISeam.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Win32Exception.h"

KV_LOG_SOURCE_FILE();

namespace KvBusinessLogic
{

CCommand::CCommand(CCommandReceiver* receiver, CCommandInvoker* invoker)
    : m_receiver(receiver), m_invoker(invoker), m_result(S_OK)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommand::CCommand");
}

CCommand::~CCommand()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommand::~CCommand");
}

CCommandInvoker::~CCommandInvoker() {}

// Frees a command with delete; the receivers below free commands only through the command's
// invoker, never directly.
void CCommandInvoker::Delete(CCommand* command)
{
    delete command;
}

// ---------------------------------------------------------------------------------------------------

CCommandReceiver::CCommandReceiver() : m_semaphore(nullptr), m_stopEvent(nullptr)
{
    InitializeCriticalSection(&m_queueLock);
    InitializeCriticalSection(&m_waitLock);
}

CCommandReceiver::~CCommandReceiver()
{
    // Handles are closed before the remaining commands are freed; the qualified call runs this
    // class's CloseHandles.
    CCommandReceiver::CloseHandles();
    // Commands still queued here were never announced or served; free them like a stop would.
    for (CCommand* command : m_queue)
        if (command != nullptr && command->GetInvoker() != nullptr)
            command->GetInvoker()->Delete(command);
    m_queue.clear();
    DeleteCriticalSection(&m_waitLock);
    DeleteCriticalSection(&m_queueLock);
}

HRESULT CCommandReceiver::Queue(CCommand* command)
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommandReceiver::Queue");
    KvUtils::CCriticalSectionLock lock(m_queueLock);
    // The semaphore is released only once Initialize has created it; before that, commands are
    // queued without being counted.
    m_queue.push_back(command);
    if (m_semaphore != nullptr)
        ReleaseSemaphore(m_semaphore, 1, nullptr);
    return S_OK;
}

void CCommandReceiver::Stop()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommandReceiver::Stop");
    // The event is auto-reset, so one waiting WaitAndProcess consumes the stop; before Initialize,
    // and after ServeStop has closed the event, this does nothing.
    if (m_stopEvent != nullptr)
        SetEvent(m_stopEvent);
}

HRESULT CCommandReceiver::Initialize()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommandReceiver::Initialize");
    // Starts at 0 with the largest LONG as its maximum, so its count follows the number of queued
    // commands.
    m_semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (m_semaphore == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"CreateSemaphore();");
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_stopEvent == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"CreateEvent()");
        // The semaphore is closed again so a failed Initialize leaves no handle open.
        CloseHandle(m_semaphore);
        m_semaphore = nullptr;
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    return S_OK;
}

void CCommandReceiver::CloseHandles()
{
    if (m_stopEvent != nullptr)
    {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    if (m_semaphore != nullptr)
    {
        CloseHandle(m_semaphore);
        m_semaphore = nullptr;
    }
}

int CCommandReceiver::WaitAndProcess()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CCommandReceiver::WaitAndProcess");
    KV_LOG_INFO(0, L"crit=%p, thread id=0x%X", &m_waitLock, GetCurrentThreadId());
    // Only one thread serves at a time; this lock is separate from the queue lock, so Queue is not
    // blocked while a wait is in progress.
    KvUtils::CCriticalSectionLock serving(m_waitLock);
    // ServeStop clears only the stop event, so a live semaphore with no stop event marks a
    // receiver that has already stopped.
    if (m_stopEvent == nullptr && m_semaphore != nullptr)
        return kStopped; // a stop was served before
    for (;;)
    {
        // The stop event comes first: when both handles are signalled the wait reports index 0, so
        // a stop wins over pending commands.
        HANDLE handles[2] = {m_stopEvent, m_semaphore};
        const DWORD wait = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0)
            return ServeStop();
        if (wait == WAIT_OBJECT_0 + 1)
            return ServeCommand();
        // WAIT_OBJECT_0 + 2 means input arrived in the thread's message queue; any other value,
        // WAIT_FAILED included, ends serving.
        if (wait != WAIT_OBJECT_0 + 2)
            return kWaitFailed;
        // The serving thread may own windows and apartment objects: keep its messages flowing.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

int CCommandReceiver::ServeStop()
{
    KvUtils::CCriticalSectionLock lock(m_queueLock);
    // Commands still queued are freed without being executed.
    while (!m_queue.empty())
    {
        CCommand* command = m_queue.front();
        m_queue.pop_front();
        if (command != nullptr && command->GetInvoker() != nullptr)
            command->GetInvoker()->Delete(command);
    }
    // Clearing the handle marks the stop as served, which is what the check at the start of
    // WaitAndProcess tests.
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    return kStopped;
}

int CCommandReceiver::ServeCommand()
{
    CCommand* command = nullptr;
    {
        KvUtils::CCriticalSectionLock lock(m_queueLock);
        // A semaphore count with no queued command behind it is reported as kQueueWasEmpty.
        if (m_queue.empty())
            return kQueueWasEmpty;
        command = m_queue.front();
        m_queue.pop_front();
    }
    // A null command is reported as executed.
    if (command == nullptr)
        return kCommandExecuted;
    // Not under the queue lock: a command may queue further commands.
    command->Execute();
    if (command->GetInvoker() != nullptr)
        command->GetInvoker()->Delete(command);
    return kCommandExecuted;
}

// ---------------------------------------------------------------------------------------------------

CThreadedCommandReceiver::CThreadedCommandReceiver() : m_thread(nullptr) {}

CThreadedCommandReceiver::~CThreadedCommandReceiver() {}

HRESULT CThreadedCommandReceiver::Initialize()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CThreadedCommandReceiver::Initialize");
    const HRESULT hr = CCommandReceiver::Initialize();
    if (hr != S_OK)
    {
        KV_LOG_ERROR(L"%s failed", L"CCommandReceiver::Initialize()");
        return KV_LOG_RETURN(hr);
    }
    // The thread gets this pointer, so the object must outlive the thread; UnInitialize joins it.
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TargetReceiverThreadStub, this, 0, nullptr));
    if (m_thread == nullptr)
    {
        const DWORD error = GetLastError();
        KV_LOG_ERROR(L"_beginthreadex(...TargetReceiverThreadStub...);");
        // The semaphore and stop event created above stay open here; UnInitialize or the
        // destructor closes them.
        return KV_LOG_RETURN(static_cast<HRESULT>(error));
    }
    return S_OK;
}

unsigned __stdcall CThreadedCommandReceiver::TargetReceiverThreadStub(void* receiver)
{
    KvUtils::CSeTranslatorScope translate;
    // The apartment is left only if it was entered; when CoInitializeEx fails, the loop still
    // runs.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = static_cast<CThreadedCommandReceiver*>(receiver)->TargetReceiverThread();
    if (SUCCEEDED(com))
        CoUninitialize();
    return static_cast<unsigned>(result);
}

int CThreadedCommandReceiver::TargetReceiverThread()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CThreadedCommandReceiver::TargetReceiverThread");
    int lastResult = 0;
    for (;;)
    {
        // While paused the thread polls every 50 ms instead of serving, and lastResult keeps its
        // previous value.
        if (IsPaused())
            Sleep(50);
        else
            lastResult = WaitAndProcess();
        if (lastResult == kStopped)
            return 0;
        // A signalled stop is consumed here (auto-reset); a failed test ends the loop as well.
        if (WaitForSingleObject(GetStopEvent(), 0) != WAIT_TIMEOUT)
            return lastResult;
    }
}

int CThreadedCommandReceiver::UnInitialize()
{
    KV_LOG_FUNCTION(g_pLogBusinessLogicLib, L"KvBusinessLogic::CThreadedCommandReceiver::UnInitialize");
    Stop();
    int result = 0;
    if (m_thread != nullptr)
    {
        // result is the code of the wait (WAIT_OBJECT_0 once the thread has ended), not the
        // thread's exit code.
        result = static_cast<int>(WaitForSingleObject(m_thread, INFINITE));
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    // Closed only after the thread has been joined, so the thread never waits on a closed handle.
    CloseHandles();
    return result;
}

} // namespace KvBusinessLogic
