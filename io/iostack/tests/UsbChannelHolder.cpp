// Holds a USB channel in a process of its own, so that a test can show the lock across processes.
// Arguments: interface path, name of the event to set once the channel is open, name of the event
// that ends the hold. Exit code 0 after a clean hold, else the step that failed.

#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include "foundation/utils/Disposable.h"
#include "io/iostack/IoFactory.h"
#include "io/iostack/tests/FakeDevices.h"

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        return 2;
    KvIOStackTest::CFakeUsbDevice device;
    device.AddFunction(KvDeviceManager::DeviceFunction_Print, argv[1]);
    KvUtils::TDisposablePtr<KvIOStack::IDeviceConnection> connection(
        KvIOStack::CIOFactory::CreateDeviceConnection(&device, KvDeviceManager::DeviceFunctionKinds{KvDeviceManager::DeviceFunction_Print}));
    if (!connection || connection->Open(nullptr) != S_OK)
        return 3;
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (!ready || !release)
        return 4;
    SetEvent(ready);
    const bool released = WaitForSingleObject(release, 30000) == WAIT_OBJECT_0;
    connection->Close();
    CloseHandle(ready);
    CloseHandle(release);
    LocalFree(argv);
    return released ? 0 : 5;
}
