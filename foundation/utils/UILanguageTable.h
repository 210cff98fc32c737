#pragma once
// The languages of the user interface: each row maps the LANGIDs of a Windows display language
// onto the LANGID whose strings the user interface shows.

#include <windows.h>

#include <cstddef>

namespace KvUtils {

struct UILanguageRow {
    const wchar_t* language;
    LANGID shown;
    bool onlyExtendedGroups;  // shown only for the device groups 7 and 9
    const LANGID* sources;
    size_t sourceCount;
};

extern const UILanguageRow g_uiLanguageRows[];
extern const size_t g_uiLanguageRowCount;

} // namespace KvUtils
