// The program's run from its command line: the user-interface library to load and the life cycle.
#include "app/TessaroBusinessLogicFactory.h"

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/CommandLine.h"
#include "foundation/utils/PathUtils.h"

KV_LOG_SOURCE_FILE();

namespace KvTessaro
{

std::wstring DefaultUILibraryPath(const std::wstring& programPath)
{
    return KvUtils::CPathUtils::StripExtension(programPath) + L"UI.dll";
}

int RunProgram(const wchar_t* commandLineText)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::RunProgram");
    KvUtils::CCommandLine commandLine(nullptr);
    // The pseudo flag, the command-line text and the library path travel together to RunLifeCycle
    // in one argument set.
    KvBusinessLogic::LifeCycleArguments arguments;
    arguments.pseudo = commandLine.HasOption(L"pseudo");
    arguments.commandLine = commandLineText;
    if (!commandLine.GetOption(L"uiDll", arguments.libraryPath) || arguments.libraryPath.empty())
    {
        wchar_t programPath[512] = {};
        const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), programPath, 512);
        // A path truncated at 512 characters is passed as empty, the same as in Program.cpp.
        arguments.libraryPath = DefaultUILibraryPath(std::wstring(programPath, length < 512 ? length : 0));
    }
    CTessaroBusinessLogicFactory factory;
    // The factory is local but lives until RunLifeCycle returns, so the application object it
    // hands out by reference stays valid for the whole run.
    return KV_LOG_RETURN(KvBusinessLogic::RunLifeCycle(factory.GetBusinessLogic(), arguments));
}

} // namespace KvTessaro
