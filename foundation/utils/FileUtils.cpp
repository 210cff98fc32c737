/*
 * Wraps Windows file calls for listing, existence tests, tree deletion, folder creation and file
 * deletion. CFindHandle closes each directory search however a function leaves.
 * RemoveDirectoryTree recurses through itself, deletes files through the read-only-clearing
 * DeleteFileW, and removes emptied folders through RemoveFolderEntry with short retries.
 * FileExists and CreateDirectoryW reach long paths through the "\\?\" prefix.
 */
#include "foundation/utils/FileUtils.h"

#include <io.h>
#include <sys/stat.h>

#include <memory>
#include <new>

#include "foundation/utils/PathUtils.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {
// Buffer length in wide characters for GetFullPathNameW, just under the 32,767-character limit of
// prefixed paths.
const DWORD kLongPathBuffer = 32000;
// Four attempts with 500 ms between them, so at most three pauses (1.5 s) pass before a folder
// counts as stuck.
const int kRemoveFolderAttempts = 4;
const DWORD kRemoveFolderPauseMs = 500;
// The pause CreateDirectoryW takes after each access denial.
const DWORD kAccessDeniedPauseMs = 250;

// Closes a FindFirstFileW search on every way out.
class CFindHandle {
public:
    // The search's first entry is already in data when the constructor returns. Callers read it
    // before calling FindNextFileW.
    CFindHandle(const std::wstring& search, WIN32_FIND_DATAW& data) : m_handle(FindFirstFileW(search.c_str(), &data)) {}
    ~CFindHandle()
    {
        if (Valid()) FindClose(m_handle);
    }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool IsFolder(const WIN32_FIND_DATAW& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
// A junction, a symbolic link or a mount point: what it leads to belongs to someone else.
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// An empty folder or a link to one: only its own entry goes.
bool RemoveFolderEntry(const std::wstring& folder)
{
    // Explorer windows, indexers and virus scanners hold folders open for a moment.
    for (int attempt = 1; attempt <= kRemoveFolderAttempts; ++attempt) {
        if (RemoveDirectoryW(folder.c_str())) return true;
        // No pause follows the last failed attempt.
        if (attempt < kRemoveFolderAttempts) Sleep(kRemoveFolderPauseMs);
    }
    return false;
}
} // namespace

void CFileUtils::EnumerateFiles(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& files)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CFileUtils::EnumerateFiles");
    // An empty folder name adds nothing to the list.
    if (folder.empty()) return;
    const std::wstring search = pattern.empty() ? folder : CPathUtils::CombinePath(folder, pattern);
    KV_LOG_INFO(0, L"Searching for %s", search.c_str());

    WIN32_FIND_DATAW data = {};
    const CFindHandle find(search, data);
    if (!find.Valid()) {
        KV_LOG_INFO(0, L"No files found, fileHandle = %d, GetLastError = %d", -1,
                  static_cast<int>(GetLastError()));
        return;
    }
    KV_LOG_INFO(0, L"Found a file %s", data.cFileName);
    do {
        // The "." and ".." entries are folders too, so this test skips them along with real
        // subfolders. Names are joined to folder, not to the pattern.
        if (!IsFolder(data)) files.push_back(CPathUtils::CombinePath(folder, data.cFileName));
    } while (FindNextFileW(find.Get(), &data));
}

