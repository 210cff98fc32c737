// A user-interface library that lacks "DestroyUIInstance": the program must refuse it cleanly.
#include <windows.h>

#include "app/UISeam.h"

extern "C" __declspec(dllexport) KvBusinessLogic::IUISide* CreateUIInstance(KvBusinessLogic::IEXESide*)
{
    return nullptr;
}
