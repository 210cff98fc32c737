#include "foundation/logging/LogModule.h"

#include <cstdio>

#include "foundation/logging/LogFunction.h"

namespace KvLogging {

CLogModule::CLogModule(const wchar_t* name, const char* date, const char* time, ErrorTextCallback callback,
                       unsigned int pollSeconds)
{
    Construct(name != nullptr ? name : L"", date, time, callback, pollSeconds);
}

CLogModule::CLogModule(const char* name, const char* date, const char* time, ErrorTextCallback callback,
                       unsigned int pollSeconds)
{
    std::wstring wide;
    if (name != nullptr && *name != '\0') {
        const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        if (length > 0) {
            wide.resize(length);
            MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
            wide.resize(length - 1);
        }
    }
    Construct(wide, date, time, callback, pollSeconds);
}

void CLogModule::Construct(const std::wstring& name, const char* date, const char* time,
                           ErrorTextCallback callback, unsigned int pollSeconds)
{
    InitializeCriticalSection(&m_lock);
    m_pErrorTextCallback = callback;
    m_wstrName = name;
    m_dwPollPeriodMs = (pollSeconds == 0 ? 30 : pollSeconds) * 1000;
    m_wszScratch[0] = L'\0';
    (void)date;
    (void)time;
}

CLogModule::~CLogModule()
{
    DeleteCriticalSection(&m_lock);
}

void CLogModule::ResetSettings()
{
}

void CLogModule::ExpireSettings()
{
}

LogSettings* CLogModule::ResolveSettings(CLogFunction*, unsigned long)
{
    return nullptr;
}

void CLogModule::LogSimpleString(CLogFunction* trace, unsigned long, const wchar_t*, bool)
{
    if (trace != nullptr) trace->PendingText().clear();
}

void CLogModule::LogFormattedString(CLogFunction* trace, unsigned long flags, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormattedStringV(trace, flags, format, args);
    va_end(args);
}

void CLogModule::LogFormattedStringV(CLogFunction*, unsigned long, const wchar_t*, va_list)
{
}

void CLogModule::LogBufferLength(CLogFunction* trace, unsigned long flags, const wchar_t* what, size_t byteCount)
{
    LogFormattedString(trace, flags, L"%s: %Iu bytes (content not logged)", what != nullptr ? what : L"buffer",
                       byteCount);
}

} // namespace KvLogging
