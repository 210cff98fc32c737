/*
 * Two spooler queries and a device check. GetMonitorNameFromPortName and GetPrinterDataValue both
 * ask the spooler twice, first for the size and then for the data. The memory and the printer
 * handle are held in small owners that release them on every return. IsThisMydevice compares the
 * tail of a device identifier with the hardware identifier from the product configuration.
 */
#include "foundation/winapi/SpoolerApi.h"

#include "foundation/utils/PrintUtils.h"

#include <winspool.h>

#include <vector>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/ZandtConfig.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {

// GlobalAlloc'ed port list, freed on every way out.
class CGlobalBuffer {
public:
    // GMEM_FIXED makes the handle a plain pointer, so Get can cast it directly; a failed
    // allocation leaves it null, which the caller tests.
    explicit CGlobalBuffer(DWORD size) : m_memory(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size)) {}
    ~CGlobalBuffer()
    {
        if (m_memory != nullptr) GlobalFree(m_memory);
    }
    CGlobalBuffer(const CGlobalBuffer&) = delete;
    CGlobalBuffer& operator=(const CGlobalBuffer&) = delete;
    BYTE* Get() const { return static_cast<BYTE*>(m_memory); }

private:
    HGLOBAL m_memory;
};

class CPrinterHandle {
public:
    explicit CPrinterHandle(const std::wstring& printerName)
    {
        // OpenPrinter gets a writable, null-terminated copy of the name. On failure the handle is
        // forced to null, the one value that the destructor and the callers test.
        std::vector<wchar_t> name(printerName.begin(), printerName.end());
        name.push_back(L'\0');
        if (!g_pSpoolerApi->OpenPrinter(name.data(), &m_handle, nullptr)) m_handle = nullptr;
    }
    ~CPrinterHandle();
    CPrinterHandle(const CPrinterHandle&) = delete;
    CPrinterHandle& operator=(const CPrinterHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

} // namespace

HRESULT CPrintUtils::GetMonitorNameFromPortName(const std::wstring& portName, std::wstring& monitorName)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPrintUtils::GetMonitorNameFromPortName");
    KvWinApi::ISpoolerApi* spooler = g_pSpoolerApi;
    if (spooler == nullptr) {
        KV_LOG_ERROR(L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi = %d", 0);
        return KV_LOG_RETURN(E_FAIL);
    }
    DWORD needed = 0;
    DWORD returned = 0;
    if (spooler->EnumPorts(nullptr, 2, nullptr, 0, &needed, &returned)) {
        KV_LOG_ERROR(L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi->EnumPorts failed");
        return KV_LOG_RETURN(S_OK);
    }
    // A size query with no buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and to put
    // the byte count into needed; any other error is passed on as an HRESULT.
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        KV_LOG_ERROR(L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi->EnumPorts did not return "
                     L"ERROR_INSUFFICIENT_BUFFER");
        return KV_LOG_RETURN(HRESULT_FROM_WIN32(error));
    }
    const CGlobalBuffer buffer(needed);
    if (buffer.Get() == nullptr) return KV_LOG_RETURN(E_OUTOFMEMORY);
    if (spooler->EnumPorts(nullptr, 2, buffer.Get(), needed, &needed, &returned) && returned > 0) {
        // The buffer holds the PORT_INFO_2W array followed by the strings it points to, so the
        // monitor name is copied out before the buffer is freed.
        const PORT_INFO_2W* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.Get());
        for (DWORD i = 0; i < returned; ++i) {
            // Port names are compared without regard to case, and the first match ends the search.
            if (ports[i].pPortName == nullptr || lstrcmpiW(ports[i].pPortName, portName.c_str()) != 0) continue;
            if (ports[i].pMonitorName != nullptr) {
                monitorName = ports[i].pMonitorName;
                KV_LOG_INFO(0, L"szPortMonitorName = %s", ports[i].pMonitorName);
            } else {
                KV_LOG_INFO(0, L"pPorts[i].pMonitorName is NULL");
            }
            break;
        }
    }
    return KV_LOG_RETURN(S_OK);
}

CPrinterHandle::~CPrinterHandle()
{
    // Only a handle that actually opened is closed; a failed close is logged and nothing more.
    if (m_handle != nullptr && !g_pSpoolerApi->ClosePrinter(m_handle)) {
        KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPrintUtils::GetPrinterDataValue");
        KV_LOG_ERROR(L"ClosePrinter failed with err = %d", static_cast<int>(GetLastError()));
    }
}

DWORD CPrintUtils::GetPrinterDataValue(const std::wstring& printerName, const std::wstring& keyName,
                                       const std::wstring& valueName, std::wstring& value)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPrintUtils::GetPrinterDataValue");
    if (printerName.empty() || keyName.empty() || valueName.empty()) return KV_LOG_RETURN(ERROR_INVALID_PARAMETER);
    const CPrinterHandle printer(printerName);
    if (printer.Get() == nullptr) return KV_LOG_RETURN(ERROR_INVALID_PARAMETER);

    DWORD type = 0;
    DWORD needed = 0;
    // First call, with no buffer: the spooler answers ERROR_MORE_DATA and reports the value's type
    // and its size in bytes.
    const DWORD sizeAnswer =
        g_pSpoolerApi->GetPrinterDataEx(printer.Get(), keyName.c_str(), valueName.c_str(), &type, nullptr, 0, &needed);
    if (sizeAnswer == ERROR_ACCESS_DENIED || sizeAnswer == ERROR_FILE_NOT_FOUND) return KV_LOG_RETURN(sizeAnswer);
    if (sizeAnswer != ERROR_MORE_DATA) return KV_LOG_RETURN(ERROR_INVALID_FUNCTION);
    // The type is checked before any data is read, so REG_EXPAND_SZ and REG_MULTI_SZ values are
    // refused as well.
    if (type != REG_SZ) return KV_LOG_RETURN(ERROR_BAD_ARGUMENTS);
    if (needed == 0) {
        value.clear();
        return KV_LOG_RETURN(ERROR_SUCCESS);
    }
    std::vector<BYTE> data;
    try {
        // A failed allocation is answered with ERROR_NOT_ENOUGH_MEMORY (8) instead of an exception
        // leaving the function.
        data.assign(needed, 0);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (g_pSpoolerApi->GetPrinterDataEx(printer.Get(), keyName.c_str(), valueName.c_str(), &type, data.data(), needed,
                                        &needed) != ERROR_SUCCESS) {
        return KV_LOG_RETURN(ERROR_INVALID_FUNCTION);
    }
    // The byte count becomes a character count and trailing nulls are dropped: 12 bytes holding
    // "abcde" and its terminator give 6 characters, then "abcde". value is written only here, or
    // cleared for an empty value.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), needed / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    value = text;
    return KV_LOG_RETURN(ERROR_SUCCESS);
}

bool CPrintUtils::IsThisMydevice(const CaseInsensitiveString& deviceId)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPrintUtils::IsThisMydevice");
    const size_t slash = deviceId.find(L'\\');
    // Only the first backslash splits: "USBPRINT\Model" leaves "Model" and "A\B\C" leaves "B\C".
    // An identifier with no backslash is compared whole.
    const CaseInsensitiveString remainder = slash == CaseInsensitiveString::npos ? deviceId : deviceId.substr(slash + 1);
    const std::wstring hardwareId = CZandtConfig::GetHardwareId();
    return remainder == CaseInsensitiveString(hardwareId.c_str());
}

} // namespace KvUtils
