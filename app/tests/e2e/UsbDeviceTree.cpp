// Linked into UnitRefreshUsbTree.exe only: the program itself over the fake device tree of the
// device-manager tests (its SetupAPI, registry and spooler wrappers), so a silent run finds the
// composite USB printer of that tree. Its print and management channels are named pipes
// (\\.\pipe\usb#vid_7001&pid_1234&mi_00... and ...mi_02...) that the USB peer (tools/usbpeer)
// relays to a simulated printer. KV_USB_TREE_FAILURE="<call>=<error>" scripts one failure of the
// tree (see FakeTree::failures), "SetupDiGetClassDevs USB=5" a USB search that fails.
#include "devices/tests/FakeDeviceTree.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "foundation/winapi/KernelApi.h"

namespace
{

KvFakeTree::FakeTree TreeOfTheRun()
{
    KvFakeTree::FakeTree tree = KvFakeTree::CompositePrinterTree();
    const wchar_t* failure = _wgetenv(L"KV_USB_TREE_FAILURE");
    const std::wstring scripted = failure != nullptr ? failure : L"";
    const size_t equals = scripted.rfind(L'=');
    if (equals != std::wstring::npos)
        tree.failures[scripted.substr(0, equals)] = std::wcstoul(scripted.c_str() + equals + 1, nullptr, 10);
    return tree;
}

KvFakeTree::CFakeWindows* InstallDeviceTree()
{
    // The fakes bring a mock kernel for the device tests' sleeps; the program keeps the real one.
    KvWinApi::IKernelApi* const kernel = g_pKernelApi;
    // Never destroyed: the fakes must outlive every use of the wrapper pointers, up to the end of
    // the process, so the mock framework must not count them as leaked.
    GMOCK_FLAG_SET(catch_leaked_mocks, false);
    KvFakeTree::CFakeWindows* fakes = new KvFakeTree::CFakeWindows(TreeOfTheRun());
    g_pKernelApi = kernel;
    return fakes;
}

KvFakeTree::CFakeWindows* const s_fakes = InstallDeviceTree();

} // namespace
