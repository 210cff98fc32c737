// Spooler helpers over a scripted spooler family, and device identifiers against "config.ini".

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/PrintUtils.h"

#include "foundation/utils/ZandtConfig.h"
#include "foundation/winapi/SpoolerApi.h"

#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

using KvUtils::CPrintUtils;

namespace {

// Ports with their monitors, and printer data of one printer named "Queue".
class ScriptedSpoolerApi : public KvWinApi::CSpoolerApi {
public:
    // A registry type with the raw bytes returned for it.
    struct Value {
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<std::pair<std::wstring, const wchar_t*>> ports;  // name, monitor (may be null)
    std::map<std::wstring, Value> values;                        // "key\value" -> data
    DWORD readAnswer = ERROR_SUCCESS;                            // overrides the size query when set
    // Counts ClosePrinter calls, so tests can match them against the opens.
    int closed = 0;

    // Follows the two-call buffer pattern. The bytes needed are the array plus every string with
    // its terminator; for example "LPT1:" with "Local Port" adds (5+1)*2 + (10+1)*2 = 34 bytes to
    // one PORT_INFO_2W. An empty list succeeds with zero ports, and a buffer that is too small
    // fails with ERROR_INSUFFICIENT_BUFFER.
    BOOL EnumPorts(LPWSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) override
    {
        EXPECT_EQ(level, 2u);
        DWORD bytes = static_cast<DWORD>(ports.size() * sizeof(PORT_INFO_2W));
        for (const auto& port : ports) {
            bytes += static_cast<DWORD>((port.first.size() + 1) * sizeof(wchar_t));
            if (port.second) bytes += static_cast<DWORD>((wcslen(port.second) + 1) * sizeof(wchar_t));
        }
        *needed = bytes;
        *returned = 0;
        if (ports.empty()) return TRUE;
        if (size < bytes) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        PORT_INFO_2W* info = reinterpret_cast<PORT_INFO_2W*>(buffer);
        // The strings are packed into the caller's buffer right after the array, so the returned
        // pointers stay valid only as long as that buffer.
        wchar_t* strings = reinterpret_cast<wchar_t*>(info + ports.size());
        for (size_t i = 0; i < ports.size(); ++i) {
            info[i] = PORT_INFO_2W();
            info[i].pPortName = Place(strings, ports[i].first.c_str());
            info[i].pMonitorName = ports[i].second ? Place(strings, ports[i].second) : nullptr;
        }
        *returned = static_cast<DWORD>(ports.size());
        return TRUE;
    }

    // Only the printer named "Queue" opens, and it gets a fixed handle value that is never
    // dereferenced.
    BOOL OpenPrinter(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW) override
    {
        if (wcscmp(name, L"Queue") != 0) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        *handle = reinterpret_cast<HANDLE>(0x1234);
        return TRUE;
    }
    BOOL ClosePrinter(HANDLE) override
    {
        ++closed;
        return TRUE;
    }
    // A non-success readAnswer is returned before any lookup. Otherwise the value is found by
    // "key\name"; a buffer that is too small gets ERROR_MORE_DATA with the needed size, and
    // nothing is copied for an empty value.
    DWORD GetPrinterDataEx(HANDLE, LPCWSTR key, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) override
    {
        if (readAnswer != ERROR_SUCCESS) return readAnswer;
        const auto found = values.find(std::wstring(key) + L"\\" + name);
        if (found == values.end()) return ERROR_FILE_NOT_FOUND;
        *type = found->second.type;
        *needed = static_cast<DWORD>(found->second.data.size());
        if (size < *needed) return ERROR_MORE_DATA;
        if (*needed) std::memcpy(data, found->second.data.data(), *needed);
        return ERROR_SUCCESS;
    }

private:
    // Copies the text to the cursor, then moves the cursor past the copied terminator.
    static wchar_t* Place(wchar_t*& at, const wchar_t* text)
    {
        wchar_t* placed = at;
        wcscpy(placed, text);
        at += wcslen(text) + 1;
        return placed;
    }
};

// The REG_SZ bytes include the terminating null, just as the spooler returns them.
ScriptedSpoolerApi::Value Text(const std::wstring& text)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return {REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t))};
}

TEST(PrintUtilsTest, MonitorOfAPort)
{
    ScriptedSpoolerApi spooler;
    // The third port has no monitor, which covers a null pMonitorName.
    spooler.ports = {{L"LPT1:", L"Local Port"}, {L"IP_10.0.0.5", L"Orv Standard TCP/IP Port"}, {L"NUL:", nullptr}};
    const KvUtilsTest::ScopedApi<KvWinApi::ISpoolerApi> scoped(g_pSpoolerApi, &spooler);

    struct Case {
        const char* proves;
        const wchar_t* port;
        const wchar_t* monitor;
    } const cases[] = {
        {"port names match without case", L"ip_10.0.0.5", L"Orv Standard TCP/IP Port"},
        {"first port", L"LPT1:", L"Local Port"},
        {"port without monitor leaves the output", L"NUL:", L"unchanged"},
        {"unknown port leaves the output", L"IP_10.0.0.6", L"unchanged"},
    };
    for (const Case& c : cases) {
        std::wstring monitor = L"unchanged";
        // The call reports S_OK even when no monitor is found; only the output shows whether a
        // match happened.
        EXPECT_EQ(CPrintUtils::GetMonitorNameFromPortName(c.port, monitor), S_OK) << c.proves;
        EXPECT_EQ(monitor, c.monitor) << c.proves;
    }

    spooler.ports.clear();
    std::wstring monitor = L"unchanged";
    // With no ports, EnumPorts succeeds with nothing listed, and the call again leaves the output
    // alone.
    EXPECT_EQ(CPrintUtils::GetMonitorNameFromPortName(L"LPT1:", monitor), S_OK) << "nothing to list";
    EXPECT_EQ(monitor, L"unchanged");
}

