// The WinUSB family binds its entry points once, when it is built. A function
// the library lacks (or a library that is not there) must not make callers
// crash or see a stale error code: the operation answers FALSE, or a null
// descriptor, and leaves the thread's last-error code alone.
#include "foundation/winapi/WinUsbApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace KvWinApi;

namespace {

// Adds no members. It gives the test a concrete type built from a library name through
// CWinUsbApi's constructor.
class CWinUsbApiFrom : public CWinUsbApi
{
public:
    explicit CWinUsbApiFrom(LPCWSTR libraryName) : CWinUsbApi(libraryName) {}
};

// One row per operation the test drives; kOperations holds 22 rows.
struct OperationCase
{
    // This is streamed after each failing expectation, so the report names the operation that
    // broke.
    const char* name;
    // Calls the operation with empty arguments; true when it answered anything
    // but FALSE or a null descriptor.
    std::function<bool(IWinUsbApi&)> answersSuccess;
};

// All arguments are value-initialised, so handles and pointers are null and numbers zero. The two
// Parse operations return a descriptor pointer and are compared with nullptr; the rest return BOOL
// and are compared with FALSE.
const OperationCase kOperations[] = {
    {"WinUsb_Initialize", [](IWinUsbApi& api) { return api.WinUsb_Initialize(HANDLE{}, PWINUSB_INTERFACE_HANDLE{}) != FALSE; }},
    {"WinUsb_Free", [](IWinUsbApi& api) { return api.WinUsb_Free(WINUSB_INTERFACE_HANDLE{}) != FALSE; }},
    {"WinUsb_GetAssociatedInterface", [](IWinUsbApi& api) { return api.WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, PWINUSB_INTERFACE_HANDLE{}) != FALSE; }},
    {"WinUsb_GetDescriptor", [](IWinUsbApi& api) { return api.WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, UCHAR{}, USHORT{}, PUCHAR{}, ULONG{}, PULONG{}) != FALSE; }},
    {"WinUsb_QueryInterfaceSettings", [](IWinUsbApi& api) { return api.WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, PUSB_INTERFACE_DESCRIPTOR{}) != FALSE; }},
    {"WinUsb_QueryDeviceInformation", [](IWinUsbApi& api) { return api.WinUsb_QueryDeviceInformation(WINUSB_INTERFACE_HANDLE{}, ULONG{}, PULONG{}, PVOID{}) != FALSE; }},
    {"WinUsb_SetCurrentAlternateSetting", [](IWinUsbApi& api) { return api.WinUsb_SetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE{}, UCHAR{}) != FALSE; }},
    {"WinUsb_GetCurrentAlternateSetting", [](IWinUsbApi& api) { return api.WinUsb_GetCurrentAlternateSetting(WINUSB_INTERFACE_HANDLE{}, PUCHAR{}) != FALSE; }},
    {"WinUsb_QueryPipe", [](IWinUsbApi& api) { return api.WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, UCHAR{}, PWINUSB_PIPE_INFORMATION{}) != FALSE; }},
    {"WinUsb_SetPipePolicy", [](IWinUsbApi& api) { return api.WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, ULONG{}, ULONG{}, PVOID{}) != FALSE; }},
    {"WinUsb_GetPipePolicy", [](IWinUsbApi& api) { return api.WinUsb_GetPipePolicy(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, ULONG{}, PULONG{}, PVOID{}) != FALSE; }},
    {"WinUsb_ReadPipe", [](IWinUsbApi& api) { return api.WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, PUCHAR{}, ULONG{}, PULONG{}, LPOVERLAPPED{}) != FALSE; }},
    {"WinUsb_WritePipe", [](IWinUsbApi& api) { return api.WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}, PUCHAR{}, ULONG{}, PULONG{}, LPOVERLAPPED{}) != FALSE; }},
    {"WinUsb_ControlTransfer", [](IWinUsbApi& api) { return api.WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE{}, WINUSB_SETUP_PACKET{}, PUCHAR{}, ULONG{}, PULONG{}, LPOVERLAPPED{}) != FALSE; }},
    {"WinUsb_ResetPipe", [](IWinUsbApi& api) { return api.WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}) != FALSE; }},
    {"WinUsb_AbortPipe", [](IWinUsbApi& api) { return api.WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}) != FALSE; }},
    {"WinUsb_FlushPipe", [](IWinUsbApi& api) { return api.WinUsb_FlushPipe(WINUSB_INTERFACE_HANDLE{}, UCHAR{}) != FALSE; }},
    {"WinUsb_SetPowerPolicy", [](IWinUsbApi& api) { return api.WinUsb_SetPowerPolicy(WINUSB_INTERFACE_HANDLE{}, ULONG{}, ULONG{}, PVOID{}) != FALSE; }},
    {"WinUsb_GetPowerPolicy", [](IWinUsbApi& api) { return api.WinUsb_GetPowerPolicy(WINUSB_INTERFACE_HANDLE{}, ULONG{}, PULONG{}, PVOID{}) != FALSE; }},
    {"WinUsb_GetOverlappedResult", [](IWinUsbApi& api) { return api.WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE{}, LPOVERLAPPED{}, LPDWORD{}, BOOL{}) != FALSE; }},
    {"WinUsb_ParseConfigurationDescriptor", [](IWinUsbApi& api) { return api.WinUsb_ParseConfigurationDescriptor(PUSB_CONFIGURATION_DESCRIPTOR{}, PVOID{}, LONG{}, LONG{}, LONG{}, LONG{}, LONG{}) != nullptr; }},
    {"WinUsb_ParseDescriptors", [](IWinUsbApi& api) { return api.WinUsb_ParseDescriptors(PVOID{}, ULONG{}, PVOID{}, LONG{}) != nullptr; }},
};

