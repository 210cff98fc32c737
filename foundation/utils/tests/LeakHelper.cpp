// Leaves one counted object alive with two references and ends normally, so that the live-object
// set reports it at exit. Run by the leak report test with logging settings in the registry.
#include <windows.h>

#include "foundation/utils/Disposable.h"

namespace {

class CLeaked : public IDisposableImpl {
};

} // namespace

int wmain()
{
    CLeaked* released = new CLeaked();
    released->AddRef();
    released->Dispose();

    CLeaked* leaked = new CLeaked();
    leaked->AddRef();
    leaked->AddRef();
    return 0;
}
