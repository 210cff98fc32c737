// File utilities and the system-time wrapper on Wine's real file system.

// First: the wrapper headers bring winsock2.h before windows.h.
#include "foundation/utils/tests/UtilsTestSupport.h"

#include "foundation/utils/FileUtils.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/utils/SystemTimeWrapper.h"

using KvUtils::CFileUtils;
using KvUtilsTest::MakeFolder;
using KvUtilsTest::WriteBytes;

namespace {

// Any attributes count, so unlike FileExists this is also true for a folder.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// root: a.txt, b.ini, sub\c.txt, sub\deeper\d.txt (read-only)
class FileTreeTest : public ::testing::Test {
protected:
    // The read-only attribute on d.txt lets the removal and delete tests show that a read-only
    // file is still removed.
    void SetUp() override
    {
        WriteBytes(m_root / L"a.txt", "a");
        WriteBytes(m_root / L"b.ini", "b");
        MakeFolder(m_root / L"sub");
        MakeFolder(m_root / L"sub\\deeper");
        WriteBytes(m_root / L"sub\\c.txt", "c");
        WriteBytes(m_root / L"sub\\deeper\\d.txt", "d");
        SetFileAttributesW((m_root / L"sub\\deeper\\d.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    }

    // Joining with / gives a full path under the scratch folder, which is also the form the
    // expected lists are built in.
    KvUtilsTest::ScratchFolder m_root;
};

TEST_F(FileTreeTest, EnumerateFiles)
{
    struct Case {
        const char* proves;
        std::wstring folder;
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    } const cases[] = {
        {"pattern selects files, folders never listed", m_root.Path(), L"*", {L"a.txt", L"b.ini"}},
        {"extension pattern", m_root.Path(), L"*.ini", {L"b.ini"}},
        {"folder with trailing separator", m_root.Path() + L"\\", L"*.txt", {L"a.txt"}},
        {"no match", m_root.Path(), L"*.xml", {}},
        {"missing folder", m_root / L"missing", L"*", {}},
    };
    for (const Case& c : cases) {
        // The list is seeded so the test can prove EnumerateFiles appends; the results are sorted
        // because their order is not part of the check, and they must be full paths, with files in
        // subfolders never listed.
        std::vector<std::wstring> files{L"kept"};
        CFileUtils::EnumerateFiles(c.folder, c.pattern, files);
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files.front(), L"kept") << c.proves << ": the list is not cleared";
        files.erase(files.begin());
        std::sort(files.begin(), files.end());
        std::vector<std::wstring> expected;
        for (const std::wstring& name : c.names) expected.push_back(m_root / name);
        EXPECT_EQ(files, expected) << c.proves;
    }
    std::vector<std::wstring> files;
    // An empty folder argument must add nothing at all.
    CFileUtils::EnumerateFiles(L"", L"*", files);
    EXPECT_TRUE(files.empty()) << "empty folder argument";
}

TEST_F(FileTreeTest, FileExists)
{
    struct Case {
        const char* proves;
        std::wstring path;
        bool exists;
    } const cases[] = {
        {"existing file", m_root / L"a.txt", true},
        {"read-only file", m_root / L"sub\\deeper\\d.txt", true},
        {"folder is not a file", m_root / L"sub", false},
        {"missing file", m_root / L"none.txt", false},
        {"a path starting with two backslashes is used as it is", L"\\\\?\\" + (m_root / L"a.txt"), true},
        {"empty", L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CFileUtils::FileExists(c.path), c.exists) << c.proves;
}

TEST_F(FileTreeTest, RemoveDirectoryTreeKeepsFoldersWhenAsked)
{
    // With false only files go, including the read-only one; every folder, the root among them,
    // stays.
    EXPECT_TRUE(CFileUtils::RemoveDirectoryTree(m_root.Path(), false));
    EXPECT_FALSE(Exists(m_root / L"a.txt"));
    EXPECT_FALSE(Exists(m_root / L"sub\\deeper\\d.txt")) << "read-only file deleted";
    EXPECT_TRUE(Exists(m_root / L"sub\\deeper"));
    EXPECT_TRUE(Exists(m_root.Path()));
}

TEST_F(FileTreeTest, RemoveDirectoryTreeRemovesEverything)
{
    EXPECT_TRUE(CFileUtils::RemoveDirectoryTree(m_root.Path(), true));
    EXPECT_FALSE(Exists(m_root.Path()));
    // Once the root is gone a second call returns false, as does an empty path.
    EXPECT_FALSE(CFileUtils::RemoveDirectoryTree(m_root.Path(), true)) << "folder no longer there";
    EXPECT_FALSE(CFileUtils::RemoveDirectoryTree(L"", true));
}

TEST_F(FileTreeTest, RemoveDirectoryTreeGivesUpOnAFolderHeldOpen)
{
    const std::wstring held = m_root / L"sub\\deeper";
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; the open handle is meant
    // to keep the folder from being removed.
    HANDLE handle = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // A probe: if this Wine removes the held folder anyway, the test cannot hold anything, so it
    // closes the handle and skips.
    if (RemoveDirectoryW(held.c_str())) {
        CloseHandle(handle);
        GTEST_SKIP() << "this Wine removes a folder that another handle holds open";
    }
    const DWORD start = GetTickCount();
    EXPECT_FALSE(CFileUtils::RemoveDirectoryTree(m_root.Path(), true));
    // DWORD subtraction keeps elapsed right across a GetTickCount wrap; 1400 sits below the 1500
    // ms of three pauses to leave room for timer granularity.
    const DWORD elapsed = GetTickCount() - start;
    CloseHandle(handle);
    EXPECT_GE(elapsed, 1400u) << "four attempts with three pauses of 500 ms";
    EXPECT_TRUE(Exists(held));
}

TEST_F(FileTreeTest, CreateAndDeleteSingleEntries)
{
    // A non-zero error is planted first, so reading 0 afterwards proves the call cleared it for a
    // folder that already exists.
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(CFileUtils::CreateDirectoryW(m_root / L"sub"));
    EXPECT_EQ(GetLastError(), 0u) << "an existing folder leaves last error 0";
    // The non-ASCII name checks that the wide path reaches the file system intact.
    EXPECT_TRUE(CFileUtils::CreateDirectoryW(m_root / L"new\u00f1"));
    EXPECT_TRUE(Exists(m_root / L"new\u00f1"));
    EXPECT_FALSE(CFileUtils::CreateDirectoryW(m_root / L"missing\\child")) << "parents are not created";

    // The read-only d.txt must still be deleted; a second delete of it and a delete aimed at a
    // folder both return false.
    EXPECT_TRUE(CFileUtils::DeleteFileW(m_root / L"sub\\deeper\\d.txt")) << "read-only";
    EXPECT_FALSE(Exists(m_root / L"sub\\deeper\\d.txt"));
    EXPECT_FALSE(CFileUtils::DeleteFileW(m_root / L"sub\\deeper\\d.txt")) << "already gone";
    EXPECT_FALSE(CFileUtils::DeleteFileW(m_root / L"sub")) << "a folder is not deleted";
}

TEST(SystemTimeWrapperTest, FromFileTimes)
{
    // 2024-02-29 12:34:56.789 UTC, a Thursday.
    SYSTEMTIME known = {2024, 2, 4, 29, 12, 34, 56, 789};
    FILETIME fileTime = {};
    ASSERT_TRUE(SystemTimeToFileTime(&known, &fileTime));
    // The high and low halves joined into one 100-ns count, the same instant as fileTime, so both
    // constructors must give identical fields.
    const long long packed = (static_cast<long long>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;

    struct Case {
        const char* proves;
        KvUtils::SystemTimeWrapper time;
        WORD year, month, dayOfWeek, day, hour, minute, second, milliseconds;
    } const cases[] = {
        {"default is all zero", KvUtils::SystemTimeWrapper(), 0, 0, 0, 0, 0, 0, 0, 0},
        {"from FILETIME", KvUtils::SystemTimeWrapper(fileTime), 2024, 2, 4, 29, 12, 34, 56, 789},
        {"from 64-bit count", KvUtils::SystemTimeWrapper(packed), 2024, 2, 4, 29, 12, 34, 56, 789},
        {"epoch of file times", KvUtils::SystemTimeWrapper(0LL), 1601, 1, 1, 1, 0, 0, 0, 0},
        {"beyond the convertible range is all zero", KvUtils::SystemTimeWrapper(-1LL), 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // Both sides are gathered into arrays so a single message reports a mismatch in any of the
    // eight fields.
    for (const Case& c : cases) {
        const KvUtils::SystemTimeWrapper& t = c.time;
        const WORD got[] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
        const WORD want[] = {c.year, c.month, c.dayOfWeek, c.day, c.hour, c.minute, c.second, c.milliseconds};
        EXPECT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(want))) << c.proves;
    }

    KvUtils::SystemTimeWrapper copy(fileTime);
    KvUtils::SystemTimeWrapper& self = copy;
    // Self-assignment through a reference, which must leave the fields intact.
    copy = self;
    EXPECT_EQ(copy.wYear, 2024);
    KvUtils::SystemTimeWrapper assigned;
    assigned = copy;
    EXPECT_EQ(assigned.wMilliseconds, 789);
}

} // namespace
