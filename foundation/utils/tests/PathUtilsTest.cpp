// Path strings (with and without folders, trailing separators, drives, UNC) and folder creation
// on Wine's real file system.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/PathUtils.h"

#include <gtest/gtest.h>

using KvUtils::CPathUtils;

namespace {

// CombinePath removes one trailing separator from the first part and one leading separator from
// the second part, then joins them with a single backslash. With trailing set it ends the result
// with one separator, so two empty parts still give "\\".
TEST(PathUtilsTest, CombinePath)
{
    struct Case {
        const char* proves;
        const wchar_t* first;
        const wchar_t* second;
        bool trailing;
        const wchar_t* result;
    } const cases[] = {
        {"one separator between the parts", L"C:\\data\\", L"\\sub", false, L"C:\\data\\sub"},
        {"separator added", L"C:\\data", L"sub", false, L"C:\\data\\sub"},
        {"only one trailing separator removed", L"C:\\data\\\\", L"sub", false, L"C:\\data\\\\sub"},
        {"empty first part", L"", L"x", false, L"x"},
        {"empty first part with trailing separator", L"", L"x", true, L"x\\"},
        {"empty second part", L"C:\\data", L"", false, L"C:\\data"},
        {"trailing separator not doubled", L"C:\\data", L"sub\\", true, L"C:\\data\\sub\\"},
        {"both empty with trailing separator", L"", L"", true, L"\\"},
        {"UNC share and file", L"\\\\server\\share", L"file.ini", false, L"\\\\server\\share\\file.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(CPathUtils::CombinePath(c.first, c.second, c.trailing), c.result) << c.proves;
}

// In these cases both backslash and forward slash split a path, and the last separator decides. A
// drive root keeps its separator, and StripExtension cuts at the last dot even when that dot lies
// in a folder name, as "C:\\a.b\\file" becoming "C:\\a" shows.
TEST(PathUtilsTest, SplittingPaths)
{
    struct Case {
        const char* proves;
        const wchar_t* path;
        const wchar_t* fileName;
        const wchar_t* withoutExtension;
        const wchar_t* folder;
    } const cases[] = {
        {"full path", L"C:\\dir\\file.exe", L"file.exe", L"C:\\dir\\file", L"C:\\dir"},
        {"file in a drive root", L"C:\\file", L"file", L"C:\\file", L"C:\\"},
        {"drive root", L"C:\\", L"", L"C:\\", L"C:\\"},
        {"drive alone", L"C:", L"", L"C:", L"C:"},
        {"drive-relative name", L"C:name", L"name", L"C:name", L"C:"},
        {"bare file name", L"name.ini", L"name.ini", L"name", L""},
        {"dot in a folder name counts", L"C:\\a.b\\file", L"file", L"C:\\a", L"C:\\a.b"},
        {"trailing separator", L"C:\\dir\\", L"", L"C:\\dir\\", L"C:\\dir"},
        {"file in the root of the current drive", L"\\file", L"file", L"\\file", L"\\"},
        {"UNC file", L"\\\\server\\share\\f.txt", L"f.txt", L"\\\\server\\share\\f", L"\\\\server\\share"},
        {"UNC share", L"\\\\server\\share", L"share", L"\\\\server\\share", L"\\\\server"},
        {"forward slashes are separators", L"C:/dir/file", L"file", L"C:/dir/file", L"C:/dir"},
        {"relative folder with a forward slash", L"lists/devices.ini", L"devices.ini", L"lists/devices", L"lists"},
        {"mixed separators: the last one counts", L"C:\\dir\\sub/file", L"file", L"C:\\dir\\sub/file", L"C:\\dir\\sub"},
        {"file in a drive root after a forward slash", L"C:/file", L"file", L"C:/file", L"C:/"},
        {"file in the root of the current drive after a forward slash", L"/file", L"file", L"/file", L"/"},
        {"UNC file with forward slashes", L"//server/share/f.txt", L"f.txt", L"//server/share/f", L"//server/share"},
        {"empty", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPathUtils::GetFileName(c.path), c.fileName) << c.proves;
        EXPECT_EQ(CPathUtils::StripExtension(c.path), c.withoutExtension) << c.proves;
        EXPECT_EQ(CPathUtils::StripFilename(c.path), c.folder) << c.proves;
    }
    // Every forward slash becomes a backslash, whatever its position.
    EXPECT_EQ(CPathUtils::NormalizeSlashes(L"C:/dir\\sub/file"), L"C:\\dir\\sub\\file");
}

TEST(PathUtilsTest, PathOfExecutableIsTheProgramFolder)
{
    KvUtilsTest::ScriptedKernelApi kernel;
    const KvUtilsTest::ScopedApi<KvWinApi::IKernelApi> scoped(g_pKernelApi, &kernel);
    // The scripted module name stands in for the running executable's path.
    kernel.moduleFileName = L"C:\\Prod\\App\\x.exe";
    EXPECT_EQ(CPathUtils::GetPathOfExecutable(), L"C:\\Prod\\App");
    kernel.moduleFileName = L"C:\\x.exe";
    // For a program in a drive root, the folder keeps its backslash.
    EXPECT_EQ(CPathUtils::GetPathOfExecutable(), L"C:\\");

    kernel.moduleFileName.clear();
    wchar_t real[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, real, MAX_PATH);
    // With the scripted name cleared, the real path must be rebuilt exactly. That holds only
    // because the folder comes back without a trailing separator, which is the case unless it is a
    // drive root.
    EXPECT_EQ(CPathUtils::GetPathOfExecutable() + L"\\" + CPathUtils::GetFileName(real), real);
}

TEST(PathUtilsTest, CreatePathHierarchy)
{
    KvUtilsTest::ScratchFolder scratch;
    // The é checks that the creation handles characters outside ASCII in a nested path.
    const std::wstring deep = scratch / L"a\\b\u00e9\\c";
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(deep, nullptr), S_OK);
    EXPECT_TRUE(CPathUtils::DirectoryExists(deep));
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(deep, nullptr), S_OK) << "existing folder";
    // A trailing separator must not produce an extra empty level or an error.
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(deep + L"\\", nullptr), S_OK) << "trailing separator";
    // An empty path has its own error code rather than succeeding.
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(L"", nullptr), KvUtils::E_PATH_NOTHING_TO_CREATE);

    // A plain file in the way of a folder.
    KvUtilsTest::WriteBytes(scratch / L"file", "x");
    // A file in place of a folder fails with E_FAIL and is not turned into a folder.
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(scratch / L"file\\sub", nullptr), E_FAIL);
    EXPECT_FALSE(CPathUtils::DirectoryExists(scratch / L"file"));

    // A relative single name lands in the current folder.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // If changing folders fails, the ASSERT ends the test before anything is created in the wrong
    // folder.
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));
    EXPECT_EQ(CPathUtils::CreatePathHierarchy(L"relative", nullptr), S_OK);
    // The previous current folder is restored before the check, so that later tests run in their
    // usual folder.
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(CPathUtils::DirectoryExists(scratch / L"relative"));
}

