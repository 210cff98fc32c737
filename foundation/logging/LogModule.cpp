/*
 * Implements the log module and the per-image blocks it shares with the image's other modules.
 * Each module opens handles on a settings block and a monitor block. Both blocks are counted by
 * users and reached through file-level pointers, and each is guarded by a named mutex and an SRW
 * lock. A public logging call goes through WritePassingLine. It checks the quiet state, lets a
 * single thread claim a due settings poll, and then, holding the module lock, resolves the line's
 * settings. A passing line goes to the writer while the image's writer lock is held. Helpers give
 * the image and program names and counter-based time.
 */
#include "foundation/logging/LogModule.h"

#include <cstdio>
#include <exception>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogInternal.h"

namespace KvLogging {
namespace {

// The blocks of this image: every module of the image shares them. Their named mutexes carry the
// image name and the process id, so nothing is shared with another image or process.
SRWLOCK g_blocksLock = SRWLOCK_INIT;
// Null until a module first opens the block, and deleted again when its last user closes it.
CRegValuesBlock* g_pRegValuesBlock = nullptr;
CExtMonitorSettings* g_pMonitorBlock = nullptr;

// With withExtension false, only the part after the last dot is dropped: "C:\\a\\b.dll" gives "b"
// and "x.tar.gz" gives "x.tar".
std::wstring FileNameOf(const std::wstring& path, bool withExtension)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (!withExtension) {
        const size_t dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos) name.resize(dot);
    }
    return name;
}

std::wstring ModuleFileName(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    // A result equal to the buffer size means the path was cut short, so the buffer doubles (260,
    // then 520, and so on) until the whole path fits. A result of 0 gives an empty path.
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring BlockName(const wchar_t* suffix)
{
    wchar_t pid[32];
    // With process id 1234 and suffix "RegValues", the name is the image name followed by
    // "[1234]RegValues".
    _snwprintf(pid, 31, L"[%ld]", static_cast<long>(GetCurrentProcessId()));
    pid[31] = L'\0';
    return ImageName() + pid + suffix;
}

template <class Block>
SharedBlockHandle* OpenBlock(const wchar_t* suffix, Block*& image)
{
    SharedBlockHandle* handle = new SharedBlockHandle();
    handle->hMutex = CreateMutexW(nullptr, FALSE, (BlockName(suffix) + L"Lock").c_str());
    // A handle is returned even when the mutex cannot be created or acquired. Its pBlock then
    // stays null, so RegValues and Monitor return null for this module.
    if (handle->hMutex == nullptr || !handle->Acquire()) return handle;  // the module goes on without it
    AcquireSRWLockExclusive(&g_blocksLock);
    try {
        // A std::exception thrown by the allocation also leaves the handle without a block.
        if (image == nullptr) image = new Block();
        ++image->lUsers;
        handle->pBlock = image;
    } catch (const std::exception&) {
    }
    ReleaseSRWLockExclusive(&g_blocksLock);
    handle->Release();
    return handle;
}

template <class Block>
void CloseBlock(SharedBlockHandle*& handle, Block*& image)
{
    if (handle == nullptr) return;
    // A handle gives up its user count only when it holds a block and gets the mutex within the
    // wait. Its mutex handle is closed and the handle freed in every case.
    if (handle->pBlock != nullptr && handle->Acquire()) {
        AcquireSRWLockExclusive(&g_blocksLock);
        if (--image->lUsers == 0) {
            delete image;
            image = nullptr;
        }
        ReleaseSRWLockExclusive(&g_blocksLock);
        handle->pBlock = nullptr;
        handle->Release();
    }
    if (handle->hMutex != nullptr) CloseHandle(handle->hMutex);
    delete handle;
    handle = nullptr;
}

} // namespace

std::wstring ImageName()
{
    HMODULE module = nullptr;
    // The address of this function finds the image that contains this code, whether a DLL or the
    // program itself. The flag leaves its reference count alone, so nothing needs releasing. If
    // the lookup fails, null selects the program's file.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ImageName), &module)) {
        module = nullptr;  // the program's own file
    }
    return FileNameOf(ModuleFileName(module), false);
}

