// The wrapper headers bring winsock2.h, which must come before windows.h.
#include "foundation/winapi/RegistryApi.h"
#include "ui/mfcui/UIHelper.h"

#include "foundation/utils/UILanguage.h"
#include "foundation/utils/UILanguageTable.h"
#include "ui/mfcui/TessaroUILog.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {

// The key under HKEY_CURRENT_USER that holds the testing switches.
const wchar_t kTestingKey[] = L"SOFTWARE\\Orv\\Kv\\UITesting";
const LANGID kEnglishUS = 0x0409;

// The languages the library carries string tables for.
const LANGID kLibraryLanguages[] = {
    0x0401, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x040D, 0x040E,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0419, 0x041D, 0x041F, 0x0804,
};

// A language missing from kLibraryLanguages falls back to kEnglishUS.
LANGID OneOfTheLibrarys(LANGID langId)
{
    for (LANGID known : kLibraryLanguages) {
        if (known == langId) {
            return langId;
        }
    }
    return kEnglishUS;
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // Only a REG_DWORD of exactly four bytes is accepted; on any failure, value keeps what it
    // held.
    if (g_pRegistryApi->QueryValue(key, name, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data)) {
        return false;
    }
    value = data;
    return true;
}

// The key is closed on every road out.
class CRegistryKey {
public:
    CRegistryKey(HKEY parent, const wchar_t* path)
    {
        // A null key marks a failed open, and Get then returns null for callers to check.
        if (g_pRegistryApi->OpenKey(parent, path, KEY_READ, &m_key) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~CRegistryKey()
    {
        if (m_key != nullptr) {
            g_pRegistryApi->CloseKey(m_key);
        }
    }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

LANGID CUIHelper::ResolveUILanguage(LANGID langId)
{
    // 0 takes GetUILanguage's answer, still narrowed to the library's list.
    if (langId == 0) {
        return OneOfTheLibrarys(GetUILanguage());
    }
    // Each row maps several source LANGIDs to one shown language; the first row that contains
    // langId wins.
    for (size_t row = 0; row < g_uiLanguageRowCount; ++row) {
        const UILanguageRow& language = g_uiLanguageRows[row];
        if (language.onlyExtendedGroups) {
            continue;   // the library carries no strings for those
        }
        for (size_t i = 0; i < language.sourceCount; ++i) {
            if (language.sources[i] == langId) {
                return OneOfTheLibrarys(language.shown);
            }
        }
    }
    // A langId found in no row gets English.
    return kEnglishUS;
}

void CUIHelper::GetUIFlags(bool& testing, bool& pseudo, LANGID& langId)
{
    KV_LOG_FUNCTION(g_pLogTessaroUI, L"KvUtils::CUIHelper::GetUIFlags");
    testing = false;
    pseudo = false;
    {
        CRegistryKey key(HKEY_CURRENT_USER, kTestingKey);
        DWORD value = 0;
        // No value is read when the key did not open.
        if (key.Get() != nullptr && ReadDword(key.Get(), L"On", value)) {
            testing = value != 0;
        }
        // With testing off, the other switches are not read, so pseudo stays false and langId is
        // unchanged.
        if (testing) {
            if (ReadDword(key.Get(), L"UsePseudoStrings", value)) {
                pseudo = value != 0;
            }
            // A caller's non-zero langId wins over the registry's; LOWORD keeps the 16-bit LANGID
            // from the DWORD.
            if (langId == 0 && ReadDword(key.Get(), L"LangID", value)) {
                langId = LOWORD(value);
            }
        }
    }
    // Resolved whether or not testing is on, so langId on return is always one of the library's
    // languages.
    langId = ResolveUILanguage(langId);
    KV_LOG_INFO(4, L"testing %d, pseudo %d, LANGID 0x%04X", testing ? 1 : 0, pseudo ? 1 : 0, langId);
}

} // namespace KvUtils
