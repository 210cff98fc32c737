#pragma once
// File-system operations beyond plain Windows calls: listing a folder's files, testing a file
// with long-path support, deleting a tree with retries (never through a link), creating a folder
// with a retry on a transient access denial, and deleting a read-only file.

#include <windows.h>

#include <string>
#include <vector>

namespace KvUtils {

class CFileUtils {
public:
    // Appends the full path of every matching entry that is not a folder; the list is not cleared.
    static void EnumerateFiles(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& files);
    static bool FileExists(const std::wstring& path);
    // Deletes every file below the folder; with removeFolders also every folder and the folder itself.
    // A junction or folder link (the folder itself included) is never entered: with removeFolders
    // the link alone is removed, otherwise it stays. True when everything asked for is gone.
    static bool RemoveDirectoryTree(const std::wstring& folder, bool removeFolders);
    // One folder, not its parents; an existing folder counts as success (last error 0).
    static bool CreateDirectoryW(const std::wstring& path);
    // One file, read-only or not.
    static bool DeleteFileW(const std::wstring& path);
};

} // namespace KvUtils
