// Drives the user interface of a running UnitRefresh.exe from the outside, as a user would: finds the
// program's dialogs, reads them, saves pictures of them and presses their buttons.
//
// Usage: ui_program_driver.exe <scenario> <output folder>
// Scenarios:
//   pseudo     the main screen of "/pseudo": pseudo strings, then Cancel ends the program
//   user-mode  the start-up and main screens of "/c <list>" with printers nobody answers for:
//              Refresh runs the state machine again, Cancel ends the program
// Prints "CHECK <name>: ok|FAIL <detail>" lines; exit code 0 when all passed.
#include <windows.h>

#include <string>

#include "ui/tests/host/WindowDriver.h"

using namespace KvUiTest;

namespace {

const DWORD kProgramStartMs = 60000;

void Pseudo(CChecks& checks, CWindowDriver& d)
{
    HWND dialog = d.WaitForDialog(L"{", kProgramStartMs);
    checks.Expect(dialog != nullptr, "program shows the pseudo main screen", "");
    if (dialog == nullptr) {
        return;
    }
    checks.ExpectText(d.ControlText(dialog, 1079), L"{_____ Welcome to the Fernwick _____}", "pseudo welcome text");
    checks.ExpectText(d.ControlText(dialog, 1001), L"{_ &Cancel _}", "pseudo cancel text");
    checks.Expect(d.IsVisible(dialog, 1003), "printer list shown", "");
    d.Screenshot(dialog, "program_pseudo");
    d.PressButton(dialog, 1001);
    checks.Expect(d.WaitUntil([&] { return !::IsWindow(dialog); }, 10000), "cancel closes the main screen", "");
}

void UserMode(CChecks& checks, CWindowDriver& d)
{
    HWND dialog = d.WaitForDialog(L"Fernwick -", kProgramStartMs);
    checks.Expect(dialog != nullptr, "program shows the main screen", "");
    if (dialog == nullptr) {
        return;
    }
    checks.ExpectText(d.ControlText(dialog, 1080), L"Select the printer you wish to update", "instruction");
    checks.Expect(!d.IsEnabled(dialog, 1005), "nothing to update yet", "");
    d.Screenshot(dialog, "program_main");
    d.PressButton(dialog, 1083);   // Refresh: the program starts over and shows the screen again
    checks.Expect(d.WaitUntil([&] { return !::IsWindow(dialog); }, 10000), "refresh closes the main screen", "");
    HWND again = d.WaitForDialog(L"Fernwick -", kProgramStartMs);
    checks.Expect(again != nullptr, "the main screen comes back after refresh", "");
    if (again == nullptr) {
        return;
    }
    d.PressButton(again, 1001);
    checks.Expect(d.WaitUntil([&] { return !::IsWindow(again); }, 10000), "cancel ends the main screen", "");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        return 2;
    }
    const std::wstring scenario = argv[1];
    CChecks checks;
    CWindowDriver driver(argv[2], true);
    if (scenario == L"pseudo") {
        Pseudo(checks, driver);
    } else if (scenario == L"user-mode") {
        UserMode(checks, driver);
    } else {
        checks.Expect(false, "known scenario", driver.Narrow(scenario));
    }
    return checks.Finish();
}
