#pragma once
// The trace log module: one per library inside an image file. It reads its settings from
// HKEY_CURRENT_USER\Software\Orv\Kv\Logging (per program, module and source file, re-read
// periodically), decides whether a line is written and writes it. Logging is off when no settings
// exist, never changes the thread's last-error code and never throws.
//
// Each library defines its module once, in one of its .cpp files, and declares it in a header
// (the program's modules are declared in foundation/logging/LogModules.h):
//
//     KV_DEFINE_LOG_MODULE(DeviceManagerLib);   // module "DeviceManagerLib", pointer g_pLogDeviceManagerLib
//
// The pointer is null before the module is constructed and after it is destroyed; a trace with a
// null module writes nothing, so code running during static construction or destruction is safe.

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <deque>
#include <string>

#include "foundation/logging/LogFlags.h"

namespace KvLogging {

class CLogFunction;
struct LogSettings;
struct SharedBlockHandle;
class CRegValuesBlock;
class CExtMonitorSettings;

// Writes the text for an error code into buffer (capacity in characters); returns the number of
// characters written. Every module of this program is built without one.
typedef int (*ErrorTextCallback)(DWORD code, wchar_t* buffer, int capacity);

class CLogModule {
public:
    CLogModule(const wchar_t* name, const char* date, const char* time, ErrorTextCallback callback,
               unsigned int pollSeconds);
    CLogModule(const char* name, const char* date, const char* time, ErrorTextCallback callback,
               unsigned int pollSeconds);
    virtual ~CLogModule();
    CLogModule(const CLogModule&) = delete;
    CLogModule& operator=(const CLogModule&) = delete;

    // Clears the module's own settings (not its open-pending flag); the next refresh fills them.
    virtual void ResetSettings();

    // Public entries; trace may be null. They resolve the settings of the line and write it.
    void LogSimpleString(CLogFunction* trace, unsigned long flags, const wchar_t* text, bool flush);
    void LogFormattedString(CLogFunction* trace, unsigned long flags, const wchar_t* format, ...);
    void LogFormattedStringV(CLogFunction* trace, unsigned long flags, const wchar_t* format,
                             va_list args);
    // Logs that a buffer of that many bytes passed, never its content: for passwords, keys,
    // authorization headers and message bodies that may carry them.
    void LogBufferLength(CLogFunction* trace, unsigned long flags, const wchar_t* what,
                         size_t byteCount);

    const std::wstring& GetName() const { return m_wstrName; }
    bool IsInitialised() const { return m_bInitialised; }

    // Forces the next line to re-read the registry (settings otherwise refresh every poll period).
    void ExpireSettings();

    // True when a line with these flags would be dropped, answered without the module lock: the
    // common case of a program running without logging, where every thread's function entries and
    // exits would otherwise queue on the one lock. Also true, by the last poll's settings, while
    // another line reads the settings of a poll that has fallen due. False whenever only the locked
    // path can tell.
    bool IsLineQuiet(unsigned long flags) const;

private:
    void Construct(const std::wstring& name, const char* date, const char* time, ErrorTextCallback callback,
                   unsigned int pollSeconds);
    void Destroy();
    bool LineMayPass(CLogFunction* trace, unsigned long flags, LogSettings*& settings);
    template <typename Write>
    void WritePassingLine(CLogFunction* trace, unsigned long flags, Write write);

    // Settings (LogSettings.cpp).
    void RefreshSettings(CRegValuesBlock& block);
    bool IsRefreshDue() const;
    void PublishQuietState();
    // Loud: only the locked path can tell; Quiet: dropped as the last poll said; PollDue: it would
    // be dropped, but the poll has fallen due.
    enum class EQuiet { Loud, Quiet, PollDue };
    EQuiet QuietState(unsigned long flags) const;
    void ReadKeyValues(HKEY key, LogSettings& settings, const LogSettings* parent, CRegValuesBlock& block);
    void ReadSourceFileSettings(const std::wstring& moduleKeyPath, HKEY moduleKey, CRegValuesBlock& block);

