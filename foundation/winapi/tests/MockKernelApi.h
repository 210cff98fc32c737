// GoogleMock implementation of the kernel family, for tests that substitute it
// through g_pKernelApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/KernelApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// The mock derives from the interface, not from CKernelApi, so no call reaches Windows unless an
// action forwards it. By default, numeric and BOOL results are 0, pointers and handles are null,
// and void methods do nothing. The thread's last error is not touched either, so code that reads
// GetLastError after a mocked failure sees whatever value was already there.
class CMockKernelApi : public IKernelApi
{
public:
    // The default null reads as a failed load.
    MOCK_METHOD(HMODULE, LoadLibrary, (LPCWSTR lpLibFileName), (override));
    MOCK_METHOD(BOOL, FreeLibrary, (HMODULE hLibModule), (override));
    // Stubbed on its own. GetProcessId, GetProductInfo and GetUserGeoID are separate mock methods
    // below, so calling them on this mock never goes through this lookup.
    MOCK_METHOD(FARPROC, GetProcAddress, (HMODULE hModule, LPCSTR lpProcName), (override));
    MOCK_METHOD(DWORD, GetModuleFileName, (HMODULE hModule, LPWSTR lpFilename, DWORD nSize), (override));
    MOCK_METHOD(DWORD, GetModuleFileNameEx, (HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize), (override));
    MOCK_METHOD(BOOL, GetVersionEx, (LPOSVERSIONINFOW lpVersionInformation), (override));
    MOCK_METHOD(DWORD, GetCurrentThreadId, (), (override));
    // A stub returning TRUE should fill lpProcessInformation with handles the code under test can
    // later pass to CloseHandle.
    MOCK_METHOD(BOOL, CreateProcess, (LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation), (override));
    MOCK_METHOD(BOOL, CloseHandle, (HANDLE hObject), (override));
    // The real count is milliseconds that wrap to 0 after about 49.7 days. Stubs can return values
    // near the wrap to test elapsed-time arithmetic.
    MOCK_METHOD(DWORD, GetTickCount, (), (override));
    MOCK_METHOD(DWORD, GetTempPath, (DWORD nBufferLength, LPWSTR lpBuffer), (override));
    MOCK_METHOD(BOOL, GetDiskFreeSpaceEx, (LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller, PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes), (override));
    MOCK_METHOD(HANDLE, CreateThread, (LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId), (override));
    // The CRT returns 0 on failure, so the default reads as a thread that was not started.
    MOCK_METHOD(uintptr_t, _beginthreadex, (void* security, unsigned stackSize, _beginthreadex_proc_type startAddress, void* argList, unsigned initFlag, unsigned* threadId), (override));
    // The real call ends the calling thread and never returns. This mock returns, so code after
    // the call runs under test.
    MOCK_METHOD(void, _endthreadex, (unsigned exitCode), (override));
    MOCK_METHOD(BOOL, GetExitCodeThread, (HANDLE hThread, LPDWORD lpExitCode), (override));
    MOCK_METHOD(BOOL, GetExitCodeProcess, (HANDLE hProcess, LPDWORD lpExitCode), (override));
    // The real call answers a pseudo-handle that is not null. The default null differs from it,
    // and differs from what the resolution test compares against.
    MOCK_METHOD(HANDLE, GetCurrentProcess, (), (override));
    MOCK_METHOD(BOOL, TerminateThread, (HANDLE hThread, DWORD dwExitCode), (override));
    // Null is the real failure value, so the default reads as a failed create.
    MOCK_METHOD(HANDLE, CreateEvent, (LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName), (override));
    MOCK_METHOD(HANDLE, OpenEvent, (DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName), (override));
    MOCK_METHOD(BOOL, ResetEvent, (HANDLE hEvent), (override));
    MOCK_METHOD(BOOL, SetEvent, (HANDLE hEvent), (override));
    // The default 0 equals WAIT_OBJECT_0, so a wait with no action reads as signalled at once.
    MOCK_METHOD(DWORD, WaitForSingleObject, (HANDLE hHandle, DWORD dwMilliseconds), (override));
    // The default 0 reads as the first handle being signalled.
    MOCK_METHOD(DWORD, MsgWaitForMultipleObjectsEx, (DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags), (override));
    MOCK_METHOD(DWORD, WaitForInputIdle, (HANDLE hProcess, DWORD dwMilliseconds), (override));
    // Void with an out-struct, so the struct keeps the caller's contents unless an action such as
    // SetArgPointee writes it.
    MOCK_METHOD(void, GetLocalTime, (LPSYSTEMTIME lpSystemTime), (override));
    MOCK_METHOD(void, GetSystemTime, (LPSYSTEMTIME lpSystemTime), (override));
    // Answers directly; the run-time resolution of the real family plays no part here.
    MOCK_METHOD(DWORD, GetProcessId, (HANDLE Process), (override));
    // The real failure value is INVALID_FILE_ATTRIBUTES. The default 0 reads as an existing path
    // with no attribute bits, not even the directory bit.
    MOCK_METHOD(DWORD, GetFileAttributes, (LPCWSTR lpFileName), (override));
    MOCK_METHOD(BOOL, GetFileAttributesEx, (LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation), (override));
    MOCK_METHOD(HANDLE, CreateMutex, (LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName), (override));
    MOCK_METHOD(HANDLE, OpenMutex, (DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName), (override));
    MOCK_METHOD(BOOL, ReleaseMutex, (HANDLE hMutex), (override));
    MOCK_METHOD(BOOL, CreateDirectory, (LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes), (override));
    MOCK_METHOD(LPWSTR, GetCommandLine, (), (override));
    MOCK_METHOD(DWORD, GetShortPathName, (LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer), (override));
    MOCK_METHOD(BOOL, GetFileSizeEx, (HANDLE hFile, PLARGE_INTEGER lpFileSize), (override));
    // The real failure value is INVALID_HANDLE_VALUE. The default null is not what the real call
    // uses for failure.
    MOCK_METHOD(HANDLE, CreateFile, (LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile), (override));
    // cb and *lpcbNeeded count bytes, not process IDs.
    MOCK_METHOD(BOOL, EnumProcesses, (DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded), (override));
    MOCK_METHOD(BOOL, EnumProcessModules, (HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded), (override));
    MOCK_METHOD(DWORD, GetModuleBaseName, (HANDLE hProcess, HMODULE hModule, LPWSTR lpBaseName, DWORD nSize), (override));
    MOCK_METHOD(HANDLE, OpenProcess, (DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId), (override));
    MOCK_METHOD(BOOL, OpenProcessToken, (HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle), (override));
    MOCK_METHOD(HANDLE, CreateNamedPipe, (LPCWSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances, DWORD nOutBufferSize, DWORD nInBufferSize, DWORD nDefaultTimeOut, LPSECURITY_ATTRIBUTES lpSecurityAttributes), (override));
    MOCK_METHOD(BOOL, ConnectNamedPipe, (HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped), (override));
    MOCK_METHOD(BOOL, DisconnectNamedPipe, (HANDLE hNamedPipe), (override));
    MOCK_METHOD(BOOL, WaitNamedPipe, (LPCWSTR lpNamedPipeName, DWORD nTimeOut), (override));
    MOCK_METHOD(BOOL, PeekNamedPipe, (HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesRead, LPDWORD lpTotalBytesAvail, LPDWORD lpBytesLeftThisMessage), (override));
    // The real call answers the length without the terminator on success, the needed size when the
    // buffer is too small, and 0 when the variable is absent. The default therefore reads as an
    // absent variable.
    MOCK_METHOD(DWORD, GetEnvironmentVariable, (LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize), (override));
    // The four critical-section operations do nothing here, so code under test runs without any
    // locking.
    MOCK_METHOD(void, InitializeCriticalSection, (LPCRITICAL_SECTION lpCriticalSection), (override));
    MOCK_METHOD(void, DeleteCriticalSection, (LPCRITICAL_SECTION lpCriticalSection), (override));
    MOCK_METHOD(void, EnterCriticalSection, (LPCRITICAL_SECTION lpCriticalSection), (override));
    MOCK_METHOD(void, LeaveCriticalSection, (LPCRITICAL_SECTION lpCriticalSection), (override));
    // The default FALSE reads as the section being held by another thread.
    MOCK_METHOD(BOOL, TryEnterCriticalSection, (LPCRITICAL_SECTION lpCriticalSection), (override));
    // The default 0 equals WAIT_OBJECT_0.
    MOCK_METHOD(DWORD, WaitForMultipleObjects, (DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds), (override));
    // On success the answer arrives through *IsMember, which stays as the caller left it unless an
    // action sets it.
    MOCK_METHOD(BOOL, CheckTokenMembership, (HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember), (override));
    MOCK_METHOD(void*, CopyMemory, (void* Destination, const void* Source, size_t Length), (override));
    MOCK_METHOD(BOOL, CreatePipe, (PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize), (override));
    MOCK_METHOD(void, GetStartupInfo, (LPSTARTUPINFOW lpStartupInfo), (override));
    MOCK_METHOD(BOOL, GlobalMemoryStatusEx, (LPMEMORYSTATUSEX lpBuffer), (override));
    MOCK_METHOD(HANDLE, OpenFileMapping, (DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName), (override));
    MOCK_METHOD(HANDLE, CreateFileMapping, (HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName), (override));
    MOCK_METHOD(LPVOID, MapViewOfFile, (HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap), (override));
    MOCK_METHOD(BOOL, FlushViewOfFile, (LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush), (override));
    MOCK_METHOD(BOOL, UnmapViewOfFile, (LPCVOID lpBaseAddress), (override));
    // In the real family this is resolved at run time. Here it is an ordinary expectation.
    MOCK_METHOD(BOOL, GetProductInfo, (DWORD dwOSMajorVersion, DWORD dwOSMinorVersion, DWORD dwSpMajorVersion, DWORD dwSpMinorVersion, PDWORD pdwReturnedProductType), (override));
    MOCK_METHOD(LCID, GetSystemDefaultLCID, (), (override));
    MOCK_METHOD(LANGID, GetSystemDefaultUILanguage, (), (override));
    MOCK_METHOD(LANGID, GetUserDefaultUILanguage, (), (override));
    MOCK_METHOD(LCID, GetUserDefaultLCID, (), (override));
    // The real call counts the terminating null in its answer, and 0 means failure.
    MOCK_METHOD(int, GetLocaleInfo, (LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData), (override));
    // The real failure value is INVALID_HANDLE_VALUE, not null.
    MOCK_METHOD(HANDLE, FindFirstFile, (LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData), (override));
    MOCK_METHOD(BOOL, FindNextFile, (HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData), (override));
    MOCK_METHOD(BOOL, FindClose, (HANDLE hFindFile), (override));
    // A key counts as down when the high bit of the answer is set.
    MOCK_METHOD(SHORT, GetAsyncKeyState, (int vKey), (override));
    MOCK_METHOD(BOOL, DeleteFile, (LPCWSTR lpFileName), (override));
    MOCK_METHOD(UINT, GetTempFileName, (LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName), (override));
    // Callers often call once with cchWideChar 0 to get the size and then again to convert. Stubs
    // for such code need to answer both calls.
    MOCK_METHOD(int, MultiByteToWideChar, (UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar), (override));
    MOCK_METHOD(int, WideCharToMultiByte, (UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar), (override));
    MOCK_METHOD(BOOL, WriteFile, (HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped), (override));
    MOCK_METHOD(BOOL, GetComputerNameEx, (COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize), (override));
    MOCK_METHOD(DWORD, GetCurrentDirectory, (DWORD nBufferLength, LPWSTR lpBuffer), (override));
    MOCK_METHOD(BOOL, SetCurrentDirectory, (LPCWSTR lpPathName), (override));
    MOCK_METHOD(LANGID, GetUserDefaultLangID, (), (override));
    // The default 0 stands in for whatever GEOID the code under test treats as 0. The real call
    // answers GEOID_NOT_AVAILABLE when no location is set.
    MOCK_METHOD(GEOID, GetUserGeoID, (GEOCLASS GeoClass), (override));
    // Returns at once, so loops that wait between retries run without delay under test.
    MOCK_METHOD(void, Sleep, (DWORD dwMilliseconds), (override));
    MOCK_METHOD(HLOCAL, LocalAlloc, (UINT uFlags, SIZE_T uBytes), (override));
    // Null is the real success value, so the default reads as a successful free.
    MOCK_METHOD(HLOCAL, LocalFree, (HLOCAL hMem), (override));
    MOCK_METHOD(HGLOBAL, GlobalAlloc, (UINT uFlags, SIZE_T dwBytes), (override));
    // The default null reads as a failed lock.
    MOCK_METHOD(LPVOID, GlobalLock, (HGLOBAL hMem), (override));
    MOCK_METHOD(BOOL, GlobalUnlock, (HGLOBAL hMem), (override));
    // Null means success, as for LocalFree.
    MOCK_METHOD(HGLOBAL, GlobalFree, (HGLOBAL hMem), (override));
    MOCK_METHOD(BOOL, ProcessIdToSessionId, (DWORD dwProcessId, DWORD* pSessionId), (override));
    MOCK_METHOD(DWORD, GetCurrentProcessId, (), (override));
    MOCK_METHOD(HRSRC, FindResource, (HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType), (override));
    MOCK_METHOD(HRSRC, FindResourceEx, (HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage), (override));
    MOCK_METHOD(HGLOBAL, LoadResource, (HMODULE hModule, HRSRC hResInfo), (override));
    MOCK_METHOD(LPVOID, LockResource, (HGLOBAL hResData), (override));
    MOCK_METHOD(DWORD, SizeofResource, (HMODULE hModule, HRSRC hResInfo), (override));
    MOCK_METHOD(BOOL, GetFileTime, (HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime), (override));
    MOCK_METHOD(BOOL, DeviceIoControl, (HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped), (override));
    // The real call answers the length written, or the needed size when uSize is too small.
    MOCK_METHOD(UINT, GetSystemDirectory, (LPWSTR lpBuffer, UINT uSize), (override));
    MOCK_METHOD(BOOL, MoveFileEx, (LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags), (override));
    MOCK_METHOD(BOOL, CopyFile, (LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists), (override));
    MOCK_METHOD(BOOL, SetFileAttributes, (LPCWSTR lpFileName, DWORD dwFileAttributes), (override));
    // The default FALSE reads as the version condition not being met.
    MOCK_METHOD(BOOL, VerifyVersionInfo, (LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask, DWORDLONG dwlConditionMask), (override));
};

} // namespace KvWinApi
