// Linked into UnitRefreshFastClock.exe only: the program itself with a kernel wrapper whose sleeps of
// 10 s and more pass in a sixtieth of their time while the tick count jumps to where the sleep would
// have ended. The 30 s validation polls and the 5-minute minimum time-out then take seconds.
#include "app/tests/CompressedClock.h"

namespace
{

// Never destroyed: threads that outlive the program's static objects (detached look-ups) may still
// sleep and read the tick count while the process ends.
KvAppTest::CCompressedClockKernelApi* const s_compressedClock = new KvAppTest::CCompressedClockKernelApi(10000, 60);

// Dynamic initialisation of this unit; the wrapper pointer itself is constant-initialised, so every
// user sees either the real wrapper (before) or this one (from here on), never garbage.
const bool s_installed = (g_pKernelApi = s_compressedClock, true);

} // namespace