// One library the binding is built against.
struct LibraryCase
{
    // Becomes the last part of the generated test's name (see the instantiation below), so
    // googletest requires it to hold only letters, digits and underscores.
    const char* name;
    const wchar_t* library;
};

// googletest finds this through argument-dependent lookup and prints a row by its name, not its
// raw bytes, when it reports a parameter.
void PrintTo(const LibraryCase& row, std::ostream* out)
{
    *out << row.name;
}

// Two cases: a file name the loader should not find, and a library that loads but has none of the
// exports.
const LibraryCase kLibraries[] = {
    {"LibraryMissing", L"kv-no-such-winusb.dll"},
    // Loads, but exports none of the WinUSB functions.
    {"LibraryWithoutTheEntryPoints", L"kernel32.dll"},
};

class WinUsbBindingTest : public testing::TestWithParam<LibraryCase>
{
};

TEST_P(WinUsbBindingTest, EveryOperationAnswersFailureAndLeavesTheLastErrorCode)
{
    // Built before the first SetLastError, so whatever code a failed load or lookup leaves behind
    // is overwritten by the sentinel and cannot be taken for an operation's.
    CWinUsbApiFrom api(GetParam().library);
    // Any value works as long as no operation under test would set it itself. It is set again
    // before each row, so one row's result cannot carry into the next.
    const DWORD sentinel = 0x2BADF00D;
    for (const OperationCase& operation : kOperations)
    {
        ::SetLastError(sentinel);
        // answersSuccess is true when the answer is anything but FALSE or null, which fails the
        // row.
        EXPECT_FALSE(operation.answersSuccess(api)) << operation.name;
        // The code must equal the sentinel exactly, so an operation that calls SetLastError at
        // all, even with 0, fails here.
        EXPECT_EQ(sentinel, ::GetLastError()) << operation.name;
    }
}

// Runs the test once per row of kLibraries. The lambda names each instance after its row, for
// example
// UnboundEntryPoints/WinUsbBindingTest.EveryOperationAnswersFailureAndLeavesTheLastErrorCode/LibraryMissing.
INSTANTIATE_TEST_SUITE_P(UnboundEntryPoints, WinUsbBindingTest, testing::ValuesIn(kLibraries),
                         [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

} // namespace
