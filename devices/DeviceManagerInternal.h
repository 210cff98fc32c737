#pragma once
// Shared by the sources of the device-manager library: its log module, the source names the
// per-source log settings use (DevNode, DevNodeCache, USBDevice, PrintUtil ...), its constants and
// its text comparisons and UUID texts.
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

#include "foundation/utils/StringUtils.h"

#define KV_DEVMGR_LOG_SOURCE_FILE(name) KV_LOG_SOURCE_FILE_NAMED(name)

// The trace of a device-manager operation.
#define KV_DEVMGR_LOG_FUNCTION(qualifiedName) KV_LOG_FUNCTION(&KvLogModule_DeviceManagerLib(), qualifiedName)

namespace KvDeviceManager {
// SetupAPI's device-installation message that removes a device (DIF_REMOVE).
constexpr int kMessageUninstall = 6;
// EnumPrinters: local printers, connections and network queues.
constexpr DWORD kPrinterEnumFlags = 0x46;
// The device record's registry names: its key and the value naming the device instance.
constexpr wchar_t kDeviceInfo[] = L"DeviceInfo";
constexpr wchar_t kInstanceId[] = L"DeviceInstanceId";

// Device identifiers, identities and names compare without regard to case. One definition for the
// whole library: file-local ones of one name would overload each other silently in a batch.
inline bool BeginsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}
// Whether part occurs in text at or after the index from.
inline bool ContainsNoCase(const std::wstring& text, const std::wstring& part, size_t from = 0)
{
    return KvUtils::CaseInsensitiveString(text.c_str()).find(part.c_str(), from) != KvUtils::CaseInsensitiveString::npos;
}
// Eight, four, four, four and twelve hexadecimal digits between hyphens.
inline bool IsUuidText(const std::wstring& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (i == 8 || i == 13 || i == 18 || i == 23 ? c != L'-' : !hex)
            return false;
    }
    return true;
}
} // namespace KvDeviceManager
