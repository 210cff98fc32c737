#pragma once
// Shared by the sources of the device-manager library: its log module and the source names the
// per-source log settings use (DevNode, DevNodeCache, USBDevice, PrintUtil ...).
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/winapi/WinApiPlatform.h"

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
} // namespace KvDeviceManager
