// Print spooler functions (winspool).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class ISpoolerApi
{
public:
    virtual BOOL OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) = 0;
    // Releases a handle from OpenPrinter or AddPrinter, and the handle must not be used
    // afterwards.
    virtual BOOL ClosePrinter(HANDLE hPrinter) = 0;
    // Returns a printer handle, or null on failure, which is closed with ClosePrinter just like
    // one from OpenPrinter; Level selects the structure that pPrinter points to.
    virtual HANDLE AddPrinter(LPWSTR pName, DWORD Level, LPBYTE pPrinter) = 0;
    // hPrinter must have been opened with enough access to delete the printer, and it still needs
    // ClosePrinter afterwards.
    virtual BOOL DeletePrinter(HANDLE hPrinter) = 0;
    virtual BOOL EnumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) = 0;
    virtual DWORD GetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) = 0;
    // Like GetPrinterDataEx, this returns a Win32 error code; Type is a registry value type such
    // as REG_SZ, and cbData is in bytes, including a string's terminator.
    virtual DWORD SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) = 0;
    // A null pEnvironment means the current platform, and the buffer size is negotiated through
    // *pcbNeeded in the same way as for EnumPrinters.
    virtual BOOL GetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded) = 0;
    virtual BOOL AddPrinterDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) = 0;
    virtual BOOL XcvData(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) = 0;
    // Level picks which PRINTER_INFO structure fills pPrinter; a first call with cbBuf 0 yields
    // the needed size in *pcbNeeded.
    virtual BOOL GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) = 0;
    // dwVersionFlag is read only when dwDeleteFlag includes DPD_DELETE_SPECIFIC_VERSION.
    virtual BOOL DeletePrinterDriverEx(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag) = 0;
    virtual BOOL GetPrinterDriverDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) = 0;
    virtual BOOL EnumPrinterDrivers(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) = 0;
    // Command 0 applies the structure given by Level. A nonzero Command such as
    // PRINTER_CONTROL_PAUSE acts on the printer directly, and Level is then 0 with pPrinter null.
    virtual BOOL SetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) = 0;
    // Uses the same split as SetPrinter: either Level with pJob to change job settings, or a
    // Command such as JOB_CONTROL_CANCEL with Level 0.
    virtual BOOL SetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) = 0;
    virtual BOOL GetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) = 0;
    // FirstJob is the zero-based queue position to start from, and NoJobs is the most jobs to
    // return; for example, FirstJob 0 with NoJobs 10 returns up to the first ten queued jobs.
    virtual BOOL EnumJobs(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) = 0;
    // SetDefaultPrinterW and GetDefaultPrinterW are bound by ordinal (204, 203).
    virtual BOOL SetDefaultPrinter(LPCWSTR pszPrinter) = 0;
    virtual BOOL GetDefaultPrinter(LPWSTR pszBuffer, LPDWORD pcchBuffer) = 0;
    virtual BOOL AddMonitor(LPWSTR pName, DWORD Level, LPBYTE pMonitors) = 0;
    // A null pEnvironment means the current platform.
    virtual BOOL DeleteMonitor(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) = 0;
    virtual BOOL EnumMonitors(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) = 0;
    // Uses the same two-call size negotiation, with *pcReturned counting the PORT_INFO entries
    // written.
    virtual BOOL EnumPorts(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) = 0;
    virtual DWORD StartDocPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) = 0;
    // Valid only between StartDocPrinter and EndDocPrinter, and each call needs a matching
    // EndPagePrinter.
    virtual BOOL StartPagePrinter(HANDLE hPrinter) = 0;
    virtual BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) = 0;
    virtual BOOL EndPagePrinter(HANDLE hPrinter) = 0;
    virtual BOOL EndDocPrinter(HANDLE hPrinter) = 0;
    virtual HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions, LPVOID pPrinterNotifyOptions) = 0;
    // *pdwChange receives the PRINTER_CHANGE flags that fired, and this call resets the wait
    // handle so it can signal the next change.
    virtual BOOL FindNextPrinterChangeNotification(HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved, LPVOID* ppPrinterNotifyInfo) = 0;
    virtual BOOL FindClosePrinterChangeNotification(HANDLE hChange) = 0;
    virtual LONG DocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput, DWORD fMode) = 0;

    // Virtual, so deleting an implementation through an ISpoolerApi pointer runs its destructor.
    virtual ~ISpoolerApi() {}
};

// Has no data members; every override forwards to a single winspool function.
class CSpoolerApi : public ISpoolerApi
{
public:
    CSpoolerApi();
    // Copying is deleted, so the instance behind g_pSpoolerApi cannot be copied.
    CSpoolerApi(const CSpoolerApi&) = delete;
    CSpoolerApi& operator=(const CSpoolerApi&) = delete;
    ~CSpoolerApi() override;

    BOOL OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) override;
    BOOL ClosePrinter(HANDLE hPrinter) override;
    HANDLE AddPrinter(LPWSTR pName, DWORD Level, LPBYTE pPrinter) override;
    BOOL DeletePrinter(HANDLE hPrinter) override;
    BOOL EnumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    DWORD GetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) override;
    DWORD SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) override;
    BOOL GetPrinterDriver(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded) override;
    BOOL AddPrinterDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) override;
    BOOL XcvData(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) override;
    BOOL GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) override;
    BOOL DeletePrinterDriverEx(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag) override;
    BOOL GetPrinterDriverDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) override;
    BOOL EnumPrinterDrivers(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    BOOL SetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) override;
    BOOL SetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) override;
    BOOL GetJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) override;
    BOOL EnumJobs(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    BOOL SetDefaultPrinter(LPCWSTR pszPrinter) override;
    BOOL GetDefaultPrinter(LPWSTR pszBuffer, LPDWORD pcchBuffer) override;
    BOOL AddMonitor(LPWSTR pName, DWORD Level, LPBYTE pMonitors) override;
    BOOL DeleteMonitor(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) override;
    BOOL EnumMonitors(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    BOOL EnumPorts(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) override;
    DWORD StartDocPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) override;
    BOOL StartPagePrinter(HANDLE hPrinter) override;
    BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) override;
    BOOL EndPagePrinter(HANDLE hPrinter) override;
    BOOL EndDocPrinter(HANDLE hPrinter) override;
    HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions, LPVOID pPrinterNotifyOptions) override;
    BOOL FindNextPrinterChangeNotification(HANDLE hChange, PDWORD pdwChange, LPVOID pvReserved, LPVOID* ppPrinterNotifyInfo) override;
    BOOL FindClosePrinterChangeNotification(HANDLE hChange) override;
    LONG DocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput, DWORD fMode) override;
};

} // namespace KvWinApi

// Set in SpoolerApi.cpp to the file-scope CSpoolerApi; calls through it go to whichever
// ISpoolerApi it currently points at.
extern KvWinApi::ISpoolerApi* g_pSpoolerApi;
