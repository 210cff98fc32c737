// The base dialog's strings: its own language only, pseudo strings, error texts. The string tables
// are the library's own resources, linked into this test program.
#include <gtest/gtest.h>

#include "ui/mfcui/KvDialog.h"

using KvMfcUi::CKvDialog;

namespace {

// Template 508 is used only to construct a dialog; the tests call string methods and never create
// a window.
class CTestDialog : public CKvDialog {
public:
    explicit CTestDialog(LANGID langId) : CKvDialog(508, nullptr, langId) {}
    // A language the construction would have resolved away: one without any string table.
    void ForceLanguage(LANGID langId) { m_langId = langId; }
};

// LoadDialogString reads only the dialog's own language's table and returns text as stored,
// keeping leading blanks and blank lines. An id without a string, or a language without a table
// such as 0x041E, gives "Unknown String ID: " plus the decimal id rather than another language's
// text.
TEST(KvDialogStrings, StringsComeFromTheDialogLanguageOnly)
{
    struct Case {
        const char* name;
        LANGID langId;
        UINT id;
        const wchar_t* text;
    } cases[] = {
        { "english", 0x0409, 2001, L"&Select All" },
        { "leading blanks kept", 0x0409, 2005, L"     Serial Number" },
        { "line breaks kept", 0x0409, 2019,
          L"The update is incomplete. To ensure that your printers are up to date, be sure to run the Fernwick "
          L"later.\n\nAre you sure you want to quit?" },
        { "id without a string", 0x0409, 2100, L"Unknown String ID: 2100" },
        { "language without a table falls back to nothing", 0x041E, 2001, L"Unknown String ID: 2001" },
    };
    for (const Case& c : cases) {
        CTestDialog dialog(0x0409);
        // The language is set after construction because the constructor resolves a language
        // without a table to another one.
        dialog.ForceLanguage(c.langId);
        EXPECT_EQ(std::wstring(c.text), dialog.LoadDialogString(c.id)) << c.name;
    }
}

// With pseudo strings on, an English string is wrapped and padded, but the unknown-id text comes
// back plain, so a missing string stays easy to see.
TEST(KvDialogStrings, PseudoStringsPadOnlyEnglish)
{
    CTestDialog english(0x0409);
    english.SetPseudoStrings(true);
    EXPECT_EQ(L"{_ &Cancel _}", english.LoadDialogString(2003));
    EXPECT_EQ(L"Unknown String ID: 2100", english.LoadDialogString(2100)) << "a missing string is not disguised";
}

// Each line is wrapped in "{ " and " }", and text with several lines gets one more pair of braces
// around it, keeping the original breaks. An empty line becomes "{}", and a final break stays
// outside the last brace. Padded text gets at least one pad on each side and more for longer text,
// with every seventh pad a blank: the 39-character welcome line gets seven, shown as "______ _".
TEST(KvDialogStrings, PseudoStringShapes)
{
    struct Case {
        const char* name;
        const wchar_t* text;
        bool padded;
        const wchar_t* pseudo;
    } cases[] = {
        { "empty stays empty", L"", false, L"" },
        { "one line", L"Hello", false, L"{ Hello }" },
        { "one line padded", L"Hello", true, L"{_ Hello _}" },
        { "short line gets one pad", L"a", true, L"{_ a _}" },
        { "every seventh pad is a blank", L"Welcome to the Fernwick printer updater", true,
          L"{______ _ Welcome to the Fernwick printer updater ______ _}" },
        { "lines with an empty one", L"A\n\nB", false, L"{{ A }\n{}\n{ B }}" },
        { "crlf breaks kept", L"A\r\nB", false, L"{{ A }\r\n{ B }}" },
        { "one line with a final break", L"X\n", false, L"{ X }\n" },
        { "closing brace before the final break", L"A\nB\n", false, L"{{ A }\n{ B }}\n" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(c.pseudo), CKvDialog::MakePseudoString(c.text, c.padded)) << c.name;
    }
}

// Both S_OK and the cancel code come back as fixed English texts. The configuration code gets its
// text only once MapConfigurationError has been called. SetErrorMapEntry turns string 1010 into a
// format, and the third argument fills its insert.
TEST(KvDialogStrings, ErrorTexts)
{
    CTestDialog dialog(0x0409);
    std::wstring text;
    EXPECT_TRUE(dialog.GetErrorString(static_cast<HRESULT>(0x83E8FFFE), text, nullptr));
    EXPECT_EQ(L"The job was cancelled by the user.", text);
    EXPECT_TRUE(dialog.GetErrorString(S_OK, text, nullptr));
    EXPECT_EQ(L"The operation completed successfully.", text);

    // Not mapped until the configuration error is asked for.
    dialog.GetErrorString(static_cast<HRESULT>(0x83E8FFF6), text, nullptr);
    EXPECT_NE(L"Invalid configuration file", text);
    dialog.MapConfigurationError();
    dialog.GetErrorString(static_cast<HRESULT>(0x83E8FFF6), text, nullptr);
    EXPECT_EQ(L"Invalid configuration file", text);

    // The system's text, cut at its first line break.
    EXPECT_TRUE(dialog.GetErrorString(E_ACCESSDENIED, text, nullptr));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::wstring::npos, text.find_first_of(L"\r\n"));

    // A mapped string used as a format with the insert.
    dialog.SetErrorMapEntry(static_cast<HRESULT>(0x83E80001), 1010);
    dialog.GetErrorString(static_cast<HRESULT>(0x83E80001), text, L"Model X");
    EXPECT_EQ(L"Updating Model X firmware...", text);
}

TEST(KvDialogStrings, CodesWithoutAnyTextNameTheCode)
{
    // When no text exists, the code is named in decimal and then hex; 0x83DE0001 is 2212364289.
    EXPECT_EQ(L"2212364289 (0x83DE0001) error", CKvDialog::GetSystemErrorText(0x0409, static_cast<HRESULT>(0x83DE0001)));
}

// Only the primary language, the low 10 bits of the LANGID, decides. 0x0401 and 0x0C01 share
// primary 0x01 and are both right-to-left, as is 0x0D; 0x09 and 0x19 are not.
TEST(KvDialogStrings, RightToLeftLanguagesByPrimaryLanguage)
{
    struct Case {
        LANGID langId;
        bool rtl;
    } cases[] = { { 0x0401, true }, { 0x0C01, true }, { 0x040D, true }, { 0x0409, false }, { 0x0419, false } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rtl, CKvDialog::IsRightToLeftLanguage(c.langId)) << std::hex << c.langId;
    }
}

} // namespace
