// The registry testing switches of the user interface (forced language, pseudo strings).
#pragma once

#include <windows.h>

namespace KvUtils {

class CUIHelper {
public:
    // HKEY_CURRENT_USER\SOFTWARE\Orv\Kv\UITesting: "On" enables "UsePseudoStrings" and "LangID"; the
    // registry language applies only when langId is 0. langId is then resolved to a language the
    // library has strings for.
    static void GetUIFlags(bool& testing, bool& pseudo, LANGID& langId);

    // A language to show: 0 takes the program's choice (command line, user's display language);
    // any other LANGID maps to its product language, English when it has none.
    static LANGID ResolveUILanguage(LANGID langId);
};

} // namespace KvUtils
