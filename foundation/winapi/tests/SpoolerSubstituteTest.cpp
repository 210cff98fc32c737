// Code that talks to the spooler (device manager, print utilities) is tested
// without printers by pointing g_pSpoolerApi at a substitute. Every spooler
// operation must then reach the substitute, and the real family must be back
// once the substitute goes.
#include "foundation/winapi/SpoolerApi.h"
#include "foundation/winapi/tests/MockSpoolerApi.h"
#include "foundation/winapi/tests/ScopedApiOverride.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KvWinApi;
using testing::_;
using testing::Return;
using testing::StrictMock;

namespace {

// Each expectation below must be met by exactly one call, in the order declared. The calls follow
// the spooler slot order of SlotOrderTest, so a call dispatched through the wrong slot reaches the
// wrong mock method and fails.
TEST(SpoolerSubstitute, ReceivesEverySpoolerCallInTheOrderMade)
{
    // Saved before the override, so the check after the block can show that the destructor put it
    // back.
    ISpoolerApi* const realSpooler = g_pSpoolerApi;
    // StrictMock fails the test on any call that was not expected. With no actions set, each call
    // returns its type's default (0, FALSE or null), and the test ignores the results.
    StrictMock<CMockSpoolerApi> mock;
    {
        // Scoped to this block so the override is undone before the final check.
        CScopedApiOverride<ISpoolerApi> substitute(g_pSpoolerApi, &mock);
        // Expectations declared while InSequence lives are ordered, so a call out of turn fails
        // even if its method is expected later.
        testing::InSequence inOrder;
        // An EXPECT_CALL with wildcards and no Times clause expects exactly one call.
        EXPECT_CALL(mock, OpenPrinter(_, _, _));
        EXPECT_CALL(mock, ClosePrinter(_));
        EXPECT_CALL(mock, AddPrinter(_, _, _));
        EXPECT_CALL(mock, DeletePrinter(_));
        EXPECT_CALL(mock, EnumPrinters(_, _, _, _, _, _, _));
        EXPECT_CALL(mock, GetPrinterDataEx(_, _, _, _, _, _, _));
        EXPECT_CALL(mock, SetPrinterDataEx(_, _, _, _, _, _));
        EXPECT_CALL(mock, GetPrinterDriver(_, _, _, _, _, _));
        EXPECT_CALL(mock, AddPrinterDriver(_, _, _));
        EXPECT_CALL(mock, XcvData(_, _, _, _, _, _, _, _));
        EXPECT_CALL(mock, GetPrinter(_, _, _, _, _));
        EXPECT_CALL(mock, DeletePrinterDriverEx(_, _, _, _, _));
        EXPECT_CALL(mock, GetPrinterDriverDirectory(_, _, _, _, _, _));
        EXPECT_CALL(mock, EnumPrinterDrivers(_, _, _, _, _, _, _));
        EXPECT_CALL(mock, SetPrinter(_, _, _, _));
        EXPECT_CALL(mock, SetJob(_, _, _, _, _));
        EXPECT_CALL(mock, GetJob(_, _, _, _, _, _));
        EXPECT_CALL(mock, EnumJobs(_, _, _, _, _, _, _, _));
        EXPECT_CALL(mock, SetDefaultPrinter(_));
        EXPECT_CALL(mock, GetDefaultPrinter(_, _));
        EXPECT_CALL(mock, AddMonitor(_, _, _));
        EXPECT_CALL(mock, DeleteMonitor(_, _, _));
        EXPECT_CALL(mock, EnumMonitors(_, _, _, _, _, _));
        EXPECT_CALL(mock, EnumPorts(_, _, _, _, _, _));
        EXPECT_CALL(mock, StartDocPrinter(_, _, _));
        EXPECT_CALL(mock, StartPagePrinter(_));
        EXPECT_CALL(mock, WritePrinter(_, _, _, _));
        EXPECT_CALL(mock, EndPagePrinter(_));
        EXPECT_CALL(mock, EndDocPrinter(_));
        EXPECT_CALL(mock, FindFirstPrinterChangeNotification(_, _, _, _));
        EXPECT_CALL(mock, FindNextPrinterChangeNotification(_, _, _, _));
        EXPECT_CALL(mock, FindClosePrinterChangeNotification(_));
        EXPECT_CALL(mock, DocumentProperties(_, _, _, _, _, _));

        // The arguments are value-initialized temporaries of the exact parameter types, so they
        // are null pointers and zeros; the mock never dereferences them.
        g_pSpoolerApi->OpenPrinter(LPWSTR{}, LPHANDLE{}, LPPRINTER_DEFAULTSW{});
        g_pSpoolerApi->ClosePrinter(HANDLE{});
        g_pSpoolerApi->AddPrinter(LPWSTR{}, DWORD{}, LPBYTE{});
        g_pSpoolerApi->DeletePrinter(HANDLE{});
        g_pSpoolerApi->EnumPrinters(DWORD{}, LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{}, LPDWORD{});
        g_pSpoolerApi->GetPrinterDataEx(HANDLE{}, LPCWSTR{}, LPCWSTR{}, LPDWORD{}, LPBYTE{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->SetPrinterDataEx(HANDLE{}, LPCWSTR{}, LPCWSTR{}, DWORD{}, LPBYTE{}, DWORD{});
        g_pSpoolerApi->GetPrinterDriver(HANDLE{}, LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->AddPrinterDriver(LPWSTR{}, DWORD{}, LPBYTE{});
        g_pSpoolerApi->XcvData(HANDLE{}, PCWSTR{}, PBYTE{}, DWORD{}, PBYTE{}, DWORD{}, PDWORD{}, PDWORD{});
        g_pSpoolerApi->GetPrinter(HANDLE{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->DeletePrinterDriverEx(LPWSTR{}, LPWSTR{}, LPWSTR{}, DWORD{}, DWORD{});
        g_pSpoolerApi->GetPrinterDriverDirectory(LPWSTR{}, LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->EnumPrinterDrivers(LPWSTR{}, LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{}, LPDWORD{});
        g_pSpoolerApi->SetPrinter(HANDLE{}, DWORD{}, LPBYTE{}, DWORD{});
        g_pSpoolerApi->SetJob(HANDLE{}, DWORD{}, DWORD{}, LPBYTE{}, DWORD{});
        g_pSpoolerApi->GetJob(HANDLE{}, DWORD{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->EnumJobs(HANDLE{}, DWORD{}, DWORD{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{}, LPDWORD{});
        g_pSpoolerApi->SetDefaultPrinter(LPCWSTR{});
        g_pSpoolerApi->GetDefaultPrinter(LPWSTR{}, LPDWORD{});
        g_pSpoolerApi->AddMonitor(LPWSTR{}, DWORD{}, LPBYTE{});
        g_pSpoolerApi->DeleteMonitor(LPWSTR{}, LPWSTR{}, LPWSTR{});
        g_pSpoolerApi->EnumMonitors(LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{}, LPDWORD{});
        g_pSpoolerApi->EnumPorts(LPWSTR{}, DWORD{}, LPBYTE{}, DWORD{}, LPDWORD{}, LPDWORD{});
        g_pSpoolerApi->StartDocPrinter(HANDLE{}, DWORD{}, LPBYTE{});
        g_pSpoolerApi->StartPagePrinter(HANDLE{});
        g_pSpoolerApi->WritePrinter(HANDLE{}, LPVOID{}, DWORD{}, LPDWORD{});
        g_pSpoolerApi->EndPagePrinter(HANDLE{});
        g_pSpoolerApi->EndDocPrinter(HANDLE{});
        g_pSpoolerApi->FindFirstPrinterChangeNotification(HANDLE{}, DWORD{}, DWORD{}, LPVOID{});
        // The last argument is a bare nullptr, which converts to whatever pointer type that
        // parameter is declared with.
        g_pSpoolerApi->FindNextPrinterChangeNotification(HANDLE{}, PDWORD{}, LPVOID{}, nullptr);
        g_pSpoolerApi->FindClosePrinterChangeNotification(HANDLE{});
        g_pSpoolerApi->DocumentProperties(HWND{}, HANDLE{}, LPWSTR{}, PDEVMODEW{}, PDEVMODEW{}, DWORD{});
    }
    // The scoped override has been destroyed by now, so the global must again hold the family seen
    // before the block.
    EXPECT_EQ(realSpooler, g_pSpoolerApi);
}

// A plain mock here, so calls nobody expected only produce warnings; each of the two expectations
// must still be met once.
TEST(SpoolerSubstitute, AnswersOfTheSubstituteReachTheCaller)
{
    CMockSpoolerApi mock;
    // Declared after the mock, so it is destroyed first and the global points back at the real
    // family before the mock is destroyed.
    CScopedApiOverride<ISpoolerApi> substitute(g_pSpoolerApi, &mock);
    // Any distinct non-null value works here; it only has to travel from the action to the caller
    // and back into the next call.
    const HANDLE printer = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x5150));
    // The action hands the handle back through the out parameter and returns TRUE.
    EXPECT_CALL(mock, OpenPrinter(_, _, _)).WillOnce([printer](LPWSTR, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
        *phPrinter = printer;
        return TRUE;
    });
    // Matching on printer checks that the handle OpenPrinter produced is the one passed on. The
    // error code comes back unchanged as the return value.
    EXPECT_CALL(mock, GetPrinterDataEx(printer, _, _, _, _, _, _)).WillOnce(Return(static_cast<DWORD>(ERROR_MORE_DATA)));

    wchar_t name[] = L"Queue";
    HANDLE opened = nullptr;
    // ASSERT stops the test if the call failed, since the rest depends on the handle.
    ASSERT_TRUE(g_pSpoolerApi->OpenPrinter(name, &opened, nullptr));
    EXPECT_EQ(printer, opened);
    DWORD needed = 0;
    // A size query with no buffer and zero length. needed stays 0 because this action does not
    // write it.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA),
              g_pSpoolerApi->GetPrinterDataEx(opened, L"PnPData", L"HardwareID", nullptr, nullptr, 0, &needed));
}

} // namespace
