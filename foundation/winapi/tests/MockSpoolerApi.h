// GoogleMock implementation of the spooler family, for tests that substitute it
// through g_pSpoolerApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/SpoolerApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// BOOL methods default to FALSE. GetPrinterDataEx and SetPrinterDataEx return DWORD 0, which is
// ERROR_SUCCESS. AddPrinter and FindFirstPrinterChangeNotification return nullptr. No size, count
// or buffer argument is written unless the test adds an action, so sizing loops see only the
// caller's initial values.
class CMockSpoolerApi : public ISpoolerApi
{
public:
    // phPrinter is argument 1. The handle given with SetArgPointee<1> is the value that later
    // ClosePrinter or GetPrinter expectations can match on.
    MOCK_METHOD(BOOL, OpenPrinter, (LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault), (override));
    MOCK_METHOD(BOOL, ClosePrinter, (HANDLE hPrinter), (override));
    MOCK_METHOD(HANDLE, AddPrinter, (LPWSTR pName, DWORD Level, LPBYTE pPrinter), (override));
    MOCK_METHOD(BOOL, DeletePrinter, (HANDLE hPrinter), (override));
    // For the size-then-fill pattern, pcbNeeded is argument 5 and pcReturned is argument 6. The
    // first WillOnce sets argument 5 and returns FALSE. The second fills pPrinterEnum, argument 3,
    // sets argument 6 to the entry count and returns TRUE.
    MOCK_METHOD(BOOL, EnumPrinters, (DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned), (override));
    MOCK_METHOD(DWORD, GetPrinterDataEx, (HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded), (override));
    MOCK_METHOD(DWORD, SetPrinterDataEx, (HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData), (override));
    MOCK_METHOD(BOOL, GetPrinterDriver, (HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded), (override));
    MOCK_METHOD(BOOL, AddPrinterDriver, (LPWSTR pName, DWORD Level, LPBYTE pDriverInfo), (override));
    // pdwStatus, argument 7, carries the port monitor's own result separately from the BOOL, so a
    // test can return TRUE together with a failing status.
    MOCK_METHOD(BOOL, XcvData, (HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus), (override));
    MOCK_METHOD(BOOL, GetPrinter, (HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded), (override));
    MOCK_METHOD(BOOL, DeletePrinterDriverEx, (LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag), (override));
    MOCK_METHOD(BOOL, GetPrinterDriverDirectory, (LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded), (override));
    MOCK_METHOD(BOOL, EnumPrinterDrivers, (LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned), (override));
    MOCK_METHOD(BOOL, SetPrinter, (HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command), (override));
    MOCK_METHOD(BOOL, SetJob, (HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command), (override));
    MOCK_METHOD(BOOL, GetJob, (HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded), (override));
    // pcbNeeded is argument 6 and pcReturned is argument 7. That is one place later than in
    // EnumPrinters, because this call takes one more leading argument.
    MOCK_METHOD(BOOL, EnumJobs, (HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned), (override));
    MOCK_METHOD(BOOL, SetDefaultPrinter, (LPCWSTR pszPrinter), (override));
    // pcchBuffer, argument 1, is a character count. A caller probing the length reads it after a
    // FALSE return, so the test sets it with SetArgPointee<1>.
    MOCK_METHOD(BOOL, GetDefaultPrinter, (LPWSTR pszBuffer, LPDWORD pcchBuffer), (override));
    MOCK_METHOD(BOOL, AddMonitor, (LPWSTR pName, DWORD Level, LPBYTE pMonitors), (override));
    MOCK_METHOD(BOOL, DeleteMonitor, (LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName), (override));
    MOCK_METHOD(BOOL, EnumMonitors, (LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned), (override));
    MOCK_METHOD(BOOL, EnumPorts, (LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned), (override));
    // The default 0 is the real call's failure value rather than a job id. A test that needs a
    // started job returns a nonzero id.
    MOCK_METHOD(DWORD, StartDocPrinter, (HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo), (override));
    MOCK_METHOD(BOOL, StartPagePrinter, (HANDLE hPrinter), (override));
    MOCK_METHOD(BOOL, WritePrinter, (HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten), (override));
    MOCK_METHOD(BOOL, EndPagePrinter, (HANDLE hPrinter), (override));
    MOCK_METHOD(BOOL, EndDocPrinter, (HANDLE hPrinter), (override));
    MOCK_METHOD(HANDLE, FindFirstPrinterChangeNotification, (HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions, LPVOID pPrinterNotifyOptions), (override));
    // ppPrinterNotifyInfo is argument 3 and stays unwritten by default.
    MOCK_METHOD(BOOL, FindNextPrinterChangeNotification, (HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved, LPVOID* ppPrinterNotifyInfo), (override));
    MOCK_METHOD(BOOL, FindClosePrinterChangeNotification, (HANDLE hChange), (override));
    MOCK_METHOD(LONG, DocumentProperties, (HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput, DWORD fMode), (override));
};

} // namespace KvWinApi
