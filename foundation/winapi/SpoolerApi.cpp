/*
 * Implements ISpoolerApi by forwarding each call unchanged to the wide-character winspool function
 * of the same name. The two default-printer operations are the exception: they go through the
 * ordinal-bound entry points declared below. The methods keep no state of their own, and the
 * file-scope CSpoolerApi backs the exported g_pSpoolerApi. The caller owns each handle from
 * OpenPrinter, AddPrinter or FindFirstPrinterChangeNotification and must return it through
 * ClosePrinter or FindClosePrinterChangeNotification.
 */
#include "foundation/winapi/SpoolerApi.h"
#include "foundation/winapi/WinApiInstance.h"

// winspool.drv's default-printer functions, bound by ordinal through the import
// library built from SpoolerOrdinals.def.in.
extern "C" BOOL WINAPI KvSpoolerGetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// extern "C" and WINAPI fix the symbol name and calling convention of both entries, and both must
// agree with how the import library declares them.
extern "C" BOOL WINAPI KvSpoolerSetDefaultPrinterW(LPCWSTR pszPrinter);

namespace KvWinApi {

CSpoolerApi::CSpoolerApi() = default;

CSpoolerApi::~CSpoolerApi() = default;

// pPrinterName may be null to open the local print server, and pDefault may be null for default
// access; the handle obtained here is released with ClosePrinter.
BOOL CSpoolerApi::OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault)
{
    return ::OpenPrinterW(pPrinterName, phPrinter, pDefault);
}

BOOL CSpoolerApi::ClosePrinter(HANDLE hPrinter)
{
    return ::ClosePrinter(hPrinter);
}

HANDLE CSpoolerApi::AddPrinter(LPWSTR pName, DWORD Level, LPBYTE pPrinter)
{
    return ::AddPrinterW(pName, Level, pPrinter);
}

BOOL CSpoolerApi::DeletePrinter(HANDLE hPrinter)
{
    return ::DeletePrinter(hPrinter);
}

// The usual pattern is two calls. The first, with cbBuf 0, fails with ERROR_INSUFFICIENT_BUFFER
// and sets *pcbNeeded; the second passes a buffer of that size, and *pcReturned then counts the
// structures written.
BOOL CSpoolerApi::EnumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return ::EnumPrintersW(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

// Unlike most methods here, this returns a Win32 error code rather than a BOOL: ERROR_SUCCESS on
// success, ERROR_MORE_DATA when nSize is smaller than *pcbNeeded.
DWORD CSpoolerApi::GetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    return ::GetPrinterDataExW(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD CSpoolerApi::SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData)
{
    return ::SetPrinterDataExW(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

BOOL CSpoolerApi::GetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return ::GetPrinterDriverW(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded);
}

BOOL CSpoolerApi::AddPrinterDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo)
{
    return ::AddPrinterDriverW(pName, Level, pDriverInfo);
}

// The returned BOOL only tells whether the request reached the port monitor; the operation's own
// result comes back in *pdwStatus, so callers check both.
BOOL CSpoolerApi::XcvData(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus)
{
    return ::XcvDataW(hXcv, pszDataName, pInputData, cbInputData, pOutputData, cbOutputData, pcbOutputNeeded, pdwStatus);
}

BOOL CSpoolerApi::GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return ::GetPrinterW(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}

BOOL CSpoolerApi::DeletePrinterDriverEx(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag)
{
    return ::DeletePrinterDriverExW(pName, pEnvironment, pDriverName, dwDeleteFlag, dwVersionFlag);
}

BOOL CSpoolerApi::GetPrinterDriverDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return ::GetPrinterDriverDirectoryW(pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL CSpoolerApi::EnumPrinterDrivers(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return ::EnumPrinterDriversW(pName, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned);
}

BOOL CSpoolerApi::SetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
    return ::SetPrinterW(hPrinter, Level, pPrinter, Command);
}

BOOL CSpoolerApi::SetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command)
{
    return ::SetJobW(hPrinter, JobId, Level, pJob, Command);
}

