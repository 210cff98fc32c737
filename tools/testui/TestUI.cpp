// A headless user-interface library for whole-program tests. It implements the user-interface side of
// the program-UI seam, records every call it receives and every answer it gets, and acts out a script
// instead of a user.
//
// Environment:
//   KV_TESTUI_RECORD       file that receives one line per call (appended, flushed per line)
//   KV_TESTUI_SCRIPT       the script text, or
//   KV_TESTUI_SCRIPT_FILE  a file holding it
//   KV_TESTUI_NO_OBJECT    when set, CreateUIInstance answers null (a library without a UI object)
//
// Script: main-screen passes separated by "|", actions of one pass separated by ";". Each time the
// main screen (screen 1) is shown, the next pass runs; without one the screen just closes. Actions:
//   add <serial>        AddNewDeviceToList and give the row that serial number
//   select <serial|*>   Select with a copy of the row, Selected true ("*": every row)
//   deselect <serial|*> the same with Selected false
//   update [<ms>]       StartUpdate, ScheduleUnitRefresh, then wait for EnableDeviceList (60 s)
//   cancel              CancelUpdate
//   refresh             SetRefresh(true) and close the screen
//   dump                record every row of GetDeviceListCopy
//   shutdown            record the answer of Shutdown(false)
//   sleep <ms>          keep the screen open that long
// The start-up screen (screen 3) schedules the device initialisation and waits for CloseScreen (60 s);
// the script item "startup=cancel" (anywhere) makes its progress answer false and the screen answer 2,
// "startup=<ms>" (anywhere) makes the wait that long.
// <ms> is a whole number of ASCII digits up to 2147483647: an action with anything else there is
// recorded as UnknownAction and not acted out, and "startup=" with anything but that or "cancel" is
// ignored.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/UISeam.h"
#include "foundation/utils/StringUtils.h"

namespace
{

constexpr DWORD kWaitMilliseconds = 60000;
const std::wstring kStartupItem = L"startup=";

// "startup=cancel" or "startup=<ms>": read when the script is, never acted out on the main screen.
bool IsStartupItem(const std::wstring& item)
{
    return item.size() > kStartupItem.size() && item.compare(0, kStartupItem.size(), kStartupItem) == 0;
}

// Not the run-time library's _wtoi: it read other scripts' digits, and a negative number became
// an endless wait.
bool ReadMilliseconds(const std::wstring& text, DWORD& milliseconds)
{
    int64_t number = 0;
    if (!KvUtils::CStringUtils::ReadWholeDecimal(text, 0, INT32_MAX, number))
        return false;
    milliseconds = static_cast<DWORD>(number);
    return true;
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    std::wistringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::wstring ReadScript()
{
    std::wstring script = Environment(L"KV_TESTUI_SCRIPT");
    const std::wstring file = Environment(L"KV_TESTUI_SCRIPT_FILE");
    if (script.empty() && !file.empty())
    {
        FILE* stream = _wfopen(file.c_str(), L"rb");
        if (stream != nullptr)
        {
            std::string bytes;
            char chunk[1024];
            size_t count;
            while ((count = fread(chunk, 1, sizeof chunk, stream)) > 0)
                bytes.append(chunk, count);
            fclose(stream);
            script.assign(bytes.begin(), bytes.end());
        }
    }
    return script;
}

class CRecorder
{
public:
    CRecorder() : m_path(Environment(L"KV_TESTUI_RECORD")) { InitializeCriticalSection(&m_lock); }
    ~CRecorder() { DeleteCriticalSection(&m_lock); }

    void Line(const wchar_t* format, ...)
    {
        wchar_t text[2048];
        va_list args;
        va_start(args, format);
        _vsnwprintf(text, 2047, format, args);
        va_end(args);
        text[2047] = L'\0';
        EnterCriticalSection(&m_lock);
        if (!m_path.empty())
        {
            FILE* stream = _wfopen(m_path.c_str(), L"ab");
            if (stream != nullptr)
            {
                const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
                std::string narrow(size > 0 ? size - 1 : 0, '\0');
                if (size > 1)
                    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], size, nullptr, nullptr);
                fprintf(stream, "%s\n", narrow.c_str());
                fclose(stream);
            }
        }
        LeaveCriticalSection(&m_lock);
    }

private:
    std::wstring m_path;
    CRITICAL_SECTION m_lock;
};

CRecorder& Recorder()
{
    static CRecorder recorder;
    return recorder;
}

