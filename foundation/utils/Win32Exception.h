#pragma once
// Structured exceptions (access violations, division by zero, ...) as ordinary C++ exceptions.
//
// Code that wants them installs the translator on its thread for a scope; a fault
// raised inside that scope on that thread arrives as a thrown KvUtils::CWin32Exception (an
// access violation as KvUtils::CAccessViolation) and unwinds like any other exception:
//
//     KvUtils::CSeTranslatorScope translate;      // this thread, until the end of the scope
//     try { ... }
//     catch (const KvUtils::CWin32Exception& e) { ... e.GetDescription(), e.GetCode() ... }
//
// Code that must catch a fault raised directly by its own instructions (not only in callees) is
// compiled with -fnon-call-exceptions, which kv_logging passes on to everything that links it.
// Only faults raised by code of the image that holds this library are translated: a fault
// inside a system library belongs to that library's own handlers.

#include <windows.h>

#include <exception>

namespace KvUtils {

class CWin32Exception : public std::exception {
public:
    explicit CWin32Exception(const EXCEPTION_RECORD& record);
    CWin32Exception(const CWin32Exception& other);
    CWin32Exception& operator=(const CWin32Exception&) = delete;
    virtual ~CWin32Exception();

    // "Access violation", "Division by zero" or "Win32 exception".
    virtual const wchar_t* GetDescription() const;

    const void* GetExceptionAddress() const { return m_pExceptionAddress; }
    DWORD GetCode() const { return m_dwCode; }

    // How many exception objects of this family exist in the process right now. Function traces
    // mark their exit lines while one is on its way.
    static LONG GetLiveCount();

private:
    const wchar_t* m_wszDescription;
    const void* m_pExceptionAddress;
    DWORD m_dwCode;
};

class CAccessViolation : public CWin32Exception {
public:
    explicit CAccessViolation(const EXCEPTION_RECORD& record);
    CAccessViolation(const CAccessViolation& other) = default;

    bool IsWrite() const { return m_bWrite; }
    const void* GetDataAddress() const { return m_pDataAddress; }

private:
    bool m_bWrite;
    const void* m_pDataAddress;
};

// The translator: throws CAccessViolation for 0xC0000005 and CWin32Exception for every other code.
[[noreturn]] void Win32ExceptionTranslator(unsigned int code, EXCEPTION_POINTERS* pointers);

// The calling thread's translator (null: structured exceptions stay structured). Returns the
// previous one, which whoever installed a translator restores afterwards.
typedef void (*SeTranslatorFunction)(unsigned int code, EXCEPTION_POINTERS* pointers);
SeTranslatorFunction SetSeTranslator(SeTranslatorFunction translator);

// False where structured exceptions cannot be thrown through this build's unwinder (the 32-bit
// build unwinds with DWARF tables, which do not describe a frame entered by a fault): there the
// translator is recorded but never called, and a fault stays a structured exception.
bool IsSeTranslationSupported();

// Installs Win32ExceptionTranslator on the calling thread for the scope's lifetime.
class CSeTranslatorScope {
public:
    CSeTranslatorScope();
    ~CSeTranslatorScope();
    CSeTranslatorScope(const CSeTranslatorScope&) = delete;
    CSeTranslatorScope& operator=(const CSeTranslatorScope&) = delete;

private:
    SeTranslatorFunction m_pPrevious;
};

} // namespace KvUtils
