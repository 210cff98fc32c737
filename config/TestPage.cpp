// The test page job.
#include "config/TestPage.h"

#include <algorithm>
#include <new>
#include <vector>

#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"
#include "foundation/utils/TickCountHelper.h"
#include "foundation/winapi/GdiApi.h"
#include "foundation/winapi/KernelApi.h"
#include "foundation/winapi/SpoolerApi.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

namespace {

const wchar_t kEmfResourceType[] = L"EMFDATA";

// Every caller has seen a call fail: a failure that left no error code must not turn into
// success, which would report a page that was never printed.
HRESULT FromWin32(DWORD error)
{
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// The printer handle is closed on every way out of SendEMF, exceptions included.
class CPrinterHandle {
public:
    CPrinterHandle() = default;
    ~CPrinterHandle() { Close(); }
    CPrinterHandle(const CPrinterHandle&) = delete;
    CPrinterHandle& operator=(const CPrinterHandle&) = delete;

    HANDLE* Receive() { return &m_handle; }
    HANDLE Get() const { return m_handle; }
    // FALSE when the spooler refused; the handle counts as closed either way.
    BOOL Close()
    {
        if (m_handle == nullptr)
            return TRUE;
        const HANDLE handle = m_handle;
        m_handle = nullptr;
        return g_pSpoolerApi->ClosePrinter(handle);
    }

private:
    HANDLE m_handle = nullptr;
};

// The device context is deleted in its place in the sequence; this only covers an exception.
class CPrinterDC {
public:
    explicit CPrinterDC(HDC dc) : m_dc(dc) {}
    ~CPrinterDC()
    {
        if (m_dc != nullptr)
            g_pGdiApi->DeleteDC(m_dc);
    }
    CPrinterDC(const CPrinterDC&) = delete;
    CPrinterDC& operator=(const CPrinterDC&) = delete;

    HDC Get() const { return m_dc; }
    BOOL Delete()
    {
        const HDC dc = m_dc;
        m_dc = nullptr;
        return g_pGdiApi->DeleteDC(dc);
    }

private:
    HDC m_dc;
};

// The bytes GDI stores for an enhanced metafile begin with its header record.
bool StartsWithMetafileHeader(const BYTE* bytes, DWORD byteCount)
{
    if (byteCount < sizeof(ENHMETAHEADER))
        return false;
    ENHMETAHEADER header;
    memcpy(&header, bytes, sizeof header);
    return header.iType == EMR_HEADER && header.dSignature == ENHMETA_SIGNATURE;
}

} // namespace

HRESULT CTestPage::PrintEMFPage(const std::wstring& printerName, uint32_t resourceId, KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CTestPage::PrintEMFPage");
    try {
        // A resource of the program's own module stays mapped for the module's life: there is
        // nothing to release after using it.
        // An integer resource id has 16 bits: a larger one names no resource (never a truncated one).
        const HRSRC resource = resourceId > 0xFFFF ? nullptr
                               : g_pKernelApi->FindResource(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(resourceId)),
                                                            kEmfResourceType);
        if (resource == nullptr) {
            KV_LOG_ERROR(L"PrintEMFPage: Failed to find EMF page resource");
            return KV_LOG_RETURN(E_FAIL);
        }
        const HGLOBAL loaded = g_pKernelApi->LoadResource(nullptr, resource);
        if (loaded == nullptr) {
            KV_LOG_ERROR(L"PrintEMFPage: Failed to load EMF page resource");
            return KV_LOG_RETURN(E_FAIL);
        }
        const BYTE* bytes = static_cast<const BYTE*>(g_pKernelApi->LockResource(loaded));
        if (bytes == nullptr) {
            KV_LOG_ERROR(L"PrintEMFPage: Failed to lock EMF page resource");
            return KV_LOG_RETURN(E_FAIL);
        }
        const DWORD size = g_pKernelApi->SizeofResource(nullptr, resource);
        const HRESULT hr = SendEMF(printerName, bytes, size, progress, L"");
        if (FAILED(hr))
            KV_LOG_ERROR(L"PrintEMFPage: SendEMF failed with HR = 0x%08X", static_cast<unsigned>(hr));
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        return KV_LOG_RETURN(E_FAIL);
    }
}

