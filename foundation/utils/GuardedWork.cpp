/*
 * Runs one piece of work inside a single try block and turns any exception that escapes it into an
 * HRESULT, logging which kind of exception escaped under the given name.
 */
#include "foundation/utils/GuardedWork.h"

#include <comdef.h>

#include <exception>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/Win32Exception.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

HRESULT RunGuardedWork(const wchar_t* what, const std::function<HRESULT()>& work)
{
    KV_LOG_FUNCTION_PARAMS(g_pLogUtils, L"KvUtils::RunGuardedWork", L"%s", what);
    // Kept alive across the whole try block, so that a structured exception raised by the work
    // arrives here as a C++ exception the handlers below can catch.
    CSeTranslatorScope translate;
    try {
        return KV_LOG_RETURN(work());
    } catch (const _com_error& e) {
        KV_LOG_ERROR(L"%s threw _com_error %X", what, static_cast<unsigned>(e.Error()));
        // Example: a _com_error of 0x80070005 returns 0x00000005.
        return KV_LOG_RETURN(static_cast<HRESULT>(static_cast<DWORD>(e.Error()) & 0xFFFF));
    } catch (const CWin32Exception& e) {
        KV_LOG_ERROR(L"%s threw CWin32Exception %X (%s)", what, static_cast<unsigned>(e.GetCode()), e.GetDescription());
        return KV_LOG_RETURN(static_cast<HRESULT>(e.GetCode()));
    } catch (const std::exception& e) {
        KV_LOG_ERROR(L"%s threw std::exception(%S)", what, e.what());
        return KV_LOG_RETURN(kUnhandledExceptionResult);
    } catch (...) {
        KV_LOG_ERROR(L"%s threw an unknown exception", what);
        return KV_LOG_RETURN(kUnhandledExceptionResult);
    }
}

} // namespace KvUtils
