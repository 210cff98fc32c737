#pragma once
// configquery's report of one printer: "  Name: value" lines and "  error: <step>: <code>" lines.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdio>
#include <string>

#include "documents/ResultCodeTable.h"

namespace KvConfigQuery {

// "0x........ <name>" of a result.
inline std::wstring CodeText(HRESULT hr)
{
    const wchar_t* name = hr == S_OK ? L"S_OK" : KvErrorCode::ResultCodeName(hr);
    wchar_t code[16] = {};
    _snwprintf(code, 15, L"0x%08lX", static_cast<unsigned long>(hr));
    return name ? std::wstring(code) + L" " + name : std::wstring(code);
}

class CReport {
public:
    void Line(const wchar_t* name, const std::wstring& value) { m_text += L"  " + std::wstring(name) + L": " + value + L"\n"; }
    bool Fail(const wchar_t* step, HRESULT hr)
    {
        m_text += L"  error: " + std::wstring(step) + L": " + CodeText(hr) + L"\n";
        return false;
    }
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

} // namespace KvConfigQuery
