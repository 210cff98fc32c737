/*
 * String helpers split a path at either slash and join parts with backslashes. StripFilename is
 * the piece the others build on: GetPathOfExecutable strips the file from the module path, and
 * CreatePathHierarchy climbs through it to the first folder that exists. It then creates each
 * missing level on the way back down.
 */
#include "foundation/winapi/KernelApi.h"

#include "foundation/utils/PathUtils.h"

#include <shlwapi.h>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {

namespace {
const wchar_t kSeparator = L'\\';
// Windows takes a forward slash as a separator too, so a path is split at either.
const wchar_t kSeparators[] = L"\\/";

// _wsplitpath reports a drive exactly when the second character is a colon; reading it here
// avoids the fixed component buffers of _wsplitpath_s, which reject long folder names.
bool HasDrive(const std::wstring& path) { return path.size() >= 2 && path[1] == L':'; }
} // namespace

std::wstring CPathUtils::CombinePath(const std::wstring& first, const std::wstring& second, bool addTrailingSeparator)
{
    std::wstring result;
    if (first.empty()) {
        result = second;
    } else if (second.empty()) {
        result = first;
    } else {
        result = first;
        // One trailing backslash of the first part and one leading backslash of the second are
        // dropped, so exactly one joins them: "C:\a\" and "\b" give "C:\a\b".
        if (result.back() == kSeparator) result.pop_back();
        result.push_back(kSeparator);
        result.append(second, second.front() == kSeparator ? 1 : 0, std::wstring::npos);
    }
    // This also holds when both parts are empty: with addTrailingSeparator the result is "\".
    if (addTrailingSeparator && (result.empty() || result.back() != kSeparator)) result.push_back(kSeparator);
    return result;
}

std::wstring CPathUtils::GetFileName(const std::wstring& path)
{
    size_t at = path.find_last_of(kSeparators);
    // With no slash of either kind, a drive colon ends the folder part: "C:b.txt" gives "b.txt".
    if (at == std::wstring::npos) at = path.rfind(L':');
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring CPathUtils::StripExtension(const std::wstring& path)
{
    // Only the last dot counts: "report.tar.gz" gives "report.tar".
    const size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring CPathUtils::StripFilename(const std::wstring& path)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::StripFilename");
    if (path.empty()) return std::wstring();
    const bool drive = HasDrive(path);
    const size_t slash = path.find_last_of(kSeparators);
    if (slash == std::wstring::npos) return drive ? path.substr(0, 2) : std::wstring();
    // A root keeps its backslash so the result still names the root: "\x" gives "\" and "C:\a"
    // gives "C:\", while "C:\a\b" gives "C:\a".
    if (slash == 0 || (slash == 2 && drive)) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::wstring CPathUtils::NormalizeSlashes(const std::wstring& path)
{
    std::wstring result(path);
    for (wchar_t& c : result) {
        if (c == L'/') c = kSeparator;
    }
    return result;
}

std::wstring CPathUtils::GetPathOfExecutable()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::GetPathOfExecutable");
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = g_pKernelApi->GetModuleFileName(nullptr, buffer, MAX_PATH);
    // GetModuleFileName answers 0 on failure, and the empty string then yields an empty folder.
    const std::wstring result = StripFilename(length == 0 ? std::wstring() : std::wstring(buffer, length));
    KV_LOG_INFO(7, L"GetPathOfExecutable: wstrResult = %s", result.c_str());
    return result;
}

HRESULT CPathUtils::CreatePathHierarchy(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::CreatePathHierarchy");
    if (path.empty()) return E_PATH_NOTHING_TO_CREATE;
    if (DirectoryExists(path)) return S_OK;
    KV_LOG_INFO(0, L"wstrPathToCreate %s", path.c_str());

    // A root that is its own parent (a drive or share that is not there) ends the climb here.
    const std::wstring parent = StripFilename(path);
    // Example: StripFilename("C:\") is "C:\" itself, so without this test the recursion would
    // never end.
    if (parent == path) {
        kvLogFunction.SetResult(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)));
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    const HRESULT parentResult = CreatePathHierarchy(parent, securityAttributes);
    // A relative name such as "a" has an empty parent, which answers E_PATH_NOTHING_TO_CREATE; the
    // folder is then created relative to the current directory.
    if (FAILED(parentResult) && parentResult != E_PATH_NOTHING_TO_CREATE) return parentResult;

    // ERROR_ALREADY_EXISTS counts as success, which covers a folder that appeared after the
    // DirectoryExists check.
    if (CreateDirectoryW(path.c_str(), securityAttributes) || GetLastError() == ERROR_ALREADY_EXISTS) return S_OK;
    return E_FAIL;
}

bool CPathUtils::DirectoryExists(const std::wstring& path)
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CPathUtils::DirectoryExists");
    KV_LOG_INFO(0, L"directory exists %s", path.c_str());
    return PathIsDirectoryW(path.c_str()) != FALSE;
}

} // namespace KvUtils
