#pragma once
// Shared by the sources of the HTTP client library: its log module and source-file names.
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "io/iostack/IoStackInternal.h"

#define KV_HTTP_LOG_FUNCTION(qualifiedName) KV_LOG_FUNCTION(&KvLogModule_HTTPClientLib(), qualifiedName)

#include <algorithm>
#include <cwctype>
#include <string>

namespace KvIOStack {
// The wire's code page: characters without a byte of their own in it become its default character
// (no best fit).
std::string ToCodePage1252(const std::wstring& text);
std::wstring FromCodePage1252(const char* bytes, size_t count);
// A request target the request line carries unchanged: printable ASCII, no blank, not empty.
bool IsWireSafeTarget(const std::wstring& target);
// Lower case as towlower makes it (header names, authentication schemes and parameters).
inline std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return text;
}
} // namespace KvIOStack
