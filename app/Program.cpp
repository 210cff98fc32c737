/*
 * Runs the program from its command line: the user-interface library comes from the uiDll option,
 * or else sits beside the executable. The factory's application object then goes through Init,
 * SetPseudo, SetCommandLine, LoadUI, Run and DeInit. The exit code is that of the first step that
 * failed, or else the result of Run.
 */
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
    // The suffix is joined straight to the stripped path with no separator, so C:\Apps\Tessaro.exe
    // gives C:\Apps\TessaroUI.dll.
    return KvUtils::CPathUtils::StripExtension(programPath) + L"UI.dll";
}

int RunProgram(const wchar_t* commandLineText)
{
    KV_LOG_FUNCTION(g_pLogTessaro, L"KvTessaro::RunProgram");
    KvUtils::CCommandLine commandLine(nullptr);
    const bool pseudo = commandLine.HasOption(L"pseudo");
    std::wstring libraryPath;
    // An option that is given but empty counts as absent, so the default path beside the program
    // is used.
    if (!commandLine.GetOption(L"uiDll", libraryPath) || libraryPath.empty())
    {
        wchar_t programPath[512] = {};
        const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), programPath, 512);
        // GetModuleFileNameW returns the full buffer size when it cuts the path short. The length
        // is then taken as 0, so an empty program path is passed rather than a truncated one.
        libraryPath = DefaultUILibraryPath(std::wstring(programPath, length < 512 ? length : 0));
    }
    const std::wstring uiArgument;

    CTessaroBusinessLogicFactory factory;
    KvBusinessLogic::CBusinessLogic& businessLogic = factory.GetBusinessLogic();
    HRESULT code = businessLogic.Init();
    if (code != S_OK)
        return KV_LOG_RETURN(static_cast<int>(code));
    businessLogic.SetPseudo(pseudo);
    businessLogic.SetCommandLine(commandLineText);
    code = businessLogic.LoadUI(uiArgument, libraryPath, true);
    if (code == S_OK)
        code = businessLogic.Run(true);
    // DeInit also runs after LoadUI or Run fails; only a failed Init returns without it.
    businessLogic.DeInit();
    return KV_LOG_RETURN(static_cast<int>(code));
}

} // namespace KvTessaro
