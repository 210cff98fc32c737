// The optional external log monitor: a COM object named in the program's settings key that hears
// of classes and functions entered and left.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "foundation/logging/LogInternal.h"

namespace KvLogging {
namespace {

const IID IID_IKvLogMonitor = {0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};

const DWORD g_dwEventClassEntered = 1;
const DWORD g_dwEventFunctionEntered = 2;
const DWORD g_dwEventFunctionLeft = 4;

bool ReadText(HKEY key, const wchar_t* name, std::wstring& value)
{
    wchar_t buffer[261];
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    buffer[size / sizeof(wchar_t)] = L'\0';
    value = buffer;
    return true;
}

// Sends one event; an empty text goes as "<unknown>".
template <typename Event>
void Send(IKvLogMonitor* monitor, const std::wstring& text, Event event)
{
    if (monitor == nullptr) return;
    BSTR value = SysAllocString(text.empty() ? L"<unknown>" : text.c_str());
    if (value == nullptr) return;
    (monitor->*event)(value);
    SysFreeString(value);
}

} // namespace

CExtMonitorSettings::~CExtMonitorSettings()
{
    if (pMonitor != nullptr) pMonitor->Release();
    pMonitor = nullptr;
    if (bComInitialised) CoUninitialize();
}

void CExtMonitorSettings::Configure(HKEY programKey, const std::wstring& programFileName)
{
    std::wstring clsidText;
    if (!ReadText(programKey, L"ExtMonitorCLSID", clsidText) || clsidText.empty()) return;
    DWORD flags = 0;
    DWORD type = 0;
    DWORD size = sizeof(flags);
    if (RegQueryValueExW(programKey, L"ExtMonitorFlags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(flags)) {
        dwFlags = flags;
    }
    // A text already tried is not tried again, whether it worked or not.
    if (clsidText == wstrClsid) return;
    wstrClsid = clsidText;
    CLSID clsid;
    if (FAILED(CLSIDFromString(clsidText.c_str(), &clsid))) return;
    if (!bComInitialised && SUCCEEDED(CoInitialize(nullptr))) bComInitialised = true;
    if (pMonitor != nullptr) {
        Send(pMonitor, programFileName, &IKvLogMonitor::Stop);
        pMonitor->Release();
        pMonitor = nullptr;
    }
    void* created = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                                    CLSCTX_REMOTE_SERVER,
                                IID_IKvLogMonitor, &created)) ||
        created == nullptr) {
        return;
    }
    pMonitor = static_cast<IKvLogMonitor*>(created);
    std::wstring parameters;
    ReadText(programKey, L"ExtMonitorParmFile", parameters);
    Send(pMonitor, parameters, &IKvLogMonitor::Start);
}

void CExtMonitorSettings::ClassEntered(const std::wstring& className)
{
    if (pMonitor == nullptr || !(dwFlags & g_dwEventClassEntered) || className == wstrLastClass) return;
    wstrLastClass = className;
    Send(pMonitor, className, &IKvLogMonitor::ClassEntered);
}

void CExtMonitorSettings::FunctionEntered(const std::wstring& shortName)
{
    if (pMonitor != nullptr && (dwFlags & g_dwEventFunctionEntered)) Send(pMonitor, shortName, &IKvLogMonitor::FunctionEntered);
}

void CExtMonitorSettings::FunctionLeft(const std::wstring& shortName)
{
    if (pMonitor != nullptr && (dwFlags & g_dwEventFunctionLeft)) Send(pMonitor, shortName, &IKvLogMonitor::FunctionLeft);
}

} // namespace KvLogging
