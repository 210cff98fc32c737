// Callers diagnose failures from the thread's last-error code, so a wrapper
// must leave it exactly as Windows set it: not cleared on success, not
// replaced on failure. Each row makes the same call through a family and
// directly, starting from the same stale code, and expects the same outcome.
#include "foundation/winapi/WinApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace KvWinApi;

namespace {

// Set before every call so that a wrapper which clears or replaces the last-error code gives a
// different result from the direct call. Any value a call would not set itself would do.
const DWORD kStaleCode = 0x0BADC0DE;
// A queue name meant not to exist, so the spooler calls fail.
const wchar_t kNoSuchQueue[] = L"kv no such print queue";

// Integer results of any width are widened to 64 bits, so rows with different return types share
// one std::function type.
template <typename T>
ULONGLONG Widen(T value)
{
    return static_cast<ULONGLONG>(value);
}

// Pointer and handle results, such as HANDLE or the Setup device-info set, are chosen here over
// the value overload because this one is more specialized. They go through ULONG_PTR to get an
// integer.
template <typename T>
ULONGLONG Widen(T* pointer)
{
    return static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(pointer));
}

struct Outcome
{
    ULONGLONG result;
    DWORD lastError;
};

// The last error is read straight after the call, with nothing in between that could overwrite it.
Outcome RunFromStaleCode(const std::function<ULONGLONG()>& call)
{
    ::SetLastError(kStaleCode);
    const ULONGLONG result = call();
    const DWORD lastError = ::GetLastError();
    return Outcome{result, lastError};
}

// throughWrapper and direct make the same call, one through a family and one straight to Windows.
// They are compared only with each other.
struct LastErrorCase
{
    const char* name;
    std::function<ULONGLONG()> throughWrapper;
    std::function<ULONGLONG()> direct;
};

void PrintTo(const LastErrorCase& row, std::ostream* out)
{
    *out << row.name;
}

