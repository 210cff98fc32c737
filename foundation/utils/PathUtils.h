#pragma once
// Operations on Windows path strings. A path is split at a backslash or a forward slash, as Windows
// takes both; the parts this class joins get backslashes. Nothing here normalises case or
// resolves "." and ".."; only GetPathOfExecutable, CreatePathHierarchy and DirectoryExists
// touch the file system.

#include <windows.h>

#include <string>

namespace KvUtils {

// CreatePathHierarchy on an empty path: nothing to create (a parent level treats it as success).
const HRESULT E_PATH_NOTHING_TO_CREATE = static_cast<HRESULT>(0x8004FFFFL);

class CPathUtils {
public:
    static std::wstring CombinePath(const std::wstring& first, const std::wstring& second,
                                    bool addTrailingSeparator = false);
    static std::wstring GetFileName(const std::wstring& path);
    static std::wstring StripExtension(const std::wstring& path);
    // The folder part, without a trailing backslash except at a root ("\", "C:\").
    static std::wstring StripFilename(const std::wstring& path);
    static std::wstring NormalizeSlashes(const std::wstring& path);
    // The folder that holds the running program; empty when the module name cannot be read.
    static std::wstring GetPathOfExecutable();
    // Creates the folder and every missing parent. S_OK, E_FAIL, E_PATH_NOTHING_TO_CREATE, or
    // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when a root (drive or share) does not exist.
    static HRESULT CreatePathHierarchy(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes);
    static bool DirectoryExists(const std::wstring& path);
    // The product's data folder (see CZandtConfig::GetDataFolder), created when missing.
    static std::wstring GetKvornDataDirectory();
};

} // namespace KvUtils
