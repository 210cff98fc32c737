#pragma once
// The catch ladder of work that nothing may leave: a command's work, the body of every thread the
// program starts, and every callback another component makes into it (a COM notification, a
// discovery search). An exception that left a thread would end the whole process; one that left
// a COM method would unwind through the caller's frames.
#include <windows.h>

#include <functional>

namespace KvUtils {

// ERROR_UNHANDLED_EXCEPTION, which MinGW's headers lack: the result of an exception nobody expected.
constexpr HRESULT kUnhandledExceptionResult = 574;

// Runs the work with structured exceptions translated on this thread. Returns the work's result, or
// for an escaping exception: the low 16 bits of a _com_error, the code of a structured exception,
// or ERROR_UNHANDLED_EXCEPTION (574) for any other exception. `what` names the work in the trace.
HRESULT RunGuardedWork(const wchar_t* what, const std::function<HRESULT()>& work);

} // namespace KvUtils
