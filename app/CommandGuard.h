#pragma once
// The catch ladder of a command's work. The command thread catches nothing, so each command runs its
// work through this and reports the outcome as its result.
#include <windows.h>

#include <functional>

namespace KvBusinessLogic
{

// ERROR_UNHANDLED_EXCEPTION, which MinGW's headers lack: the result of an exception nobody expected.
constexpr HRESULT kUnhandledExceptionResult = 574;

// Runs the work with structured exceptions translated on this thread. Returns the work's result, or
// for an escaping exception: the low 16 bits of a _com_error, the code of a structured exception,
// or ERROR_UNHANDLED_EXCEPTION (574) for any other exception. `what` names the work in the trace.
HRESULT RunCommandWork(const wchar_t* what, const std::function<HRESULT()>& work);

} // namespace KvBusinessLogic