// Each probe drive that really exists is skipped; at least one must be missing for the test to
// mean anything. Each form of the path must end in ERROR_PATH_NOT_FOUND.
TEST(PathUtilsTest, CreatePathHierarchyFailsOnARootThatDoesNotExist)
{
    // A missing drive is its own parent: the climb must end with a failure instead of recursing.
    const wchar_t* missingDrives[] = {L"Q:\\", L"R:\\"};
    int tried = 0;
    for (const wchar_t* drive : missingDrives) {
        if (CPathUtils::DirectoryExists(drive)) continue;
        ++tried;
        EXPECT_EQ(CPathUtils::CreatePathHierarchy(std::wstring(drive) + L"data\\sub", nullptr),
                  HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(CPathUtils::CreatePathHierarchy(drive, nullptr), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(CPathUtils::CreatePathHierarchy(std::wstring(drive, 2), nullptr),
                  HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) << "drive without separator";
    }
    EXPECT_GT(tried, 0) << "every probe drive exists in this prefix";
}

TEST(PathUtilsTest, DirectoryExists)
{
    KvUtilsTest::ScratchFolder scratch;
    KvUtilsTest::WriteBytes(scratch / L"file.txt", "x");
    EXPECT_TRUE(CPathUtils::DirectoryExists(scratch.Path()));
    // A trailing separator on an existing folder still counts as the folder.
    EXPECT_TRUE(CPathUtils::DirectoryExists(scratch.Path() + L"\\"));
    // A plain file is not reported as a folder.
    EXPECT_FALSE(CPathUtils::DirectoryExists(scratch / L"file.txt"));
    EXPECT_FALSE(CPathUtils::DirectoryExists(scratch / L"missing"));
}

} // namespace
