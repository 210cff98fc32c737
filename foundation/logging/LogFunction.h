#pragma once
// Function tracing. Every function opens a trace on its first line; the trace writes an entry
// line, the function's own lines (with their source line and call-depth indentation) and, when it
// goes out of scope (also during unwinding), an exit line with the duration and the error text of
// a non-zero result. No trace operation changes the thread's last-error code or throws.
//
//     #include "foundation/logging/LogFunction.h"
//     #include "foundation/logging/LogModules.h"
//
//     KV_LOG_SOURCE_FILE();                       // once per .cpp, after the includes
//
//     HRESULT CFoo::Open(const wchar_t* pwszName)
//     {
//         KV_LOG_FUNCTION(g_pLogIOCommon, L"KvIOStack::CFoo::Open");
//         HANDLE h = CreateFileW(pwszName, ...);
//         if (h == INVALID_HANDLE_VALUE) {
//             DWORD dwError = GetLastError();
//             KV_LOG_ERROR(L"CreateFileW(%s) failed: %lu", pwszName, dwError);
//             return KV_LOG_RETURN(HRESULT_FROM_WIN32(dwError));  // exit line + error text
//         }
//         KV_LOG_INFO(4, L"opened %s", pwszName);
//         return KV_LOG_RETURN(S_OK);
//     }
//
// Formats are wide printf formats with the Windows meanings (%s wide, %S narrow, %I64d).
// Secrets (passwords, keys, authorization headers, bodies that may carry them) are never
// formatted into a line: KV_LOG_BUFFER_LENGTH logs only their size.

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <string>

#include "foundation/logging/LogFlags.h"
#include "foundation/logging/LogModule.h"

namespace KvLogging {

// One per source file: its lower-case file name selects per-source-file settings.
class CLogSourceFile {
public:
    explicit CLogSourceFile(const wchar_t* path);
    explicit CLogSourceFile(const char* path);
    virtual ~CLogSourceFile() = default;
    const std::wstring& GetName() const { return m_wstrName; }

private:
    std::wstring m_wstrName;
};

// Saves the thread's last-error code and puts it back on scope exit.
class CLastErrorRestore {
public:
    CLastErrorRestore() : m_dwLastError(GetLastError()) {}
    virtual ~CLastErrorRestore() { SetLastError(m_dwLastError); }
    CLastErrorRestore(const CLastErrorRestore&) = delete;
    CLastErrorRestore& operator=(const CLastErrorRestore&) = delete;

private:
    DWORD m_dwLastError;
};

// Splits "Namespace::Class::Method" (template arguments dropped) into the class name "Class" and
// the short name "Class::Method". A name without "::" is its own short name.
void ShortenFunctionName(const wchar_t* qualifiedName, std::wstring& className, std::wstring& shortName);

class CLogFunction {
public:
    enum ExceptionState { ExceptionNone = 0, ExceptionHandled = 2, ExceptionUnhandled = 3 };

    CLogFunction(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                 DWORD resultCode, bool trackExceptions);
    // The entry line also shows the parameters, formatted printf-style.
    CLogFunction(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                 DWORD resultCode, bool trackExceptions, const wchar_t* parameterFormat, ...);
    virtual ~CLogFunction();
    CLogFunction(const CLogFunction&) = delete;
    CLogFunction& operator=(const CLogFunction&) = delete;

    // One formatted line in the function's context (flags: LogFlagError, LogFlagInfoLevel(n), ...).
    void Log(unsigned long flags, int line, const wchar_t* format, ...);
    void LogV(unsigned long flags, int line, const wchar_t* format, va_list args);
    // "<what>: <n> bytes (content not logged)".
    void LogBufferLength(unsigned long flags, int line, const wchar_t* what, size_t byteCount);

    // The function's HRESULT or Win32 result; a non-zero value at exit adds the error-text line.
    void SetResult(DWORD resultCode) { m_dwResult = resultCode; }
    DWORD GetResult() const { return m_dwResult; }
    template <typename T>
    T Return(T result)
    {
        m_dwResult = static_cast<DWORD>(result);
        return result;
    }
    void SetExceptionState(ExceptionState state) { m_nExceptionState = state; }

    // Used by the module's writers.
    CLogModule* GetModule() const { return m_pModule; }
    CLogSourceFile* GetSourceFile() const { return m_pSourceFile; }
    int GetLine() const { return m_nLine; }
    int GetExceptionState() const { return m_nExceptionState; }
    LONGLONG GetStartTime() const { return m_llStartTime; }
    // The thread's last-error code as the function left it (its error text follows a failing exit).
    DWORD GetLastErrorAtExit() const { return m_dwLastErrorAtExit; }
    std::wstring& PendingText() { return m_wstrPending; }
    const std::wstring& GetShortName();
    const std::wstring& GetClassName();

protected:
    void WriteText(unsigned long flags, const wchar_t* text, bool flush);
    void WriteExit();

private:
    void Enter(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
               DWORD resultCode, bool trackExceptions);
    void Shorten();
    bool IsQuiet(unsigned long flags) const;

    DWORD m_dwResult = 0;
    CLogSourceFile* m_pSourceFile = nullptr;
    int m_nExceptionState = ExceptionNone;
    int m_nLine = 0;
    CLogModule* m_pModule = nullptr;
    LONGLONG m_llStartTime = 0;
    std::wstring m_wstrPending;
    const wchar_t* m_pwszQualifiedName = nullptr;
    bool m_bShortened = false;
    std::wstring m_wstrClassName;
    std::wstring m_wstrShortName;
    DWORD m_dwLastErrorAtExit = 0;
};

// A trace that also logs the function's boolean result at exit.
template <typename T>
class CLogFunctionT;

template <>
class CLogFunctionT<bool> : public CLogFunction {
public:
    typedef void (*ReturnLogger)(CLogFunction& trace, bool result);

