// The external monitor named in the program's settings key hears of classes and functions.
#include <gtest/gtest.h>

#include "foundation/logging/tests/LogTestSupport.h"

using namespace KvLoggingTest;
using KvLogging::CLogFunction;
using KvLogging::CLogSourceFile;

namespace {

// This value is used both as the registry key under CLSID and as the ExtMonitorCLSID setting, so
// COM resolves the monitor to the test DLL.
const wchar_t* const g_wszMonitorClsid = L"{6F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}";

// Registers the test monitor DLL and removes it again. Machine-wide: Wine's COM does not look in the
// current user's classes (measured: 0x80040154 for a class registered only there).
class CMonitorRegistration {
public:
    CMonitorRegistration()
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring dll = self;
        // The path is cut after its last separator. If there is no separator, npos + 1 wraps to 0
        // and the bare DLL name is used.
        dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"kv_logging_test_monitor.dll";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            // The default value of InprocServer32 is the DLL path. Its size includes the
            // terminating null.
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                           static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
            const wchar_t both[] = L"Both";
            // sizeof(both) covers the five characters including the null.
            RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both), sizeof(both));
            RegCloseKey(key);
        }
    }
    ~CMonitorRegistration()
    {
        // The whole CLSID key is deleted, not just InprocServer32, so nothing from the
        // registration remains.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + g_wszMonitorClsid).c_str());
    }
    static std::wstring KeyPath()
    {
        return std::wstring(L"Software\\Classes\\CLSID\\") + g_wszMonitorClsid + L"\\InprocServer32";
    }
};

TEST(ExternalMonitor, HearsClassesAndFunctionsEnteredAndLeft)
{
    CLogRegistry registry;
    CMonitorRegistration registration;
    const std::wstring logFile = TempFilePath(L"kvlog_monitor.log");
    const std::wstring events = TempFilePath(L"kvlog_monitor_events.txt");
    // The events file is deleted so that the monitor's output from a previous run cannot be mixed
    // in.
    DeleteFileW(events.c_str());
    registry.SetString(L"", L"LogFileName", logFile);
    registry.SetDword(L"", L"LogCategories", 0xC00);
    registry.SetString(ProgramKey(), L"ExtMonitorCLSID", g_wszMonitorClsid);
    registry.SetDword(ProgramKey(), L"ExtMonitorFlags", 7);
    registry.SetString(ProgramKey(), L"ExtMonitorParmFile", events);
    CLogSourceFile source(L"monitortest.cpp");
    {
        auto module = MakeModule();
        CLogFunction outer(module.get(), &source, L"KvTest::COuter::Run", 1, 0, false);
        {
            CLogFunction first(module.get(), &source, L"KvTest::CInner::First", 2, 0, false);
        }
        // Second is constructed after First has been destroyed, but while outer is still alive.
        // The events therefore nest as listed below.
        CLogFunction second(module.get(), &source, L"KvTest::CInner::Second", 3, 0, false);
    }
    // The monitor first reports Start with the parameter file path. ClassEntered appears only the
    // first time a class is seen, so CInner is reported once for two functions. Each FunctionLeft
    // follows the trace destructors in reverse construction order.
    EXPECT_EQ(ReadLogFile(events), L"Start " + events + L"\r\n"
                                   L"ClassEntered COuter\r\n"
                                   L"FunctionEntered COuter::Run\r\n"
                                   L"ClassEntered CInner\r\n"
                                   L"FunctionEntered CInner::First\r\n"
                                   L"FunctionLeft CInner::First\r\n"
                                   L"FunctionEntered CInner::Second\r\n"
                                   L"FunctionLeft CInner::Second\r\n"
                                   L"FunctionLeft COuter::Run\r\n");
    DeleteFileW(logFile.c_str());
    DeleteFileW(events.c_str());
}

} // namespace
