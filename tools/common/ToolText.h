#pragma once
// The support tools' common output: result codes with their names, text from a printer made safe
// for a report line, and the help switches and command-line numbers every tool reads alike.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdint>
#include <string>

namespace KvTools {

// "0x........ <name>": the system's own codes by the result-code table, the common Windows codes
// and a printer's HTTP status ("HTTP 503") by theirs; a code without a name shows its number alone.
std::wstring CodeText(HRESULT hr);

// A value for one report line: every character that could end the line or steer the console
// becomes a blank, so a printer's text can never forge a line of its own.
std::wstring LineValue(const std::wstring& value);

// "--help", "-h", "/?" and "-?".
bool IsHelpSwitch(const std::wstring& arg);

// A count or a number of milliseconds on a command line: the whole value, in ASCII digits, from
// minimum to kLargestCount. Anything else is refused, never cut to its leading digits or its
// bounds, nor wrapped.
const int32_t kLargestCount = INT32_MAX;
bool ReadCount(const std::wstring& text, int32_t minimum, int32_t& count);

} // namespace KvTools