bool CFileUtils::FileExists(const std::wstring& path)
{
    // The buffer is on the heap. If the allocation fails, the file is reported absent.
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[kLongPathBuffer]);
    if (!buffer) return false;
    const bool unc = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    // A path starting with two backslashes is used as it is. Anything else gets the "\\?\" prefix,
    // so "C:\a\b.txt" becomes "\\?\C:\a\b.txt".
    const std::wstring longForm = unc ? path : L"\\\\?\\" + path;
    const DWORD length = GetFullPathNameW(longForm.c_str(), kLongPathBuffer, buffer.get(), nullptr);
    // A length of 0 means failure, and a length at or above the buffer size means the result did
    // not fit. Either way the prefixed path is tested unresolved.
    const wchar_t* resolved = length == 0 || length >= kLongPathBuffer ? longForm.c_str() : buffer.get();
    const DWORD attributes = GetFileAttributesW(resolved);
    // A folder at the path counts as not existing.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CFileUtils::RemoveDirectoryTree(const std::wstring& folder, bool removeFolders)
{
    if (folder.empty()) return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A missing folder is a failure, not a deletion already done.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Any user may create folders where caches live, and a link there may lead anywhere: a link
    // is removed as a link (or left alone when folders stay), never entered.
    if (IsLink(attributes)) return !removeFolders || RemoveFolderEntry(folder);
    {
        // The enclosing braces close this search handle before the folder itself is removed.
        WIN32_FIND_DATAW data = {};
        const CFindHandle find(CPathUtils::CombinePath(folder, L"*"), data);
        if (!find.Valid()) return false;
        do {
            if (IsDotEntry(data.cFileName)) continue;
            const std::wstring child = CPathUtils::CombinePath(folder, data.cFileName);
            if (IsFolder(data)) {
                // A subfolder that is a link is passed down too, and the link test at the top of
                // that call removes or keeps it without entering it. The first failure stops the
                // walk and leaves the remaining entries in place.
                if (!RemoveDirectoryTree(child, removeFolders)) return false;
            } else if (IsLink(data.dwFileAttributes)) {
                // Attribute changes would reach the target; the link itself goes as it is.
                if (!::DeleteFileW(child.c_str())) return false;
            } else {
                // _wchmod clears read-only first. The member DeleteFileW below clears it again if
                // it is still set, and logs any failure.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) _wchmod(child.c_str(), _S_IWRITE);
                if (!DeleteFileW(child)) return false;
            }
        } while (FindNextFileW(find.Get(), &data));
        // The loop ends when FindNextFileW fails. Any error other than running out of entries
        // means the listing broke off, so the tree is reported as not gone.
        if (GetLastError() != ERROR_NO_MORE_FILES) return false;
    }
    // Without removeFolders the emptied folders stay, and the result is true.
    if (!removeFolders) return true;
    return RemoveFolderEntry(folder);
}

bool CFileUtils::CreateDirectoryW(const std::wstring& path)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CFileUtils::CreateDirectoryW");
    // The prefixed path is passed as it is, without the full-path resolution that FileExists does.
    const std::wstring longForm = L"\\\\?\\" + path;
    // At most two tries. An access denial is logged and followed by a 250 ms pause and one more
    // try; a second denial pauses again and returns false.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (::CreateDirectoryW(longForm.c_str(), nullptr)) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            // Clears the existing-folder error, so a caller reading GetLastError sees 0.
            SetLastError(ERROR_SUCCESS);
            return true;
        }
        if (error != ERROR_ACCESS_DENIED) {
            KV_LOG_ERROR(L"::CreateDirectory(%s, len=%d), error=%d", path.c_str(),
                      static_cast<int>(path.size()), static_cast<int>(error));
            return false;
        }
        KV_LOG_ERROR(L"::CreateDirectory(%s, len=%d), error=%d. Sleeping ...", path.c_str(),
                  static_cast<int>(path.size()), static_cast<int>(error));
        Sleep(kAccessDeniedPauseMs);
    }
    return false;
}

bool CFileUtils::DeleteFileW(const std::wstring& path)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CFileUtils::DeleteFileW");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file, or one whose attributes cannot be read, fails without a log line.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Only the read-only bit is cleared; hidden, system and other bits stay.
        const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (!SetFileAttributesW(path.c_str(), writable)) {
            KV_LOG_ERROR(L"::SetFileAttributes(%s, 0x%X), error=%d", path.c_str(), writable,
                      static_cast<int>(GetLastError()));
            return false;
        }
    }
    if (!::DeleteFileW(path.c_str())) {
        KV_LOG_ERROR(L"::DeleteFile(%s), error=%d", path.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

} // namespace KvUtils
