// Purges one folder with CFileUtils::RemoveDirectoryTree, for folder_links_test.py, which builds
// trees holding links that only the host system can make.
//
// Usage: RemoveTreeProbe FOLDER keep|remove. Output: "result=<0|1>".

#include "foundation/utils/FileUtils.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    const bool removeFolders = std::wcscmp(argv[2], L"remove") == 0;
    const bool result = KvUtils::CFileUtils::RemoveDirectoryTree(argv[1], removeFolders);
    std::printf("result=%d\n", result ? 1 : 0);
    return 0;
}
