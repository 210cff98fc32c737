#pragma once
#include "app/BusinessLogic.h"
#include "app/TessaroMediator.h"

namespace KvTessaro
{

// The program's factory: the application object and the update mediator.
typedef KvBusinessLogic::CBusinessLogicFactory<CTessaroMediator> CTessaroBusinessLogicFactory;

// The user-interface library beside the program: its path without extension followed by "UI.dll".
std::wstring DefaultUILibraryPath(const std::wstring& programPath);

// The program's run: Init, SetPseudo, SetCommandLine, LoadUI, Run and DeInit; the exit code is that
// of the first step that failed, else the result of Run.
int RunProgram(const wchar_t* commandLineText);

} // namespace KvTessaro
