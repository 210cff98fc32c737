#pragma once
// The update log's file. Instances in different logon sessions may append to one log at the same
// time (a silent run as SYSTEM beside an administrator's window). Moving to the end and then
// writing, as the C run-time library's append mode does, lets two processes write at one place, one
// line over the other. So the file is opened for appending only, which makes the system put every
// write at the end of the file, and each text goes out in one write, while the writer holds a lock
// of the file that every instance takes for its writes: where the system carries out an appending
// write as two steps (Wine finds the end, then writes there), the lock keeps the steps of two
// processes apart.
#include <windows.h>

#include <string>

namespace KvTessaro
{

class CUpdateLogFile
{
public:
    CUpdateLogFile() = default;
    ~CUpdateLogFile();
    CUpdateLogFile(const CUpdateLogFile&) = delete;
    CUpdateLogFile& operator=(const CUpdateLogFile&) = delete;

    // Opens the file, made when missing, never shortened; false when it cannot be opened (the error
    // is in GetLastError). An open file stays as it is.
    bool Open(const std::wstring& path);
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    // The text in the system's ANSI code page with CR LF line ends, in one write at the end of the file.
    bool Append(const std::wstring& text);
    void Close();

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

} // namespace KvTessaro
