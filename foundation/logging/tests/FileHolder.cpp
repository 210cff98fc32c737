// Holds a file open without sharing, as another process writing the same log file does:
//   kv_logging_file_holder <file> <event prefix>
// Signals "<prefix>Ready" once the file is held and lets it go when "<prefix>Release" is set
// (or after 10 s).
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    const std::wstring prefix = argv[2];
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (prefix + L"Ready").c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (prefix + L"Release").c_str());
    if (ready == nullptr || release == nullptr) return 3;
    HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    SetEvent(ready);
    WaitForSingleObject(release, 10000);
    CloseHandle(file);
    CloseHandle(ready);
    CloseHandle(release);
    return 0;
}
