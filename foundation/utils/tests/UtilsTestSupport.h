#pragma once
// Small helpers shared by the utility tests: a scratch folder on the real file system, files with
// exact bytes, and scoped replacement of a KvWinApi global pointer.

#include "foundation/winapi/KernelApi.h"

#include <string>

#include <gtest/gtest.h>

namespace KvUtilsTest {

// A fresh folder below the temp folder, removed with everything in it at the end. The name
// carries non-ASCII characters so that every test also exercises such paths.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag = L"kv\u00e4\u00df\u0141");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Writes bytes exactly as given (ini files in UTF-16 LE with BOM or in ANSI).
void WriteBytes(const std::wstring& path, const std::string& bytes);
void WriteUtf16File(const std::wstring& path, const std::wstring& text);
std::string ReadBytes(const std::wstring& path);
void MakeFolder(const std::wstring& path);
void RemoveTree(const std::wstring& path);

// Points a KvWinApi global pointer at a substitute for the scope of a test.
template <typename Interface>
class ScopedApi {
public:
    ScopedApi(Interface*& global, Interface* substitute) : m_global(global), m_saved(global) { m_global = substitute; }
    ~ScopedApi() { m_global = m_saved; }
    ScopedApi(const ScopedApi&) = delete;
    ScopedApi& operator=(const ScopedApi&) = delete;

private:
    Interface*& m_global;
    Interface* m_saved;
};

// The real kernel family with a tick counter, module name, command line and UI language that a
// test sets. It is also the fake clock of long waits: Sleep returns at once and moves the tick
// counter on by the time asked, so a wait of minutes runs in no time and its rounds are counted;
// a real wait on a handle that times out moves the counter by its time-out too, so that I/O with
// real peers (which waits on events) still reaches its deadlines; GetLocalTime answers the fixed
// localTime.
class ScriptedKernelApi : public KvWinApi::CKernelApi {
public:
    DWORD tickCount = 0;
    std::wstring moduleFileName;  // empty: the real one
    std::wstring commandLine;     // empty: the real one
    LANGID userLanguage = 0;      // 0: the real one
    SYSTEMTIME localTime = {2026, 5, 3, 13, 9, 41, 27, 250};  // a Wednesday, 09:41:27.250
    DWORD sleepCalls = 0;
    DWORD sleptMs = 0;

    DWORD GetTickCount() override { return tickCount; }
    void Sleep(DWORD milliseconds) override
    {
        ++sleepCalls;
        sleptMs += milliseconds;
        tickCount += milliseconds;
    }
    void GetLocalTime(LPSYSTEMTIME time) override { *time = localTime; }
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override
    {
        const DWORD result = CKernelApi::WaitForSingleObject(handle, milliseconds);
        if (result == WAIT_TIMEOUT && milliseconds != INFINITE)
            tickCount += milliseconds;
        return result;
    }
    DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) override;
    LPWSTR GetCommandLine() override;
    LANGID GetUserDefaultUILanguage() override;
};

} // namespace KvUtilsTest
