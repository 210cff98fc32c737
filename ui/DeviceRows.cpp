/*
 * Holds the list's rules as plain functions over statuses and entries, with no window involved. A
 * status maps to its text's string id, and it decides whether Select All may tick the row. Locking
 * adds a second rule for busy printers with no known firmware. Sorting compares one field per
 * column, and the end-of-run counters choose the message, the close text and whether the selection
 * comes back.
 */
#include "ui/DeviceRows.h"

namespace KvTessaroUI {

namespace {

struct StatusText {
    int status;
    UINT stringId;
};

// Searched in this order; the negative status ends the table.
const StatusText kStatusTexts[] = {
    { KvTessaro::Ready, 2200 },
    { KvTessaro::Updating, 2203 },
    { KvTessaro::Busy, 2201 },
    { KvTessaro::Disconnected, 2202 },
    { KvTessaro::UpToDate, 2204 },
    { KvTessaro::NotApplicable, 2205 },
    { KvTessaro::UpdateFailed, 2206 },
    { KvTessaro::UpdateSuccessful, 2207 },
    { KvTessaro::SendingSuccessful, 2208 },
    { KvTessaro::SendingFailed, 2209 },
    { KvTessaro::NotFound, 2026 },
    { -1, 0 },
};

// Reduces std::wstring::compare to -1, 0 or 1, comparing code unit by code unit.
int CompareText(const std::wstring& a, const std::wstring& b)
{
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A disconnected printer is one the program could not ask: nothing is known of the firmware it takes.
bool IsFinishedOrOutOfReach(int status)
{
    return status == KvTessaro::UpdateSuccessful || status == KvTessaro::UpToDate ||
           status == KvTessaro::NotApplicable || status == KvTessaro::NotFound ||
           status == KvTessaro::Disconnected;
}

} // namespace

UINT StatusStringId(int status)
{
    // The scan stops at the negative sentinel, so any status not in the table, negative ones
    // included, gives 0.
    for (const StatusText* row = kStatusTexts; row->status >= 0; ++row) {
        if (row->status == status) {
            return row->stringId;
        }
    }
    return 0;
}

bool IsRowLocked(const KvTessaro::DeviceListEntry& entry)
{
    // Locked rows are those Select All skips, plus Busy rows whose firmware version is still
    // empty.
    return !IsSelectableBySelectAll(entry.Status) ||
           (entry.Status == KvTessaro::Busy && entry.FirmwareVersion.empty());
}

bool IsSelectableBySelectAll(int status)
{
    return !IsFinishedOrOutOfReach(status);
}

bool IsPendingStatus(int status)
{
    return status == KvTessaro::Ready || status == KvTessaro::Busy || status == KvTessaro::UpdateFailed;
}

int CompareRows(const KvTessaro::DeviceListEntry& a, const KvTessaro::DeviceListEntry& b, int column)
{
    switch (column) {
    case 0:
        return CompareText(a.SerialNumber, b.SerialNumber);
    case 1:
        return CompareText(a.HostName, b.HostName);
    case 2:
        return CompareText(a.PortAddress, b.PortAddress);
    case 3:
        return CompareText(a.FirmwareVersion, b.FirmwareVersion);
    case 4:
        return a.Status > b.Status ? -1 : (a.Status < b.Status ? 1 : 0);
    default:
        return 0;
    }
}

RunOutcome DecideRunOutcome(const RunCounters& counters)
{
    RunOutcome outcome;
    // Any failure takes precedence: one gives 2020, more give 2021. The selection comes back,
    // allDone stays false and closeTextId stays 0.
    if (counters.failed >= 1) {
        outcome.messageId = counters.failed == 1 ? 2020 : 2021;
        outcome.restoreSelection = true;
        return outcome;
    }
    // With a single selected row, the message is 2022; otherwise the same rule applies under 2023.
    if (counters.selected == 1) {
        outcome.messageId = 2022;
        outcome.allDone = counters.updatable == counters.selected;
        outcome.closeTextId = outcome.allDone ? 2004 : 2027;
        return outcome;
    }
    outcome.messageId = 2023;
    // For example, 3 selected of 3 updatable is all done and gives 2004; 3 selected of 5 updatable
    // gives 2027.
    outcome.allDone = counters.selected == counters.updatable;
    outcome.closeTextId = outcome.allDone ? 2004 : 2027;
    return outcome;
}

} // namespace KvTessaroUI
