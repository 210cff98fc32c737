#pragma once
// configquery's report of one printer: "  Name: value" lines and "  error: <step>: <code>" lines.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <cstdio>
#include <string>

#include "documents/ResultCodeTable.h"
#include "tools/common/ToolText.h"

namespace KvConfigQuery {

using KvTools::CodeText;

// The failures that mean the printer lacks the feature or the value.
inline bool IsAbsence(HRESULT hr)
{
    return hr == KvErrorCode::ServiceError_ResourceNotSupported || hr == KvErrorCode::ServiceError_ResourceNotAccessible ||
           hr == KvErrorCode::Error_NotSupported || hr == static_cast<HRESULT>(E_ACCESSDENIED);
}

// The data adaptor's pen-alignment modes (2 manual, 3 semi-automatic, 4 automatic).
inline const wchar_t* AlignmentModeName(int32_t mode)
{
    static const wchar_t* const kModes[] = {L"unknown", L"unknown", L"manual", L"semiAutomatic", L"automatic"};
    return kModes[mode >= 0 && mode <= 4 ? mode : 0];
}

class CReport {
public:
    // Values often come from the printer: none may make a line of its own (a forged "Name: value").
    void Line(const wchar_t* name, const std::wstring& value)
    {
        m_text += L"  " + std::wstring(name) + L": " + KvTools::LineValue(value) + L"\n";
    }
    bool Fail(const wchar_t* step, HRESULT hr)
    {
        m_text += L"  error: " + std::wstring(step) + L": " + CodeText(hr) + L"\n";
        return false;
    }
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

class CLines {
public:
    explicit CLines(CReport& report) : m_Report(report) {}
    // The value on success, else the code (a failure unless the printer merely lacks it).
    void Value(const wchar_t* name, HRESULT hr, const std::wstring& value)
    {
        if (SUCCEEDED(hr)) {
            m_Report.Line(name, value);
            return;
        }
        m_Report.Line(name, CodeText(hr));
        if (!IsAbsence(hr))
            m_bPassed = false;
    }
    void Flag(const wchar_t* name, HRESULT hr, bool value) { Value(name, hr, value ? L"yes" : L"no"); }
    void Secret(const wchar_t* name, HRESULT hr, const std::wstring& value)
    {
        Value(name, hr, value.empty() ? L"none" : L"present");
    }
    bool Passed() const { return m_bPassed; }

private:
    CReport& m_Report;
    bool m_bPassed = true;
};

} // namespace KvConfigQuery
