/*
 * Builds the input that XcvData sends to a port monitor and holds the transceive handle it goes
 * through. CPortData opens the handle for one model's discovery monitor or for the local port
 * monitor, stores validated port fields, then sends commands; CDeletePortData only builds a
 * deletion's input. In discovery mode each object owns a zeroed fixed-size record that is wiped
 * before it is freed; otherwise the input is the port name with its NUL.
 */
#include "devices/PortData.h"

#include <cstring>
#include <vector>

#include "devices/DeviceErrors.h"
#include "devices/DeviceManagerInternal.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/winapi/SpoolerApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"PortData");

namespace
{

// Byte offsets of the second and third fields: each field is 64 UTF-16 units, or 128 bytes, so the
// 384-byte record holds three.
const size_t kSerialOffset = 128;
const size_t kModelOffset = 256;

BYTE* NewZeroedRecord(DWORD size)
{
    BYTE* record = new BYTE[size];
    std::memset(record, 0, size);
    return record;
}

// Records may carry a customer's serial numbers: wiped before the memory goes back.
void WipeAndFree(BYTE*& record, DWORD size)
{
    if (record == nullptr)
        return;
    SecureZeroMemory(record, size);
    delete[] record;
    record = nullptr;
}

void CopyField(BYTE* record, size_t offset, const std::wstring& text)
{
    // Clears all 64 units first so a shorter text leaves no old bytes behind; callers keep text at
    // 63 units or fewer, so the last unit stays NUL. For example "PORT1" fills bytes 0 to 9 and
    // leaves bytes 10 to 127 zero.
    std::memset(record + offset, 0, kPortRecordFieldChars * sizeof(wchar_t));
    std::memcpy(record + offset, text.c_str(), text.size() * sizeof(wchar_t));
}

} // namespace

bool IsAcceptablePortField(const std::wstring& text)
{
    // A comma would change the meaning of ",XcvPort <name>".
    return text.size() <= kPortRecordMaxChars && KvUtils::IsSafePathSegment(text) && text.find(L',') == std::wstring::npos;
}

CPortData::CPortData(bool discoveryPort)
    : m_record(discoveryPort ? NewZeroedRecord(kAddPortRecordBytes) : nullptr), m_handle(nullptr)
{
}

CPortData::~CPortData()
{
    // The handle is closed before the record is wiped; both steps tolerate an object that never
    // opened a handle or never had a record.
    ClosePrinter();
    WipeAndFree(m_record, kAddPortRecordBytes);
}

HRESULT CPortData::OpenTransceiveInterface(const std::wstring& modelName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPortData::OpenTransceiveInterface");
    // Only one handle is held at a time: an earlier one is closed, and on failure m_handle stays
    // null so SendCommand refuses.
    ClosePrinter();
    m_transceiveName = m_record != nullptr ? L",XcvMonitor Orv Discovery Port Monitor (" + modelName + L")"
                                           : std::wstring(L",XcvMonitor Local Port");
    std::vector<wchar_t> name(m_transceiveName.begin(), m_transceiveName.end());
    name.push_back(L'\0');
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE handle = nullptr;
    if (!g_pSpoolerApi->OpenPrinter(name.data(), &handle, &defaults))
    {
        KV_LOG_ERROR(L"OpenPrinter for '%s' failed with err = %d", m_transceiveName.c_str(), static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    m_handle = handle;
    return KV_LOG_RETURN(S_OK);
}

void CPortData::ClosePrinter()
{
    if (m_handle == nullptr)
        return;
    if (!g_pSpoolerApi->ClosePrinter(m_handle))
    {
        KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPortData::ClosePrinter");
        KV_LOG_ERROR(L"ClosePrinter for '%s' failed with err = %d", m_transceiveName.c_str(), static_cast<int>(GetLastError()));
    }
    // Cleared even when the close fails, so the handle is never closed twice.
    m_handle = nullptr;
}

HRESULT CPortData::SetPortData(const std::wstring& portName, const std::wstring& serialNumber, const std::wstring& modelName)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPortData::SetPortData");
    if (!IsAcceptablePortField(portName))
    {
        KV_LOG_ERROR(L"Port name refused: empty, too long or not a single name");
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    }
    // The serial number and model name matter only for a record; a local-monitor port keeps just
    // its name. All three fields are checked before any is written, so a refusal leaves the record
    // as it was.
    if (m_record != nullptr)
    {
        if (!IsAcceptablePortField(serialNumber) || modelName.size() > kPortRecordMaxChars ||
            modelName.find(L'\0') != std::wstring::npos)
        {
            KV_LOG_ERROR(L"Serial number or model name refused for the port record");
            return KV_LOG_RETURN(DevMgrError_InvalidArg);
        }
        CopyField(m_record, 0, portName);
        CopyField(m_record, kSerialOffset, serialNumber);
        CopyField(m_record, kModelOffset, modelName);
    }
    m_portName = portName;
    return KV_LOG_RETURN(S_OK);
}

DWORD CPortData::GetDataSize() const
{
    // For a local port this is the name's units plus its NUL: "COM7" gives (4 + 1) * 2 = 10 bytes.
    return m_record != nullptr ? kAddPortRecordBytes : static_cast<DWORD>((m_portName.size() + 1) * sizeof(wchar_t));
}

BYTE* CPortData::GetData()
{
    // The local input points into m_portName, so a later SetPortData can move it.
    return m_record != nullptr ? m_record : reinterpret_cast<BYTE*>(&m_portName[0]);
}

HRESULT CPortData::SendCommand(const wchar_t* command, DWORD& status)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CPortData::SendCommand");
    // The handle must be open and a port name set first.
    if (m_handle == nullptr || command == nullptr || m_portName.empty())
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    DWORD needed = 0;
    // Zeroed first so a failed call never leaves an earlier status behind; no output buffer is
    // passed, so needed is not read afterwards.
    status = 0;
    if (!g_pSpoolerApi->XcvData(m_handle, command, GetData(), GetDataSize(), nullptr, 0, &needed, &status))
    {
        KV_LOG_ERROR(L"XcvData(%s) failed with err = %d", command, static_cast<int>(GetLastError()));
        return KV_LOG_RETURN(DevMgrError_SystemCallFailed);
    }
    return KV_LOG_RETURN(S_OK);
}

CDeletePortData::CDeletePortData(bool discoveryPort)
    : m_record(discoveryPort ? NewZeroedRecord(kDeletePortRecordBytes) : nullptr)
{
}

CDeletePortData::~CDeletePortData()
{
    WipeAndFree(m_record, kDeletePortRecordBytes);
}

HRESULT CDeletePortData::SetPortName(const std::wstring& portName)
{
    if (!IsAcceptablePortField(portName))
        return DevMgrError_InvalidArg;
    m_portName = portName;
    if (m_record != nullptr)
        CopyField(m_record, 0, portName);
    return S_OK;
}

DWORD CDeletePortData::GetDataSize() const
{
    return m_record != nullptr ? kDeletePortRecordBytes : static_cast<DWORD>((m_portName.size() + 1) * sizeof(wchar_t));
}

BYTE* CDeletePortData::GetData()
{
    return m_record != nullptr ? m_record : reinterpret_cast<BYTE*>(&m_portName[0]);
}

} // namespace KvDeviceManager
