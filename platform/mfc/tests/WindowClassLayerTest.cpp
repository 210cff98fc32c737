// Message maps, reflection, subclassing and the dialog's own modal loop, on real windows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/Mfc.h"

namespace {

// Registered during static initialisation, before any test runs, so the map entry compares against
// a nonzero id.
UINT g_registeredMessage = ::RegisterWindowMessageW(L"KvMfcTest_Registered");

// A plain window class whose procedure is the default one: everything else comes from the map.
const wchar_t* PlainClass()
{
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        // The class's own procedure is DefWindowProcW, so every nonzero result in the cases below
        // comes from a message-map entry.
        wc.lpfnWndProc = &::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KvMfcTestPlain";
        ::RegisterClassW(&wc);
        return L"KvMfcTestPlain";
    }();
    return name;
}

class CBaseWindow : public CWnd {
public:
    int baseCalls = 0;
    LRESULT OnBase(WPARAM, LPARAM) { ++baseCalls; return 11; }
    DECLARE_MESSAGE_MAP()
};

// Two entries share one handler: WM_APP + 1 reaches it, while the derived map hides WM_APP + 2.
BEGIN_MESSAGE_MAP(CBaseWindow, CWnd)
    ON_MESSAGE(WM_APP + 1, OnBase)
    ON_MESSAGE(WM_APP + 2, OnBase)
END_MESSAGE_MAP()

class CDerivedWindow : public CBaseWindow {
public:
    std::vector<UINT> commands;
    int overrides = 0;
    int registered = 0;
    LRESULT OnOverride(WPARAM wParam, LPARAM) { ++overrides; return static_cast<LRESULT>(wParam) * 2; }
    LRESULT OnRegistered(WPARAM, LPARAM) { ++registered; return 7; }
    void OnRange(UINT id) { commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWindow, CBaseWindow)
    ON_MESSAGE(WM_APP + 2, OnOverride)
    ON_REGISTERED_MESSAGE(g_registeredMessage, OnRegistered)
    ON_COMMAND_RANGE(300, 302, OnRange)
END_MESSAGE_MAP()

TEST(WindowClassLayer, MessageMapsDispatchAndChainToTheBase)
{
    CDerivedWindow window;
    // CreateEx binds the window through the CBT hook, so the object is in the handle map from
    // creation on.
    ASSERT_TRUE(window.CreateEx(0, PlainClass(), L"", WS_POPUP, RECT{ 0, 0, 10, 10 }, nullptr, 0));
    EXPECT_EQ(&window, CWnd::FromHandlePermanent(window.m_hWnd));

    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LRESULT result;
    } cases[] = {
        { "handled by the base class's map", WM_APP + 1, 0, 11 },
        { "the derived entry wins over the base's", WM_APP + 2, 21, 42 },
        { "registered message", g_registeredMessage, 0, 7 },
        { "unmapped goes to the window's own procedure", WM_APP + 3, 0, 0 },
    };
    // Expected results: 11 from OnBase, 21 * 2 = 42 from OnOverride, 7 from OnRegistered, and 0
    // from DefWindowProcW for the unmapped message.
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, window.SendMessage(c.message, c.wParam, 0)) << c.name;
    }
    // Each handler ran exactly once; the base handler ran only for WM_APP + 1.
    EXPECT_EQ(1, window.baseCalls);
    EXPECT_EQ(1, window.overrides);

    // Only id 301 with BN_CLICKED, the code 0 that ON_COMMAND_RANGE expects, matches the 300..302
    // entry.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), 0);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(303, BN_CLICKED), 0);   // outside the range
    window.SendMessage(WM_COMMAND, MAKEWPARAM(300, EN_CHANGE), 0);     // another notification code
    EXPECT_EQ(std::vector<UINT>{ 301 }, window.commands);

    HWND handle = window.m_hWnd;
    // Destruction runs through KvWndProc's WM_NCDESTROY path, which clears m_hWnd and the map
    // entry.
    window.DestroyWindow();
    EXPECT_EQ(nullptr, window.m_hWnd) << "unbound when the window is gone";
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(handle));
}