const wchar_t* StatusName(int status)
{
    static const wchar_t* names[] = {L"Ready",        L"Busy",          L"Updating",          L"Disconnected",
                                     L"UpdateFailed", L"UpdateSuccessful", L"SendingFailed", L"SendingSuccessful",
                                     L"UpToDate",     L"NotApplicable", L"NotFound"};
    return status >= 0 && status < KvTessaro::kDeviceStatusCount ? names[status] : L"?";
}

class CTestUI : public KvTessaro::ITessaroUISide
{
public:
    explicit CTestUI(KvTessaro::ITessaroEXESide* exeSide)
        : m_exeSide(exeSide),
          m_screenClosed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          m_listEnabled(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        const std::wstring script = ReadScript();
        m_cancelStartup = script.find(L"startup=cancel") != std::wstring::npos;
        for (const std::wstring& pass : Split(script, L'|'))
        {
            m_passes.push_back(pass);
            for (const std::wstring& item : Split(pass, L';'))
            {
                const std::wstring action = Trim(item);
                if (IsStartupItem(action))
                    ReadMilliseconds(action.substr(kStartupItem.size()), m_startupWait);
            }
        }
    }

    ~CTestUI()
    {
        CloseHandle(m_screenClosed);
        CloseHandle(m_listEnabled);
    }

    std::wstring& GetString() override { return m_string; }
    void BeginProgress(int argument) override { Recorder().Line(L"BeginProgress %d", argument); }
    void EndProgress() override { Recorder().Line(L"EndProgress"); }
    HRESULT BeginStartup() override
    {
        Recorder().Line(L"BeginStartup");
        return S_OK;
    }
    HRESULT EndStartup() override
    {
        Recorder().Line(L"EndStartup");
        return S_OK;
    }

    int ShowScreen(KvBusinessLogic::IUIFeatures*, int screen, va_list args) override
    {
        switch (screen)
        {
        case KvBusinessLogic::Screen_PseudoMain:
        {
            const int language = va_arg(args, int);
            const int flag = va_arg(args, int);
            Recorder().Line(L"ShowScreen 0 language=%d flag=%d", language, flag);
            return 1;
        }
        case KvBusinessLogic::Screen_Main:
            Recorder().Line(L"ShowScreen 1 model=%s version=%s file=%s language=%u", m_exeSide->GetModelName().c_str(),
                            m_exeSide->GetFirmwareVersion().c_str(), m_exeSide->GetUpdateFile().c_str(),
                            static_cast<unsigned>(m_exeSide->GetUILanguage()));
            RunNextPass();
            Recorder().Line(L"MainScreenClosed");
            return 1;
        case KvBusinessLogic::Screen_Error:
        {
            const HRESULT error = va_arg(args, HRESULT);
            Recorder().Line(L"ShowScreen 2 error=0x%08X", static_cast<unsigned>(error));
            return 1;
        }
        case KvBusinessLogic::Screen_Startup:
            return ShowStartup();
        default:
            Recorder().Line(L"ShowScreen %d", screen);
            return 87;
        }
    }

    int HandleRequest(int request, va_list) override
    {
        Recorder().Line(L"HandleRequest %d", request);
        return 87;
    }

    bool Progress(double percent, int messageId, va_list) override
    {
        Recorder().Line(L"Progress %.1f %d", percent, messageId);
        return !m_cancelStartup;
    }

    CWnd* GetParentWnd() override { return nullptr; }

    void MediatorUpdate() override { Recorder().Line(L"MediatorUpdate"); }
    void CloseOverallProgressBar() override { Recorder().Line(L"CloseOverallProgressBar"); }
    void EnableDeviceList() override
    {
        Recorder().Line(L"EnableDeviceList");
        SetEvent(m_listEnabled);
    }
    void CloseScreen() override
    {
        Recorder().Line(L"CloseScreen");
        SetEvent(m_screenClosed);
    }

private:
    int ShowStartup()
    {
        Recorder().Line(L"ShowScreen 3");
        const HRESULT scheduled = m_exeSide->ScheduleInitializeDevices();
        Recorder().Line(L"ScheduleInitializeDevices %d", static_cast<int>(scheduled));
        if (scheduled != S_OK)
            return 1;
        if (WaitForSingleObject(m_screenClosed, m_startupWait) != WAIT_OBJECT_0)
        {
            Recorder().Line(L"StartupTimedOut");
            return 2;
        }
        return m_cancelStartup ? 2 : 1;
    }

