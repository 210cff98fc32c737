#pragma once
// The catch ladder of a command's work, and of the work of every thread the program starts. The
// command thread catches nothing, so each command runs its work through this and reports the outcome
// as its result; an exception that left a thread would end the whole process.
#include <windows.h>

#include <functional>
#include <utility>

namespace KvBusinessLogic
{

// ERROR_UNHANDLED_EXCEPTION, which MinGW's headers lack: the result of an exception nobody expected.
constexpr HRESULT kUnhandledExceptionResult = 574;

// Runs the work with structured exceptions translated on this thread. Returns the work's result, or
// for an escaping exception: the low 16 bits of a _com_error, the code of a structured exception,
// or ERROR_UNHANDLED_EXCEPTION (574) for any other exception. `what` names the work in the trace.
HRESULT RunCommandWork(const wchar_t* what, const std::function<HRESULT()>& work);

// Runs its action when the scope ends, however it ends: what a waiting screen must always be told.
// What the action throws is traced and dropped.
class CAtScopeExit
{
public:
    explicit CAtScopeExit(std::function<void()> action) : m_action(std::move(action)) {}
    ~CAtScopeExit();
    CAtScopeExit(const CAtScopeExit&) = delete;
    CAtScopeExit& operator=(const CAtScopeExit&) = delete;

private:
    std::function<void()> m_action;
};

} // namespace KvBusinessLogic
