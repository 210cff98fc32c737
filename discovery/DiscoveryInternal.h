#pragma once
// What the sources of the discovery library share: its log module and small helpers.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

namespace KvDiscovery {

// Milliseconds left until a deadline on the tick counter (0 once it passed); INFINITE stays.
inline DWORD RemainingMs(DWORD startTick, DWORD limitMs)
{
    if (limitMs == INFINITE) return INFINITE;
    const DWORD elapsed = GetTickCount() - startTick;
    return elapsed >= limitMs ? 0 : limitMs - elapsed;
}

// True when the text could break a line-oriented file: control characters and the brackets that
// open an ini section.
inline bool HasUnsafeProfileCharacters(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F || c == L'[' || c == L']') return true;
    }
    return false;
}

// True for the text of an IPv6 address (it holds a colon); false for IPv4 and for null.
inline bool IsIPv6Text(const char* text) { return text != nullptr && std::strchr(text, ':') != nullptr; }

} // namespace KvDiscovery