TEST(PrintUtilsTest, WithoutASpoolerTheMonitorQueryFails)
{
    KvWinApi::ISpoolerApi* none = nullptr;
    const KvUtilsTest::ScopedApi<KvWinApi::ISpoolerApi> scoped(g_pSpoolerApi, none);
    std::wstring monitor;
    // A null spooler interface makes the query fail with E_FAIL instead of reporting success.
    EXPECT_EQ(CPrintUtils::GetMonitorNameFromPortName(L"LPT1:", monitor), E_FAIL);
}

TEST(PrintUtilsTest, RealSpoolerAnswersForAPortThatDoesNotExist)
{
    std::wstring monitor = L"unchanged";
    // The real spooler also answers S_OK for a port it does not know and leaves the output
    // untouched.
    EXPECT_EQ(CPrintUtils::GetMonitorNameFromPortName(L"KV_NO_SUCH_PORT", monitor), S_OK);
    EXPECT_EQ(monitor, L"unchanged");
}

TEST(PrintUtilsTest, PrinterDataValue)
{
    ScriptedSpoolerApi spooler;
    const DWORD number = 7;
    spooler.values[L"PnPData\\HardwareID"] = Text(L"USBPRINT\\Model123");
    spooler.values[L"PnPData\\Empty"] = {REG_SZ, {}};
    spooler.values[L"PnPData\\Number"] = {REG_DWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number),
                                                                       reinterpret_cast<const BYTE*>(&number + 1))};
    const KvUtilsTest::ScopedApi<KvWinApi::ISpoolerApi> scoped(g_pSpoolerApi, &spooler);

    struct Case {
        const char* proves;
        const wchar_t* printer;
        const wchar_t* key;
        const wchar_t* name;
        DWORD result;
        const wchar_t* value;
    } const cases[] = {
        {"text value without its terminator", L"Queue", L"PnPData", L"HardwareID", 0, L"USBPRINT\\Model123"},
        {"DWORD value is a bad argument and leaves the output", L"Queue", L"PnPData", L"Number", 160, L"unchanged"},
        {"missing value", L"Queue", L"PnPData", L"Missing", 2, L"unchanged"},
        {"printer that does not open", L"Other", L"PnPData", L"HardwareID", 87, L"unchanged"},
        {"empty value name", L"Queue", L"PnPData", L"", 87, L"unchanged"},
        {"empty printer name", L"", L"PnPData", L"HardwareID", 87, L"unchanged"},
    };
    for (const Case& c : cases) {
        std::wstring value = L"unchanged";
        EXPECT_EQ(CPrintUtils::GetPrinterDataValue(c.printer, c.key, c.name, value), c.result) << c.proves;
        EXPECT_EQ(value, c.value) << c.proves;
    }
    // The opens that happen are HardwareID, Number and Missing on "Queue"; the empty names and
    // "Other" never yield a handle. That makes three opens, each of which must be matched by one
    // close.
    EXPECT_EQ(spooler.closed, 3) << "every printer opened is closed";

    spooler.readAnswer = ERROR_ACCESS_DENIED;
    std::wstring value;
    // The read error from the spooler comes back unchanged as the result.
    EXPECT_EQ(CPrintUtils::GetPrinterDataValue(L"Queue", L"PnPData", L"HardwareID", value), 5u);
}

TEST(PrintUtilsTest, IsThisMydeviceComparesWithTheConfiguredHardwareId)
{
    KvUtilsTest::ScratchFolder scratch;
    KvUtilsTest::MakeFolder(scratch / L"Prod");
    KvUtilsTest::ScriptedKernelApi kernel;
    // The executable is placed in Prod\App while config.ini is written to Prod, so the
    // configuration is looked up in the folder above the executable's own. The App folder itself
    // is never created.
    kernel.moduleFileName = scratch / L"Prod\\App\\UnitRefresh.exe";
    const KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, &kernel);

    struct Case {
        const char* proves;
        const wchar_t* configured;  // null: no HardwareID
        const wchar_t* deviceId;
        bool mine;
    } const cases[] = {
        {"part after the first backslash, without case", L"Model123\\7&1", L"USBPRINT\\MODEL123\\7&1", true},
        {"different model", L"Model123\\7&1", L"USBPRINT\\Model124\\7&1", false},
        {"no backslash: the whole identifier", L"Model123", L"model123", true},
        {"longer identifier", L"Model123", L"USBPRINT\\Model1234", false},
        {"no hardware id configured: only an empty remainder matches", nullptr, L"USBPRINT\\", true},
        {"no hardware id configured", nullptr, L"USBPRINT\\Model123", false},
    };
    for (const Case& c : cases) {
        // The configuration is cached, so the cache is cleared before each rewrite; otherwise the
        // first case's HardwareID would be used for every case.
        KvUtils::CZandtConfig::ResetCache();
        KvUtilsTest::WriteUtf16File(scratch / L"Prod\\config.ini",
                                    c.configured ? std::wstring(L"[DeviceInfo]\r\nHardwareID=") + c.configured + L"\r\n"
                                                 : std::wstring(L"[DeviceInfo]\r\n"));
        EXPECT_EQ(CPrintUtils::IsThisMydevice(c.deviceId), c.mine) << c.proves;
    }
    // Clearing the cache once more keeps this scratch configuration from reaching later tests.
    KvUtils::CZandtConfig::ResetCache();
}

} // namespace
