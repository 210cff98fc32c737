// Files of the drivers: a scratch folder per process for the inputs that parsers read from disk.
#include <windows.h>

#include "bench/fuzz/FuzzHarness.h"

namespace KvFuzz {

namespace {

// Removes a folder and what it holds; a link is removed itself, never followed.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    // The wildcard lists every entry of the folder, links included; if the search cannot open,
    // only the final RemoveDirectoryW is tried.
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            const DWORD attributes = found.dwFileAttributes;
            // A real subfolder is emptied by recursion, while a directory link goes to
            // RemoveDirectoryW, so nothing behind the link is touched.
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(path);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(path.c_str());
            } else {
                // Clearing the attributes first lets a read-only file be deleted.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // This comes last because RemoveDirectoryW removes only an empty folder.
    RemoveDirectoryW(folder.c_str());
}

} // namespace

const std::wstring& ScratchFolder()
{
    // Built once, on the first call; the process id keeps the folders of parallel driver processes
    // apart, and a failure because the folder already exists is ignored.
    static const std::wstring folder = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"kv_fuzz_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

void RemoveScratchFolder()
{
    RemoveTree(ScratchFolder());
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS truncates any earlier file, so an empty input leaves an empty file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    // Each byte becomes the UTF-16 unit of the same value, so 0xE9 becomes U+00E9, with no
    // code-page conversion.
    for (unsigned char c : text) wide.push_back(c);
    return wide;
}

uint64_t Fingerprint(const std::string& input)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // Each byte is XORed in, then the hash is multiplied modulo 2^64; an empty input returns the
    // start value, and equal inputs give equal seeds.
    for (unsigned char c : input) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

} // namespace KvFuzz
