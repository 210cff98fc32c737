#pragma once
// The support tools' common output: result codes with their names, text from a printer made safe
// for a report line, and the help switches every tool answers.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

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

} // namespace KvTools
