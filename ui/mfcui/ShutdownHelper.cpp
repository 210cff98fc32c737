// The wrapper headers bring winsock2.h, which must come before windows.h.
#include "foundation/winapi/UserApi.h"
#include "ui/mfcui/ShutdownHelper.h"

#include "ui/mfcui/TessaroUILog.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

std::wstring CShutdownHelper::GetShutdownMessageName(const std::wstring& modelName)
{
    // Blanks become underscores, so a model named "A B" gives the prefix followed by "A_B". Each
    // process that registers the same name gets the same id.
    std::wstring name = L"WM_Orv_SHUTDOWN_MESSAGE_" + modelName;
    for (wchar_t& c : name) {
        if (c == L' ') {
            c = L'_';
        }
    }
    return name;
}

UINT CShutdownHelper::GetWmShutdownMessage(const std::wstring& modelName)
{
    KvLogging::CLogFunctionT<int> kvLogFunction(g_pLogTessaroUI, KV_LOG_THIS_SOURCE_FILE(),
                                                 L"KvUtils::CShutdownHelper::GetWmShutdownMessage", __LINE__,
                                                 L"GetWmShutdownMessage(%s)", modelName.c_str());
    const std::wstring name = GetShutdownMessageName(modelName);
    const UINT id = g_pUserApi->RegisterWindowMessage(name.c_str());
    // Return stores the id, so the trace's exit line logs it.
    return static_cast<UINT>(kvLogFunction.Return(static_cast<int>(id)));
}

} // namespace KvUtils
