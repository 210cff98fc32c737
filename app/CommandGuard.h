#pragma once
// The catch ladder of a command's work, and of the work of every thread the program starts. The
// command thread catches nothing, so each command runs its work through this and reports the outcome
// as its result; an exception that left a thread would end the whole process.
#include <windows.h>

#include <functional>
#include <utility>

#include "foundation/utils/GuardedWork.h"

namespace KvBusinessLogic
{

using KvUtils::kUnhandledExceptionResult;

// A command's work through the program's one catch ladder (KvUtils::RunGuardedWork): its result, or
// the code of the exception that tried to leave it.
inline HRESULT RunCommandWork(const wchar_t* what, const std::function<HRESULT()>& work)
{
    return KvUtils::RunGuardedWork(what, work);
}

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
