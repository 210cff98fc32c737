// Loads the user-interface library by path, binds its exports by name and drives its screens with a
// fake program side, the way the program does. A driver thread watches the windows that appear,
// checks their texts and sizes, saves what they look like and presses their buttons.
//
// Usage: ui_test_host.exe <UnitRefreshUI.dll> <scenario> <output folder>
// Prints one "CHECK <name>: ok" or "CHECK <name>: FAIL <detail>" line per check; exit code 0 when all
// passed, 1 when a check failed, 2 on bad usage.
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/tests/host/FakeProgram.h"
#include "ui/tests/host/TextFit.h"
#include "ui/tests/host/WindowDriver.h"

using namespace KvUiTest;

namespace {

// The model name given to the fake program. The main title and ScenarioRun's message box caption
// are expected to carry it.
const wchar_t kModel[] = L"SimPrinter-Alpha";

// Filled in by wmain. Scenarios use create, while destroy and FreeLibrary run after the scenario
// has ended.
struct Library {
    HMODULE module = nullptr;
    KvBusinessLogic::CreateUIInstanceFunction create = nullptr;
    KvBusinessLogic::DestroyUIInstanceFunction destroy = nullptr;
};

// The UI takes its extra arguments as a va_list, so this packs them. Every call here passes a
// single extra argument: an HRESULT code, or 0 when the screen needs none.
int ShowScreen(KvBusinessLogic::IUISide* ui, int screen, ...)
{
    va_list args;
    va_start(args, screen);
    const int result = ui->ShowScreen(nullptr, screen, args);
    va_end(args);
    return result;
}

// Runs the driver on its own thread while this thread shows the screen.
int ShowWithDriver(KvBusinessLogic::IUISide* ui, int screen, HRESULT code, std::function<void()> driver)
{
    // The driver must run before ShowScreen is called, because the screen is modal and only
    // returns once the driver presses a button. The join waits at most 30 s after the screen has
    // ended.
    CDriverThread thread(std::move(driver));
    const int result = ShowScreen(ui, screen, code);
    thread.Join(30000);
    return result;
}

// With on false the key is deleted, so the values fall back to their absence. RegDeleteKeyW
// removes only a key without subkeys. If the key cannot be created, nothing is written and the
// scenario runs without the switches.
void SetTestingSwitches(bool on, DWORD langId, DWORD pseudo)
{
    HKEY key = nullptr;
    const wchar_t path[] = L"SOFTWARE\\Orv\\Kv\\UITesting";
    if (!on) {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path);
        return;
    }
    // Only write access is requested, because the values are set and never read back here.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const DWORD one = 1;
    ::RegSetValueExW(key, L"On", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    ::RegSetValueExW(key, L"LangID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&langId), sizeof(langId));
    ::RegSetValueExW(key, L"UsePseudoStrings", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pseudo), sizeof(pseudo));
    ::RegCloseKey(key);
}

// ------------------------------------------------------------------------------------------------
// Scenarios

void ScenarioMainStatuses(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    // Fills the list with the twelve status rows that the checks below walk through in order.
    program.AddRowPerStatus();
    const int result = ShowWithDriver(ui, KvBusinessLogic::Screen_Main, 0, [&] {
        HWND dialog = d.WaitForDialog(L"Fernwick -");
        checks.Expect(dialog != nullptr, "main dialog shown", "no window titled 'Fernwick - ...'");
        if (dialog == nullptr) {
            return;
        }
        // The expected title has two spaces before the model name.
        checks.Expect(d.WindowText(dialog) == L"Fernwick -  SimPrinter-Alpha", "main title",
                      d.Narrow(d.WindowText(dialog)));
        checks.ExpectDialogSize(dialog, 450, 275, "main size");
        checks.ExpectText(d.ControlText(dialog, 1079), L"Welcome to the Fernwick", "welcome text");
        checks.ExpectText(d.ControlText(dialog, 1080), L"Select the printer you wish to update", "instruction text");
        checks.ExpectText(d.ControlText(dialog, 1002), L"&Select All", "select all text");
        checks.ExpectText(d.ControlText(dialog, 1083), L"&Refresh", "refresh text");
        checks.ExpectText(d.ControlText(dialog, 1005), L"&Update", "update text");
        checks.ExpectText(d.ControlText(dialog, 1001), L"&Cancel", "cancel text");
        checks.Expect(!d.IsEnabled(dialog, 1005), "update disabled at start", "");
        // 1014 is the Deselect All button, which swaps places with Select All (1002).
        checks.Expect(d.IsVisible(dialog, 1002) && !d.IsVisible(dialog, 1014), "select all shown, deselect hidden", "");
        // 1017 is the button that ScenarioRun expects to replace Cancel after a successful run.
        checks.Expect(d.IsVisible(dialog, 1001) && !d.IsVisible(dialog, 1017), "cancel shown, exit hidden", "");
        HWND list = ::GetDlgItem(dialog, 1003);
        checks.Expect(d.ListRowCount(list) == 12, "one row per status",
                      std::to_string(d.ListRowCount(list)));
        checks.ExpectText(d.ListHeading(list, 0), L"     Serial Number", "serial heading");
        checks.ExpectText(d.ListHeading(list, 4), L"Status", "status heading");
        // Rows sort by status value, Ready first, Not found last.
        checks.ExpectText(d.ListCell(list, 0, 4), L"Ready", "first row ready");
        checks.ExpectText(d.ListCell(list, 11, 4), L"Not found", "last row not found");
        // Busy appears twice because two rows are busy. SN-99, the busy row without a version,
        // sits in one of these two places, which is why its row is searched for below.
        static const wchar_t* const kTexts[] = { L"Ready", L"Busy", L"Busy", L"Updating firmware...", L"Disconnected",
                                                 L"Update failed", L"Update successful", L"Sending failed",
                                                 L"Sending successful", L"Up-to-date", L"Not applicable",
                                                 L"Not found" };
        for (int row = 0; row < 12; ++row) {
            checks.ExpectText(d.ListCell(list, row, 4), kTexts[row], "status text row " + std::to_string(row));
        }
        // ScenarioMainManyRows expects 118 with 20 rows. Together the two checks pin the column
        // width on each side of the row count named in the check texts.
        checks.Expect(d.ListColumnWidth(list, 0) == 135, "serial column 135 below 18 rows",
                      std::to_string(d.ListColumnWidth(list, 0)));
        d.Screenshot(dialog, "main_statuses");
        // A locked row's box cannot be ticked; a ready row's can.
        const int readyRow = 0;
        // The row indices follow the sort order in kTexts: row 0 is Ready and row 9 is Up-to-date.
        const int upToDateRow = 9;
        // The locked row is clicked first, so the later checks show that this click changed
        // nothing.
        d.ClickListCheckBox(list, upToDateRow);
        d.ClickListCheckBox(list, readyRow);
        // The result of the wait is not checked here; the checks after it report any failure.
        d.WaitUntil([&] { return d.IsEnabled(dialog, 1005); }, 3000);
        checks.Expect(d.ListChecked(list, readyRow), "ready row ticked", "");
        checks.Expect(!d.ListChecked(list, upToDateRow), "up-to-date row stays unticked", "");
        checks.Expect(program.IsSelected(L"SN-10"), "tick reaches the program", "");
        checks.Expect(!program.IsSelected(L"SN-02"), "locked row not selected", "");
        checks.Expect(d.IsEnabled(dialog, 1005), "update enabled by a tick", "");
        // A busy row without a version is shown locked: neither its box nor Select All selects it,
        // and every row the program has selected is shown ticked.
        int busyUnknownRow = -1;
        // The loop does not stop at the first match, so the last row whose serial contains SN-99
        // is used.
        for (int row = 0; row < d.ListRowCount(list); ++row) {
            if (d.ListCell(list, row, 0).find(L"SN-99") != std::wstring::npos) {
                busyUnknownRow = row;
            }
        }
        checks.Expect(busyUnknownRow >= 0, "busy row without a version listed", "");
        d.ClickListCheckBox(list, busyUnknownRow);
        ::Sleep(300);
        checks.Expect(!program.IsSelected(L"SN-99"), "locked busy row not selected by its box", "");
        d.PressButton(dialog, 1002);   // Select All
        // Deselect All appearing is the sign that Select All has been handled.
        d.WaitUntil([&] { return d.IsVisible(dialog, 1014); }, 3000);
        checks.Expect(!program.IsSelected(L"SN-99"), "locked busy row not selected by select all", "");
        d.Screenshot(dialog, "main_statuses_all_selected");
        for (int row = 0; row < d.ListRowCount(list); ++row) {
            std::wstring serial = d.ListCell(list, row, 0);
            // Serial cells are padded with leading spaces, as is the heading; they are trimmed
            // before asking the program.
            serial.erase(0, serial.find_first_not_of(L' '));
            checks.Expect(program.IsSelected(serial) == d.ListChecked(list, row),
                          "row " + d.Narrow(serial) + " shown ticked exactly when selected", "");
        }
        // The main screen returns 1 when ended this way, and the program sees the refresh request.
        d.PressButton(dialog, 1083);   // Refresh ends the dialog without a question
    });
    checks.Expect(result == 1, "main screen returns 1", std::to_string(result));
    checks.Expect(program.RefreshRequested(), "refresh reaches the program", "");
}

void ScenarioMainManyRows(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    // Twenty rows put the list past the threshold that narrows the serial column. The screen's
    // result is not checked in this scenario.
    program.AddReadyRows(20);
    ShowWithDriver(ui, KvBusinessLogic::Screen_Main, 0, [&] {
        HWND dialog = d.WaitForDialog(L"Fernwick -");
        if (dialog == nullptr) {
            checks.Expect(false, "main dialog shown", "");
            return;
        }
        HWND list = ::GetDlgItem(dialog, 1003);
        checks.Expect(d.ListColumnWidth(list, 0) == 118, "serial column 118 from 18 rows",
                      std::to_string(d.ListColumnWidth(list, 0)));
        d.PressButton(dialog, 1083);
    });
}

void ScenarioPseudo(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    program.AddReadyRows(2);
    const int result = ShowWithDriver(ui, KvBusinessLogic::Screen_PseudoMain, 0, [&] {
        // Pseudo strings are wrapped in braces, so the title is found by its opening brace.
        HWND dialog = d.WaitForDialog(L"{");
        checks.Expect(dialog != nullptr, "pseudo main dialog shown", "");
        if (dialog == nullptr) {
            return;
        }
        checks.ExpectText(d.ControlText(dialog, 1079), L"{_____ Welcome to the Fernwick _____}", "pseudo welcome");
        checks.ExpectText(d.ControlText(dialog, 1001), L"{_ &Cancel _}", "pseudo cancel");
        HWND list = ::GetDlgItem(dialog, 1003);
        checks.ExpectText(d.ListCell(list, 0, 4), L"{_ Ready _}", "pseudo status");
        d.Screenshot(dialog, "pseudo");
        // Refresh ends the pseudo screen the same way as the main screen, with result 1.
        d.PressButton(dialog, 1083);
    });
    checks.Expect(result == 1, "pseudo screen returns 1", std::to_string(result));
}

void ScenarioStartup(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d, bool cancel)
{
    // Both gates close before the screen is shown, so the fake's initialisation waits until the
    // driver has found the window.
    program.HoldInitialization();
    const int result = ShowWithDriver(ui, KvBusinessLogic::Screen_Startup, 0, [&] {
        // The start-up window is found by its progress bar, 1009.
        HWND dialog = d.WaitForDialogWithControl(1009);
        checks.Expect(dialog != nullptr, "start-up dialog shown", "");
        // The start gate opens even when no window was found; the branch below then releases the
        // rest, so the screen can end instead of waiting out the gate.
        program.StartInitialization();
        if (dialog == nullptr) {
            program.ReleaseInitialization();
            return;
        }
        checks.ExpectDialogSize(dialog, 315, 89, "start-up size");
        checks.ExpectText(d.ControlText(dialog, 1008), L"Searching for printers...", "start-up message");
        checks.ExpectText(d.ControlText(dialog, 2), L"&Cancel", "start-up cancel text");
        // The check name expects the fake to report 42.9, which the bar shows as 42: the fraction
        // is dropped.
        d.WaitUntil([&] { return d.ProgressPos(dialog, 1009) == 42; }, 3000);
        checks.Expect(d.ProgressPos(dialog, 1009) == 42, "progress 42.9 shows 42",
                      std::to_string(d.ProgressPos(dialog, 1009)));
        if (!cancel) {
            d.Screenshot(dialog, "startup");
            // Enter does not end the search early: the window waits for the program.
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            ::Sleep(300);
            checks.Expect(::IsWindow(dialog) && ::IsWindowVisible(dialog), "enter leaves the start-up window open", "");
        } else {
            // After Cancel, the button is disabled but the window stays until the program
            // finishes; ReleaseInitialization below lets that happen.
            d.PressButton(dialog, IDCANCEL);
            d.WaitUntil([&] { return !d.IsEnabled(dialog, IDCANCEL); }, 3000);
            checks.Expect(!d.IsEnabled(dialog, IDCANCEL), "cancel disables the button", "");
            checks.Expect(::IsWindow(dialog) != FALSE, "start-up window stays after cancel", "");
        }
        // Opening the last gate lets initialisation end, so the screen returns 1, or 2 after a
        // cancel.
        program.ReleaseInitialization();
    });
    checks.Expect(result == (cancel ? 2 : 1), cancel ? "cancelled start-up returns 2" : "start-up returns 1",
                  std::to_string(result));
    if (cancel) {
        checks.Expect(program.InitializationCancelled(), "program saw the cancel", "");
    }
}

void ScenarioStartupScheduleFails(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    // No driver thread is started, because no window is expected. Had one been shown, this thread
    // would block in ShowScreen.
    program.FailScheduling();
    const DWORD start = ::GetTickCount();
    const int result = ShowScreen(ui, KvBusinessLogic::Screen_Startup, 0);
    checks.Expect(result == 1, "failed scheduling returns 1", std::to_string(result));
    // Unsigned subtraction of tick counts stays correct across a wrap of GetTickCount.
    checks.Expect(::GetTickCount() - start < 2000 && d.FindDialog(L"Fernwick") == nullptr,
                  "failed scheduling shows nothing", "");
}

void ScenarioProgress(CChecks& checks, CFakeProgram&, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    // BeginStartup does not block: the threaded progress window is expected to appear while this
    // thread goes on.
    ui->BeginStartup();
    HWND dialog = d.WaitForDialogWithControl(15001);
    checks.Expect(dialog != nullptr, "threaded progress shown", "");
    if (dialog != nullptr) {
        checks.ExpectDialogSize(dialog, 270, 44, "threaded progress size");
        checks.ExpectText(d.ControlText(dialog, 15007), L"Processing ...", "processing text");
        checks.ExpectText(d.ControlText(dialog, 15009), L"Cancel", "cancel button text");
        // Only the second call's 42 is checked. The first shows that a later value replaces an
        // earlier one.
        CallProgress(ui, 37.5, 1, L"Copying the firmware file");
        CallProgress(ui, 42.0, 1, L"Copying the firmware file");
        checks.ExpectText(d.ControlText(dialog, 15010), L"42%", "percent text");
        checks.ExpectText(d.ControlText(dialog, 15007), L"Copying the firmware file", "progress message");
        checks.Expect(d.ProgressPos(dialog, 15001) == 42, "bar position", std::to_string(d.ProgressPos(dialog, 15001)));
        d.Screenshot(dialog, "threaded_progress");
        d.PressButton(dialog, 15009);
        // Cancel is handled asynchronously, so the check waits for the button to be disabled
        // before reading its text.
        d.WaitUntil([&] { return !d.IsEnabled(dialog, 15009); }, 3000);
        checks.ExpectText(d.ControlText(dialog, 15009), L"Cancelling...", "cancelling text");
        checks.Expect(!CallProgress(ui, 50.0, 0, nullptr), "progress answers false after cancel", "");
    }
    // Timed from here, so only EndStartup counts towards the 5 s limit.
    const DWORD start = ::GetTickCount();
    ui->EndStartup();
    checks.Expect(dialog == nullptr || !::IsWindow(dialog), "end closes the threaded progress", "");
    checks.Expect(::GetTickCount() - start < 5000, "end returns promptly", "");
    // With the window closed, Progress answers true even though the last window was cancelled.
    checks.Expect(CallProgress(ui, 10.0, 0, nullptr), "progress without a window answers true", "");
    // End right after Begin waits for the window, shows 100 % and closes it.
    ui->BeginStartup();
    ui->EndStartup();
    checks.Expect(d.FindDialogWithControl(15001) == nullptr, "end right after begin closes", "");
}

void ScenarioMessage(CChecks& checks, CFakeProgram&, KvBusinessLogic::IUISide* ui, CWindowDriver& d, bool arabic)
{
    if (arabic) {
        // Switches the dialog language to Arabic (0x0401) with pseudo strings off, before the
        // screen is created.
        SetTestingSwitches(true, 0x0401, 0);
    }
    // The error code is passed as the screen's one extra argument.
    const int result = ShowWithDriver(ui, KvBusinessLogic::Screen_Error, static_cast<HRESULT>(0x83E8FFF6), [&] {
        HWND dialog = d.WaitForDialogWithControl(15014);
        checks.Expect(dialog != nullptr, "message dialog shown", "");
        if (dialog == nullptr) {
            return;
        }
        checks.ExpectDialogSize(dialog, 300, 82, "message size");
        const bool mirrored = (::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        // The dialog is expected to be mirrored exactly when the language is Arabic.
        checks.Expect(mirrored == arabic, arabic ? "arabic dialog mirrored" : "english dialog not mirrored", "");
        if (arabic) {
            // Arabic strings (or, without an Arabic table, the missing id): never the English ones.
            checks.Expect(d.ControlText(dialog, 15014) != L"Invalid configuration file" &&
                              !d.ControlText(dialog, 15014).empty(),
                          "arabic message text", d.Narrow(d.ControlText(dialog, 15014)));
            checks.Expect(d.ControlText(dialog, 15011) != L"OK", "arabic button text", d.Narrow(d.ControlText(dialog, 15011)));
        } else {
            checks.ExpectText(d.ControlText(dialog, 15014), L"Invalid configuration file", "message text");
            checks.ExpectText(d.WindowText(dialog), L"Fernwick", "message caption");
            checks.ExpectText(d.ControlText(dialog, 15011), L"OK", "ok text");
        }
        checks.Expect(d.IsVisible(dialog, 15011) && !d.IsVisible(dialog, 15012) && !d.IsVisible(dialog, 15013),
                      "only the first button shown", "");
        // With only the first button shown, it is expected in the horizontal middle of the dialog.
        checks.Expect(d.IsCentredHorizontally(dialog, 15011), "single button centred", "");
        d.Screenshot(dialog, arabic ? "message_ar" : "message_en");
        d.PressButton(dialog, 15011);
    });
    if (arabic) {
        // The switches are removed before the second message, so the unmapped code is shown in the
        // default language.
        SetTestingSwitches(false, 0, 0);
    }
    checks.Expect(result == 1, "OK ends the message with 1", std::to_string(result));
    // E_ACCESSDENIED has no text of its own in the library, so non-empty text shows that a system
    // message was used.
    const int escaped = ShowWithDriver(ui, KvBusinessLogic::Screen_Error, E_ACCESSDENIED, [&] {
        HWND dialog = d.WaitForDialogWithControl(15014);
        if (dialog != nullptr) {
            checks.Expect(!d.ControlText(dialog, 15014).empty(), "system text for an unmapped code",
                          d.Narrow(d.ControlText(dialog, 15014)));
            d.PressButton(dialog, IDCANCEL);
        }
    });
    // Escape, sent as IDCANCEL, ends the message with 2, where OK ends it with 1.
    checks.Expect(escaped == 2, "escape ends the message with 2", std::to_string(escaped));
}

// "lang-de", "lang-ja", "lang-ar", "lang-he", or "lang-" and any LANGID in four hexadecimal digits.
LANGID LanguageOfScenario(const std::wstring& scenario)
{
    static const struct { const wchar_t* name; LANGID langId; } kNamed[] = {
        { L"de", 0x0407 }, { L"ja", 0x0411 }, { L"ar", 0x0401 }, { L"he", 0x040D },
    };
    // rfind at position 0 only tests the prefix.
    if (scenario.rfind(L"lang-", 0) != 0) {
        return 0;
    }
    // Skips the five characters of "lang-".
    const std::wstring name = scenario.substr(5);
    for (const auto& named : kNamed) {
        if (name == named.name) {
            return named.langId;
        }
    }
    // The code must be four hexadecimal digits: "lang-0419" gives 0x0419. Names are
    // case-sensitive, so "lang-DE" gives 0, and so does "lang-0000", which then counts as an
    // unknown scenario.
    if (name.size() != 4 || name.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos) {
        return 0;
    }
    return static_cast<LANGID>(std::wcstoul(name.c_str(), nullptr, 16));
}

// One language of another script or direction: the main dialog with every status and the longest
// message, each in that language's own texts, mirrored when it reads right to left, every text within
// its control; both screens are saved as pictures.
void ScenarioLanguage(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d,
                      LANGID langId, const std::string& tag)
{
    // Only Arabic and Hebrew are expected to mirror the layout.
    const bool rightToLeft = PRIMARYLANGID(langId) == LANG_ARABIC || PRIMARYLANGID(langId) == LANG_HEBREW;
    // A text passes when it is neither empty, nor the English text, nor a missing-id placeholder
    // starting with "Unknown String ID".
    auto expectTranslated = [&](const std::wstring& text, const std::wstring& english, const std::string& name) {
        checks.Expect(!text.empty() && text != english && text.rfind(L"Unknown String ID", 0) != 0, tag + " " + name,
                      d.Narrow(text));
    };
    auto expectLayout = [&](HWND dialog, const std::string& screen) {
        const bool mirrored = (::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        checks.Expect(mirrored == rightToLeft, tag + " " + screen + (rightToLeft ? " mirrored" : " not mirrored"), "");
        std::string clipped;
        // Each clipped text becomes an indented line of the check's detail, so one check lists
        // them all.
        for (const std::string& line : ClippedTexts(dialog)) {
            clipped += "\n  " + line;
        }
        checks.Expect(clipped.empty(), tag + " " + screen + " texts fit their controls", clipped);
    };
    // The switches go on before the rows are added and both screens are shown, and they are
    // removed at the end.
    SetTestingSwitches(true, langId, 0);
    program.AddRowPerStatus();
    ShowWithDriver(ui, KvBusinessLogic::Screen_Main, 0, [&] {
        HWND dialog = d.WaitForDialog(L"Fernwick -");
        checks.Expect(dialog != nullptr, tag + " main dialog shown", "");
        if (dialog == nullptr) {
            return;
        }
        HWND list = ::GetDlgItem(dialog, 1003);
        expectTranslated(d.ControlText(dialog, 1079), L"Welcome to the Fernwick", "welcome text");
        expectTranslated(d.ControlText(dialog, 1080), L"Select the printer you wish to update", "instruction text");
        expectTranslated(d.ControlText(dialog, 1002), L"&Select All", "select all text");
        expectTranslated(d.ControlText(dialog, 1083), L"&Refresh", "refresh text");
        expectTranslated(d.ControlText(dialog, 1005), L"&Update", "update text");
        expectTranslated(d.ControlText(dialog, 1001), L"&Cancel", "cancel text");
        expectTranslated(d.ListHeading(list, 0), L"     Serial Number", "serial heading");
        expectTranslated(d.ListCell(list, 0, 4), L"Ready", "status text");
        expectLayout(dialog, "main");
        d.Screenshot(dialog, tag + "_main");
        d.PressButton(dialog, 1083);
    });
    // Error_NetworkCommFailed: the longest message of the error map.
    ShowWithDriver(ui, KvBusinessLogic::Screen_Error, static_cast<HRESULT>(0x83E8FFFB), [&] {
        HWND dialog = d.WaitForDialogWithControl(15014);
        checks.Expect(dialog != nullptr, tag + " message dialog shown", "");
        if (dialog == nullptr) {
            return;
        }
        expectTranslated(d.ControlText(dialog, 15014),
                         L"Unable to communicate with the network device. If you installed this printer by IP address, "
                         L"then you might need to update the IP address. Use the Update IP Address item in the Start "
                         L"menu entry for this printer.", "message text");
        // The caption is expected to stay "Fernwick" in every language.
        checks.ExpectText(d.WindowText(dialog), L"Fernwick", tag + " message caption");
        expectLayout(dialog, "message");
        d.Screenshot(dialog, tag + "_message");
        d.PressButton(dialog, 15011);
    });
    SetTestingSwitches(false, 0, 0);
}

// Select, update, read the results, update again and try to leave while it runs, refresh.
void ScenarioRun(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d)
{
    // SN-C is busy but has a version, so Select All is expected to select it, unlike SN-99 in
    // ScenarioMainStatuses.
    program.AddRow(L"SN-A", L"printer-a", KvTessaro::Ready, L"1.0.0");
    program.AddRow(L"SN-B", L"printer-b", KvTessaro::Ready, L"1.0.0");
    program.AddRow(L"SN-C", L"printer-c", KvTessaro::Busy, L"1.0.0");
    // Only SN-B fails the first run, which gives the single-failure message below.
    program.SetRunResult(L"SN-B", KvTessaro::UpdateFailed);
    const int result = ShowWithDriver(ui, KvBusinessLogic::Screen_Main, 0, [&] {
        HWND dialog = d.WaitForDialog(L"Fernwick -");
        if (dialog == nullptr) {
            checks.Expect(false, "main dialog shown", "");
            return;
        }
        HWND list = ::GetDlgItem(dialog, 1003);
        d.PressButton(dialog, 1002);   // Select All
        d.WaitUntil([&] { return d.IsVisible(dialog, 1014); }, 3000);
        checks.Expect(d.IsVisible(dialog, 1014) && !d.IsVisible(dialog, 1002), "select all swaps to deselect all", "");
        checks.Expect(program.IsSelected(L"SN-A") && program.IsSelected(L"SN-B") && program.IsSelected(L"SN-C"),
                      "select all reaches the program", "");
        d.PressButton(dialog, 1005);   // Update: B fails, A and C succeed
        HWND box = d.WaitForMessageBox(L"The update failed");
        // When no box appeared, the text is compared as empty, so the check fails instead of
        // reading a null window.
        checks.ExpectText(box != nullptr ? d.MessageBoxText(box) : L"",
                          L"The update failed on 1 printer. Please turn the printer off, then on, and retry the update.",
                          "one failure message");
        checks.ExpectText(box != nullptr ? d.WindowText(box) : L"", kModel, "message caption is the model");
        d.Screenshot(dialog, "run_result");
        d.AnswerMessageBox(box, IDOK);
        // The run is taken as ended once Cancel is visible again and the list is enabled.
        d.WaitUntil([&] { return d.IsVisible(dialog, 1001) && d.IsEnabled(dialog, 1003); }, 3000);
        checks.Expect(d.IsVisible(dialog, 1001) && !d.IsVisible(dialog, 1017), "after a failure cancel is back", "");
        checks.ExpectText(d.ControlText(dialog, 1080), L"Select the printer you wish to update", "instruction restored");
        checks.Expect(d.IsEnabled(dialog, 1003), "list enabled after the run", "");
        checks.ExpectText(d.ListCellBySerial(list, L"SN-B", 4), L"Update failed", "failed row text");
        checks.ExpectText(d.ListCellBySerial(list, L"SN-A", 4), L"Update successful", "successful row text");

        // Second run, held open: leaving is asked about while it runs.
        program.SetRunResult(L"SN-B", KvTessaro::UpdateSuccessful);
        // The run thread waits at the closed gate until ReleaseRun below, which keeps the updating
        // window open for the attempts.
        program.HoldRun();
        d.PressButton(dialog, 1005);
        HWND updating = d.WaitForDialogWithControl(1009);
        checks.Expect(updating != nullptr, "updating dialog shown", "");
        if (updating != nullptr) {
            checks.ExpectText(d.ControlText(updating, 1008), L"Updating printer firmware...", "updating message");
            checks.Expect(!d.IsVisible(updating, IDCANCEL), "updating has no cancel", "");
            checks.Expect((::GetWindowLongW(updating, GWL_STYLE) & WS_SYSMENU) == 0, "updating has no close box", "");
            d.Screenshot(updating, "updating");
        }
        checks.Expect(!d.IsEnabled(dialog, 1005) && !d.IsEnabled(dialog, 1083), "buttons disabled while updating", "");
        if (updating != nullptr) {
            // Whatever the user presses, the window stays until the run ends.
            struct Attempt {
                const char* name;
                UINT message;
                WPARAM wParam;
                LPARAM lParam;
            } attempts[] = {
                {"closing the updating window does nothing", WM_SYSCOMMAND, SC_CLOSE, 0},
                {"enter leaves the updating window open", WM_KEYDOWN, VK_RETURN, 1},
                {"escape leaves the updating window open", WM_KEYDOWN, VK_ESCAPE, 1},
                {"the default button's command leaves the updating window open", WM_COMMAND, IDOK, 0},
                {"the cancel command leaves the updating window open", WM_COMMAND, IDCANCEL, 0},
            };
            for (const Attempt& attempt : attempts) {
                ::PostMessageW(updating, attempt.message, attempt.wParam, attempt.lParam);
                ::Sleep(300);
                checks.Expect(::IsWindow(updating) && ::IsWindowVisible(updating), attempt.name, "");
            }
        }
        // Closing the main window while printers update hides it behind its notification icon.
        ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        checks.Expect(d.WaitUntil([&] { return !::IsWindowVisible(dialog); }, 15000), "close while updating hides the dialog", "");
        ::PostMessageW(dialog, WM_USER + 1, 1, WM_LBUTTONDBLCLK);
        checks.Expect(d.WaitUntil([&] { return ::IsWindowVisible(dialog) != FALSE; }, 15000), "the icon brings the dialog back", "");
        d.PostCommand(dialog, 3304);   // the tray menu's Exit
        HWND question = d.WaitForMessageBox(L"Update is still in progress");
        checks.ExpectText(question != nullptr ? d.MessageBoxText(question) : L"",
                          L"Update is still in progress and will be aborted.  Do you really want to exit?",
                          "exit question while updating");
        // No keeps both the run and the dialog; the run is still held at its gate.
        d.AnswerMessageBox(question, IDNO);
        // Waits for the question box to close before checking the dialog.
        d.WaitUntil([&] { return d.FindMessageBox(L"Update is still") == nullptr; }, 3000);
        checks.Expect(::IsWindow(dialog) && ::IsWindowVisible(dialog), "no keeps the dialog", "");
        // Opening the gate lets the held run finish, which leads to the success message.
        program.ReleaseRun();
        HWND done = d.WaitForMessageBox(L"The selected printer");
        checks.ExpectText(done != nullptr ? d.MessageBoxText(done) : L"",
                          L"The selected printer has been successfully updated.", "one printer updated message");
        d.AnswerMessageBox(done, IDOK);
        d.WaitUntil([&] { return d.IsVisible(dialog, 1017); }, 3000);
        checks.Expect(d.IsVisible(dialog, 1017) && !d.IsVisible(dialog, 1001), "close replaces cancel", "");
        // The expected mnemonic puts the ampersand before the o.
        checks.ExpectText(d.ControlText(dialog, 1017), L"D&one", "done text while a row is left");
        // Refresh ends the screen with 1 and sets the program's refresh flag checked below.
        d.PressButton(dialog, 1083);
    });
    checks.Expect(result == 1, "main screen returns 1 after refresh", std::to_string(result));
    checks.Expect(program.RefreshRequested(), "refresh requested", "");
}

// Two failures: the count message is formatted in the dialog's language (English, or the testing
// LangID's, which may differ from the system's), and leaving afterwards asks first.
void ScenarioTwoFailures(CChecks& checks, CFakeProgram& program, KvBusinessLogic::IUISide* ui, CWindowDriver& d,
                         LANGID langId)
{
    // The expected message for each language. 0 means no testing switches, so English. wmain only
    // passes 0 and 0x0407.
    static const struct {
        LANGID langId;
        const wchar_t* message;
    } kMessages[] = {
        { 0, L"The update failed on 2 printers. Turn these printers off, then on again, and retry the update." },
        { 0x0407, L"Die Aktualisierung ist bei 2 Druckern fehlgeschlagen. Schalten Sie diese Drucker aus und wieder "
                  L"ein, und wiederholen Sie die Aktualisierung." },
    };
    const wchar_t* expected = nullptr;
    for (const auto& message : kMessages) {
        if (message.langId == langId) {
            expected = message.message;
        }
    }
    if (langId != 0) {
        SetTestingSwitches(true, langId, 0);
    }
    // An empty model name checks that the message is formatted without one.
    program.SetModelName(L"");
    program.AddRow(L"SN-A", L"printer-a", KvTessaro::Ready, L"1.0.0");
    program.AddRow(L"SN-B", L"printer-b", KvTessaro::Ready, L"1.0.0");
    program.SetRunResult(L"SN-A", KvTessaro::UpdateFailed);
    program.SetRunResult(L"SN-B", KvTessaro::UpdateFailed);
    ShowWithDriver(ui, KvBusinessLogic::Screen_Main, 0, [&] {
        // The dialog is found by its list, 1003, rather than by its title.
        HWND dialog = d.WaitForDialogWithControl(1003);
        if (dialog == nullptr) {
            checks.Expect(false, "main dialog shown", "");
            return;
        }
        d.PressButton(dialog, 1002);
        d.WaitUntil([&] { return d.IsEnabled(dialog, 1005); }, 3000);
        d.PressButton(dialog, 1005);
        // The box is found by the first twelve characters of the expected text, for example "Die
        // Aktualis" in German.
        HWND box = d.WaitForMessageBox(std::wstring(expected).substr(0, 12));
        checks.ExpectText(box != nullptr ? d.MessageBoxText(box) : L"", expected,
                          "two failures message formatted without a model name");
        if (langId != 0) {
            // The file is named with the decimal LANGID: 0x0407 gives run_two_failures_1031.
            d.Screenshot(box, "run_two_failures_" + std::to_string(langId));
        }
        d.AnswerMessageBox(box, IDOK);
        d.WaitUntil([&] { return d.IsVisible(dialog, 1001); }, 3000);
        // Language runs stop here; only the English run goes on to check the question on leaving.
        if (langId != 0) {
            d.PressButton(dialog, 1083);   // Refresh ends the dialog without a question
            return;
        }
        // Leaving after a failed run asks first.
        d.PressButton(dialog, 1001);
        HWND question = d.WaitForMessageBox(L"The update is incomplete");
        checks.Expect(question != nullptr, "leaving after a failure asks", "");
        // Yes confirms leaving, which ends the screen.
        d.AnswerMessageBox(question, IDYES);
    });
    if (langId != 0) {
        SetTestingSwitches(false, 0, 0);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Exits with 2 on wrong usage, before any check is printed.
    if (argc != 4) {
        std::fwprintf(stderr, L"usage: ui_test_host <UnitRefreshUI.dll> <scenario> <output folder>\n");
        return 2;
    }
    const std::wstring scenario = argv[2];
    CChecks checks;
    Library library;
    library.module = ::LoadLibraryW(argv[1]);
    // The Windows error code from the failed load becomes the check's detail.
    checks.Expect(library.module != nullptr, "library loads", std::to_string(::GetLastError()));
    if (library.module == nullptr) {
        return checks.Finish();
    }
    // Going through void* converts GetProcAddress's function pointer to the export's own type.
    library.create = reinterpret_cast<KvBusinessLogic::CreateUIInstanceFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library.module, KvBusinessLogic::kCreateUIInstanceName)));
    library.destroy = reinterpret_cast<KvBusinessLogic::DestroyUIInstanceFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library.module, KvBusinessLogic::kDestroyUIInstanceName)));
    checks.Expect(library.create != nullptr && library.destroy != nullptr, "exports bound by name", "");
    if (library.create == nullptr || library.destroy == nullptr) {
        return checks.Finish();
    }

    // The program side must exist first, because CreateUIInstance is given it.
    CFakeProgram program(kModel);
    KvBusinessLogic::IUISide* ui = library.create(&program);
    checks.Expect(ui != nullptr, "CreateUIInstance returns the UI object", "");
    if (ui == nullptr) {
        return checks.Finish();
    }
    // The cast gives null when the UI object is not an ITessaroUISide. The fake then has no UI to
    // call, and the seam scenario relies on GetUI.
    program.SetUI(dynamic_cast<KvTessaro::ITessaroUISide*>(ui));
    CWindowDriver driver(argv[3]);
    // A scenario killed at its time-out leaves its testing switches behind: every scenario starts
    // without them.
    SetTestingSwitches(false, 0, 0);

    if (scenario == L"main-statuses") {
        ScenarioMainStatuses(checks, program, ui, driver);
    } else if (scenario == L"main-many-rows") {
        ScenarioMainManyRows(checks, program, ui, driver);
    } else if (scenario == L"pseudo") {
        ScenarioPseudo(checks, program, ui, driver);
    } else if (scenario == L"startup") {
        ScenarioStartup(checks, program, ui, driver, false);
    } else if (scenario == L"startup-cancel") {
        ScenarioStartup(checks, program, ui, driver, true);
    } else if (scenario == L"startup-schedule-fails") {
        ScenarioStartupScheduleFails(checks, program, ui, driver);
    } else if (scenario == L"progress") {
        ScenarioProgress(checks, program, ui, driver);
    } else if (scenario == L"message-en") {
        ScenarioMessage(checks, program, ui, driver, false);
    } else if (scenario == L"message-ar") {
        ScenarioMessage(checks, program, ui, driver, true);
    } else if (LanguageOfScenario(scenario) != 0) {
        ScenarioLanguage(checks, program, ui, driver, LanguageOfScenario(scenario), driver.Narrow(scenario.substr(5)));
    } else if (scenario == L"run") {
        ScenarioRun(checks, program, ui, driver);
    } else if (scenario == L"run-two-failures") {
        ScenarioTwoFailures(checks, program, ui, driver, 0);
    } else if (scenario == L"run-two-failures-de") {
        ScenarioTwoFailures(checks, program, ui, driver, 0x0407);
    } else if (scenario == L"seam") {
        // Notifications with no screen shown are dropped; unknown screens and requests answer 87.
        program.GetUI()->MediatorUpdate();
        program.GetUI()->EnableDeviceList();
        program.GetUI()->CloseScreen();
        // 87 is ERROR_INVALID_PARAMETER.
        checks.Expect(ShowScreen(ui, 7, 0) == ERROR_INVALID_PARAMETER, "unknown screen answers 87", "");
        // A zero-initialised va_list is enough, because no extra arguments are read for an unknown
        // request.
        va_list none{};
        checks.Expect(ui->HandleRequest(1, none) == ERROR_INVALID_PARAMETER, "requests answer 87", "");
        checks.Expect(ui->GetParentWnd() != nullptr, "parent window wrapper exists", "");
        CNotTessaroSide foreign;
        checks.Expect(library.create(&foreign) == nullptr, "a program side of another type is refused", "");
        CForeignUI foreignUi;
        // The check after this only reports that the call returned.
        library.destroy(&foreignUi);
        checks.Expect(true, "destroying a foreign object is ignored", "");
    } else {
        checks.Expect(false, "known scenario", driver.Narrow(scenario));
    }

    // Every scenario, known or not, ends by destroying the UI object.
    library.destroy(ui);
    checks.Expect(true, "DestroyUIInstance returns", "");
    // The fake's threads are joined before FreeLibrary, so no run is still going when the
    // library's code is unloaded.
    program.JoinThreads();
    ::FreeLibrary(library.module);
    // Prints the summary; returns 0 when all checks passed and 1 otherwise.
    return checks.Finish();
}
