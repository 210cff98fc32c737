#pragma once
// The certificate pin tests read the pin file as it lies on disk: its lines are what the store
// relies on reading back.
#include <winsock2.h>
#include <windows.h>

#include <string>

namespace KvIoStackTest {

// The file's bytes; empty when it does not exist.
inline std::string PinFileText(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

} // namespace KvIoStackTest
