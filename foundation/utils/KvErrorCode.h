#pragma once
// Result codes that the foundation itself produces. The rest of the system's table of
// 0x83E8xxxx codes lives with the layers that produce them; they share this namespace.
#include <windows.h>

namespace KvErrorCode {

// An operation whose progress sink answered false ends with this code, in every layer.
constexpr HRESULT Error_Cancelled = static_cast<HRESULT>(0x83E8FFFEu);

} // namespace KvErrorCode
