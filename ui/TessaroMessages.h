// The registered window messages by which the UI object tells the current dialog about the program's
// changes (device list changed, close the overall progress, update run ended).
#pragma once

#include <windows.h>

namespace KvTessaroUI {

extern UINT g_msgMediatorUpdate;          // "commdlg_FindReplace"
extern UINT g_msgCloseOverallProgressBar; // "commdlg_ColorOK"
extern UINT g_msgEnableDeviceList;        // "commdlg_help"

} // namespace KvTessaroUI