    void RunNextPass()
    {
        if (m_nextPass >= m_passes.size())
            return;
        for (const std::wstring& item : Split(m_passes[m_nextPass++], L';'))
        {
            const std::wstring action = Trim(item);
            if (!action.empty() && !IsStartupItem(action) && !Act(action))
                return; // the screen closed
        }
    }

    // Answers false when the action closes the screen.
    bool Act(const std::wstring& action)
    {
        const size_t blank = action.find(L' ');
        const std::wstring verb = action.substr(0, blank);
        const std::wstring argument = blank == std::wstring::npos ? std::wstring() : Trim(action.substr(blank + 1));
        Recorder().Line(L"Act %s", action.c_str());
        DWORD wait = kWaitMilliseconds;
        if (verb == L"add")
        {
            KvTessaro::DeviceListEntry* row = m_exeSide->AddNewDeviceToList();
            if (row != nullptr)
                row->SerialNumber = argument;
        }
        else if (verb == L"select" || verb == L"deselect")
        {
            KvTessaro::DeviceListCopy rows;
            m_exeSide->GetDeviceListCopy(rows);
            for (KvTessaro::DeviceListEntry& row : rows)
            {
                if (argument != L"*" && row.SerialNumber != argument)
                    continue;
                row.Selected = verb == L"select";
                m_exeSide->Select(&row);
            }
        }
        else if (verb == L"update" && (argument.empty() || ReadMilliseconds(argument, wait)))
        {
            m_exeSide->StartUpdate();
            const HRESULT scheduled = m_exeSide->ScheduleUnitRefresh();
            Recorder().Line(L"ScheduleUnitRefresh %d", static_cast<int>(scheduled));
            // "update <ms>" waits longer for a run that validates on the real clock.
            if (WaitForSingleObject(m_listEnabled, wait) != WAIT_OBJECT_0)
                Recorder().Line(L"UpdateTimedOut");
        }
        else if (verb == L"cancel")
        {
            m_exeSide->CancelUpdate();
        }
        else if (verb == L"refresh")
        {
            m_exeSide->SetRefresh(true);
            return false;
        }
        else if (verb == L"dump")
        {
            KvTessaro::DeviceListCopy rows;
            m_exeSide->GetDeviceListCopy(rows);
            Recorder().Line(L"Rows %u", static_cast<unsigned>(rows.size()));
            for (const KvTessaro::DeviceListEntry& row : rows)
                Recorder().Line(L"Row %s status=%s selected=%d host=%s port=%s", row.SerialNumber.c_str(),
                                StatusName(row.Status), row.Selected ? 1 : 0, row.HostName.c_str(),
                                row.PortAddress.c_str());
        }
        else if (verb == L"sleep" && ReadMilliseconds(argument, wait))
        {
            Sleep(wait);
        }
        else if (verb == L"shutdown")
        {
            Recorder().Line(L"Shutdown %d", m_exeSide->Shutdown(false) ? 1 : 0);
        }
        else
        {
            Recorder().Line(L"UnknownAction %s", action.c_str());
        }
        return true;
    }

    KvTessaro::ITessaroEXESide* m_exeSide;
    HANDLE m_screenClosed;
    HANDLE m_listEnabled;
    bool m_cancelStartup = false;
    DWORD m_startupWait = kWaitMilliseconds;
    std::vector<std::wstring> m_passes;
    size_t m_nextPass = 0;
};

} // namespace

extern "C" __declspec(dllexport) KvBusinessLogic::IUISide* CreateUIInstance(KvBusinessLogic::IEXESide* exeSide)
{
    KvTessaro::ITessaroEXESide* tessaro = dynamic_cast<KvTessaro::ITessaroEXESide*>(exeSide);
    Recorder().Line(L"CreateUIInstance cast=%d app=%s argument=%s", tessaro != nullptr ? 1 : 0,
                    exeSide != nullptr ? exeSide->GetAppOption().c_str() : L"",
                    exeSide != nullptr ? exeSide->GetUIArgument().c_str() : L"");
    if (tessaro == nullptr || !Environment(L"KV_TESTUI_NO_OBJECT").empty())
        return nullptr;
    CTestUI* ui = new CTestUI(tessaro);
    return static_cast<KvTessaro::ITessaroUISide*>(ui);
}

extern "C" __declspec(dllexport) void DestroyUIInstance(KvBusinessLogic::IUISide* ui)
{
    Recorder().Line(L"DestroyUIInstance");
    delete dynamic_cast<CTestUI*>(ui);
}
