/*
 * Tests the row logic behind the device list: each status's string id, which rows count as locked,
 * the column comparison used for sorting, which statuses select-all skips and what a finished
 * update run reports. Each test runs a table of cases and names the failing case in its message.
 */
#include <gtest/gtest.h>

#include "ui/DeviceRows.h"

using namespace KvTessaroUI;
using KvTessaro::DeviceListEntry;

namespace {

// Builds a row with only the status, version and serial set, and every other field left at
// DeviceListEntry's defaults. The status is cast from int so that cases can pass values outside
// the enum, such as -1 and 11.
DeviceListEntry Row(int status, const wchar_t* version = L"1.0", const wchar_t* serial = L"SN")
{
    DeviceListEntry entry;
    entry.Status = static_cast<KvTessaro::DeviceStatus>(status);
    entry.FirmwareVersion = version;
    entry.SerialNumber = serial;
    return entry;
}

// The ids do not follow the status order. Statuses 2 and 3 swap ids, and so do 6 and 7. Status 10
// uses 2026, outside the 2200 block. A change to the mapping has to be checked id by id.
TEST(DeviceRows, EveryStatusHasItsText)
{
    struct Case {
        int status;
        UINT stringId;
    } cases[] = {
        { 0, 2200 }, { 1, 2201 }, { 2, 2203 }, { 3, 2202 }, { 4, 2206 }, { 5, 2207 },
        { 6, 2209 }, { 7, 2208 }, { 8, 2204 }, { 9, 2205 }, { 10, 2026 },
        { 11, 0 },   // a status the table does not know shows an empty cell
        { -1, 0 },   // the end marker is no status
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stringId, StatusStringId(c.status)) << "status " << c.status;
    }
}

// Going by the cases, statuses 3, 5, 8, 9 and 10 are always locked. Status 1 is locked only when
// its firmware version is empty. Statuses 0, 2 and 4 are not locked.
TEST(DeviceRows, LockedRowsAreFinishedOutOfReachOrBusyWithoutVersion)
{
    struct Case {
        const char* name;
        int status;
        const wchar_t* version;
        bool locked;
    } cases[] = {
        { "ready", 0, L"1.0", false },
        { "busy with a version behaves like ready", 1, L"1.0", false },
        { "busy without a version", 1, L"", true },
        { "updating", 2, L"", false },
        { "update failed can be retried", 4, L"1.0", false },
        { "update successful", 5, L"2.0", true },
        { "up to date", 8, L"2.0", true },
        { "not applicable", 9, L"1.0", true },
        { "not found", 10, L"", true },
        { "disconnected: the printer could not be asked", 3, L"", true },
        { "disconnected with a version read before its query failed", 3, L"1.0", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.locked, IsRowLocked(Row(c.status, c.version))) << c.name;
    }
}

TEST(DeviceRows, SortByStatusPutsReadyFirstWhenSortedDescending)
{
    // The list sorts descending, which negates the order: higher status compares first.
    EXPECT_EQ(1, CompareRows(Row(0), Row(10), 4));
    EXPECT_EQ(-1, CompareRows(Row(10), Row(0), 4));
    EXPECT_EQ(0, CompareRows(Row(3), Row(3), 4));
}

// Columns 0 to 3 are the serial, host name, port address and firmware version, in the order of the
// field arrays below. Each is compared by raw wchar_t values, so 'B' (0x42) sorts before 'a'
// (0x61), and 'SN10' sorts before 'SN9' because '1' is less than '9'.
TEST(DeviceRows, TextColumnsCompareByCodeUnitsWithPrefixFirst)
{
    struct Case {
        const char* name;
        const wchar_t* a;
        const wchar_t* b;
        int order;
    } cases[] = {
        { "equal", L"SN1", L"SN1", 0 },
        { "proper prefix first", L"SN", L"SN1", -1 },
        { "upper case before lower case", L"SNa", L"SNB", 1 },
        { "code units, not numbers", L"SN10", L"SN9", -1 },
    };
    for (const Case& c : cases) {
        for (int column = 0; column <= 3; ++column) {
            DeviceListEntry a;
            DeviceListEntry b;
            std::wstring* fieldsA[] = { &a.SerialNumber, &a.HostName, &a.PortAddress, &a.FirmwareVersion };
            std::wstring* fieldsB[] = { &b.SerialNumber, &b.HostName, &b.PortAddress, &b.FirmwareVersion };
            *fieldsA[column] = c.a;
            *fieldsB[column] = c.b;
            EXPECT_EQ(c.order, CompareRows(a, b, column)) << c.name << ", column " << column;
        }
    }
    // Column 7 maps to no field, so rows that differ only in their version compare equal.
    EXPECT_EQ(0, CompareRows(Row(0, L"a"), Row(0, L"b"), 7)) << "unknown column";
}

// Select-all leaves out statuses 3, 5, 8, 9 and 10, the same set that is always locked. Status 1
// counts as selectable here because only the status is passed, not a version.
TEST(DeviceRows, SelectAllSkipsFinishedAndOutOfReach)
{
    for (int status = 0; status <= 10; ++status) {
        const bool expected = !(status == 3 || status == 5 || status == 8 || status == 9 || status == 10);
        EXPECT_EQ(expected, IsSelectableBySelectAll(status)) << "status " << status;
    }
}

// Going by the cases, a nonzero first counter picks a failure message (2020 for one, 2021 for
// more) and restores the selection. Otherwise the message is 2022 when the second counter is 1 and
// 2023 when it is more. allDone and close text 2004 come only when the second counter equals the
// third; otherwise the close text is 2027.
TEST(DeviceRows, RunOutcomes)
{
    struct Case {
        const char* name;
        RunCounters counters;
        UINT message;
        bool restore;
        bool allDone;
        UINT closeText;
    } cases[] = {
        { "one failure", { 1, 2, 3 }, 2020, true, false, 0 },
        { "two failures take the count message", { 2, 2, 2 }, 2021, true, false, 0 },
        { "one printer updated, nothing left", { 0, 1, 1 }, 2022, false, true, 2004 },
        { "one printer updated, others left", { 0, 1, 3 }, 2022, false, false, 2027 },
        { "all updatable updated", { 0, 3, 3 }, 2023, false, true, 2004 },
        { "some updated, others left", { 0, 2, 4 }, 2023, false, false, 2027 },
    };
    for (const Case& c : cases) {
        const RunOutcome outcome = DecideRunOutcome(c.counters);
        EXPECT_EQ(c.message, outcome.messageId) << c.name;
        EXPECT_EQ(c.restore, outcome.restoreSelection) << c.name;
        EXPECT_EQ(c.allDone, outcome.allDone) << c.name;
        EXPECT_EQ(c.closeText, outcome.closeTextId) << c.name;
    }
}

} // namespace