BOOL CSpoolerApi::GetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return ::GetJobW(hPrinter, JobId, Level, pJob, cbBuf, pcbNeeded);
}

BOOL CSpoolerApi::EnumJobs(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return ::EnumJobsW(hPrinter, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned);
}

BOOL CSpoolerApi::SetDefaultPrinter(LPCWSTR pszPrinter)
{
    return ::KvSpoolerSetDefaultPrinterW(pszPrinter);
}

// *pcchBuffer counts wide characters including the terminator; if it is too small, the call
// returns FALSE and stores the needed count there, so the caller can retry with that size.
BOOL CSpoolerApi::GetDefaultPrinter(LPWSTR pszBuffer, LPDWORD pcchBuffer)
{
    return ::KvSpoolerGetDefaultPrinterW(pszBuffer, pcchBuffer);
}

BOOL CSpoolerApi::AddMonitor(LPWSTR pName, DWORD Level, LPBYTE pMonitors)
{
    return ::AddMonitorW(pName, Level, pMonitors);
}

BOOL CSpoolerApi::DeleteMonitor(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName)
{
    return ::DeleteMonitorW(pName, pEnvironment, pMonitorName);
}

BOOL CSpoolerApi::EnumMonitors(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return ::EnumMonitorsW(pName, Level, pMonitors, cbBuf, pcbNeeded, pcReturned);
}

BOOL CSpoolerApi::EnumPorts(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return ::EnumPortsW(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

// Returns the new job id, or 0 on failure. A document is written as StartDocPrinter, then
// StartPagePrinter, WritePrinter calls and EndPagePrinter for each page, then EndDocPrinter.
DWORD CSpoolerApi::StartDocPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
    return ::StartDocPrinterW(hPrinter, Level, pDocInfo);
}

BOOL CSpoolerApi::StartPagePrinter(HANDLE hPrinter)
{
    return ::StartPagePrinter(hPrinter);
}

// Comparing *pcWritten with cbBuf shows whether every byte of the buffer was taken.
BOOL CSpoolerApi::WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
    return ::WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

BOOL CSpoolerApi::EndPagePrinter(HANDLE hPrinter)
{
    return ::EndPagePrinter(hPrinter);
}

BOOL CSpoolerApi::EndDocPrinter(HANDLE hPrinter)
{
    return ::EndDocPrinter(hPrinter);
}

// Failure is INVALID_HANDLE_VALUE, not null. The handle is waited on, read with
// FindNextPrinterChangeNotification and finally closed with FindClosePrinterChangeNotification.
HANDLE CSpoolerApi::FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions, LPVOID pPrinterNotifyOptions)
{
    return ::FindFirstPrinterChangeNotification(hPrinter, fdwFilter, fdwOptions, pPrinterNotifyOptions);
}

BOOL CSpoolerApi::FindNextPrinterChangeNotification(HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved, LPVOID* ppPrinterNotifyInfo)
{
    return ::FindNextPrinterChangeNotification(hChange, pdwChange, pvReserved, ppPrinterNotifyInfo);
}

BOOL CSpoolerApi::FindClosePrinterChangeNotification(HANDLE hChange)
{
    return ::FindClosePrinterChangeNotification(hChange);
}

// With fMode 0 and both DEVMODE pointers null, the result is the size in bytes the printer's
// DEVMODEW needs; a negative result means failure.
LONG CSpoolerApi::DocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput, DWORD fMode)
{
    return ::DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}

} // namespace KvWinApi

namespace {
KvWinApi::CSpoolerApi s_spoolerApi KV_WINAPI_INSTANCE;
}

// Constant-initialized like the other wrapper pointers, so it holds this instance's address before
// dynamic initialization; being non-const, it can be repointed.
KvWinApi::ISpoolerApi* g_pSpoolerApi = &s_spoolerApi;
