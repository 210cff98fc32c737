// The testing switches in the registry of the current user, and the shutdown message.
#include <gtest/gtest.h>

#include <windows.h>

#include "foundation/utils/UILanguage.h"
#include "ui/mfcui/ShutdownHelper.h"
#include "ui/mfcui/UIHelper.h"

using KvUtils::CUIHelper;

namespace {

// The per-user key the helper reads. Each case deletes it before and after, so any switches set
// there by hand are lost when the tests run.
const wchar_t kKey[] = L"SOFTWARE\\Orv\\Kv\\UITesting";
// Marks a value to leave unwritten; when all three values are absent, the key itself is not
// created.
const DWORD kAbsent = 0xFFFFFFFF;

// Writes the switches for one case and removes the key afterwards.
class CSwitches {
public:
    CSwitches(DWORD on, DWORD pseudo, DWORD langId)
    {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
        if (on == kAbsent && pseudo == kAbsent && langId == kAbsent) {
            return;
        }
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        Set(key, L"On", on);
        Set(key, L"UsePseudoStrings", pseudo);
        Set(key, L"LangID", langId);
        ::RegCloseKey(key);
    }
    ~CSwitches() { ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }

private:
    static void Set(HKEY key, const wchar_t* name, DWORD value)
    {
        if (value != kAbsent) {
            ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        }
    }
};

// The other switches count only when On is 1. A nonzero given language wins over the registry's; a
// zero one takes LangID. The result is then resolved to a supported language, so 0x0C07 becomes
// 0x0407 and 0x041E becomes 0x0409. With On 0 and a given language of 0, the user interface
// language is used.
TEST(UIHelper, TestingSwitches)
{
    struct Case {
        const char* name;
        DWORD on, pseudo, langId;
        LANGID given;
        bool testing, usePseudo;
        LANGID expected;
    } cases[] = {
        { "no key keeps the given language", kAbsent, kAbsent, kAbsent, 0x040C, false, false, 0x040C },
        { "switches off are ignored", 0, 1, 0x0407, 0, false, false, KvUtils::GetUILanguage() },
        { "On missing ignores the others", kAbsent, 1, 0x0407, 0x0409, false, false, 0x0409 },
        { "registry language for a dialog without one", 1, 0, 0x0407, 0, true, false, 0x0407 },
        { "a given language wins over the registry", 1, 0, 0x0407, 0x040C, true, false, 0x040C },
        { "pseudo strings", 1, 1, kAbsent, 0x0409, true, true, 0x0409 },
        { "registry language is resolved", 1, 0, 0x0C07, 0, true, false, 0x0407 },
        { "unsupported language becomes English", 1, 0, 0x041E, 0, true, false, 0x0409 },
    };
    for (const Case& c : cases) {
        CSwitches switches(c.on, c.pseudo, c.langId);
        // Both flags start true, so the cases show that GetUIFlags clears them rather than just
        // leaving them alone.
        bool testing = true;
        bool pseudo = true;
        LANGID langId = c.given;
        CUIHelper::GetUIFlags(testing, pseudo, langId);
        EXPECT_EQ(c.testing, testing) << c.name;
        EXPECT_EQ(c.usePseudo, pseudo) << c.name;
        EXPECT_EQ(c.expected, langId) << c.name;
    }
}

TEST(ShutdownHelper, MessageNameAndId)
{
    // The name is a fixed prefix plus the model name with its blanks turned into underscores. An
    // empty model leaves just the prefix.
    EXPECT_EQ(L"WM_Orv_SHUTDOWN_MESSAGE_Simulated_Printers_SimPrinter-Beta",
              KvUtils::CShutdownHelper::GetShutdownMessageName(L"Simulated Printers SimPrinter-Beta"));
    EXPECT_EQ(L"WM_Orv_SHUTDOWN_MESSAGE_", KvUtils::CShutdownHelper::GetShutdownMessageName(L""));
    const UINT id = KvUtils::CShutdownHelper::GetWmShutdownMessage(L"Simulated Printers SimPrinter-Beta");
    // The id is the registered message of that name, in the 0xC000 and up range, so every process
    // that builds the same name gets the same id.
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(id, ::RegisterWindowMessageW(L"WM_Orv_SHUTDOWN_MESSAGE_Simulated_Printers_SimPrinter-Beta"));
}

} // namespace
