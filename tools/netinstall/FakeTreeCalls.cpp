// Linked into netinstall_faketree.exe only: the tool over the fake device tree of the device-manager
// tests (SetupAPI, registry and spooler families), which prints at exit every call that reached
// "Windows", one "Call: ..." line each. Discovery stays real.
#include <cstdio>

#include "devices/tests/FakeDeviceTree.h"

#include <gmock/gmock.h>

#include "foundation/winapi/KernelApi.h"

namespace
{

class CFakeTreeRun
{
public:
    CFakeTreeRun()
    {
        // The fakes bring a mock kernel for the device tests' sleeps; the tool keeps the real one.
        KvWinApi::IKernelApi* const kernel = g_pKernelApi;
        GMOCK_FLAG_SET(catch_leaked_mocks, false);
        KvFakeTree::FakeTree tree;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        tree.driverDirectory = std::wstring(temp) + L"kv_netinstall_drivers";
        m_windows = new KvFakeTree::CFakeWindows(tree);
        g_pKernelApi = kernel;
    }
    ~CFakeTreeRun()
    {
        for (const std::wstring& call : m_windows->calls)
            std::wprintf(L"Call: %ls\n", call.c_str());
        std::fflush(stdout);
    }

private:
    // Never destroyed: the wrapper pointers stay on the fakes up to the end of the process.
    KvFakeTree::CFakeWindows* m_windows;
};

CFakeTreeRun s_run;

} // namespace
