/*
 * Builds C++ exception objects from a structured-exception record and installs a per-thread
 * translator that throws them, counting the live objects process-wide.
 */
#include "foundation/utils/Win32Exception.h"

namespace KvUtils {
namespace {

// Raised by both constructors and lowered by the destructor, so copies made while an exception is
// thrown are counted too; the Interlocked calls keep the count exact across threads.
volatile LONG g_lLiveExceptions = 0;

const wchar_t* DescriptionOf(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return L"Access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return L"Division by zero";
    default: return L"Win32 exception";
    }
}

} // namespace

CWin32Exception::CWin32Exception(const EXCEPTION_RECORD& record)
    : m_wszDescription(DescriptionOf(record.ExceptionCode)),
      m_pExceptionAddress(record.ExceptionAddress),
      m_dwCode(record.ExceptionCode)
{
    InterlockedIncrement(&g_lLiveExceptions);
}

CWin32Exception::CWin32Exception(const CWin32Exception& other)
    : std::exception(other),
      m_wszDescription(other.m_wszDescription),
      m_pExceptionAddress(other.m_pExceptionAddress),
      m_dwCode(other.m_dwCode)
{
    InterlockedIncrement(&g_lLiveExceptions);
}

CWin32Exception::~CWin32Exception()
{
    InterlockedDecrement(&g_lLiveExceptions);
}

const wchar_t* CWin32Exception::GetDescription() const
{
    return m_wszDescription;
}

LONG CWin32Exception::GetLiveCount()
{
    return g_lLiveExceptions;
}

// For an access violation, the first parameter is 1 on a write and the second is the faulting data
// address. A record with fewer parameters gives false and null.
CAccessViolation::CAccessViolation(const EXCEPTION_RECORD& record)
    : CWin32Exception(record),
      m_bWrite(record.NumberParameters >= 1 && record.ExceptionInformation[0] == 1),
      m_pDataAddress(record.NumberParameters >= 2 ? reinterpret_cast<const void*>(record.ExceptionInformation[1])
                                                  : nullptr)
{
}

// Without a record, as when pointers is null, only the code is known: the address stays null and
// the description comes from the code alone.
void Win32ExceptionTranslator(unsigned int code, EXCEPTION_POINTERS* pointers)
{
    EXCEPTION_RECORD record = {};
    if (pointers != nullptr && pointers->ExceptionRecord != nullptr) {
        record = *pointers->ExceptionRecord;
    } else {
        record.ExceptionCode = code;
    }
    // Access violations get the derived type so handlers can read IsWrite and GetDataAddress; a
    // catch of CWin32Exception still takes them.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) throw CAccessViolation(record);
    throw CWin32Exception(record);
}

// The previous translator is kept and restored by the destructor, so nested scopes unwind in
// order.
CSeTranslatorScope::CSeTranslatorScope() : m_pPrevious(SetSeTranslator(&Win32ExceptionTranslator))
{
}

CSeTranslatorScope::~CSeTranslatorScope()
{
    SetSeTranslator(m_pPrevious);
}

} // namespace KvUtils
