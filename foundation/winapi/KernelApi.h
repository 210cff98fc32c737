// Kernel, process, synchronisation, file and locale functions (kernel32 with a few
// psapi, advapi32, user32 and run-time library entries).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

#include <atomic>

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IKernelApi
{
public:
    // The destructor is public and virtual, so an implementation may be destroyed through an
    // IKernelApi pointer.
    virtual ~IKernelApi() {}

    // Each successful LoadLibrary raises the module's reference count and needs one matching
    // FreeLibrary. The module stays loaded until the count reaches zero, and pointers from
    // GetProcAddress become invalid after that.
    virtual HMODULE LoadLibrary(LPCWSTR lpLibFileName) = 0;
    virtual BOOL FreeLibrary(HMODULE hLibModule) = 0;
    // lpProcName is a narrow name or an ordinal in the low word. A null answer means the export is
    // absent, and the last-error code says why.
    virtual FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) = 0;
    // Answers the characters copied, without the terminator. An answer equal to nSize means the
    // path was truncated, so callers grow the buffer and retry. hModule null names the executable.
    virtual DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) = 0;
    // GetModuleFileNameEx, EnumProcesses, EnumProcessModules and GetModuleBaseName
    // come from psapi; OpenProcessToken and CheckTokenMembership from advapi32;
    // MsgWaitForMultipleObjectsEx, WaitForInputIdle and GetAsyncKeyState from user32.
    virtual DWORD GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize) = 0;
    // dwOSVersionInfoSize must be set before the call. The answer depends on the program's
    // manifest, while VerifyVersionInfo tests against a required version instead.
    virtual BOOL GetVersionEx(LPOSVERSIONINFOW lpVersionInformation) = 0;
    virtual DWORD GetCurrentThreadId() = 0;
    // lpCommandLine is writable because CreateProcessW may change it in place, so a string literal
    // cannot be passed. On success, both handles in lpProcessInformation must be closed.
    virtual BOOL CreateProcess(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) = 0;
    // Closing a handle twice can close an unrelated object that was given the same value in
    // between.
    virtual BOOL CloseHandle(HANDLE hObject) = 0;
    // Counts milliseconds since boot in 32 bits, so it wraps after about 49.7 days. An elapsed
    // time computed as a DWORD now minus start still comes out right across one wrap: 5 -
    // 0xFFFFFFF6 = 15.
    virtual DWORD GetTickCount() = 0;
    // Answers the length without the terminator, and the path ends in a backslash. When
    // nBufferLength is too small it answers the needed size including the terminator.
    virtual DWORD GetTempPath(DWORD nBufferLength, LPWSTR lpBuffer) = 0;
    virtual BOOL GetDiskFreeSpaceEx(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller, PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) = 0;
    // Answers null on failure. A thread that uses run-time library functions is started with
    // _beginthreadex instead, which answers 0 on failure rather than a handle.
    virtual HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) = 0;
    // The run-time library's thread start and exit; _endthreadex does not return.
    virtual uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type startAddress, void* argList, unsigned initFlag, unsigned* threadId) = 0;
    // _endthreadex does not close the thread handle; whoever started the thread still closes it.
    virtual void _endthreadex(unsigned exitCode) = 0;
    // While the thread runs the code is STILL_ACTIVE (259). A thread could also return 259 on
    // purpose, so a wait on the handle is the reliable test of whether it ended.
    virtual BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) = 0;
    // The STILL_ACTIVE rule of GetExitCodeThread applies here too.
    virtual BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) = 0;
    // Answers a pseudo-handle that is meaningful only inside this process and needs no
    // CloseHandle.
    virtual HANDLE GetCurrentProcess() = 0;
    virtual BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) = 0;
    // Given the name of an event that already exists, the call opens it and GetLastError answers
    // ERROR_ALREADY_EXISTS. With bManualReset TRUE the event stays signalled until ResetEvent.
    virtual HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) = 0;
    virtual HANDLE OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) = 0;
    // ResetEvent matters only for manual-reset events. SetEvent on an auto-reset event releases
    // one waiter and then resets by itself.
    virtual BOOL ResetEvent(HANDLE hEvent) = 0;
    virtual BOOL SetEvent(HANDLE hEvent) = 0;
    // Answers WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_ABANDONED (for a mutex whose owner exited) or
    // WAIT_FAILED. INFINITE waits with no limit.
    virtual DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) = 0;
    // Also returns when window messages matching dwWakeMask arrive, answering WAIT_OBJECT_0 +
    // nCount. A thread that owns windows can thus keep handling messages while it waits.
    virtual DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags) = 0;
    // Waits until the given process's main thread is waiting for input with none pending, for
    // example after CreateProcess and before its windows are used.
    virtual DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds) = 0;
    // GetLocalTime gives the time in the local zone, while GetSystemTime gives it in UTC.
    virtual void GetLocalTime(LPSYSTEMTIME lpSystemTime) = 0;
    virtual void GetSystemTime(LPSYSTEMTIME lpSystemTime) = 0;
    // GetProcessId, GetProductInfo and GetUserGeoID are looked up in Kernel32.dll
    // when called; without them they answer 0 and set the last-error code to
    // ERROR_CALL_NOT_IMPLEMENTED.
    virtual DWORD GetProcessId(HANDLE Process) = 0;
    // INVALID_FILE_ATTRIBUTES means failure, including a file that does not exist, so test for it
    // before testing attribute bits.
    virtual DWORD GetFileAttributes(LPCWSTR lpFileName) = 0;
    // The level GetFileExInfoStandard fills a WIN32_FILE_ATTRIBUTE_DATA.
    virtual BOOL GetFileAttributesEx(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) = 0;
    // Given the name of a mutex that already exists, the call opens it, sets ERROR_ALREADY_EXISTS
    // and ignores bInitialOwner.
    virtual HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) = 0;
    // OpenMutex and OpenEvent answer null when no object of that name exists.
    virtual HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) = 0;
    // Only the owning thread may release the mutex. It needs one ReleaseMutex for each successful
    // wait, and one more if it was created owned.
    virtual BOOL ReleaseMutex(HANDLE hMutex) = 0;
    // Creates a single level only. A missing parent fails with ERROR_PATH_NOT_FOUND, and an
    // existing directory fails with ERROR_ALREADY_EXISTS.
    virtual BOOL CreateDirectory(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) = 0;
    // The string belongs to the process and must be neither freed nor changed.
    virtual LPWSTR GetCommandLine() = 0;
    // Answers 0 on failure. When cchBuffer is too small it answers the needed size including the
    // terminator.
    virtual DWORD GetShortPathName(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) = 0;
    virtual BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) = 0;
    // Failure is INVALID_HANDLE_VALUE, not null as with CreateEvent, CreateMutex and OpenProcess.
    virtual HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) = 0;
    // cb and *lpcbNeeded are byte counts. When *lpcbNeeded equals cb the array may have been too
    // small, so retry with a larger one. The count is *lpcbNeeded / sizeof(DWORD), so 400 bytes
    // means 100 process identifiers.
    virtual BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) = 0;
    // This also counts in bytes, so the number of modules is *lpcbNeeded / sizeof(HMODULE).
    virtual BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) = 0;
    virtual DWORD GetModuleBaseName(HANDLE hProcess, HMODULE hModule, LPWSTR lpBaseName, DWORD nSize) = 0;
    // Answers null on failure. A returned handle is closed with CloseHandle.
    virtual HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) = 0;
    virtual BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) = 0;
    // Answers INVALID_HANDLE_VALUE on failure. The server then calls ConnectNamedPipe, and calls
    // DisconnectNamedPipe before reusing the instance for the next client.
    virtual HANDLE CreateNamedPipe(LPCWSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances, DWORD nOutBufferSize, DWORD nInBufferSize, DWORD nDefaultTimeOut, LPSECURITY_ATTRIBUTES lpSecurityAttributes) = 0;
    // FALSE with ERROR_PIPE_CONNECTED means a client connected between creation and this call,
    // which counts as connected.
    virtual BOOL ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped) = 0;
    virtual BOOL DisconnectNamedPipe(HANDLE hNamedPipe) = 0;
    // Client side: this only waits until a server instance is free, and CreateFile then opens the
    // pipe.
    virtual BOOL WaitNamedPipe(LPCWSTR lpNamedPipeName, DWORD nTimeOut) = 0;
    // Reads without removing anything, so a caller can learn how many bytes wait before a read
    // that would block.
    virtual BOOL PeekNamedPipe(HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesRead, LPDWORD lpTotalBytesAvail, LPDWORD lpBytesLeftThisMessage) = 0;
    // Answers the length without the terminator, the needed size including the terminator when
    // nSize is too small, or 0 with ERROR_ENVVAR_NOT_FOUND.
    virtual DWORD GetEnvironmentVariable(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) = 0;
    // A critical section is initialised before any other use and deleted only when no thread owns
    // or waits on it. Entering is recursive for the owner, so each Enter needs its own Leave, and
    // TryEnter answers nonzero only when it took ownership.
    virtual void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) = 0;
    virtual void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) = 0;
    virtual void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) = 0;
    virtual void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) = 0;
    virtual BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) = 0;
    // nCount is at most MAXIMUM_WAIT_OBJECTS (64). With bWaitAll FALSE, the answer minus
    // WAIT_OBJECT_0 is the index of the signalled handle, for example 2 for lpHandles[2].
    virtual DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) = 0;
    // A null TokenHandle checks the calling thread's token. *IsMember carries the answer, and the
    // BOOL result only tells whether the check ran.
    virtual BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) = 0;
    // The run-time library's memcpy; answers the destination.
    virtual void* CopyMemory(void* Destination, const void* Source, size_t Length) = 0;
    // An nSize of 0 takes the system's default buffer size. The read and write ends are closed
    // separately.
    virtual BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize) = 0;
    virtual void GetStartupInfo(LPSTARTUPINFOW lpStartupInfo) = 0;
    // dwLength must be set to sizeof(MEMORYSTATUSEX) before the call.
    virtual BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) = 0;
    // Opens by name a mapping that was already created, for example by another process, and
    // answers null on failure.
    virtual HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) = 0;
    // hFile INVALID_HANDLE_VALUE backs the mapping with the paging file, which needs a nonzero
    // maximum size. The 64-bit size is split into two halves, so 5 GiB gives high 1 and low
    // 0x40000000.
    virtual HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) = 0;
    // The file offset must be a multiple of the allocation granularity. Each view is released with
    // UnmapViewOfFile, apart from closing the mapping handle.
    virtual LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) = 0;
    // Writes the view's changed pages to the file; a byte count of 0 means up to the end of the
    // view.
    virtual BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) = 0;
    virtual BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) = 0;
    virtual BOOL GetProductInfo(DWORD dwOSMajorVersion, DWORD dwOSMinorVersion, DWORD dwSpMajorVersion, DWORD dwSpMinorVersion, PDWORD pdwReturnedProductType) = 0;
    // An LCID carries sort information in addition to its LANGID, and the UI language can differ
    // from the locale used for formatting.
    virtual LCID GetSystemDefaultLCID() = 0;
    virtual LANGID GetSystemDefaultUILanguage() = 0;
    virtual LANGID GetUserDefaultUILanguage() = 0;
    virtual LCID GetUserDefaultLCID() = 0;
    // With cchData 0 the call answers the size needed, including the terminator.
    virtual int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) = 0;
    // Answers INVALID_HANDLE_VALUE when nothing matches. A valid search handle is closed with
    // FindClose, not CloseHandle, once FindNextFile fails with ERROR_NO_MORE_FILES.
    virtual HANDLE FindFirstFile(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) = 0;
    virtual BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) = 0;
    virtual BOOL FindClose(HANDLE hFindFile) = 0;
    // The high bit of the result is set while the key is down.
    virtual SHORT GetAsyncKeyState(int vKey) = 0;
    virtual BOOL DeleteFile(LPCWSTR lpFileName) = 0;
    // With uUnique 0 the call creates an empty file under a unique name; otherwise it only builds
    // the name. lpTempFileName needs room for MAX_PATH characters.
    virtual UINT GetTempFileName(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) = 0;
    // With cchWideChar 0 the call answers the length needed. A cbMultiByte of -1 treats the input
    // as terminated and counts the terminator in the answer.
    virtual int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) = 0;
    // lpDefaultChar and lpUsedDefaultChar must be null when CodePage is CP_UTF8.
    virtual int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) = 0;
    virtual BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) = 0;
    // *nSize counts characters. On ERROR_MORE_DATA it receives the needed size.
    virtual BOOL GetComputerNameEx(COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize) = 0;
    // Sizes the buffer the same way as GetTempPath. The current directory belongs to the whole
    // process, so SetCurrentDirectory changes how relative paths resolve on every thread.
    virtual DWORD GetCurrentDirectory(DWORD nBufferLength, LPWSTR lpBuffer) = 0;
    virtual BOOL SetCurrentDirectory(LPCWSTR lpPathName) = 0;
    virtual LANGID GetUserDefaultLangID() = 0;
    // Answers GEOID_NOT_AVAILABLE when no location is set.
    virtual GEOID GetUserGeoID(GEOCLASS GeoClass) = 0;
    // Sleep(0) gives up the rest of the current time slice.
    virtual void Sleep(DWORD dwMilliseconds) = 0;
    // LocalAlloc and GlobalAlloc answer null on failure. LocalFree and GlobalFree answer null on
    // success and give the handle back on failure. Moveable global memory is reached through
    // GlobalLock, and each lock needs one GlobalUnlock.
    virtual HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) = 0;
    virtual HLOCAL LocalFree(HLOCAL hMem) = 0;
    virtual HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) = 0;
    virtual LPVOID GlobalLock(HGLOBAL hMem) = 0;
    virtual BOOL GlobalUnlock(HGLOBAL hMem) = 0;
    virtual HGLOBAL GlobalFree(HGLOBAL hMem) = 0;
    virtual BOOL ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) = 0;
    virtual DWORD GetCurrentProcessId() = 0;
    // A resource is found, loaded, locked for its data pointer and measured with SizeofResource.
    // The pointer stays valid while the module is loaded, and nothing needs freeing.
    // FindResourceEx takes the type before the name, the reverse of FindResource.
    virtual HRSRC FindResource(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) = 0;
    virtual HRSRC FindResourceEx(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) = 0;
    virtual HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) = 0;
    virtual LPVOID LockResource(HGLOBAL hResData) = 0;
    virtual DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) = 0;
    virtual BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) = 0;
    // lpBytesReturned must not be null when lpOverlapped is null.
    virtual BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) = 0;
    // Answers the length without the terminator, or the needed size when uSize is too small.
    virtual UINT GetSystemDirectory(LPWSTR lpBuffer, UINT uSize) = 0;
    // An existing target is replaced only when dwFlags includes MOVEFILE_REPLACE_EXISTING.
    virtual BOOL MoveFileEx(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) = 0;
    // With bFailIfExists TRUE the copy fails when the target already exists.
    virtual BOOL CopyFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) = 0;
    virtual BOOL SetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes) = 0;
    // dwlConditionMask is built with VerSetConditionMask for each field named in dwTypeMask. FALSE
    // with ERROR_OLD_WIN_VERSION means the system does not meet the requirement.
    virtual BOOL VerifyVersionInfo(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask) = 0;
};

