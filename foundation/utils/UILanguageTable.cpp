// The language table, in the order the map is filled.

#include "foundation/utils/UILanguageTable.h"

namespace KvUtils {

namespace {
// Each array holds the Windows LANGIDs that one row maps onto its shown LANGID. FillMap adds every
// entry, so a LANGID found in no array falls back to 1033.
const LANGID kArabic[] = {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001,
                          0x2401, 0x2801, 0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001};
const LANGID kChineseSimplified[] = {0x0804, 0x1004};
const LANGID kChineseTraditional[] = {0x0404, 0x0C04, 0x1404, 0x7C04};
const LANGID kCzech[] = {0x0405};
const LANGID kDanish[] = {0x0406};
const LANGID kDutch[] = {0x0413, 0x0813};
// 0x3809 and 0x3C09 are left out on purpose: like any unknown LANGID they fall back to 1033.
const LANGID kEnglish[] = {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009,
                           0x2409, 0x2809, 0x2C09, 0x3009, 0x3409, 0x4009, 0x4409, 0x4809};
const LANGID kFinnish[] = {0x040B};
const LANGID kFrench[] = {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C};
const LANGID kGerman[] = {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407};
const LANGID kGreek[] = {0x0408};
const LANGID kHebrew[] = {0x040D};
const LANGID kHungarian[] = {0x040E};
const LANGID kItalian[] = {0x0410, 0x0810};
const LANGID kJapanese[] = {0x0411};
const LANGID kKorean[] = {0x0412};
const LANGID kNorwegian[] = {0x0414, 0x0814};
const LANGID kPolish[] = {0x0415};
const LANGID kPortugueseBrazil[] = {0x0416, 0x0816};
const LANGID kRussian[] = {0x0419};
// Catalan (0x0403, and 0x0003 without sub-language) is shown in Spanish.
const LANGID kSpanish[] = {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A,
                           0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A,
                           0x440A, 0x480A, 0x4C0A, 0x500A, 0x540A, 0x0403, 0x0003};
const LANGID kSwedish[] = {0x041D, 0x081D};
const LANGID kTurkish[] = {0x041F};
const LANGID kThai[] = {0x041E};
const LANGID kIndonesian[] = {0x0421};
// Used by a row flagged for the extended groups only, as are the Vietnamese and Romanian arrays.
const LANGID kUkrainian[] = {0x0422};
const LANGID kVietnamese[] = {0x042A};
const LANGID kRomanian[] = {0x0418};

// The count comes from sizeof, so the last argument must be an array itself, not a pointer; this
// keeps each row's count in step with its array.
#define KV_LANGUAGE_ROW(name, shown, extended, sources) \
    {name, shown, extended, sources, sizeof(sources) / sizeof(sources[0])}
} // namespace

// Field order is name, shown LANGID, onlyExtendedGroups, sources, count. Each shown value is
// decimal and also appears among its own sources (German 1031 is 0x0407), so a user with that
// display language sees it unchanged. FillMap keeps the first row that names a LANGID.
const UILanguageRow g_uiLanguageRows[] = {
    KV_LANGUAGE_ROW(L"Arabic", 1025, false, kArabic),
    KV_LANGUAGE_ROW(L"Chinese (Simplified)", 2052, false, kChineseSimplified),
    KV_LANGUAGE_ROW(L"Chinese (Traditional)", 1028, false, kChineseTraditional),
    KV_LANGUAGE_ROW(L"Czech", 1029, false, kCzech),
    KV_LANGUAGE_ROW(L"Danish", 1030, false, kDanish),
    KV_LANGUAGE_ROW(L"Dutch", 1043, false, kDutch),
    KV_LANGUAGE_ROW(L"English", 1033, false, kEnglish),
    KV_LANGUAGE_ROW(L"Finnish", 1035, false, kFinnish),
    KV_LANGUAGE_ROW(L"French", 1036, false, kFrench),
    KV_LANGUAGE_ROW(L"German", 1031, false, kGerman),
    KV_LANGUAGE_ROW(L"Greek", 1032, false, kGreek),
    KV_LANGUAGE_ROW(L"Hebrew", 1037, false, kHebrew),
    KV_LANGUAGE_ROW(L"Hungarian", 1038, false, kHungarian),
    KV_LANGUAGE_ROW(L"Italian", 1040, false, kItalian),
    KV_LANGUAGE_ROW(L"Japanese", 1041, false, kJapanese),
    KV_LANGUAGE_ROW(L"Korean", 1042, false, kKorean),
    KV_LANGUAGE_ROW(L"Norwegian", 1044, false, kNorwegian),
    KV_LANGUAGE_ROW(L"Polish", 1045, false, kPolish),
    KV_LANGUAGE_ROW(L"Portuguese (Brazil)", 1046, false, kPortugueseBrazil),
    KV_LANGUAGE_ROW(L"Russian", 1049, false, kRussian),
    KV_LANGUAGE_ROW(L"Spanish", 1034, false, kSpanish),
    KV_LANGUAGE_ROW(L"Swedish", 1053, false, kSwedish),
    KV_LANGUAGE_ROW(L"Turkish", 1055, false, kTurkish),
    KV_LANGUAGE_ROW(L"Thai", 1054, false, kThai),
    KV_LANGUAGE_ROW(L"Indonesian", 1057, false, kIndonesian),
    KV_LANGUAGE_ROW(L"Ukrainian", 1058, true, kUkrainian),
    KV_LANGUAGE_ROW(L"Vietnamese", 1066, true, kVietnamese),
    KV_LANGUAGE_ROW(L"Romanian", 1048, true, kRomanian),
};

#undef KV_LANGUAGE_ROW

// 28 rows, which FillMap walks in this order.
const size_t g_uiLanguageRowCount = sizeof(g_uiLanguageRows) / sizeof(g_uiLanguageRows[0]);

} // namespace KvUtils
