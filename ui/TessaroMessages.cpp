#include "ui/TessaroMessages.h"

namespace KvTessaroUI {

// Registered when the library is loaded; message maps read the variables when a message arrives.
UINT g_msgMediatorUpdate = ::RegisterWindowMessageW(L"commdlg_FindReplace");
UINT g_msgCloseOverallProgressBar = ::RegisterWindowMessageW(L"commdlg_ColorOK");
UINT g_msgEnableDeviceList = ::RegisterWindowMessageW(L"commdlg_help");

} // namespace KvTessaroUI
