// The rules of the printer list's rows: status texts, which rows are locked, how rows sort, and what
// the end of an update run tells the user. Kept apart from the windows so they can be checked alone.
#pragma once

#include <windows.h>

#include <vector>

#include "app/UISeam.h"

namespace KvTessaroUI {

// String id of a status's text, 0 when the status has none (an empty cell).
UINT StatusStringId(int status);

// A row the user cannot tick: finished, up to date, not applicable, not found, disconnected (it
// could not be asked), or busy without a firmware version (nothing known about it yet).
bool IsRowLocked(const KvTessaro::DeviceListEntry& entry);

// The statuses Select All may tick: all but those already finished or out of reach. A row of such a
// status is still left alone when it is locked (IsRowLocked).
bool IsSelectableBySelectAll(int status);

// Statuses that still leave something to do when the user leaves: ready, busy, update failed.
bool IsPendingStatus(int status);

// Order of two rows by a column: 0 serial number, 1 host name, 2 port or address, 3 firmware
// version (UTF-16 code units, a proper prefix first), 4 status (higher status first; the list sorts
// descending, so rows end in ascending status). -1, 0 or 1.
int CompareRows(const KvTessaro::DeviceListEntry& a, const KvTessaro::DeviceListEntry& b, int column);

// The counters of a finished run over the dialog's rows (after the run's selection was handled).
struct RunCounters {
    int failed = 0;
    int selected = 0;
    int updatable = 0;
};

// What the end-of-run message says and how the dialog is left.
struct RunOutcome {
    UINT messageId = 0;         // 2020, 2021 (formatted with failed), 2022 or 2023
    bool restoreSelection = false;  // failures: back to choosing printers, Cancel shown
    bool allDone = false;       // nothing left to update: "Update completed", Exit
    UINT closeTextId = 0;       // 2004 "E&xit" or 2027 "D&one" (0: Close stays hidden)
};

RunOutcome DecideRunOutcome(const RunCounters& counters);

} // namespace KvTessaroUI