// Passes each operation to the Windows or run-time function. GetProcessId, GetProductInfo and
// GetUserGeoID instead go through entry points found at run time in m_hKernel.
class CKernelApi : public IKernelApi
{
public:
    CKernelApi();
    // Copying is deleted; the std::atomic members would rule out implicit copies in any case.
    CKernelApi(const CKernelApi&) = delete;
    CKernelApi& operator=(const CKernelApi&) = delete;
    ~CKernelApi() override;

    HMODULE LoadLibrary(LPCWSTR lpLibFileName) override;
    BOOL FreeLibrary(HMODULE hLibModule) override;
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) override;
    DWORD GetModuleFileName(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) override;
    DWORD GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize) override;
    BOOL GetVersionEx(LPOSVERSIONINFOW lpVersionInformation) override;
    DWORD GetCurrentThreadId() override;
    BOOL CreateProcess(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) override;
    BOOL CloseHandle(HANDLE hObject) override;
    DWORD GetTickCount() override;
    DWORD GetTempPath(DWORD nBufferLength, LPWSTR lpBuffer) override;
    BOOL GetDiskFreeSpaceEx(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller, PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) override;
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) override;
    uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type startAddress, void* argList, unsigned initFlag, unsigned* threadId) override;
    void _endthreadex(unsigned exitCode) override;
    BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) override;
    BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) override;
    HANDLE GetCurrentProcess() override;
    BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) override;
    HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) override;
    HANDLE OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) override;
    BOOL ResetEvent(HANDLE hEvent) override;
    BOOL SetEvent(HANDLE hEvent) override;
    DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) override;
    DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags) override;
    DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds) override;
    void GetLocalTime(LPSYSTEMTIME lpSystemTime) override;
    void GetSystemTime(LPSYSTEMTIME lpSystemTime) override;
    DWORD GetProcessId(HANDLE Process) override;
    DWORD GetFileAttributes(LPCWSTR lpFileName) override;
    BOOL GetFileAttributesEx(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) override;
    HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) override;
    HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) override;
    BOOL ReleaseMutex(HANDLE hMutex) override;
    BOOL CreateDirectory(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) override;
    LPWSTR GetCommandLine() override;
    DWORD GetShortPathName(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) override;
    BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) override;
    HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) override;
    BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) override;
    BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) override;
    DWORD GetModuleBaseName(HANDLE hProcess, HMODULE hModule, LPWSTR lpBaseName, DWORD nSize) override;
    HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) override;
    BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) override;
    HANDLE CreateNamedPipe(LPCWSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances, DWORD nOutBufferSize, DWORD nInBufferSize, DWORD nDefaultTimeOut, LPSECURITY_ATTRIBUTES lpSecurityAttributes) override;
    BOOL ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped) override;
    BOOL DisconnectNamedPipe(HANDLE hNamedPipe) override;
    BOOL WaitNamedPipe(LPCWSTR lpNamedPipeName, DWORD nTimeOut) override;
    BOOL PeekNamedPipe(HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesRead, LPDWORD lpTotalBytesAvail, LPDWORD lpBytesLeftThisMessage) override;
    DWORD GetEnvironmentVariable(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) override;
    void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) override;
    void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) override;
    void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) override;
    void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) override;
    BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) override;
    DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) override;
    BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) override;
    void* CopyMemory(void* Destination, const void* Source, size_t Length) override;
    BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize) override;
    void GetStartupInfo(LPSTARTUPINFOW lpStartupInfo) override;
    BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) override;
    HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) override;
    HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) override;
    LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) override;
    BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) override;
    BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) override;
    BOOL GetProductInfo(DWORD dwOSMajorVersion, DWORD dwOSMinorVersion, DWORD dwSpMajorVersion, DWORD dwSpMinorVersion, PDWORD pdwReturnedProductType) override;
    LCID GetSystemDefaultLCID() override;
    LANGID GetSystemDefaultUILanguage() override;
    LANGID GetUserDefaultUILanguage() override;
    LCID GetUserDefaultLCID() override;
    int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) override;
    HANDLE FindFirstFile(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) override;
    BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) override;
    BOOL FindClose(HANDLE hFindFile) override;
    SHORT GetAsyncKeyState(int vKey) override;
    BOOL DeleteFile(LPCWSTR lpFileName) override;
    UINT GetTempFileName(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) override;
    int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) override;
    int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) override;
    BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) override;
    BOOL GetComputerNameEx(COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize) override;
    DWORD GetCurrentDirectory(DWORD nBufferLength, LPWSTR lpBuffer) override;
    BOOL SetCurrentDirectory(LPCWSTR lpPathName) override;
    LANGID GetUserDefaultLangID() override;
    GEOID GetUserGeoID(GEOCLASS GeoClass) override;
    void Sleep(DWORD dwMilliseconds) override;
    HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) override;
    HLOCAL LocalFree(HLOCAL hMem) override;
    HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) override;
    LPVOID GlobalLock(HGLOBAL hMem) override;
    BOOL GlobalUnlock(HGLOBAL hMem) override;
    HGLOBAL GlobalFree(HGLOBAL hMem) override;
    BOOL ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) override;
    DWORD GetCurrentProcessId() override;
    HRSRC FindResource(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) override;
    HRSRC FindResourceEx(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) override;
    HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) override;
    LPVOID LockResource(HGLOBAL hResData) override;
    DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) override;
    BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) override;
    BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) override;
    UINT GetSystemDirectory(LPWSTR lpBuffer, UINT uSize) override;
    BOOL MoveFileEx(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) override;
    BOOL CopyFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) override;
    BOOL SetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes) override;
    BOOL VerifyVersionInfo(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask) override;

