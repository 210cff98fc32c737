#pragma once
// The transceive handle and input records through which the device manager sends port-monitor
// commands ("AddPort", "ConfigPort", "DeletePort") with XcvData: to the maker's discovery port
// monitor (fixed-size UTF-16LE records) or to Windows' local port monitor (the port name itself).
#include "foundation/winapi/WinApiPlatform.h"

#include <string>

namespace KvDeviceManager
{

// Add-port record of the discovery port monitor: port name at byte 0, serial number at 128, model
// name at 256; 64 UTF-16 units each, NUL-terminated.
constexpr DWORD kAddPortRecordBytes = 384;
constexpr DWORD kDeletePortRecordBytes = 128;
constexpr size_t kPortRecordFieldChars = 64;
constexpr size_t kPortRecordMaxChars = kPortRecordFieldChars - 1;

class CPortData
{
public:
    // discoveryPort: the port belongs to the discovery port monitor and gets an add-port record.
    explicit CPortData(bool discoveryPort);
    ~CPortData();
    CPortData(const CPortData&) = delete;
    CPortData& operator=(const CPortData&) = delete;

    // Opens ",XcvMonitor Orv Discovery Port Monitor (<model>)" or ",XcvMonitor Local Port".
    HRESULT OpenTransceiveInterface(const std::wstring& modelName);
    void ClosePrinter();
    // Refuses (DevMgrError_InvalidArg) a port name or serial number that is not one safe name, and
    // any field longer than a record holds; nothing is stored then.
    HRESULT SetPortData(const std::wstring& portName, const std::wstring& serialNumber, const std::wstring& modelName);
    DWORD GetDataSize() const;
    std::wstring GetPortName() const { return m_portName; }
    const std::wstring& GetTransceiveName() const { return m_transceiveName; }
    HANDLE GetHandle() const { return m_handle; }
    // The input of "AddPort" and "ConfigPort": the record, or the NUL-terminated port name.
    BYTE* GetData();
    // Sends one command with this object's input through the open transceive handle; the
    // monitor's status comes back in status (0 is success).
    HRESULT SendCommand(const wchar_t* command, DWORD& status);

private:
    BYTE* m_record;
    HANDLE m_handle;
    std::wstring m_portName;
    std::wstring m_transceiveName;
};

class CDeletePortData
{
public:
    explicit CDeletePortData(bool discoveryPort);
    ~CDeletePortData();
    CDeletePortData(const CDeletePortData&) = delete;
    CDeletePortData& operator=(const CDeletePortData&) = delete;

    // Same refusal rules as CPortData::SetPortData.
    HRESULT SetPortName(const std::wstring& portName);
    DWORD GetDataSize() const;
    BYTE* GetData();
    const std::wstring& GetPortName() const { return m_portName; }

private:
    BYTE* m_record;
    std::wstring m_portName;
};

// DELETE_PORT_DATA_1 of the Standard TCP/IP port monitor, the second attempt of a "DeletePort"
// that the discovery monitor refused as invalid data.
struct DeletePortData1
{
    WCHAR portName[kPortRecordFieldChars];
    BYTE reserved[98];
    DWORD version;
    DWORD reserved2;
};
static_assert(sizeof(DeletePortData1) == 236, "DELETE_PORT_DATA_1 is 236 bytes");

// A port name (or serial number) fit for a spooler port and a record field.
bool IsAcceptablePortField(const std::wstring& text);

} // namespace KvDeviceManager
