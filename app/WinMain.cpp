// The entry point of UnitRefresh.
#include <windows.h>

#include "app/TessaroBusinessLogicFactory.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int)
{
    return KvTessaro::RunProgram(commandLine);
}
