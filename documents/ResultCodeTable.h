#pragma once
// The result-code table as data: every code of the system with its name and meaning (generated
// from data/ResultCodes.json), for trace lines, tools and the user interface's message look-up;
// and the two conversions between HTTP statuses and failure codes that every layer shares.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "documents/KvResultCodes.h"

namespace KvErrorCode {

struct ResultCodeEntry {
    HRESULT code;
    const wchar_t* name;
    const wchar_t* meaning;  // empty for an alias
    bool alias;              // a second name of a code listed under its first name
    bool added;              // reported by our own layers beyond the classic set
};

extern const ResultCodeEntry g_resultCodeEntries[];
extern const size_t g_resultCodeEntryCount;

// The entry of a code under its first name, or null for a code outside the table.
const ResultCodeEntry* FindResultCode(HRESULT code);
// The first name of a code, or null.
const wchar_t* ResultCodeName(HRESULT code);

// An HTTP status reported as a failure: facility 0x19 with the status number (503 -> 0x801901F7).
constexpr HRESULT HttpStatusFailure(int32_t status)
{
    return static_cast<HRESULT>(0x80190000u + (static_cast<uint32_t>(status) & 0xFFFFu));
}
constexpr bool IsHttpStatusFailure(HRESULT code)
{
    return (static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x80190000u;
}
// The status number of such a failure; Error_HttpStatus for a code of any other facility.
constexpr int32_t HttpStatusOf(HRESULT code)
{
    return IsHttpStatusFailure(code) ? static_cast<int32_t>(static_cast<uint32_t>(code) & 0xFFFFu)
                                     : static_cast<int32_t>(Error_HttpStatus);
}

} // namespace KvErrorCode