    CLogFunctionT(ReturnLogger logger, CLogModule* module, CLogSourceFile* sourceFile,
                  const wchar_t* qualifiedName, int line, DWORD resultCode, bool trackExceptions)
        : CLogFunction(module, sourceFile, qualifiedName, line, resultCode, trackExceptions), m_pLogger(logger)
    {
    }
    ~CLogFunctionT() override;

    void SetReturn(bool result) { m_bResult = result; }
    bool Return(bool result)
    {
        m_bResult = result;
        return result;
    }

private:
    bool m_bResult = false;
    ReturnLogger m_pLogger;
};

// "Return: TRUE"/"Return: FALSE"; FALSE sets the result code 1 so that its error text follows.
void LogBoolReturn(CLogFunction& trace, bool result);

} // namespace KvLogging

#define KV_LOG_WIDEN2(text) L##text
#define KV_LOG_WIDEN(text) KV_LOG_WIDEN2(text)

// A unity build compiles several sources as one; CMake then defines KV_UNITY_ID before each of
// them as a name of that source's own (cmake/KvUnityBuild.cmake). Each source's own log definitions
// live in a namespace of that name, so that the sources of one batch do not redefine each other's.
#ifndef KV_UNITY_ID
#define KV_UNITY_ID kv_this_source
#endif

// Defines this source file's KvLogging::CLogSourceFile (built on first use) under the given name.
#define KV_LOG_SOURCE_FILE_NAMED(name)                                            \
    namespace {                                                                   \
    namespace KV_UNITY_ID {                                                       \
    KvLogging::CLogSourceFile* KvThisLogSourceFile()                              \
    {                                                                             \
        static KvLogging::CLogSourceFile s_sourceFile(name);                      \
        return &s_sourceFile;                                                     \
    }                                                                             \
    }                                                                             \
    }                                                                             \
    static_assert(true, "")
// ... named by its path.
#define KV_LOG_SOURCE_FILE() KV_LOG_SOURCE_FILE_NAMED(KV_LOG_WIDEN(__FILE__))
// This source file's KvLogging::CLogSourceFile*.
#define KV_LOG_THIS_SOURCE_FILE() KV_UNITY_ID::KvThisLogSourceFile()

// A header's inline functions and templates are compiled once per translation unit, and a batch is
// one: bound to KV_LOG_THIS_SOURCE_FILE(), their traces would carry the name and follow the settings
// of whichever source of the batch included the header first. They trace under the header's own
// name instead, the same in every build. Defines function() in the header, once, after its includes:
//
//     KV_LOG_HEADER_FILE(ConfigReadLogFile);
//     ...
//         KV_LOG_FUNCTION_IN(ConfigReadLogFile(), g_pLogX, L"A::B");
#define KV_LOG_HEADER_FILE(function)                                           \
    inline KvLogging::CLogSourceFile* function()                               \
    {                                                                          \
        static KvLogging::CLogSourceFile s_sourceFile(KV_LOG_WIDEN(__FILE__)); \
        return &s_sourceFile;                                                  \
    }                                                                          \
    static_assert(true, "")

// Opens the function's trace under the given KvLogging::CLogSourceFile*, named kvLogFunction.
#define KV_LOG_FUNCTION_IN(sourceFile, module, qualifiedName) \
    KvLogging::CLogFunction kvLogFunction((module), (sourceFile), qualifiedName, __LINE__, 0, false)
// Opens the function's trace, named kvLogFunction; module is the library's g_pLog... pointer.
#define KV_LOG_FUNCTION(module, qualifiedName) KV_LOG_FUNCTION_IN(KV_LOG_THIS_SOURCE_FILE(), module, qualifiedName)
// The same with the parameters on the entry line: KV_LOG_FUNCTION_PARAMS(g_pLogX, L"A::B", L"n=%d", n).
#define KV_LOG_FUNCTION_PARAMS(module, qualifiedName, ...)                                               \
    KvLogging::CLogFunction kvLogFunction((module), KV_LOG_THIS_SOURCE_FILE(), qualifiedName, __LINE__, 0, \
                                          false, __VA_ARGS__)
// A trace that logs a bool result at exit: return KV_LOG_RETURN(ok);
#define KV_LOG_FUNCTION_BOOL(module, qualifiedName)                                                         \
    KvLogging::CLogFunctionT<bool> kvLogFunction(&KvLogging::LogBoolReturn, (module), KV_LOG_THIS_SOURCE_FILE(), \
                                                 qualifiedName, __LINE__, 0, false)

#define KV_LOG(flags, ...) kvLogFunction.Log((flags), __LINE__, __VA_ARGS__)
#define KV_LOG_ERROR(...) KV_LOG(KvLogging::LogFlagError, __VA_ARGS__)
#define KV_LOG_WARNING(...) KV_LOG(KvLogging::LogFlagWarning, __VA_ARGS__)
#define KV_LOG_EXCEPTION(...) KV_LOG(KvLogging::LogFlagException, __VA_ARGS__)
#define KV_LOG_INFO(level, ...) KV_LOG(KvLogging::LogFlagInfoLevel(level), __VA_ARGS__)
#define KV_LOG_DEBUG(...) KV_LOG(KvLogging::LogFlagDebug, __VA_ARGS__)
#define KV_LOG_BUFFER_LENGTH(flags, what, byteCount) kvLogFunction.LogBufferLength((flags), __LINE__, (what), (byteCount))
// Stores the result for the exit line and yields it: return KV_LOG_RETURN(hr);
#define KV_LOG_RETURN(result) kvLogFunction.Return(result)