HRESULT CTestPage::SendEMF(const std::wstring& printerName, const BYTE* bytes, DWORD byteCount,
                           KvUtils::IProgress* progress, const std::wstring& documentName)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CTestPage::SendEMF");
    KvUtils::CProgressAggregator steps(progress, 2);
    CPrinterHandle printer;
    std::vector<wchar_t> name(printerName.begin(), printerName.end());
    name.push_back(L'\0');
    if (!g_pSpoolerApi->OpenPrinter(name.data(), printer.Receive(), nullptr)) {
        const DWORD error = ::GetLastError();
        KV_LOG_ERROR(L"SendEMF: OpenPrinter failed , err = %lu", error);
        return KV_LOG_RETURN(FromWin32(error));
    }
    HRESULT hr = S_OK;
    bool played = false;
    DWORD jobId = 0;
    const HDC dc = g_pGdiApi->CreateDC(nullptr, printerName.c_str(), nullptr, nullptr);
    if (dc == nullptr) {
        const DWORD error = ::GetLastError();
        KV_LOG_ERROR(L"SendEMF: failed to create device context, err = %lu", error);
        hr = FromWin32(error);
    } else {
        CPrinterDC printerDC(dc);
        hr = PrintDocument(dc, bytes, byteCount, documentName, steps, jobId, played);
        if (!printerDC.Delete()) {
            const DWORD error = ::GetLastError();
            KV_LOG_ERROR(L"SendEMF: DeleteDC failed, err = %lu", error);
            hr = FromWin32(error);
        }
    }
    if (played)
        hr = WaitForJob(printer.Get(), jobId, steps, hr);
    if (!printer.Close())
        KV_LOG_ERROR(L"SendEMF: ClosePrinter failed, err = %lu", ::GetLastError());
    return KV_LOG_RETURN(hr);
}

// Starts the document, prints the one page and ends the document. When several steps fail the
// last one's result is returned.
HRESULT CTestPage::PrintDocument(HDC dc, const BYTE* bytes, DWORD byteCount, const std::wstring& documentName,
                                 KvUtils::CProgressAggregator& progress, DWORD& jobId, bool& played)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CTestPage::PrintDocument");
    if (!progress.Step(0)) {
        KV_LOG_INFO(2, L"SendEMF: cancelled by user");
        return KV_LOG_RETURN(Error_Cancelled);
    }
    DOCINFOW document = {};
    document.cbSize = sizeof(DOCINFOW);
    document.lpszDocName = documentName.c_str();
    const int started = g_pGdiApi->StartDoc(dc, &document);
    if (started <= 0) {
        const DWORD error = ::GetLastError();
        KV_LOG_ERROR(L"SendEMF: StartDoc failed, err = %lu", error);
        return KV_LOG_RETURN(FromWin32(error));
    }
    jobId = static_cast<DWORD>(started);
    HRESULT hr = S_OK;
    // StartPage answers 0 or below when it fails.
    if (g_pGdiApi->StartPage(dc) <= 0) {
        const DWORD error = ::GetLastError();
        KV_LOG_ERROR(L"SendEMF: StartPage failed, err = %lu", error);
        hr = FromWin32(error);
    } else {
        if (bytes != nullptr)
            played = PlayPage(dc, bytes, byteCount, hr);
        if (g_pGdiApi->EndPage(dc) <= 0) {
            const DWORD error = ::GetLastError();
            KV_LOG_ERROR(L"SendEMF: EndPage failed, err = %lu", error);
            hr = FromWin32(error);
        }
    }
    if (g_pGdiApi->EndDoc(dc) <= 0) {
        const DWORD error = ::GetLastError();
        KV_LOG_ERROR(L"SendEMF: EndDoc failed, err = %lu", error);
        hr = FromWin32(error);
    }
    return KV_LOG_RETURN(hr);
}

