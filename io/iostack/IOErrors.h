#pragma once
// Result codes of the device connections (0x83E8F4xx).
// Winsock 2 before windows.h, which otherwise drags in Winsock 1.
#include <winsock2.h>
#include <windows.h>

#include "foundation/utils/KvErrorCode.h"

namespace KvErrorCode {

constexpr HRESULT IOError_Fail = static_cast<HRESULT>(0x83E8F4FFu);
constexpr HRESULT IOError_Timeout = static_cast<HRESULT>(0x83E8F4FEu);
constexpr HRESULT IOError_Aborted = static_cast<HRESULT>(0x83E8F4FDu);
constexpr HRESULT IOError_ChannelBusy = static_cast<HRESULT>(0x83E8F4FCu);
constexpr HRESULT IOError_DeviceError = static_cast<HRESULT>(0x83E8F4FBu);
// The secure connection met a certificate other than the one it pinned for this address on first use.
constexpr HRESULT IOError_CertificateMismatch = static_cast<HRESULT>(0x83E8F4FAu);

} // namespace KvErrorCode

namespace KvIOStack {
// A USB device without functions; the USB connection passes it on from its channel lock and the
// HTTP client passes it through unchanged. (General code; kept here until the shared table has it.)
constexpr HRESULT Error_DeviceNotInstalled = static_cast<HRESULT>(0x83E8FFF4u);
} // namespace KvIOStack
