/*
 * Builds owning BSTRs, turns an HRESULT into its system message, and supplies _com_issue_errorex
 * and the two _com_util string conversions. _com_issue_errorex takes the error info the object
 * offers for the given interface and throws it inside a _com_error. The conversions use the ANSI
 * code page, return null for null input, and throw _com_error when sizing or allocation fails.
 */
#include "platform/databinding/ComSupport.h"

#include <cstdlib>
#include <cstring>

namespace altova {

// An explicit length keeps embedded nulls, and an allocation failure throws instead of leaving m_b
// null.
Bstr::Bstr(const std::wstring& text) : m_b(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
{
    if (m_b == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
}

std::wstring ComErrorText(HRESULT hr)
{
    const TCHAR* message = _com_error(hr).ErrorMessage();
    return message ? std::wstring(message) : std::wstring();
}

} // namespace altova

// The comsupp functions that MinGW declares but does not provide.

void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid)
{
    IErrorInfo* info = nullptr;
    ISupportErrorInfo* support = nullptr;
    if (object != nullptr &&
        SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))))
    {
        // When the object does not support error info for iid, or none is pending, info stays null
        // and the error carries only hr.
        if (support->InterfaceSupportsErrorInfo(iid) == S_OK && ::GetErrorInfo(0, &info) != S_OK)
            info = nullptr;
        support->Release();
    }
    throw _com_error(hr, info);  // takes over the reference GetErrorInfo gave
}

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* source)
{
    if (source == nullptr)
        return nullptr;
    // A length of -1 makes the count include the terminator, so the BSTR is allocated for length -
    // 1 characters; SysAllocStringLen adds its own terminator.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    if (length <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(::GetLastError()));
    BSTR result = ::SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
    if (result == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    ::MultiByteToWideChar(CP_ACP, 0, source, -1, result, length);
    return result;
}

char* WINAPI ConvertBSTRToString(BSTR source)
{
    if (source == nullptr)
        return nullptr;
    // Converting the terminator too makes the result null-terminated; the caller owns it and frees
    // it with delete[].
    const int wideLength = static_cast<int>(::SysStringLen(source)) + 1;  // with the terminator
    const int length = ::WideCharToMultiByte(CP_ACP, 0, source, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(::GetLastError()));
    char* result = new char[length];
    ::WideCharToMultiByte(CP_ACP, 0, source, wideLength, result, length, nullptr, nullptr);
    return result;
}

} // namespace _com_util
