#pragma once
// One rule for every text that comes from outside (a printer's serial number, a model name, a port
// name, a hardware identifier) and becomes one component of a file path, a registry key or a
// spooler name: it must stay exactly one component. A text that could climb out of its parent
// ("..") or reach somewhere else (separators, a drive or stream colon, a device name such as
// "CON") is refused, never cleaned into something that still names another place.

#include <string>

namespace KvUtils {

// At most this many characters: the longest file-name component Windows accepts.
constexpr size_t kMaxPathSegmentLength = 255;

// True when the text is non-empty, not "." or "..", at most kMaxPathSegmentLength characters,
// holds no control character and none of \ / : * ? " < > |, does not end in a dot or a blank
// (Windows drops those, so two names would meet), and is not a reserved device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with or without an extension, any case).
bool IsSafePathSegment(const std::wstring& text);

// The text with every character that IsSafePathSegment refuses replaced by the replacement
// character; empty when the result still is not a safe segment (empty, dots only, a device name,
// too long). The replacement must itself be allowed (for example '_').
std::wstring ToSafePathSegment(const std::wstring& text, wchar_t replacement = L'_');

} // namespace KvUtils
