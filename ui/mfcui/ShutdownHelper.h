// The process-wide message by which other programs ask the dialogs of one model to close.
#pragma once

#include <windows.h>

#include <string>

namespace KvUtils {

class CShutdownHelper {
public:
    // "WM_Orv_SHUTDOWN_MESSAGE_" + the model name with each blank replaced by "_".
    static std::wstring GetShutdownMessageName(const std::wstring& modelName);
    // The registered id of that name.
    static UINT GetWmShutdownMessage(const std::wstring& modelName);
};

} // namespace KvUtils