// Some rows succeed and some fail. The succeeding rows check that the stale code survives, and the
// failing rows check that Windows' own code is passed through unchanged.
const LastErrorCase kLastErrorCases[] = {
    {"Kernel_SucceedingCallKeepsTheStaleCode",
     [] { return Widen(g_pKernelApi->GetCurrentProcessId()); },
     [] { return Widen(::GetCurrentProcessId()); }},
    {"Kernel_DeleteFileOfMissingFile",
     [] { return Widen(g_pKernelApi->DeleteFile(L"C:\\kv-no-such-folder\\file.txt")); },
     [] { return Widen(::DeleteFileW(L"C:\\kv-no-such-folder\\file.txt")); }},
    {"Kernel_GetFileAttributesOfMissingFile",
     [] { return Widen(g_pKernelApi->GetFileAttributes(L"C:\\kv-no-such-file.txt")); },
     [] { return Widen(::GetFileAttributesW(L"C:\\kv-no-such-file.txt")); }},
    {"Kernel_WaitForSingleObjectOnNoHandle",
     [] { return Widen(g_pKernelApi->WaitForSingleObject(nullptr, 0)); },
     [] { return Widen(::WaitForSingleObject(nullptr, 0)); }},
    {"Spooler_OpenPrinterOfUnknownQueue",
     [] {
         // OpenPrinter takes a writable name, so the const name is first copied into a local
         // buffer that fits it.
         HANDLE printer = nullptr;
         wchar_t name[64];
         ::lstrcpyW(name, kNoSuchQueue);
         return Widen(g_pSpoolerApi->OpenPrinter(name, &printer, nullptr));
     },
     [] {
         HANDLE printer = nullptr;
         wchar_t name[64];
         ::lstrcpyW(name, kNoSuchQueue);
         return Widen(::OpenPrinterW(name, &printer, nullptr));
     }},
    {"Spooler_GetDefaultPrinterBoundByOrdinal",
     [] {
         // Which default printer exists depends on the machine. Only the agreement between the two
         // calls is tested.
         wchar_t buffer[MAX_PATH];
         DWORD size = MAX_PATH;
         return Widen(g_pSpoolerApi->GetDefaultPrinter(buffer, &size));
     },
     [] {
         wchar_t buffer[MAX_PATH];
         DWORD size = MAX_PATH;
         return Widen(::GetDefaultPrinterW(buffer, &size));
     }},
    {"Spooler_SetDefaultPrinterBoundByOrdinalToUnknownQueue",
     [] { return Widen(g_pSpoolerApi->SetDefaultPrinter(kNoSuchQueue)); },
     [] { return Widen(::SetDefaultPrinterW(kNoSuchQueue)); }},
    {"Spooler_EnumPortsIntoNoBuffer",
     [] {
         // Level 1 with no buffer and size 0 is a size query; it fails and reports the needed
         // size.
         DWORD needed = 0, returned = 0;
         return Widen(g_pSpoolerApi->EnumPorts(nullptr, 1, nullptr, 0, &needed, &returned));
     },
     [] {
         DWORD needed = 0, returned = 0;
         return Widen(::EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned));
     }},
    {"Registry_OpenKeyOfMissingKey",
     [] {
         HKEY key = nullptr;
         return Widen(g_pRegistryApi->OpenKey(HKEY_CURRENT_USER, L"Software\\kv-no-such-key", KEY_READ, &key));
     },
     [] {
         HKEY key = nullptr;
         return Widen(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\kv-no-such-key", 0, KEY_READ, &key));
     }},
    {"Setup_GetClassDevsWithoutASelection",
     [] { return Widen(g_pSetupApi->SetupDiGetClassDevs(nullptr, nullptr, nullptr, 0)); },
     [] { return Widen(::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, 0)); }},
    {"Setup_LocateUnknownDevnode",
     [] {
         DEVINST devnode = 0;
         // Writable because CM_Locate_DevNode takes a non-const device ID.
         wchar_t id[] = L"KV\\NO_SUCH_DEVICE\\0";
         return Widen(g_pSetupApi->CM_Locate_DevNode(&devnode, id, CM_LOCATE_DEVNODE_NORMAL));
     },
     [] {
         DEVINST devnode = 0;
         wchar_t id[] = L"KV\\NO_SUCH_DEVICE\\0";
         return Widen(::CM_Locate_DevNodeW(&devnode, id, CM_LOCATE_DEVNODE_NORMAL));
     }},
    {"WinSock_closesocketOfNoSocket",
     [] { return Widen(g_pWinSockApi->closesocket(INVALID_SOCKET)); },
     [] { return Widen(::closesocket(INVALID_SOCKET)); }},
    {"WinSock_WSAGetLastErrorReadsTheStaleCode",
     [] { return Widen(g_pWinSockApi->WSAGetLastError()); },
     [] { return Widen(::WSAGetLastError()); }},
    {"IPHelper_GetAdaptersInfoSizeQuery",
     [] {
         // A null buffer with size 0 is a size query: the call answers an error code and fills in
         // the needed size.
         ULONG size = 0;
         return Widen(g_pIPHelperApi->GetAdaptersInfo(nullptr, &size));
     },
     [] {
         ULONG size = 0;
         return Widen(::GetAdaptersInfo(nullptr, &size));
     }},
    {"Security_LookupUnknownPrivilege",
     [] {
         LUID luid{};
         return Widen(g_pSecurityApi->LookupPrivilegeValue(nullptr, L"KvNoSuchPrivilege", &luid));
     },
     [] {
         LUID luid{};
         return Widen(::LookupPrivilegeValueW(nullptr, L"KvNoSuchPrivilege", &luid));
     }},
    {"Crypt_AcquireContextOfUnknownProviderType",
     [] {
         HCRYPTPROV provider = 0;
         return Widen(g_pCryptApi->CryptAcquireContext(&provider, nullptr, nullptr, 9999, CRYPT_VERIFYCONTEXT));
     },
     [] {
         HCRYPTPROV provider = 0;
         return Widen(::CryptAcquireContextW(&provider, nullptr, nullptr, 9999, CRYPT_VERIFYCONTEXT));
     }},
    {"User_GetUserNameIntoNoBuffer",
     [] {
         // A null buffer with size 0 fails and reports the needed length in size.
         DWORD size = 0;
         return Widen(g_pUserApi->GetUserName(nullptr, &size));
     },
     [] {
         DWORD size = 0;
         return Widen(::GetUserNameW(nullptr, &size));
     }},
};

// WinSock is started once for the whole suite and cleaned up after the last row. The ASSERT stops
// the suite if startup fails.
class LastErrorTest : public testing::TestWithParam<LastErrorCase>
{
protected:
    static void SetUpTestSuite()
    {
        WSADATA data;
        ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    }
    static void TearDownTestSuite() { ::WSACleanup(); }
};

// Both outcomes start from the same stale code, so any difference in result or last error comes
// from the wrapper.
TEST_P(LastErrorTest, WrapperLeavesResultAndLastErrorAsWindowsSetThem)
{
    const Outcome direct = RunFromStaleCode(GetParam().direct);
    const Outcome wrapped = RunFromStaleCode(GetParam().throughWrapper);
    EXPECT_EQ(direct.result, wrapped.result);
    EXPECT_EQ(direct.lastError, wrapped.lastError);
}

INSTANTIATE_TEST_SUITE_P(Families, LastErrorTest, testing::ValuesIn(kLastErrorCases),
                         [](const testing::TestParamInfo<LastErrorCase>& info) { return std::string(info.param.name); });

} // namespace