protected:
    // Lets a caller choose the module the run-time-resolved operations are
    // looked up in (a module that does not load leaves them unresolvable).
    explicit CKernelApi(LPCWSTR kernelModuleName);

private:
    // Each signature must match the exported function exactly, including the WINAPI calling
    // convention, for calls through the found pointer to work.
    typedef DWORD(WINAPI* PFN_GetProcessId)(HANDLE);
    typedef BOOL(WINAPI* PFN_GetProductInfo)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    typedef GEOID(WINAPI* PFN_GetUserGeoID)(GEOCLASS);

    // Works on one of the atomic caches below. Because they are atomics, threads calling at the
    // same time can each resolve and store an entry point without a lock.
    template <typename TFunction>
    TFunction ResolveEntryPoint(std::atomic<TFunction>& cache, LPCSTR name);

    // This is the module the run-time lookups search. A module that did not load leaves all three
    // operations answering 0 with ERROR_CALL_NOT_IMPLEMENTED.
    HMODULE m_hKernel;
    // Looked up on first use and kept once found; a failed lookup is retried
    // on the next call.
    std::atomic<PFN_GetProcessId> m_pfnGetProcessId{nullptr};
    std::atomic<PFN_GetProductInfo> m_pfnGetProductInfo{nullptr};
    std::atomic<PFN_GetUserGeoID> m_pfnGetUserGeoID{nullptr};
};

} // namespace KvWinApi

// Callers use this pointer instead of the kernel functions, and as a plain pointer it can be aimed
// at another IKernelApi.
extern KvWinApi::IKernelApi* g_pKernelApi;