std::wstring ProgramPath()
{
    return ModuleFileName(nullptr);
}

std::wstring ProgramFileName()
{
    return FileNameOf(ProgramPath(), true);
}

LONGLONG PerformanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG CounterMicroseconds(LONGLONG ticks, LONGLONG frequency)
{
    if (frequency <= 0) return 0;
    // Whole seconds and the remainder are scaled separately, so the remainder product stays below
    // frequency*1000000. With frequency 10000000 and 25000000 ticks: 2*1000000 +
    // 5000000*1000000/10000000 = 2500000 µs.
    return ticks / frequency * 1000000LL + ticks % frequency * 1000000LL / frequency;
}

LONGLONG PerformanceFrequency()
{
    static const LONGLONG s_frequency = [] {
        LARGE_INTEGER frequency;
        // Computed once. If the query fails or returns 0, the value 1000000 is used, which treats
        // each tick as one microsecond.
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 1000000LL;
        return static_cast<LONGLONG>(frequency.QuadPart);
    }();
    return s_frequency;
}

bool SharedBlockHandle::Acquire()
{
    if (hMutex == nullptr) return false;
    const DWORD wait = WaitForSingleObject(hMutex, g_dwMutexWaitMs);
    // WAIT_ABANDONED still hands ownership to this thread, so it counts as acquired. A timeout
    // after g_dwMutexWaitMs gives false.
    bHeld = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return bHeld;
}

void SharedBlockHandle::Release()
{
    // Releases only a held mutex, so a second call does nothing.
    if (bHeld) ReleaseMutex(hMutex);
    bHeld = false;
}

CRegValuesBlock::CRegValuesBlock() : wstrProgramFileName(ProgramFileName())
{
    InitializeCriticalSection(&writerLock);
}

CRegValuesBlock::~CRegValuesBlock()
{
    // The block owns every per-source-file settings record and every file record.
    for (auto& entry : mapSourceFiles) delete entry.second;
    for (LogFileRecord* record : listFiles) delete record;
    DeleteCriticalSection(&writerLock);
}

LogFileRecord* CRegValuesBlock::FindOrCreateFile(const std::wstring& configuredName)
{
    if (configuredName.empty()) return nullptr;
    std::wstring key = configuredName;
    wchar_t expanded[260];
    // The return value counts the terminating null. A value above 260 means the expansion was cut
    // off. A value of 0 means it failed, and the unexpanded name is then kept as the key.
    const DWORD length = ExpandEnvironmentStringsW(configuredName.c_str(), expanded, 260);
    if (length > 260) return nullptr;  // a name that does not fit names no usable file
    if (length != 0) key = expanded;
    for (wchar_t& c : key) c = towlower(c);
    if (key.empty()) return nullptr;
    // A linear search, so any names that match after expansion and lower-casing share one record.
    for (LogFileRecord* record : listFiles) {
        if (record->wstrKey == key) return record;
    }
    LogFileRecord* record = new LogFileRecord();
    record->wstrKey = key;
    record->wstrPath = key;
    listFiles.push_back(record);
    return record;
}

CLogModule::CLogModule(const wchar_t* name, const char* date, const char* time, ErrorTextCallback callback,
                       unsigned int pollSeconds)
{
    InitializeCriticalSection(&m_lock);
    Construct(name != nullptr ? name : L"", date, time, callback, pollSeconds);
}

