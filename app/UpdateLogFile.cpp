// The update log's file: appending only, one write per text, one writer at a time.
#include "app/UpdateLogFile.h"

namespace KvTessaro
{

namespace
{

// The byte the writers lock: far beyond the end of any log, so no reader ever meets the lock.
constexpr DWORD kLockOffsetLow = 0;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
// A writer holds the lock for one write: waiting longer means it is stuck, and a line written
// without the lock is better than a line lost.
constexpr ULONGLONG kLockWaitMs = 5000;
constexpr DWORD kLockRetryMs = 1;

OVERLAPPED LockPosition()
{
    OVERLAPPED position = {};
    position.Offset = kLockOffsetLow;
    position.OffsetHigh = kLockOffsetHigh;
    return position;
}

// The writers' lock of one log file, taken for the object's lifetime when it can be.
class CAppendLock
{
public:
    explicit CAppendLock(HANDLE file) : m_file(file), m_held(Take()) {}
    ~CAppendLock()
    {
        if (!m_held)
            return;
        OVERLAPPED position = LockPosition();
        UnlockFileEx(m_file, 0, 1, 0, &position);
    }
    CAppendLock(const CAppendLock&) = delete;
    CAppendLock& operator=(const CAppendLock&) = delete;

private:
    bool Take()
    {
        const ULONGLONG deadline = GetTickCount64() + kLockWaitMs;
        for (;;)
        {
            OVERLAPPED position = LockPosition();
            if (LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position))
                return true;
            // Another writer holds it: wait a moment. A file system without locks: write without.
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline)
                return false;
            Sleep(kLockRetryMs);
        }
    }

    HANDLE m_file;
    bool m_held;
};

// The text in the ANSI code page, each "\n" written as CR LF (no ANSI code page has a byte 0x0A
// inside a character).
std::string LogBytes(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], size, nullptr, nullptr);
    std::string bytes;
    bytes.reserve(narrow.size() + narrow.size() / 16);
    for (char c : narrow)
    {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

} // namespace

CUpdateLogFile::~CUpdateLogFile()
{
    Close();
}

bool CUpdateLogFile::Open(const std::wstring& path)
{
    if (IsOpen())
        return true;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the handle can only append, wherever its file
    // pointer stands. Reading is what a lock of the file asks for; nothing is read. Readers and
    // the other instances' handles are welcome, as with the run-time library's files before.
    m_file = CreateFileW(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

bool CUpdateLogFile::Append(const std::wstring& text)
{
    if (!IsOpen())
        return false;
    const std::string bytes = LogBytes(text);
    if (bytes.empty())
        return true;
    CAppendLock lock(m_file);
    DWORD written = 0;
    return WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void CUpdateLogFile::Close()
{
    if (IsOpen())
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

} // namespace KvTessaro