    // Writers (LogWriter.cpp); they run under the module lock.
    void InternalLogSimpleString(LogSettings* settings, CLogFunction* trace, unsigned long flags,
                                 const wchar_t* text, bool flush);
    void InternalLogFormattedString(LogSettings* settings, CLogFunction* trace, unsigned long flags,
                                    const wchar_t* format, va_list args);
    void WriteInContext(LogSettings& settings, CLogFunction* trace, unsigned long flags, const wchar_t* text,
                        bool flush);
    void EmitLine(LogSettings& settings, unsigned long tagFlags, int line, const std::wstring& text);
    std::wstring BuildPrefix(const LogSettings& settings, unsigned long tagFlags, int line);
    void WriteLineToFile(LogSettings& settings, const std::wstring& prefix, const std::wstring& text);
    void QueueLine(const std::wstring& line);
    void OpenLogFile(LogSettings& settings);
    void WriteHeader(LogSettings& settings);
    std::wstring FormatErrorText(DWORD code, DWORD lastError, ErrorTextCallback callback);
    std::wstring& Indentation(LogSettings& settings);
    CRegValuesBlock* RegValues() const;
    CExtMonitorSettings* Monitor() const;

    std::wstring m_wstrName;
    std::wstring m_wstrProgramFileName;
    std::wstring m_wstrBuildStamp;
    DWORD m_dwPollPeriodMs = 30000;
    std::wstring m_wstrProcessId;
    LogSettings* m_pSettings = nullptr;
    LONGLONG m_llPreviousLineTime = 0;
    ErrorTextCallback m_pErrorTextCallback = nullptr;
    SharedBlockHandle* m_pRegValuesHandle = nullptr;
    CRITICAL_SECTION m_lock;
    wchar_t m_wszScratch[260];
    SharedBlockHandle* m_pMonitorHandle = nullptr;
    std::deque<std::wstring> m_queue;
    size_t m_nDroppedLines = 0;
    bool m_bInitialised = false;
    bool m_bForceRefresh = false;
    bool m_bPolled = false;  // the module's first line always reads the registry
    DWORD m_dwLastPollTick = 0;
    // Copies of the settings that decide a dropped line, published under the lock after each
    // refresh while no log file is named; read by IsLineQuiet without it.
    std::atomic<bool> m_bQuietKnown{false};
    std::atomic<DWORD> m_dwQuietCategories{0};
    std::atomic<DWORD> m_dwQuietPollTick{0};
    std::atomic<DWORD> m_dwQuietPollPeriodMs{0};
    // Set while one line, which found the poll due, takes the locked path to read the settings
    // again; the lines of other threads meanwhile keep the settings of the last poll.
    mutable std::atomic<bool> m_bRefreshClaimed{false};
};

// A module defined at namespace scope that publishes itself through a global pointer while it
// lives. Made by KV_DEFINE_LOG_MODULE.
class CStaticLogModule : public CLogModule {
public:
    CStaticLogModule(CLogModule** ppGlobal, const char* name, const char* date, const char* time)
        : CLogModule(name, date, time, nullptr, 30), m_ppGlobal(ppGlobal)
    {
        *m_ppGlobal = this;
    }
    ~CStaticLogModule() override { *m_ppGlobal = nullptr; }

private:
    CLogModule** m_ppGlobal;
};

} // namespace KvLogging

#define KV_DECLARE_LOG_MODULE(Name)              \
    extern KvLogging::CLogModule* g_pLog##Name; \
    KvLogging::CLogModule& KvLogModule_##Name()

// The module is built on first use or during static initialisation, whichever is first, so that
// objects created early (and destroyed late) still find it.
#define KV_DEFINE_LOG_MODULE(Name)                                                            \
    KvLogging::CLogModule* g_pLog##Name = nullptr;                                            \
    KvLogging::CLogModule& KvLogModule_##Name()                                               \
    {                                                                                         \
        static KvLogging::CStaticLogModule s_module(&g_pLog##Name, #Name, __DATE__, __TIME__); \
        return s_module;                                                                      \
    }                                                                                         \
    static const bool s_bLogModuleBuilt_##Name = (KvLogModule_##Name(), true)