CLogModule::CLogModule(const char* name, const char* date, const char* time, ErrorTextCallback callback,
                       unsigned int pollSeconds)
{
    InitializeCriticalSection(&m_lock);
    std::wstring wide;
    if (name != nullptr && *name != '\0') {
        // The first call returns the length including the terminator. After the second call,
        // resize drops that terminator. A failed conversion leaves the name empty, so Construct
        // falls back to the image name.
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
    CLastErrorRestore restore;
    try {
        m_llPreviousLineTime = 0;
        m_pErrorTextCallback = callback;
        m_wszScratch[0] = L'\0';
        m_wstrName = name.empty() ? ImageName() : name;
        // Each date and time byte is widened on its own, with one space between them. With both
        // pointers null the stamp is a single space.
        for (const char* p = date != nullptr ? date : ""; *p != '\0'; ++p) m_wstrBuildStamp.push_back(*p);
        m_wstrBuildStamp.push_back(L' ');
        for (const char* p = time != nullptr ? time : ""; *p != '\0'; ++p) m_wstrBuildStamp.push_back(*p);
        // A pollSeconds of 0 means 30 s, so the period is 30000 ms.
        m_dwPollPeriodMs = (pollSeconds == 0 ? 30 : pollSeconds) * 1000;
        _snwprintf(m_wszScratch, 259, L"[%ld] ", static_cast<long>(GetCurrentProcessId()));
        m_wszScratch[259] = L'\0';
        m_wstrProcessId = m_wszScratch;
        m_wstrProgramFileName = ProgramFileName();

        // The handles are stored even when their blocks are unavailable. LineMayPass then drops
        // every line because RegValues returns null.
        m_pRegValuesHandle = OpenBlock(L"RegValues", g_pRegValuesBlock);
        m_pMonitorHandle = OpenBlock(L"ExtMonitor", g_pMonitorBlock);
        m_pSettings = new LogSettings();
        m_bForceRefresh = true;  // a new module reads the registry at its first line
        m_bInitialised = true;
    } catch (const std::exception&) {
        // WritePassingLine returns at once for an uninitialised module.
        m_bInitialised = false;  // an uninitialised module writes nothing
    }
}

CLogModule::~CLogModule()
{
    Destroy();
    DeleteCriticalSection(&m_lock);
}

void CLogModule::Destroy()
{
    CLastErrorRestore restore;
    CCriticalSectionLock lock(m_lock);
    m_bQuietKnown.store(false, std::memory_order_release);
    delete m_pSettings;
    m_pSettings = nullptr;
    CExtMonitorSettings* monitor = Monitor();
    // Only the block's last user releases the monitor and uninitialises COM. Clearing the flag
    // keeps the block's own destructor from doing it a second time when CloseBlock deletes it.
    if (monitor != nullptr && monitor->bComInitialised && monitor->lUsers == 1) {
        if (monitor->pMonitor != nullptr) {
            monitor->pMonitor->Release();
            monitor->pMonitor = nullptr;
        }
        CoUninitialize();
        monitor->bComInitialised = false;
    }
    CloseBlock(m_pRegValuesHandle, g_pRegValuesBlock);
    CloseBlock(m_pMonitorHandle, g_pMonitorBlock);
    m_bInitialised = false;
}

CRegValuesBlock* CLogModule::RegValues() const
{
    return m_pRegValuesHandle != nullptr ? static_cast<CRegValuesBlock*>(m_pRegValuesHandle->pBlock) : nullptr;
}

CExtMonitorSettings* CLogModule::Monitor() const
{
    return m_pMonitorHandle != nullptr ? static_cast<CExtMonitorSettings*>(m_pMonitorHandle->pBlock) : nullptr;
}

void CLogModule::ResetSettings()
{
    // pFile is cleared and not deleted because the block owns the file records. bOpenPending is
    // left as it is.
    if (m_pSettings == nullptr) return;
    m_pSettings->ftLastWrite = FILETIME{0, 0};
    m_pSettings->dwInfoDetailLevel = 0;
    m_pSettings->dwCategories = 0;
    m_pSettings->dwOptions = 0;
    m_pSettings->pFile = nullptr;
}

void CLogModule::ExpireSettings()
{
    CCriticalSectionLock lock(m_lock);
    // Makes the next line that reaches LineMayPass read the settings again.
    m_bForceRefresh = true;
    m_bQuietKnown.store(false, std::memory_order_release);
}

// Runs under the module lock: refreshes the settings when due and picks those of the line.
bool CLogModule::LineMayPass(CLogFunction* trace, unsigned long flags, LogSettings*& settings)
{
    CRegValuesBlock* block = RegValues();
    if (!m_bInitialised || block == nullptr) return false;
    // Most lines of a program run without logging: those that no settings of the image could let
    // pass stop here, without the mutex (a kernel call per wait and release).
    if ((flags & (m_pSettings->dwCategories | block->dwSourceCategories)) == 0 && !IsRefreshDue()) return false;
    // Because the module lock is held here, a handle that already holds the mutex means a nested
    // call on this thread. Such a call neither waits for the mutex nor releases it.
    const bool alreadyHeld = m_pRegValuesHandle->bHeld;
    if (!alreadyHeld && !m_pRegValuesHandle->Acquire()) return false;  // the line is dropped
    try {
        {
            // The refresh may replace the monitor and file records that other modules' writers use.
            CCriticalSectionLock writer(block->writerLock);
            RefreshSettings(*block);
        }
        settings = m_pSettings;
        // A trace whose lower-case source file name has its own settings record uses that record
        // in place of the module's settings.
        if (trace != nullptr && trace->GetSourceFile() != nullptr) {
            auto found = block->mapSourceFiles.find(trace->GetSourceFile()->GetName());
            if (found != block->mapSourceFiles.end()) settings = found->second;
        }
    } catch (const std::exception&) {
        settings = nullptr;
    }
    if (!alreadyHeld) m_pRegValuesHandle->Release();
    // Only the categories of the settings chosen above decide, so a per-source-file record can
    // pass or drop a line regardless of the module's own mask.
    return settings != nullptr && (flags & settings->dwCategories) != 0;
}

// The public entries: the line's settings are resolved under the module lock, and a line that
// passes goes to the writers under the image's writer lock.
template <typename Write>
void CLogModule::WritePassingLine(CLogFunction* trace, unsigned long flags, Write write)
{
    if (!m_bInitialised) return;
    const EQuiet state = QuietState(flags);
    if (state == EQuiet::Quiet) return;
    // When the poll falls due, one line reads the settings again and the others are dropped as the
    // last poll's settings say, instead of every thread of a busy program queueing on the module
    // lock behind the registry reads.
    bool claimed = false;
    // Only the thread that changes the claim from false to true goes on. With three threads at a
    // due poll, one re-reads the settings and the other two lines are dropped.
    if (state == EQuiet::PollDue && !m_bRefreshClaimed.compare_exchange_strong(claimed, true, std::memory_order_acq_rel))
        return;
    // The claim ends with this line, however it leaves.
    struct CClaimEnd {
        std::atomic<bool>* claim;
        ~CClaimEnd()
        {
            // The claim is released on every way out of this function, exceptions included.
            if (claim != nullptr) claim->store(false, std::memory_order_release);
        }
    } const claimEnd{state == EQuiet::PollDue ? &m_bRefreshClaimed : nullptr};
    CLastErrorRestore restore;
    // The locks are always taken in this order: module lock, then the named mutex, then the writer
    // lock, the same order LineMayPass uses.
    CCriticalSectionLock lock(m_lock);
    try {
        LogSettings* settings = nullptr;
        if (LineMayPass(trace, flags, settings)) {
            CCriticalSectionLock writer(RegValues()->writerLock);
            write(settings);
        }
    } catch (const std::exception&) {
    }
}

void CLogModule::LogSimpleString(CLogFunction* trace, unsigned long flags, const wchar_t* text, bool flush)
{
    WritePassingLine(trace, flags, [&](LogSettings* settings) {
        InternalLogSimpleString(settings, trace, flags, text, flush);
    });
}

void CLogModule::LogFormattedString(CLogFunction* trace, unsigned long flags, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormattedStringV(trace, flags, format, args);
    va_end(args);
}

void CLogModule::LogFormattedStringV(CLogFunction* trace, unsigned long flags, const wchar_t* format, va_list args)
{
    WritePassingLine(trace, flags, [&](LogSettings* settings) {
        InternalLogFormattedString(settings, trace, flags, format, args);
    });
}

void CLogModule::LogBufferLength(CLogFunction* trace, unsigned long flags, const wchar_t* what, size_t byteCount)
{
    // A null description is written as "buffer". For example what "password" and 12 bytes give
    // "password: 12 bytes (content not logged)".
    LogFormattedString(trace, flags, L"%s: %I64u bytes (content not logged)", what != nullptr ? what : L"buffer",
                       static_cast<unsigned long long>(byteCount));
}

} // namespace KvLogging
