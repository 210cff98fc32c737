// The output half of the log module: line prefixes, tags and indentation, the error text after a
// failing function, and appending lines to log files with exclusive opens, retries, a queue for
// lines that could not be written, a size limit and file headers.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <exception>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogInternal.h"
#include "foundation/logging/LogModule.h"
#include "foundation/utils/FileVersionInfo.h"
#include "foundation/utils/Win32Exception.h"

namespace KvLogging {
namespace {

// Marks where the replayed lines begin; it is pushed ahead of the first queued line, and the end
// marker (with any dropped-line count) is added only when the queue is flushed into a file that
// opened.
const wchar_t* const g_wszQueueStart = L"--- Queued Lines Start ---\r\n";
const wchar_t* const g_wszQueueEnd = L"--- Queued Lines End ---\r\n";
const wchar_t* const g_wszLineEnd = L"\r\n";
// Only sharing violations are retried: one open, then one more after each 30 ms sleep, until 120
// ms have passed since the first try. That gives about five attempts before the line is queued.
const DWORD g_dwRetryStepMs = 30;
const DWORD g_dwRetryWindowMs = 120;
// Lines kept while the file cannot be opened; beyond that they are counted, not kept, so a file
// that stays locked cannot eat the process's memory.
const size_t g_nMaxQueuedLines = 10000;

// Owns one file handle and closes it on destruction or Reset. Every return path of WriteLineToFile
// and OpenLogFile therefore gives the exclusive open back to the other writers.
class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_hFile(handle) {}
    ~CFileHandle() { Close(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    void Close()
    {
        if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    void Reset(HANDLE handle)
    {
        Close();
        m_hFile = handle;
    }
    HANDLE Get() const { return m_hFile; }
    bool IsValid() const { return m_hFile != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_hFile;
};

// Converts a performance-counter difference to microseconds. A from of 0 gives the counter's whole
// value, which BuildPrefix uses as a running clock.
LONGLONG ElapsedMicroseconds(LONGLONG from, LONGLONG to)
{
    return CounterMicroseconds(to - from, PerformanceFrequency());
}

// Appends the text; the bytes written, 0 when the write failed.
DWORD WriteText(HANDLE file, const std::wstring& text)
{
    if (text.empty()) return 0;
    DWORD written = 0;
    // The length in bytes, two per wchar_t: a 10-character line writes 20 bytes, and callers add
    // the returned count to the file position they track.
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!WriteFile(file, text.data(), bytes, &written, nullptr)) return 0;
    return written;
}

// System messages end with a line break; stripping trailing CR, LF and spaces lets the text sit
// inside a log line.
void TrimLineEnd(std::wstring& text)
{
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
}

std::wstring SystemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence
    // the cast, and the system allocates the text that LocalFree releases below. An unknown code
    // returns 0 and yields an empty string.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr) text.assign(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    TrimLineEnd(text);
    return text;
}

// EmitLine calls this once per piece, so one log line reaches the debugger as four separate
// strings.
void Debugger(const std::wstring& text)
{
    OutputDebugStringW(text.c_str());
}

// The translator is installed by whoever writes; a line that faults is reported to the debugger.
void ReportWriterException(const wchar_t* where, const KvUtils::CWin32Exception& exception)
{
    // The report goes straight to the debugger and not through EmitLine, so reporting a fault
    // never re-enters the writer that raised it.
    std::wstring text = L"Exception Exit: ";
    text += where;
    text += L" (";
    text += exception.GetDescription();
    text += L")\r\n";
    OutputDebugStringW(text.c_str());
}

} // namespace

// The indentation belongs to the log file, so every module and source file writing to one file
// shares one depth. Lines without a file use the block's default indentation.
std::wstring& CLogModule::Indentation(LogSettings& settings)
{
    if (settings.pFile != nullptr) return settings.pFile->wstrIndent;
    return RegValues()->wstrDefaultIndent;
}

void CLogModule::InternalLogSimpleString(LogSettings* settings, CLogFunction* trace, unsigned long flags,
                                         const wchar_t* text, bool flush)
{
    if (settings == nullptr) return;
    // An information line carries its level in the low four bits and passes only at or below
    // LogInfoDetailLevel. Level 3 with a detail level of 2 is dropped here, before the lock is
    // taken.
    if ((flags & LogFlagInfo) && settings->dwInfoDetailLevel < (flags & 0xF)) return;
    // The lock covers m_wszScratch, the queue, the previous-line time and the shared file records
    // that the writers below use.
    CCriticalSectionLock lock(m_lock);
    KvUtils::CSeTranslatorScope translate;
    // Every exception ends here, since logging never throws to its caller. A translated fault is
    // reported to the debugger, and other exceptions drop the line.
    try {
        WriteInContext(*settings, trace, flags, text != nullptr ? text : L"", flush);
    } catch (const KvUtils::CWin32Exception& exception) {
        ReportWriterException(L"InternalLogSimpleString", exception);
    } catch (const std::exception&) {
    }
}

void CLogModule::WriteInContext(LogSettings& settings, CLogFunction* trace, unsigned long flags, const wchar_t* text,
                                bool flush)
{
    // Only enabled categories become tags. Because ReadKeyValues always adds 0xF, the information
    // level bits always survive this mask.
    const unsigned long tagFlags = flags & settings.dwCategories;
    if (trace == nullptr) {
        if (settings.OpenPending()) OpenLogFile(settings);
        EmitLine(settings, tagFlags, 0, text);
        return;
    }
    // With a trace, text gathers in the trace until a flush. The pending open is checked before
    // the flush test, so the file and its header come with the first call, flushed or not.
    std::wstring& pending = trace->PendingText();
    pending += text;
    if (settings.OpenPending()) OpenLogFile(settings);
    if (!flush) return;

    // Depth grows by two spaces after an entry line is emitted and shrinks by two before an exit
    // line is emitted, so an exit lines up with its entry.
    const bool indent = (settings.dwOptions & LogOptionIndent) != 0;
    if (flags & LogFlagExit) {
        if (settings.dwOptions & LogOptionDuration) {
            // For example, a call lasting 1.5 ms ends its exit line with " (Dur: 1500 us) ".
            _snwprintf(m_wszScratch, 259, L" (Dur: %I64d us) ",
                       ElapsedMicroseconds(trace->GetStartTime(), PerformanceCounter()));
            m_wszScratch[259] = L'\0';
            pending += m_wszScratch;
        }
        if (trace->GetExceptionState() == CLogFunction::ExceptionHandled) pending += L"(handled exception) ";
        if (trace->GetExceptionState() == CLogFunction::ExceptionUnhandled) pending += L"(*unhandled exception*) ";
        if (indent) {
            std::wstring& indentation = Indentation(settings);
            // Clamped at zero, so more exits than entries never underflow the size.
            indentation.resize(indentation.size() >= 2 ? indentation.size() - 2 : 0);
        }
    }
    // The line is taken out of the trace first, so that a failing write never leaves it behind.
    std::wstring line;
    line.swap(pending);
    EmitLine(settings, tagFlags, trace->GetLine(), line);

    CExtMonitorSettings* monitor = Monitor();
    if (flags & LogFlagEntry) {
        if (monitor != nullptr) {
            monitor->ClassEntered(trace->GetClassName());
            monitor->FunctionEntered(trace->GetShortName());
        }
        if (indent) Indentation(settings).append(2, L' ');
    }
    if (flags & LogFlagExit) {
        // A non-zero result at exit adds a second line with the error text. It is written whether
        // or not its category is enabled; the category decides only its (**) tag.
        if (trace->GetResult() != 0) {
            const std::wstring errorText = FormatErrorText(trace->GetResult(), trace->GetLastErrorAtExit(),
                                                           m_pErrorTextCallback);
            if (!errorText.empty()) EmitLine(settings, settings.dwCategories & LogFlagErrorText, 0, errorText);
        }
        if (monitor != nullptr) monitor->FunctionLeft(trace->GetShortName());
    }
}

void CLogModule::InternalLogFormattedString(LogSettings* settings, CLogFunction* trace, unsigned long flags,
                                            const wchar_t* format, va_list args)
{
    // A null format writes nothing.
    if (settings == nullptr || format == nullptr) return;
    CCriticalSectionLock lock(m_lock);
    KvUtils::CSeTranslatorScope translate;
    try {
        // The arguments are read twice, once to count and once to format, each from its own copy,
        // so the caller's va_list is left as it was.
        va_list counting;
        va_copy(counting, args);
        const int length = _vscwprintf(format, counting);
        va_end(counting);
        if (length < 0) return;
        // One extra character for the terminator _vsnwprintf writes, removed by the resize: "id
        // %d" with 42 counts 5, formats into 6 and keeps 5.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        va_list formatting;
        va_copy(formatting, args);
        _vsnwprintf(&text[0], text.size(), format, formatting);
        va_end(formatting);
        text.resize(static_cast<size_t>(length));
        // This takes m_lock a second time on the same thread, which a critical section allows. It
        // also applies the information-level filter and always flushes.
        InternalLogSimpleString(settings, trace, flags, text.c_str(), true);
    } catch (const KvUtils::CWin32Exception& exception) {
        ReportWriterException(L"InternalLogFormattedString", exception);
    } catch (const std::exception&) {
    }
}

// Fields appear in a fixed order: date, time, clock, gap since the previous line, process id,
// thread id, line number, then tags. It writes through m_wszScratch, so it runs only under the
// lock.
std::wstring CLogModule::BuildPrefix(const LogSettings& settings, unsigned long tagFlags, int line)
{
    const DWORD options = settings.dwOptions;
    const bool compact = (options & LogOptionCompactTime) != 0;
    std::wstring prefix;
    // The compact form drops separators and trailing spaces, so date and time run together as one
    // number.
    if (options & (LogOptionDate | LogOptionTime)) {
        const __time64_t now = _time64(nullptr);
        struct tm local;
        if (_localtime64_s(&local, &now) == 0) {
            if ((options & LogOptionDate) && wcsftime(m_wszScratch, 260, compact ? L"%Y%m%d" : L"%Y/%m/%d ", &local) != 0) {
                prefix += m_wszScratch;
            }
            if ((options & LogOptionTime) && wcsftime(m_wszScratch, 260, compact ? L"%H%M%S" : L"%H:%M:%S ", &local) != 0) {
                prefix += m_wszScratch;
            }
        }
    }
    if (options & LogOptionLineNumber) {
        if (compact) prefix += L":";
        // Microseconds of the counter, reduced modulo 10^10 and printed as exactly ten digits. The
        // column keeps its width and wraps about every 2.8 hours.
        _snwprintf(m_wszScratch, 259, L"%10.10I64d ", ElapsedMicroseconds(0, PerformanceCounter()) % 10000000000LL);
        m_wszScratch[259] = L'\0';
        prefix += m_wszScratch;
    }
    if (options & LogOptionSincePrevious) {
        // The gap in milliseconds since this module's previous line. Before the first line the
        // previous time is 0, so the first gap is the counter's whole value.
        _snwprintf(m_wszScratch, 259, L"(%6.6I64d ms) ",
                   ElapsedMicroseconds(m_llPreviousLineTime, PerformanceCounter()) / 1000);
        m_wszScratch[259] = L'\0';
        prefix += m_wszScratch;
    }
    if (options & LogOptionProcessId) prefix += m_wstrProcessId;
    if (options & LogOptionThreadId) {
        _snwprintf(m_wszScratch, 259, L"{tid: 0x%04X} ", static_cast<unsigned int>(GetCurrentThreadId()));
        m_wszScratch[259] = L'\0';
        prefix += m_wszScratch;
    }
    if (options & LogOptionLineNumber) {
        // Six spaces match the width of "%04d: " (for example "0042: "), which keeps texts aligned
        // on lines without a number.
        if (line != 0) {
            _snwprintf(m_wszScratch, 259, L"%04d: ", line);
            m_wszScratch[259] = L'\0';
            prefix += m_wszScratch;
        } else {
            prefix += L"      ";
        }
    }

    if (tagFlags & LogFlagException) prefix += L"(EX) ";
    if (tagFlags & LogFlagError) prefix += L"(##) ";
    if (tagFlags & LogFlagWarning) prefix += L"(WN) ";
    if (tagFlags & LogFlagHeader) prefix += L"(++) ";
    if (tagFlags & LogFlagInfo) {
        // The level from the low four bits: level 3 prints "(I3) ".
        _snwprintf(m_wszScratch, 259, L"(I%d) ", static_cast<int>(tagFlags & 0xF));
        m_wszScratch[259] = L'\0';
        prefix += m_wszScratch;
    }
    if (tagFlags & LogFlagStatus) prefix += L"(ST) ";
    if (tagFlags & LogFlagDebug) prefix += L"(DB) ";
    if (tagFlags & LogFlagEntry) prefix += L"(->) ";
    if (tagFlags & LogFlagExit) prefix += L"(<-) ";
    if (tagFlags & LogFlagErrorText) prefix += L"(**) ";
    if (tagFlags & LogFlagLock) prefix += L"(LK) ";
    if (tagFlags & LogFlagParameters) prefix += L"(IP) ";
    if (tagFlags & LogFlagModuleMask) {
        // The module bits are shifted down by 12, so 0x3000 within the mask prints "(M3) ".
        _snwprintf(m_wszScratch, 259, L"(M%d) ", static_cast<int>((tagFlags & LogFlagModuleMask) >> 12));
        m_wszScratch[259] = L'\0';
        prefix += m_wszScratch;
    }
    return prefix;
}

void CLogModule::EmitLine(LogSettings& settings, unsigned long tagFlags, int line, const std::wstring& text)
{
    const std::wstring prefix = BuildPrefix(settings, tagFlags, line);
    // Debugger output happens when either the line's category or the module's option asks for it,
    // and it is independent of the file.
    if ((tagFlags & LogFlagDebugger) || (settings.dwOptions & LogOptionDebugger)) {
        Debugger(prefix);
        Debugger(Indentation(settings));
        Debugger(text);
        Debugger(g_wszLineEnd);
    }
    if (settings.pFile != nullptr) WriteLineToFile(settings, prefix, text);
    // The time is taken after the writes, so the next line's gap measures from the end of this
    // one.
    if (settings.dwOptions & LogOptionSincePrevious) m_llPreviousLineTime = PerformanceCounter();
}

void CLogModule::QueueLine(const std::wstring& line)
{
    // The start marker counts toward the limit, so the queue holds the marker plus 9,999 lines.
    // Later lines are only counted. The queue belongs to the module and is flushed into whichever
    // file it next opens.
    if (m_queue.empty()) m_queue.push_back(g_wszQueueStart);
    if (m_queue.size() < g_nMaxQueuedLines) {
        m_queue.push_back(line);
    } else {
        ++m_nDroppedLines;
    }
}

void CLogModule::WriteLineToFile(LogSettings& settings, const std::wstring& prefix, const std::wstring& text)
{
    LogFileRecord* record = settings.pFile;
    if (record == nullptr) return;
    // The limit is the option's low bits in KiB: a value of 512 allows 524,288 bytes; 0 means no
    // limit.
    const DWORD limit = (settings.dwOptions & LogOptionSizeLimitMask) * 1024;
    // Once the recorded size reaches the limit, lines return without opening the file until
    // OpenLogFile or a rotation sets a new size.
    if (limit != 0 && record->dwSize >= limit) return;

    // Exclusive, so that writers of other modules, images and processes take turns line by line.
    CFileHandle file;
    // The tick difference is unsigned, so the window holds across a tick-count wrap.
    const DWORD firstTry = GetTickCount();
    for (;;) {
        file.Reset(CreateFileW(record->wstrPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        // Other errors, such as a missing folder or denied access, end the loop at once.
        if (file.IsValid() || GetLastError() != ERROR_SHARING_VIOLATION) break;
        if (GetTickCount() - firstTry >= g_dwRetryWindowMs) break;
        Sleep(g_dwRetryStepMs);
    }
    if (!file.IsValid()) {
        // The error is read before queueing and building strings, which may change it. The queued
        // line keeps its prefix and indentation as of now.
        const DWORD error = GetLastError();
        QueueLine(prefix + Indentation(settings) + text + g_wszLineEnd);
        Debugger(L"Unable to open log file:\r\n<" + record->wstrPath + L">\r\n" + FormatErrorText(error, 0, nullptr) +
                 g_wszLineEnd);
        return;
    }
    LARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(file.Get(), zero, &end, FILE_END)) return;
    // Sizes past 4 GiB clamp to 0xFFFFFFFF so the comparison against the limit still holds.
    DWORD position = end.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(end.QuadPart);
    // Another writer grew the file past the limit. Recording that size makes later lines stop at
    // the early check.
    if (limit != 0 && position >= limit) {
        record->dwSize = position;
        return;
    }
    // Queued lines go ahead of the current one so the file keeps their order, with the dropped
    // count last before the end marker.
    if (!m_queue.empty()) {
        if (m_nDroppedLines != 0) {
            _snwprintf(m_wszScratch, 259, L"--- %Iu Queued Lines Dropped ---\r\n", m_nDroppedLines);
            m_wszScratch[259] = L'\0';
            m_queue.push_back(m_wszScratch);
            m_nDroppedLines = 0;
        }
        m_queue.push_back(g_wszQueueEnd);
        while (!m_queue.empty()) {
            position += WriteText(file.Get(), m_queue.front());
            m_queue.pop_front();
        }
    }
    // Three writes form one line; the exclusive open keeps them together against other writers.
    position += WriteText(file.Get(), prefix);
    position += WriteText(file.Get(), Indentation(settings));
    position += WriteText(file.Get(), text + g_wszLineEnd);
    // The check follows the write, so the line that crosses the limit is written in full, followed
    // by the notice. The rotation test needs every bit of LogOptionRotate.
    if (limit != 0 && position >= limit) {
        _snwprintf(m_wszScratch, 259, L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR %s MODULE ***",
                   m_wstrName.c_str());
        m_wszScratch[259] = L'\0';
        position += WriteText(file.Get(), m_wszScratch);
        if ((settings.dwOptions & LogOptionRotate) == LogOptionRotate) {
            record->bOpenPending = true;  // the next line starts a new temporary file
            position = 0;
        }
    }
    record->dwSize = position;
}

void CLogModule::OpenLogFile(LogSettings& settings)
{
    LogFileRecord* record = settings.pFile;
    if (record != nullptr) {
        std::wstring folder;
        std::wstring baseName;
        // folder and baseName only feed the temporary-file name. Without LogOptionTempFile, the
        // path already held in the record is opened.
        const size_t slash = record->wstrKey.find_last_of(L"\\/");
        if (slash == std::wstring::npos) {
            wchar_t commonData[MAX_PATH];
            if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                 commonData) == S_OK) {
                folder = commonData;
            }
            baseName = record->wstrKey;
        } else {
            folder = record->wstrKey.substr(0, slash);
            baseName = record->wstrKey.substr(slash + 1);
        }
        const bool tempFile = (settings.dwOptions & LogOptionTempFile) != 0;
        if (tempFile) {
            wchar_t tempPath[MAX_PATH];
            wchar_t longPath[MAX_PATH];
            // GetTempFileNameW with unique 0 creates a new empty file named from the first three
            // characters of the base name: "trace.log" gives prefix "tra". The long form replaces
            // any short path; on failure the path stays.
            if (!folder.empty() && GetTempFileNameW(folder.c_str(), baseName.substr(0, 3).c_str(), 0, tempPath) != 0) {
                const DWORD length = GetLongPathNameW(tempPath, longPath, MAX_PATH);
                record->wstrPath = (length != 0 && length < MAX_PATH) ? longPath : tempPath;
            }
        }
        // LogOptionCreateEmpty truncates the file; otherwise lines are appended to the existing
        // content.
        const DWORD disposition = (settings.dwOptions & LogOptionCreateEmpty) ? CREATE_ALWAYS : OPEN_ALWAYS;
        CFileHandle file(CreateFileW(record->wstrPath.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsValid()) {
            LARGE_INTEGER size = {};
            if (GetFileSizeEx(file.Get(), &size)) {
                // The current size is the starting point that WriteLineToFile compares against the
                // limit.
                record->dwSize = size.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(size.QuadPart);
            }
            // The full path of the file just opened, so that a later change of the current
            // directory still finds it.
            wchar_t fullPath[MAX_PATH];
            const DWORD length = GetFullPathNameW(record->wstrPath.c_str(), MAX_PATH, fullPath, nullptr);
            if (length != 0 && length < MAX_PATH) record->wstrPath = fullPath;
        }
    }
    // Cleared even when the open failed, so lines then go through WriteLineToFile's retries and
    // queue instead of reopening here. The header passes through EmitLine like any other line.
    settings.OpenPending() = false;
    if (settings.dwCategories & LogFlagHeader) WriteHeader(settings);
}

void CLogModule::WriteHeader(LogSettings& settings)
{
    const std::wstring programPath = ProgramPath();
    std::wstring line = L"Module File Name: " + programPath;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(programPath.c_str(), GetFileExInfoStandard, &attributes)) {
        // Only the low 32 bits of the program's size are shown.
        _snwprintf(m_wszScratch, 259, L" (%ld bytes)", static_cast<long>(attributes.nFileSizeLow));
        m_wszScratch[259] = L'\0';
        line += m_wszScratch;
    }
    EmitLine(settings, LogFlagHeader, 0, line);
    EmitLine(settings, LogFlagHeader, 0, std::wstring(L"    Command Line: ") + GetCommandLineW());
    KvUtils::CFileVersionInfo version(programPath.c_str());
    const wchar_t* fileVersion = version.GetFileVersion();
    EmitLine(settings, LogFlagHeader, 0,
             std::wstring(L"    File Version: ") + (fileVersion != nullptr ? fileVersion : L"<no version info>"));
    EmitLine(settings, LogFlagHeader, 0, L"      Process ID: " + m_wstrProcessId);
    EmitLine(settings, LogFlagHeader, 0, L"        Built on: " + m_wstrBuildStamp);
    const std::wstring path = settings.pFile != nullptr ? settings.pFile->wstrPath : std::wstring();
    EmitLine(settings, LogFlagHeader, 0, L"   Log File Name: <" + path + L">");
}

std::wstring CLogModule::FormatErrorText(DWORD code, DWORD lastError, ErrorTextCallback callback)
{
    if (code == 0) return std::wstring();
    // "[Err: 0x%08X] " takes 18 characters, which leaves the callback 260 - 18 - 1 = 241
    // characters; the last slot is forced back to a terminator.
    _snwprintf(m_wszScratch, 259, L"[Err: 0x%08X] ", static_cast<unsigned int>(code));
    m_wszScratch[259] = L'\0';
    int written = 0;
    if (callback != nullptr) {
        const size_t used = wcslen(m_wszScratch);
        written = callback(code, m_wszScratch + used, static_cast<int>(260 - used - 1));
        if (written < 0) written = 0;
        m_wszScratch[259] = L'\0';
    }
    std::wstring output = m_wszScratch;
    // The system text is used only when no callback exists or it wrote nothing.
    if (written == 0) {
        output += SystemMessage(code);
        // The thread's own last error, when it tells something the result code does not.
        if (lastError != 0 && lastError != code && HRESULT_FROM_WIN32(lastError) != static_cast<HRESULT>(code)) {
            _snwprintf(m_wszScratch, 259, L", [GLE: 0x%08X] ", static_cast<unsigned int>(lastError));
            m_wszScratch[259] = L'\0';
            output += m_wszScratch;
            output += SystemMessage(lastError);
        }
    }
    TrimLineEnd(output);
    return output;
}

} // namespace KvLogging
