// The device list as the user interface drives it: selection by serial number, update start and
// cancel, the shutdown question, consistent copies while workers write, and the rules for printers
// updated without download identifiers.
#include <windows.h>

#include <process.h>

#include <string>

#include <gtest/gtest.h>

#include "app/TessaroMediator.h"

using namespace KvTessaro;

namespace
{

// Answers a pointer into the mediator's own list. The tests change the row through it without the
// lock, which holds only while no worker runs.
DeviceListEntry* AddRow(CTessaroMediator& mediator, const wchar_t* serial, DeviceStatus status, bool selected)
{
    DeviceListEntry* row = mediator.AddNewDeviceToList();
    row->SerialNumber = serial;
    row->Status = status;
    row->Selected = selected;
    return row;
}

TEST(DeviceList, NewRowIsEmptyReadyAndUnselected)
{
    CTessaroMediator mediator;
    DeviceListEntry* row = mediator.AddNewDeviceToList();
    ASSERT_NE(nullptr, row);
    EXPECT_TRUE(row->HostName.empty() && row->SerialNumber.empty() && row->FirmwareVersion.empty() &&
                row->PortAddress.empty() && row->TargetFirmwareVersion.empty() && row->FirmwareFile.empty());
    EXPECT_EQ(Ready, row->Status);
    EXPECT_FALSE(row->Selected);
    // A new row's reserved fields are all zero, so their sum is 0.
    EXPECT_EQ(0, row->Reserved1 + row->Reserved2 + row->Reserved3);
    EXPECT_EQ(nullptr, row->Device);
    EXPECT_EQ(1u, mediator.GetDeviceList().size());
}

TEST(DeviceList, SelectCopiesTheFlagToTheFirstRowWithTheSameSerialNumber)
{
    CTessaroMediator mediator;
    DeviceListEntry* first = AddRow(mediator, L"SN1", Ready, false);
    DeviceListEntry* twin = AddRow(mediator, L"SN1", Ready, false);
    DeviceListEntry copy = *first;
    copy.Selected = true;
    copy.Status = UpToDate; // only the flag travels
    // Only `Selected` is taken from the copy, and only by the first row whose serial number
    // matches; `Status` and the twin row stay as they were.
    EXPECT_EQ(S_OK, mediator.Select(&copy));
    EXPECT_TRUE(first->Selected);
    EXPECT_EQ(Ready, first->Status);
    EXPECT_FALSE(twin->Selected);

    DeviceListEntry stranger;
    stranger.SerialNumber = L"sn1"; // exact comparison: case matters
    stranger.Selected = false;
    // No row matches "sn1", yet the answer is still `S_OK` and nothing changes; a null entry is
    // also answered with `S_OK`.
    EXPECT_EQ(S_OK, mediator.Select(&stranger));
    EXPECT_TRUE(first->Selected);
    EXPECT_EQ(S_OK, mediator.Select(nullptr));
}

TEST(DeviceList, StartUpdateMarksAndCountsSelectedRowsAndCancelReturnsThemToReady)
{
    CTessaroMediator mediator;
    DeviceListEntry* chosen = AddRow(mediator, L"A", Ready, true);
    DeviceListEntry* failedAndChosen = AddRow(mediator, L"B", UpdateFailed, true);
    DeviceListEntry* left = AddRow(mediator, L"C", Busy, false);
    // Every selected row becomes `Updating`, even one that had `UpdateFailed`; unselected rows
    // keep their status. The count here is 2.
    mediator.StartUpdate();
    EXPECT_EQ(2u, mediator.GetSelectedCount());
    EXPECT_EQ(Updating, chosen->Status);
    EXPECT_EQ(Updating, failedAndChosen->Status);
    EXPECT_EQ(Busy, left->Status);

    // Set back to `UpdateFailed` to show that `CancelUpdate` returns every selected row to `Ready`
    // whatever its status, while the unselected `Busy` row is left alone.
    failedAndChosen->Status = UpdateFailed;
    mediator.CancelUpdate();
    EXPECT_EQ(Ready, chosen->Status);
    EXPECT_EQ(Ready, failedAndChosen->Status);
    EXPECT_EQ(Busy, left->Status);
}

TEST(DeviceList, StartUpdateWithoutSelectionCountsNothing)
{
    CTessaroMediator mediator;
    AddRow(mediator, L"A", Ready, false);
    mediator.StartUpdate();
    EXPECT_EQ(0u, mediator.GetSelectedCount());
}

TEST(DeviceList, ShutdownIsRefusedWhileARowIsUpdatingUnlessForced)
{
    CTessaroMediator mediator;
    // An empty list may shut down. A row in `Updating` blocks shutdown unless it is forced, and
    // stops blocking once its status changes.
    EXPECT_TRUE(mediator.Shutdown(false));
    DeviceListEntry* row = AddRow(mediator, L"A", Updating, true);
    EXPECT_FALSE(mediator.Shutdown(false));
    EXPECT_TRUE(mediator.Shutdown(true));
    row->Status = UpdateSuccessful;
    EXPECT_TRUE(mediator.Shutdown(false));
}

TEST(DeviceList, DeinitDeletesTheRows)
{
    CTessaroMediator mediator;
    AddRow(mediator, L"A", Ready, false);
    mediator.Deinit();
    EXPECT_TRUE(mediator.GetDeviceList().empty());
}

// A worker writes a row's text fields in one locked change; the user interface's copies never show a
// row half written.
struct WriterArguments
{
    CTessaroMediator* mediator;
    DeviceListEntry* row;
    volatile LONG stop;
    volatile LONG writes;
};

// Each pass is one `UpdateRow` call, which writes both version fields and the status in a single
// locked change.
unsigned __stdcall Writer(void* argument)
{
    WriterArguments* arguments = static_cast<WriterArguments*>(argument);
    for (unsigned i = 0; arguments->stop == 0; ++i)
    {
        // Same length every time: the strings keep their buffers, so a torn copy shows as a mismatch.
        wchar_t number[16];
        // Eight digits plus 200 'x' makes every version 208 characters long, e.g. "00000007xxx…".
        swprintf(number, 16, L"%08u", i);
        const std::wstring version = number + std::wstring(200, L'x');
        arguments->mediator->UpdateRow(arguments->row, [&](DeviceListEntry& row) {
            row.FirmwareVersion = version;
            row.TargetFirmwareVersion = version;
            row.Status = (i % 2) ? UpdateSuccessful : Updating;
        });
        InterlockedIncrement(&arguments->writes);
    }
    return 0;
}

TEST(DeviceList, CopiesAreConsistentWhileAWorkerWritesTheRow)
{
    constexpr LONG kOverlappedWrites = 20000;
    CTessaroMediator mediator;
    WriterArguments arguments{&mediator, AddRow(mediator, L"A", Ready, true), 0, 0};
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Writer, &arguments, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    int torn = 0;
    int copies = 0;
    // Copies go on until they have overlapped many writes, however slowly a loaded machine lets the
    // writer in; the deadline only ends a writer that never runs.
    const ULONGLONG deadline = GetTickCount64() + 120000;
    // The loop ends once both the writes and the copies reach 20000, or after 120 s of ticks if
    // the writer never gets to run.
    while ((arguments.writes < kOverlappedWrites || copies < kOverlappedWrites) && GetTickCount64() < deadline)
    {
        ++copies;
        DeviceListCopy rows;
        mediator.GetDeviceListCopy(rows);
        const DeviceListEntry& row = rows.front();
        // Both fields get the same value in the same change, so a copy in which they differ was
        // taken in the middle of a write.
        if (row.FirmwareVersion != row.TargetFirmwareVersion)
            ++torn;
    }
    InterlockedExchange(&arguments.stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(0, torn);
    // Checks that the copies really ran alongside at least 20000 writes, so a torn count of 0
    // means something.
    EXPECT_GE(arguments.writes, kOverlappedWrites); // the copies really overlapped the writes
}

TEST(UnverifiedUpdate, ValidationWantsTheTargetOrAnyNewVersion)
{
    struct Case
    {
        const char* name;
        const wchar_t* target;
        const wchar_t* before;
        const wchar_t* reported;
        bool validated;
    } cases[] = {
        {"target reached", L"2.0", L"1.0", L"2.0", true},
        {"target missed though changed", L"2.0", L"1.0", L"1.5", false},
        {"target compared exactly", L"2.0a", L"1.0", L"2.0A", false},
        {"target reached though the version before is unknown", L"2.0", L"", L"2.0", true},
        {"no target: a new version counts", L"", L"1.0", L"1.1", true},
        {"no target: the old version does not", L"", L"1.0", L"1.0", false},
        {"no target: versions compared exactly", L"", L"1.0a", L"1.0A", true},
        {"nothing reported never counts", L"", L"1.0", L"", false},
        {"nothing reported never counts with a target", L"2.0", L"", L"", false},
        {"no target, version before unknown: nothing counts", L"", L"", L"2.0", false},
    };
    // With a target, the reported version must equal it exactly (case counts), whatever the
    // version before. Without a target, both the version before and the reported version must be
    // non-empty and differ exactly. An empty reported version never validates.
    for (const Case& c : cases)
        EXPECT_EQ(c.validated, CTessaroMediator::IsUpdateValidated(c.target, c.before, c.reported)) << c.name;
}

} // namespace
