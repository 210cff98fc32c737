/*
 * Implements the shared test helpers. RemoveTree deletes a folder and its contents through the
 * shell's file operation, and ScratchFolder uses it both before creating its folder and when
 * destroyed. The file helpers write and read raw bytes with the Win32 file calls, so a test
 * controls every byte, BOM included. ScriptedKernelApi answers with its scripted module name,
 * command line or UI language, and falls back to the real CKernelApi when that value is left empty
 * or zero.
 */
#include "foundation/utils/tests/UtilsTestSupport.h"

#include <shellapi.h>

#include <fstream>
#include <vector>

namespace KvUtilsTest {

void RemoveTree(const std::wstring& path)
{
    // SHFileOperation wants a double-terminated list.
    std::vector<wchar_t> from(path.begin(), path.end());
    // The first terminator ends the single path and the second ends the list, which c_str alone
    // cannot supply.
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    // No confirmation or progress dialog appears; the result is not checked, so removing a folder
    // that is not there passes silently.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

ScratchFolder::ScratchFolder(const std::wstring& tag)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process-wide counter gives two folders with the same tag different names, e.g.
    // ..._1234_1 and ..._1234_2, even when created on different threads.
    static LONG s_counter = 0;
    m_path = std::wstring(temp) + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&s_counter));
    // Clears whatever an earlier process with the same id and count left at this path.
    RemoveTree(m_path);
    MakeFolder(m_path);
}

ScratchFolder::~ScratchFolder() { RemoveTree(m_path); }

void MakeFolder(const std::wstring& path)
{
    // An existing folder is accepted; a failing ASSERT here returns only from this helper, not
    // from the calling test.
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << "folder";
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after CloseHandle so the handle is closed even on a short write.
    ASSERT_EQ(written, bytes.size());
}

void WriteUtf16File(const std::wstring& path, const std::wstring& text)
{
    // FF FE marks UTF-16 little-endian; the text's bytes follow as they lie in memory, with no
    // terminator.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    WriteBytes(path, bytes);
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened reads as an empty string.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

DWORD ScriptedKernelApi::GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (moduleFileName.empty()) return CKernelApi::GetModuleFileName(module, buffer, size);
    // size counts characters including the terminator, so a 10-character name needs a size of at
    // least 11; otherwise 0 is returned.
    if (moduleFileName.size() >= size) return 0;
    wcscpy(buffer, moduleFileName.c_str());
    return static_cast<DWORD>(moduleFileName.size());
}

LPWSTR ScriptedKernelApi::GetCommandLine()
{
    // Hands out a writable pointer into the member string, valid while commandLine is not changed.
    return commandLine.empty() ? CKernelApi::GetCommandLine() : &commandLine[0];
}

LANGID ScriptedKernelApi::GetUserDefaultUILanguage()
{
    return userLanguage == 0 ? CKernelApi::GetUserDefaultUILanguage() : userLanguage;
}

} // namespace KvUtilsTest
