// What the test host's driver does with the library's windows: find them, read their controls,
// save pictures of them and press their buttons, and the check lines it prints.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace KvUiTest {

class CChecks {
public:
    void Expect(bool ok, const std::string& name, const std::string& detail);
    void ExpectText(const std::wstring& actual, const std::wstring& expected, const std::string& name);
    // The dialog's client area is the template's size in dialog units.
    void ExpectDialogSize(HWND dialog, int widthDlu, int heightDlu, const std::string& name);
    int Finish();

private:
    int m_failures = 0;
    int m_count = 0;
};

class CDriverThread {
public:
    explicit CDriverThread(std::function<void()> body) : m_thread(std::move(body)) {}
    ~CDriverThread() { Join(0); }
    void Join(DWORD) { if (m_thread.joinable()) m_thread.join(); }

private:
    std::thread m_thread;
};

class CWindowDriver {
public:
    // foreign: look at the windows of other processes (a program under test) instead of our own.
    explicit CWindowDriver(const std::wstring& outputFolder, bool foreign = false)
        : m_output(outputFolder), m_foreign(foreign)
    {
    }

    HWND FindDialog(const std::wstring& titlePrefix) const;
    HWND WaitForDialog(const std::wstring& titlePrefix, DWORD timeoutMs = 10000) const;
    HWND FindDialogWithControl(int controlId) const;
    HWND WaitForDialogWithControl(int controlId, DWORD timeoutMs = 10000) const;
    // A system message box whose text starts with the given words.
    HWND FindMessageBox(const std::wstring& textPrefix) const;
    HWND WaitForMessageBox(const std::wstring& textPrefix, DWORD timeoutMs = 10000) const;
    std::wstring MessageBoxText(HWND box) const;
    void AnswerMessageBox(HWND box, int answer) const;

    bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) const;

    std::wstring WindowText(HWND window) const;
    std::wstring ControlText(HWND dialog, int id) const { return WindowText(::GetDlgItem(dialog, id)); }
    bool IsVisible(HWND dialog, int id) const { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
    bool IsEnabled(HWND dialog, int id) const { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
    bool IsCentredHorizontally(HWND dialog, int id) const;
    int ProgressPos(HWND dialog, int id) const;

    int ListRowCount(HWND list) const;
    std::wstring ListCell(HWND list, int row, int column) const;
    std::wstring ListCellBySerial(HWND list, const std::wstring& serial, int column) const;
    std::wstring ListHeading(HWND list, int column) const;
    int ListColumnWidth(HWND list, int column) const;
    bool ListChecked(HWND list, int row) const;
    void ClickListCheckBox(HWND list, int row) const;

    void PressButton(HWND dialog, int id) const;
    void PostCommand(HWND dialog, int id) const;
    // Saves the window's pixels as <output>/<name>.bmp.
    void Screenshot(HWND window, const std::string& name) const;

    std::string Narrow(const std::wstring& text) const;

private:
    std::wstring m_output;
    bool m_foreign;
};

} // namespace KvUiTest
