#pragma once
// Result codes of the device-manager family (0x83E8FAxx); a progress object that answers false ends
// an operation with KvErrorCode::Error_Cancelled, as in every layer.
#include <windows.h>

#include "foundation/utils/KvErrorCode.h"

namespace KvErrorCode
{
constexpr HRESULT DevMgrError_DeviceFiltered = static_cast<HRESULT>(0x83E8FAEFu);
constexpr HRESULT DevMgrError_DiscoveryTimeout = static_cast<HRESULT>(0x83E8FAF0u);
constexpr HRESULT DevMgrError_NoAdapter = static_cast<HRESULT>(0x83E8FAF1u);
constexpr HRESULT DevMgrError_Fail = static_cast<HRESULT>(0x83E8FAF2u);
// A queue's printer data or a registry value that does not exist, or has another type than asked.
constexpr HRESULT DevMgrError_PrinterDataNotFound = static_cast<HRESULT>(0x83E8FAF3u);
constexpr HRESULT DevMgrError_PrinterDataWrongType = static_cast<HRESULT>(0x83E8FAF4u);
constexpr HRESULT DevMgrError_RebootRequired = static_cast<HRESULT>(0x83E8FAF5u);
constexpr HRESULT DevMgrError_InvalidArg = static_cast<HRESULT>(0x83E8FAF7u);
constexpr HRESULT DevMgrError_NotSupported = static_cast<HRESULT>(0x83E8FAF8u);
constexpr HRESULT DevMgrError_WrongDeviceKind = static_cast<HRESULT>(0x83E8FAF9u);
constexpr HRESULT DevMgrError_AccessDenied = static_cast<HRESULT>(0x83E8FAFAu);
constexpr HRESULT DevMgrError_DeviceError = static_cast<HRESULT>(0x83E8FAFBu);
constexpr HRESULT DevMgrError_AlreadyInstalled = static_cast<HRESULT>(0x83E8FAFCu);
constexpr HRESULT DevMgrError_DeviceNotFound = static_cast<HRESULT>(0x83E8FAFDu);
constexpr HRESULT DevMgrError_OutOfMemory = static_cast<HRESULT>(0x83E8FAFEu);
constexpr HRESULT DevMgrError_SystemCallFailed = static_cast<HRESULT>(0x83E8FAFFu);
} // namespace KvErrorCode
