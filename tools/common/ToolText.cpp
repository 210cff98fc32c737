// The support tools' common output.
#include "tools/common/ToolText.h"

#include <cstdio>

#include "documents/ResultCodeTable.h"
#include "foundation/utils/StringUtils.h"

namespace KvTools {

namespace {

// The platform codes the libraries pass on unchanged; the system's own codes are in the
// result-code table.
struct PlatformCode {
    HRESULT code;
    const wchar_t* name;
};

// Searched linearly and the first match wins; the casts give each constant the field's HRESULT
// type, and Win32 and Winsock errors are turned into their HRESULT form so that they compare equal
// to what the libraries return.
const PlatformCode kPlatformCodes[] = {
    {S_OK, L"S_OK"},
    {S_FALSE, L"S_FALSE"},
    {static_cast<HRESULT>(E_FAIL), L"E_FAIL"},
    {static_cast<HRESULT>(E_INVALIDARG), L"E_INVALIDARG"},
    {static_cast<HRESULT>(E_ACCESSDENIED), L"E_ACCESSDENIED"},
    {static_cast<HRESULT>(E_OUTOFMEMORY), L"E_OUTOFMEMORY"},
    {static_cast<HRESULT>(E_POINTER), L"E_POINTER"},
    {static_cast<HRESULT>(E_NOTIMPL), L"E_NOTIMPL"},
    {static_cast<HRESULT>(E_NOINTERFACE), L"E_NOINTERFACE"},
    {static_cast<HRESULT>(E_UNEXPECTED), L"E_UNEXPECTED"},
    {static_cast<HRESULT>(E_ABORT), L"E_ABORT"},
    {static_cast<HRESULT>(E_HANDLE), L"E_HANDLE"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"ERROR_FILE_NOT_FOUND"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"ERROR_PATH_NOT_FOUND"},
    {HRESULT_FROM_WIN32(ERROR_TIMEOUT), L"ERROR_TIMEOUT"},
    {HRESULT_FROM_WIN32(ERROR_CANCELLED), L"ERROR_CANCELLED"},
    {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), L"ERROR_NOT_FOUND"},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), L"ERROR_ALREADY_EXISTS"},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), L"ERROR_INSUFFICIENT_BUFFER"},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), L"ERROR_NOT_SUPPORTED"},
    {HRESULT_FROM_WIN32(WSAECONNREFUSED), L"WSAECONNREFUSED"},
    {HRESULT_FROM_WIN32(WSAETIMEDOUT), L"WSAETIMEDOUT"},
    {static_cast<HRESULT>(REGDB_E_CLASSNOTREG), L"REGDB_E_CLASSNOTREG"},
    {static_cast<HRESULT>(CO_E_NOTINITIALIZED), L"CO_E_NOTINITIALIZED"},
};

// The system's result-code table is consulted first, so its name wins over a platform name for the
// same value. A failure carrying an HTTP status becomes e.g. "HTTP 503". Any other code gets an
// empty name, which CodeText leaves out.
std::wstring NameOf(HRESULT hr)
{
    if (const wchar_t* name = KvErrorCode::ResultCodeName(hr))
        return name;
    for (const PlatformCode& entry : kPlatformCodes) {
        if (entry.code == hr)
            return entry.name;
    }
    if (KvErrorCode::IsHttpStatusFailure(hr))
        return L"HTTP " + std::to_wstring(KvErrorCode::HttpStatusOf(hr));
    return std::wstring();
}

} // namespace

std::wstring CodeText(HRESULT hr)
{
    // "0x" plus eight hex digits is 10 characters; the buffer is zeroed and the write is capped at
    // 15, so the terminator survives. E_FAIL gives "0x80004005 E_FAIL".
    wchar_t code[16] = {};
    _snwprintf(code, 15, L"0x%08lX", static_cast<unsigned long>(hr));
    const std::wstring name = NameOf(hr);
    return name.empty() ? std::wstring(code) : std::wstring(code) + L" " + name;
}

std::wstring LineValue(const std::wstring& value)
{
    return KvUtils::CStringUtils::OneLine(value);
}

bool IsHelpSwitch(const std::wstring& arg)
{
    return arg == L"--help" || arg == L"-h" || arg == L"/?" || arg == L"-?";
}

bool ReadCount(const std::wstring& text, int32_t minimum, int32_t& count)
{
    int64_t number = 0;
    // The number is read as 64 bits and bounded to minimum..kLargestCount, so the narrowing cast
    // below cannot overflow; on refusal count keeps its old value.
    if (!KvUtils::CStringUtils::ReadWholeDecimal(text, minimum, kLargestCount, number))
        return false;
    count = static_cast<int32_t>(number);
    return true;
}

} // namespace KvTools
