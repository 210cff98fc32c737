#pragma once
// The test page: an enhanced metafile carried among the program's resources (type "EMFDATA"),
// printed on a Windows printer queue through GDI, then followed in the spooler until the job is
// done. It never talks to the printer's own protocol. GDI, the resources and the spooler are
// reached through their KvWinApi families, so a queue can be substituted where none exists.
#include "foundation/winapi/WinApiPlatform.h"  // Winsock 2 before windows.h; winspool

#include <cstdint>
#include <string>

#include "foundation/utils/Disposable.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

class ITestPage : public virtual IDisposable {
public:
    virtual ~ITestPage() {}
    virtual HRESULT PrintEMFPage(const std::wstring& printerName, uint32_t resourceId, KvUtils::IProgress* progress) = 0;
};

class CTestPage : public IDisposableImpl, public ITestPage {
public:
    // Spooler job states that end the wait: complete, deleted or printed.
    static const DWORD kJobDoneStatus = JOB_STATUS_COMPLETE | JOB_STATUS_DELETED | JOB_STATUS_PRINTED;
    static const DWORD kJobWaitLimitMs = 60000;
    static const DWORD kJobPollIntervalMs = 500;

    CTestPage() = default;
    ~CTestPage() override = default;

    HRESULT PrintEMFPage(const std::wstring& printerName, uint32_t resourceId, KvUtils::IProgress* progress) override;
    // Prints one metafile (bytes may be null: an empty page) and waits for its spooler job.
    HRESULT SendEMF(const std::wstring& printerName, const BYTE* bytes, DWORD byteCount, KvUtils::IProgress* progress,
                    const std::wstring& documentName);
    const char* GetTypeName() override { return "KvDeviceModel::CTestPage"; }

private:
    HRESULT PrintDocument(HDC dc, const BYTE* bytes, DWORD byteCount, const std::wstring& documentName,
                          KvUtils::CProgressAggregator& progress, DWORD& jobId, bool& played);
    bool PlayPage(HDC dc, const BYTE* bytes, DWORD byteCount, HRESULT& hr);
    HRESULT WaitForJob(HANDLE printer, DWORD jobId, KvUtils::CProgressAggregator& progress, HRESULT hr);
};

} // namespace KvDeviceModel
