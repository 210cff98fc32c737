// kv_app_log_writer: one of the processes that append to one update log at the same time in the
// update log's test (UpdateRunTest.cpp), as two instances of the program in different logon
// sessions do. It writes its lines through the program's own mediator once the test lets it start.
// usage: kv_app_log_writer <log path> <tag> <lines> <name prefix of the test's event and semaphore>
#include <windows.h>

#include <cwchar>
#include <string>

#include "app/TessaroMediator.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    const long lines = std::wcstol(argv[3], nullptr, 10);
    const std::wstring prefix = argv[4];
    HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, (prefix + L"_start").c_str());
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (prefix + L"_ready").c_str());
    if (start == nullptr || ready == nullptr || lines <= 0)
        return 3;
    KvTessaro::CTessaroMediator mediator;
    if (!mediator.CreateLog(argv[1]) || !mediator.IsLogOpen())
        return 4;
    // The test lets both writers go at once, once both are this far: their writes meet.
    ReleaseSemaphore(ready, 1, nullptr);
    CloseHandle(ready);
    const DWORD waited = WaitForSingleObject(start, 60000);
    CloseHandle(start);
    if (waited != WAIT_OBJECT_0)
        return 5;
    const std::wstring filler(80, L'.');
    for (long i = 0; i < lines; ++i)
        mediator.Log(L"%s %05ld %s\n", argv[2], i, filler.c_str());
    return 0;
}
