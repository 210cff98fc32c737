/*
 * Implements function tracing. CLogSourceFile turns a source path into the lower-case file name
 * that selects per-source-file settings. CLogFunction records its module, source file, name, line
 * and start time on construction, writes the entry line, passes the function's own lines to the
 * module with their line numbers, and writes the exit line from its destructor. The short and
 * class names are worked out lazily on first use and then cached. Each write keeps the thread's
 * last-error code and swallows std::exception. CLogFunctionT<bool> hands its result to a callback
 * before the base destructor writes the exit line.
 */
#include "foundation/logging/LogFunction.h"

#include <exception>

#include "foundation/utils/Win32Exception.h"

namespace KvLogging {
namespace {

// Keeps what follows the last '\\' or '/' and lower-cases only ASCII A-Z. For example
// "C:\\Src/Foo.CPP" gives "foo.cpp", while "/x" stays "/x" because index 0 is never scanned.
std::wstring SourceFileName(const std::wstring& path)
{
    // The build hands over paths with either separator; only the file name keys the settings. A
    // separator in the first position does not count.
    size_t start = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == L'\\' || path[i] == L'/') start = i + 1;
    }
    std::wstring name = path.substr(start);
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return name;
}

// Taken at entry and kept as the trace's start time, for the duration on the exit line.
LONGLONG PerformanceCounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace

CLogSourceFile::CLogSourceFile(const wchar_t* path)
{
    if (path != nullptr) m_wstrName = SourceFileName(path);
}

// Each byte becomes one wide character with no code-page conversion, so only ASCII paths come out
// as the same text the wide constructor would see.
CLogSourceFile::CLogSourceFile(const char* path)
{
    if (path != nullptr) {
        std::wstring wide;
        for (const char* p = path; *p != '\0'; ++p) wide.push_back(static_cast<unsigned char>(*p));
        m_wstrName = SourceFileName(wide);
    }
}

void ShortenFunctionName(const wchar_t* qualifiedName, std::wstring& className, std::wstring& shortName)
{
    className.clear();
    shortName.clear();
    if (qualifiedName == nullptr) return;

    // Template argument lists go, brackets included; at most 255 characters are kept.
    wchar_t buffer[256];
    size_t length = 0;
    int depth = 0;
    // The depth goes up before the copy and down after it, so both brackets and everything between
    // them are left out. For example "ns::Vec<int>::push" becomes "ns::Vec::push", and "A<B<C>>"
    // leaves only "A". A '>' met at depth 0 is kept. Copying stops after 255 characters.
    for (const wchar_t* p = qualifiedName; *p != L'\0' && length < 255; ++p) {
        if (*p == L'<') ++depth;
        if (depth == 0) buffer[length++] = *p;
        if (*p == L'>' && depth > 0) --depth;
    }
    buffer[length] = L'\0';

    // Start of each component: 0 unless the name begins with ':', and two characters after the
    // first ':' of each "::".
    size_t starts[128];
    size_t count = 0;
    // A leading ':' is not a component start, so "::Foo" records only the start 2.
    if (length > 0 && buffer[0] != L':') starts[count++] = 0;
    for (size_t i = 0; i + 1 < length; ++i) {
        if (buffer[i] == L':' && buffer[i + 1] == L':') {
            // Only the first 128 component starts are recorded.
            if (count < 128) starts[count++] = i + 2;
            ++i;
        }
    }

    // A single component, such as "main", becomes the short name and leaves the class name empty.
    if (count < 2) {
        shortName.assign(buffer, length);
        return;
    }
    // For "ns::Vec::push" the starts are 0, 4 and 9, so classStart is 4 and the short name is
    // "Vec::push". classEnd is 9-2=7, which gives the class name "Vec".
    const size_t classStart = starts[count - 2];
    shortName.assign(buffer + classStart, length - classStart);
    const size_t classEnd = starts[count - 1] - 2;
    // An empty class component gives an empty class name: for "a::::b" the class start and end are
    // both 3.
    className.assign(buffer + classStart, classEnd > classStart ? classEnd - classStart : 0);
}

CLogFunction::CLogFunction(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                           DWORD resultCode, bool trackExceptions)
{
    Enter(module, sourceFile, qualifiedName, line, resultCode, trackExceptions);
    // The quiet check comes first, so a dropped entry line never triggers name shortening.
    if (IsQuiet(LogFlagEntry)) return;
    try {
        WriteText(LogFlagEntry, GetShortName().c_str(), true);
    } catch (const std::exception&) {
    }
}

