#pragma once
// Shared inside the logging library: the settings records, the per-image settings block and the
// external-monitor block.
#include <windows.h>
#include <oaidl.h>

#include <list>
#include <map>
#include <string>

#include "foundation/utils/CriticalSectionLock.h"

namespace KvLogging {

using KvUtils::CCriticalSectionLock;

// One log file, shared by every settings record that names it.
struct LogFileRecord {
    bool bOpenPending = true;    // open it (and write its header) before the next line
    std::wstring wstrKey;        // the configured name, expanded and lower-cased: finds the record again
    std::wstring wstrPath;       // the file actually written (full path once opened)
    DWORD dwSize = 0;            // bytes, after the last append
    std::wstring wstrIndent;     // indentation by call depth
};

struct LogSettings {
    FILETIME ftLastWrite = {0, 0};  // of the per-source-file key the values came from
    DWORD dwInfoDetailLevel = 0;
    DWORD dwCategories = 0;
    DWORD dwOptions = 0;
    LogFileRecord* pFile = nullptr;
    bool bOpenPending = true;       // stands for the file's flag when no file is named

    bool& OpenPending() { return pFile != nullptr ? pFile->bOpenPending : bOpenPending; }
};

// The monitor's dispatch interface {46C071BD-4AB9-4CED-B72B-9976370F007E}: five events after
// those of IDispatch.
struct IKvLogMonitor : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Start(BSTR parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop(BSTR programFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClassEntered(BSTR className) = 0;
    virtual HRESULT STDMETHODCALLTYPE FunctionEntered(BSTR shortName) = 0;
    virtual HRESULT STDMETHODCALLTYPE FunctionLeft(BSTR shortName) = 0;
};

class CSharedMemBlockBase {
public:
    virtual ~CSharedMemBlockBase() = default;
    LONG lUsers = 0;
};

// The external monitor of one image.
class CExtMonitorSettings : public CSharedMemBlockBase {
public:
    ~CExtMonitorSettings() override;
    void Configure(HKEY programKey, const std::wstring& programFileName);
    void ClassEntered(const std::wstring& className);
    void FunctionEntered(const std::wstring& shortName);
    void FunctionLeft(const std::wstring& shortName);

    IKvLogMonitor* pMonitor = nullptr;
    bool bComInitialised = false;
    std::wstring wstrClsid;
    std::wstring wstrLastClass;
    DWORD dwFlags = 0;
};

// The settings shared by the log modules of one image file in one process.
class CRegValuesBlock : public CSharedMemBlockBase {
public:
    CRegValuesBlock();
    ~CRegValuesBlock() override;
    LogFileRecord* FindOrCreateFile(const std::wstring& configuredName);

    std::wstring wstrProgramFileName;
    std::wstring wstrDefaultIndent;
    // Every category that some source file's settings let pass: with the module's own mask, it
    // lets a line that cannot pass anywhere be dropped without waiting for the mutex.
    volatile DWORD dwSourceCategories = 0;
    std::map<std::wstring, LogSettings*> mapSourceFiles;
    std::list<LogFileRecord*> listFiles;
    // Serialises the writers of all modules of the image: they share file records.
    CRITICAL_SECTION writerLock;
};

// A shared block of the image, its named mutex and its handle for one module.
struct SharedBlockHandle {
    HANDLE hMutex = nullptr;
    CSharedMemBlockBase* pBlock = nullptr;
    bool bHeld = false;

    bool Acquire();  // waits at most 50 ms
    void Release();
};

const wchar_t* const g_wszLoggingRoot = L"Software\\Orv\\Kv\\Logging";
const DWORD g_dwMutexWaitMs = 50;

std::wstring ImageName();
std::wstring ProgramFileName();
std::wstring ProgramPath();
LONGLONG PerformanceCounter();
LONGLONG PerformanceFrequency();
// Counter ticks as microseconds, exact for any uptime: whole seconds and the rest are scaled
// apart, so the product never leaves 64 bits.
LONGLONG CounterMicroseconds(LONGLONG ticks, LONGLONG frequency);

} // namespace KvLogging

