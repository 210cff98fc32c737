// Look-ups in the generated result-code table.
#include "documents/ResultCodeTable.h"

namespace KvErrorCode {

const ResultCodeEntry* FindResultCode(HRESULT code)
{
    for (size_t i = 0; i < g_resultCodeEntryCount; ++i) {
        // Alias rows are skipped, so a code matches only its non-alias row; the scan is linear
        // over the whole table and the first such row wins.
        if (g_resultCodeEntries[i].code == code && !g_resultCodeEntries[i].alias)
            return &g_resultCodeEntries[i];
    }
    return nullptr;
}

const wchar_t* ResultCodeName(HRESULT code)
{
    const ResultCodeEntry* entry = FindResultCode(code);
    // An unknown code, or one listed only as an alias, gives null here.
    return entry ? entry->name : nullptr;
}

} // namespace KvErrorCode
