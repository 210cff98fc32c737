#pragma once
// Result codes of the HTTP client (0x83E8F5xx). They live in the client's namespace because their
// short names (Error_Fail, Error_Timeout ...) would be ambiguous in the shared table.
// Winsock 2 before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <windows.h>

#include "foundation/utils/KvErrorCode.h"
#include "io/iostack/IOErrors.h"

namespace KvIOStack {

constexpr HRESULT Error_Fail = static_cast<HRESULT>(0x83E8F5FFu);
constexpr HRESULT Error_InvalidArg = static_cast<HRESULT>(0x83E8F5FEu);
constexpr HRESULT Error_Timeout = static_cast<HRESULT>(0x83E8F5FDu);
constexpr HRESULT Error_IO_Open_Fail = static_cast<HRESULT>(0x83E8F5FCu);
constexpr HRESULT Error_IO_Close_Fail = static_cast<HRESULT>(0x83E8F5FBu);
constexpr HRESULT Error_IO_Read_Fail = static_cast<HRESULT>(0x83E8F5FAu);
constexpr HRESULT Error_IO_Write_Fail = static_cast<HRESULT>(0x83E8F5F9u);
constexpr HRESULT Error_OutOfMemory = static_cast<HRESULT>(0x83E8F5F8u);
constexpr HRESULT Error_NoRedirectLocation = static_cast<HRESULT>(0x83E8F5F7u);
constexpr HRESULT Error_BadRedirectLocation = static_cast<HRESULT>(0x83E8F5F6u);
constexpr HRESULT Error_ContentBuffer = static_cast<HRESULT>(0x83E8F5F5u);
constexpr HRESULT Error_IO_Busy = static_cast<HRESULT>(0x83E8F5F4u);
constexpr HRESULT Error_IO_DeviceError = static_cast<HRESULT>(0x83E8F5F3u);
// A chain of redirects longer than the client follows (the devices never need more than a few).
constexpr HRESULT Error_TooManyRedirects = static_cast<HRESULT>(0x83E8F5F2u);
using KvErrorCode::Error_Cancelled;

} // namespace KvIOStack
