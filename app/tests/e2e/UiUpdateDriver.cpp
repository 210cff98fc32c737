// Works the real user interface of a running UnitRefresh.exe from the outside, as a user updating
// printers would: waits for the main screen with its printers, saves a picture, selects every
// printer it may, presses Update, waits for the end-of-run message, saves a picture of the list
// with the results, prints each row and closes the program.
//
// Usage: e2e_ui_driver.exe <output folder for pictures> [--close-during-update]
// It presses Select All. With --close-during-update it also closes the main screen (the system
// menu's Close) while the printers update: the program must neither end nor stop the update, and
// the screen goes to the notification area until the run is over. Output lines (the list's cells cannot be read from another process under
// Wine, so the pictures show the rows):
//   QUERIED, UPDATED            the main screen after the queries, after the update
//   MESSAGE <text>              the end-of-run message
//   CHECK <name>: ok|FAIL <detail>
// Exit code 0 when every check passed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/tests/host/WindowDriver.h"

using namespace KvUiTest;

namespace
{

const DWORD kProgramStartMs = 90000;
const DWORD kUpdateRunMs = 300000;
const int kCancel = 1001;
const int kSelectAll = 1002;
const int kList = 1003;
const int kUpdate = 1005;
const int kClose = 1017;
const int kTrayExit = 3304;

void CloseDuringUpdate(CChecks& checks, CWindowDriver& d, HWND dialog)
{
    ::Sleep(200);
    ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::Sleep(500);
    checks.Expect(::IsWindow(dialog) != FALSE, "closing during the update keeps the main screen", "");
    printf("CLOSED_DURING_UPDATE visible=%d\n", ::IsWindowVisible(dialog) ? 1 : 0);
    fflush(stdout);
}

void Update(CChecks& checks, CWindowDriver& d, bool closeDuringUpdate)
{
    HWND dialog = d.WaitForDialogWithControl(kList, kProgramStartMs);
    checks.Expect(dialog != nullptr, "program shows the main screen", "");
    if (dialog == nullptr)
        return;
    HWND list = ::GetDlgItem(dialog, kList);
    checks.Expect(d.WaitUntil([&] { return d.ListRowCount(list) > 0; }, 10000), "printers listed", "");
    ::Sleep(300);
    d.Screenshot(dialog, "after_queries");
    printf("QUERIED\n");
    fflush(stdout);

    d.PressButton(dialog, kSelectAll);
    checks.Expect(d.WaitUntil([&] { return d.IsEnabled(dialog, kUpdate); }, 5000), "update enabled by the selection", "");
    d.PostCommand(dialog, kUpdate);   // the button runs a modal progress window: never wait for it
    if (closeDuringUpdate)
        CloseDuringUpdate(checks, d, dialog);
    HWND message = d.WaitForMessageBox(L"", kUpdateRunMs);
    checks.Expect(message != nullptr, "the run ends with its message", "");
    if (message != nullptr)
        printf("MESSAGE %s\n", d.Narrow(d.MessageBoxText(message)).c_str());
    const bool inTray = ::IsWindow(dialog) && !::IsWindowVisible(dialog);
    if (inTray)
    {
        // Back from the notification area for the picture of the results, as its icon would bring it.
        ::ShowWindow(dialog, SW_SHOW);
        ::Sleep(300);
    }
    d.Screenshot(dialog, "after_update");
    d.AnswerMessageBox(message, IDOK);
    checks.Expect(d.WaitUntil([&] { return !::IsWindow(message); }, 10000), "the message closes", "");
    ::Sleep(300);
    printf("UPDATED\n");
    fflush(stdout);
    d.Screenshot(dialog, "after_update_closed_message");

    if (inTray)
    {
        // In the notification area: its menu's Exit, now that nothing updates any more.
        d.PostCommand(dialog, kTrayExit);
        d.WaitUntil([&] { return !::IsWindow(dialog); }, 5000);
    }
    for (int button : {kClose, kCancel})
    {
        if (!::IsWindow(dialog))
            break;
        if (d.IsVisible(dialog, button) && d.IsEnabled(dialog, button))
            d.PostCommand(dialog, button);
        d.WaitUntil([&] { return !::IsWindow(dialog) || d.FindMessageBox(L"") != nullptr; }, 5000);
        if (HWND question = d.FindMessageBox(L""))
            d.AnswerMessageBox(question, IDYES);
        d.WaitUntil([&] { return !::IsWindow(dialog); }, 5000);
    }
    checks.Expect(!::IsWindow(dialog), "the main screen closes", "");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    const bool closeDuringUpdate = argc == 3 && std::wstring(argv[2]) == L"--close-during-update";
    CChecks checks;
    CWindowDriver driver(argv[1], true);
    Update(checks, driver, closeDuringUpdate);
    return checks.Finish();
}