CLogFunction::CLogFunction(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                           DWORD resultCode, bool trackExceptions, const wchar_t* parameterFormat, ...)
{
    Enter(module, sourceFile, qualifiedName, line, resultCode, trackExceptions);
    if (IsQuiet(LogFlagParameters | LogFlagEntry)) return;
    try {
        if (parameterFormat != nullptr && *parameterFormat != L'\0') {
            CLastErrorRestore restore;
            // The module's writers reach this prefix through PendingText, so the formatted
            // parameters end up after the short name on a single entry line.
            m_wstrPending = GetShortName() + L", ";
            if (m_pModule != nullptr) {
                va_list args;
                va_start(args, parameterFormat);
                m_pModule->LogFormattedStringV(this, LogFlagParameters | LogFlagEntry, parameterFormat, args);
                va_end(args);
            }
            // A line the settings dropped leaves nothing behind for the next one.
            m_wstrPending.clear();
        } else {
            WriteText(LogFlagEntry, GetShortName().c_str(), true);
        }
    } catch (const std::exception&) {
    }
}

void CLogFunction::Enter(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                         DWORD resultCode, bool trackExceptions)
{
    m_pModule = module;
    m_pSourceFile = sourceFile;
    m_pwszQualifiedName = qualifiedName;
    m_nLine = line;
    m_dwResult = resultCode;
    // With tracking on, the trace starts in the unhandled state until SetExceptionState changes
    // it.
    m_nExceptionState = trackExceptions ? ExceptionUnhandled : ExceptionNone;
    m_llStartTime = PerformanceCounterNow();
}

CLogFunction::~CLogFunction()
{
    WriteExit();
}

void CLogFunction::WriteExit()
{
    // Read before any logging call, so it holds the last-error code the function itself left.
    m_dwLastErrorAtExit = GetLastError();
    if (IsQuiet(LogFlagExit)) return;
    try {
        // While any CWin32Exception is alive, the exit line is written without a flush and the
        // marker line after it does the flush.
        if (KvUtils::CWin32Exception::GetLiveCount() > 0) {
            WriteText(LogFlagExit, GetShortName().c_str(), false);
            WriteText(LogFlagExit, L"   *** UNHANDLED EXCEPTION PENDING ***", true);
        } else {
            WriteText(LogFlagExit, GetShortName().c_str(), true);
        }
    } catch (const std::exception&) {
    }
}

bool CLogFunction::IsQuiet(unsigned long flags) const
{
    // The short name costs allocations that a dropped line never needs.
    return m_pModule == nullptr || m_pModule->IsLineQuiet(flags);
}

void CLogFunction::WriteText(unsigned long flags, const wchar_t* text, bool flush)
{
    CLastErrorRestore restore;
    m_nLine = (flags & LogFlagExit) ? 0 : m_nLine;
    if (m_pModule != nullptr) m_pModule->LogSimpleString(this, flags, text, flush);
}

void CLogFunction::Log(unsigned long flags, int line, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(flags, line, format, args);
    va_end(args);
}

void CLogFunction::LogV(unsigned long flags, int line, const wchar_t* format, va_list args)
{
    CLastErrorRestore restore;
    m_nLine = line;
    if (m_pModule != nullptr) m_pModule->LogFormattedStringV(this, flags, format, args);
}

void CLogFunction::LogBufferLength(unsigned long flags, int line, const wchar_t* what, size_t byteCount)
{
    CLastErrorRestore restore;
    m_nLine = line;
    if (m_pModule != nullptr) m_pModule->LogBufferLength(this, flags, what, byteCount);
}

void CLogFunction::Shorten()
{
    // Runs at most once per trace, so both getters share one parse.
    if (m_bShortened) return;
    ShortenFunctionName(m_pwszQualifiedName, m_wstrClassName, m_wstrShortName);
    // When shortening leaves nothing, for example a name made only of a template list such as
    // "<x>", the raw qualified name is used.
    if (m_wstrShortName.empty() && m_pwszQualifiedName != nullptr) m_wstrShortName = m_pwszQualifiedName;
    m_bShortened = true;
}

const std::wstring& CLogFunction::GetShortName()
{
    Shorten();
    return m_wstrShortName;
}

const std::wstring& CLogFunction::GetClassName()
{
    Shorten();
    return m_wstrClassName;
}

CLogFunctionT<bool>::~CLogFunctionT()
{
    // This runs before the base destructor, so the return line comes before the exit line. A
    // result set here, such as 1 for FALSE, is already in place when the exit line and its error
    // text are written.
    if (m_pLogger != nullptr) {
        try {
            m_pLogger(*this, m_bResult);
        } catch (const std::exception&) {
        }
    }
}

void LogBoolReturn(CLogFunction& trace, bool result)
{
    trace.Log(LogFlagReturn, 0, L"Return: %s", result ? L"TRUE" : L"FALSE");
    trace.SetResult(result ? 0 : 1);
}

} // namespace KvLogging
