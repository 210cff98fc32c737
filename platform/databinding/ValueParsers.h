// Parsing of element and attribute text into typed values by XML Schema rules. Numbers are
// XML Schema numerals: surrounding white space is ignored, an integer numeral converts exactly,
// a decimal or floating-point numeral through a double. "NaN", "INF", "-INF" and values outside
// the target's range throw OutOfRangeException; anything else that is no numeral throws
// StringParseException. Messages name the target by its XML Schema type name.
#pragma once

#include "platform/databinding/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altova {

int32_t ParseInt(const std::wstring& text);           // "int"
uint32_t ParseUnsignedInt(const std::wstring& text);  // "unsignedInt"
int64_t ParseLong(const std::wstring& text);          // "long"
uint64_t ParseUnsignedLong(const std::wstring& text); // "unsignedLong"
double ParseDouble(const std::wstring& text);         // "double"

// "dateTime": the xs:dateTime form, or the xs:date form (midnight), each with an optional zone.
DateTime ParseDateTime(const std::wstring& text);

// false only for exactly "false" or "0"; every other text, the empty one too, is true.
bool ParseBool(const std::wstring& text);

// Two hexadecimal digits (either case) per byte; "hexBinary" in the message.
std::vector<uint8_t> ParseHexBinary(const std::wstring& text);
// RFC 4648 Base64, white space ignored; "base64Binary" in the message.
std::vector<uint8_t> ParseBase64Binary(const std::wstring& text);

} // namespace altova
