#pragma once
// The printer's side of a USB channel for tests: a named pipe whose name carries a device-interface
// path, served by a few listener threads so that a connection's probe-and-reopen always finds a free
// instance. Each connection's bytes are kept; the peer can answer the first bytes it receives, or
// take a connection and never read from it.

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KvUsbTest {

struct PipePeerOptions {
    std::vector<uint8_t> answer;  // written once the first bytes of a connection arrived
    bool neverRead = false;       // hold the connection, read nothing (a stuck printer)
    DWORD pipeBufferBytes = 65536;
};

class CPipePeer {
public:
    CPipePeer(const std::wstring& path, PipePeerOptions options);
    ~CPipePeer();
    CPipePeer(const CPipePeer&) = delete;
    CPipePeer& operator=(const CPipePeer&) = delete;

    // Every connection that ended so far, with the bytes it carried, in the order they ended.
    std::vector<std::vector<uint8_t>> Connections();
    int ConnectionCount();

private:
    void Serve();
    void CountFirstInstance();
    void Handle(HANDLE pipe);

    std::wstring m_path;
    PipePeerOptions m_options;
    HANDLE m_stop;
    std::mutex m_lock;
    std::condition_variable m_listening;
    int m_firstInstances = 0;  // listeners whose first pipe instance exists
    std::vector<std::vector<uint8_t>> m_connections;
    int m_connected = 0;
    std::vector<std::thread> m_threads;
};

// "\\.\pipe\" plus an interface path of the given class, unique per test and process.
std::wstring PipePathFor(const wchar_t* function, const wchar_t* interfaceClass);

} // namespace KvUsbTest