// A list that refuses every change of an item's check box, through a reflected notification.
class CLockedList : public CListCtrl {
public:
    int refused = 0;
    void OnChanging(NMHDR* hdr, LRESULT* result)
    {
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
        *result = ((change->uOldState ^ change->uNewState) & LVIS_STATEIMAGEMASK) != 0;
        refused += static_cast<int>(*result);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLockedList, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGING, OnChanging)
END_MESSAGE_MAP()

TEST(WindowClassLayer, NotificationsAreReflectedToTheControl)
{
    // The list-view class must be registered before CreateWindowExW can make one.
    INITCOMMONCONTROLSEX controls{ sizeof(controls), ICC_LISTVIEW_CLASSES };
    ::InitCommonControlsEx(&controls);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, PlainClass(), L"", WS_POPUP, RECT{ 0, 0, 200, 200 }, nullptr, 0));
    HWND listHandle = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 100, 100,
                                        parent.m_hWnd, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    CLockedList list;
    // Subclassed after creation, so the list's own procedure stays behind KvWndProc and handles
    // everything the map does not.
    ASSERT_TRUE(list.SubclassWindow(listHandle));
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    list.InsertColumn(0, L"A");
    ASSERT_EQ(0, list.InsertItem(0, L"row"));
    // The change sends LVN_ITEMCHANGING to the parent, whose OnNotify reflects it to the list; the
    // list's entry returns TRUE, which refuses the change.
    list.SetCheck(0, TRUE);
    EXPECT_FALSE(list.GetCheck(0)) << "the control's own handler refused the tick";
    EXPECT_GE(list.refused, 1);
    EXPECT_EQ(L"row", list.GetItemText(0, 0));
}

// A dialog built in memory: one button (id 100) and one edit (id 101).
std::vector<WORD> DialogTemplate()
{
    std::vector<WORD> words;
    // Each item must start on a DWORD boundary; the buffer starts aligned, so an even number of
    // WORDs is enough.
    auto align = [&] { if (words.size() % 2) words.push_back(0); };
    auto dword = [&](DWORD value) { words.push_back(LOWORD(value)); words.push_back(HIWORD(value)); };
    // Header: style, extended style, item count, then x, y, cx and cy in dialog units.
    dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
    dword(0);
    words.push_back(2);   // items
    words.push_back(0); words.push_back(0); words.push_back(100); words.push_back(40);
    words.push_back(0); words.push_back(0); words.push_back(0);   // menu, class, title
    // DS_SETFONT requires a point size and a font name after the title.
    words.push_back(8);
    for (const wchar_t* c = L"MS Shell Dlg"; ; ++c) { words.push_back(*c); if (!*c) break; }
    struct Item { DWORD style; WORD id; WORD classAtom; };
    for (const Item& item : { Item{ WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 0x0080 },
                              Item{ WS_CHILD | WS_VISIBLE | WS_BORDER, 101, 0x0081 } }) {
        align();
        dword(item.style);
        dword(0);
        words.push_back(5); words.push_back(5); words.push_back(40); words.push_back(12);
        words.push_back(item.id);
        // 0xFFFF followed by an atom names a predefined class: 0x0080 is a button and 0x0081 an
        // edit.
        words.push_back(0xFFFF); words.push_back(item.classAtom);
        words.push_back(0);   // title
        words.push_back(0);   // creation data
    }
    return words;
}

class CCountingEdit : public CWnd {
public:
    int seen = 0;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_APP + 5) {
            ++seen;
            return TRUE;   // taken: never dispatched
        }
        return FALSE;
    }
};

class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(0, nullptr) {}
    CCountingEdit edit;
    CButton button;
    int dispatched = 0;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Posted now, handled by the modal loop: the edit sees its message before dispatch.
        ::PostMessageW(edit.m_hWnd, WM_APP + 5, 0, 0);
        // Posted after the edit's message to the same thread's queue, so it ends the dialog only
        // after the edit has seen its message.
        PostMessage(WM_APP + 6);
        return TRUE;
    }
    // 77 becomes DoModal's return value, which the test checks.
    LRESULT OnFinish(WPARAM, LPARAM) { EndDialog(77); return 0; }
    void OnButton() { ++dispatched; }
    void DoDataExchange(CDataExchange* dx) override
    {
        // Binds the objects to the template's controls by id: 101 is the edit and 100 the button.
        DDX_Control(dx, 101, edit);
        DDX_Control(dx, 100, button);
    }
    // Sets m_lpDialogTemplate, so DoModal uses the in-memory template instead of a resource.
    void Use(const DLGTEMPLATE* dialogTemplate) { m_lpDialogTemplate = dialogTemplate; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
    ON_MESSAGE(WM_APP + 6, OnFinish)
    ON_COMMAND(100, OnButton)
END_MESSAGE_MAP()

TEST(WindowClassLayer, ModalLoopRunsPreTranslateAndEndsWithTheResult)
{
    std::vector<WORD> words = DialogTemplate();
    CTestDialog dialog;
    dialog.Use(reinterpret_cast<const DLGTEMPLATE*>(words.data()));
    EXPECT_EQ(77, dialog.DoModal());
    EXPECT_EQ(1, dialog.edit.seen) << "the control's PreTranslateMessage took its message";
    // The bound controls are child windows of the dialog, so they are unbound when the dialog's
    // window is destroyed.
    EXPECT_EQ(nullptr, dialog.edit.m_hWnd) << "controls are unbound with their window";
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(WindowClassLayer, MissingTemplateFailsTheModalRun)
{
    // 4242 names no dialog resource, and DoModal then returns -1.
    CDialog dialog(4242, nullptr);
    EXPECT_EQ(-1, dialog.DoModal());
}

} // namespace