// Plays the metafile over the whole printable area; true when GDI played it.
bool CTestPage::PlayPage(HDC dc, const BYTE* bytes, DWORD byteCount, HRESULT& hr)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CTestPage::PlayPage");
    // Bytes that are no metafile never reach GDI: a broken resource fails the page instead of
    // stopping the program.
    const HENHMETAFILE metafile =
        StartsWithMetafileHeader(bytes, byteCount) ? g_pGdiApi->SetEnhMetaFileBits(byteCount, bytes) : nullptr;
    if (metafile == nullptr) {
        KV_LOG_ERROR(L"SendEMF: SetEnhMetaFileBits failed");
        hr = E_FAIL;
        return false;
    }
    const RECT area = {0, 0, g_pGdiApi->GetDeviceCaps(dc, HORZRES), g_pGdiApi->GetDeviceCaps(dc, VERTRES)};
    const bool played = g_pGdiApi->PlayEnhMetaFile(dc, metafile, &area) != FALSE;
    if (!played) {
        KV_LOG_ERROR(L"SendEMF: PlayEnhMetaFile failed");
        hr = E_FAIL;
    }
    g_pGdiApi->DeleteEnhMetaFile(metafile);
    return played;
}

// Follows the spooler job every 500 ms until it is done or gone, for at most 60 s in all. A round
// in which the size query unexpectedly succeeds neither clears an earlier failure nor escapes the
// limit.
HRESULT CTestPage::WaitForJob(HANDLE printer, DWORD jobId, KvUtils::CProgressAggregator& progress, HRESULT hr)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CTestPage::WaitForJob");
    KvUtils::CTickCountHelper timer(kJobWaitLimitMs);
    for (;;) {
        g_pKernelApi->Sleep(kJobPollIntervalMs);
        DWORD needed = 0;
        if (g_pSpoolerApi->GetJob(printer, jobId, 1, nullptr, 0, &needed)) {
            KV_LOG_WARNING(L"SendEMF: GetJob returned unexpected result from buffer size query, err = %lu", 0ul);
        } else {
            const DWORD error = ::GetLastError();
            if (error == ERROR_INVALID_PARAMETER) {
                KV_LOG_INFO(2, L"SendEMF: GetJob returned ERROR_INVALID_PARAMETER from buffer size query.");
                break;
            }
            if (error != ERROR_INSUFFICIENT_BUFFER) {
                KV_LOG_ERROR(L"SendEMF: GetJob returned unexpected result from buffer size query, err = %lu", error);
                hr = FromWin32(error);
                break;
            }
            bool done = false;
            try {
                std::vector<BYTE> buffer(std::max<size_t>(needed, sizeof(JOB_INFO_1W)));
                KV_LOG_DEBUG(L"SendEMF: Calling GetJob(jobid: %d, bufsize: %lu)", static_cast<int>(jobId), needed);
                if (!g_pSpoolerApi->GetJob(printer, jobId, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
                    const DWORD readError = ::GetLastError();
                    if (readError == ERROR_INVALID_PARAMETER) {
                        KV_LOG_INFO(2, L"SendEMF: GetJob returned ERROR_INVALID_PARAMETER from job query.");
                    } else {
                        hr = FromWin32(readError);
                        KV_LOG_ERROR(L"SendEMF: GetJob failed, HR = 0x%08X", static_cast<unsigned>(hr));
                    }
                    break;
                }
                if (!progress.SetMessage(0)) {
                    KV_LOG_INFO(2, L"SendEMF: cancelled by user");
                    hr = Error_Cancelled;
                    break;
                }
                JOB_INFO_1W info;
                memcpy(&info, buffer.data(), sizeof info);
                KV_LOG_INFO(4, L"SendEMF: job status 0x%08X", static_cast<unsigned>(info.Status));
                if ((info.Status & kJobDoneStatus) != 0) {
                    KV_LOG_INFO(2, L"SendEMF: Print job reported as complete.");
                    done = true;
                }
            } catch (const std::bad_alloc&) {
                KV_LOG_ERROR(L"SendEMF: failed to allocate memory for JOB_INFO_1 object");
                hr = E_OUTOFMEMORY;
                break;
            }
            if (done)
                break;
        }
        if (timer.IsExpired()) {
            KV_LOG_ERROR(L"SendEMF: timeout while waiting for job to complete");
            hr = Error_OperationTimeout;
            break;
        }
    }
    return KV_LOG_RETURN(hr);
}

} // namespace KvDeviceModel
