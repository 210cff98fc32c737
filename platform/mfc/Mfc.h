// The small class library the dialogs of the user-interface library stand on.
#pragma once

#include "platform/mfc/Controls.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/ListCtrl.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
