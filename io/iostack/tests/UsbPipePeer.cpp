/*
 * Serves named-pipe instances at one path from kListeners threads until the destructor signals
 * m_stop. Each listener loops: it creates an overlapped instance, waits for a client or the stop
 * event, hands a connected client to Handle, then disconnects and closes the instance before
 * making a new one. Handle collects a connection's bytes and appends them to m_connections under
 * m_lock. Depending on the options, it writes one answer after the first bytes arrive or holds the
 * connection without reading. The constructor returns only after every listener has reported its
 * first instance, and the destructor joins all threads before closing m_stop.
 */
#include "io/iostack/tests/UsbPipePeer.h"

#include <chrono>

namespace KvUsbTest {

namespace {
// A closed connection's instance takes a moment to listen again, while a channel's probe and its
// real open come back to back: enough instances wait that one is always free.
const int kListeners = 8;

// Waits for an overlapped operation or the stop event; true when the operation completed.
bool WaitFor(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, DWORD& count)
{
    // The operation's event comes first, so only WAIT_OBJECT_0 means it completed; the stop event
    // or a failed wait both take the cancel path.
    const HANDLE events[] = {overlapped.hEvent, stop};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // The overlapped block and the caller's buffer live on the caller's stack, so the blocking
        // GetOverlappedResult waits until the cancelled I/O has really finished before they go out
        // of scope.
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &count, FALSE) != FALSE;
}
} // namespace

std::wstring PipePathFor(const wchar_t* function, const wchar_t* interfaceClass)
{
    // InterlockedIncrement gives each call in a process its own serial and the process id
    // separates processes, so no two tests share a pipe name.
    static LONG s_serial = 0;
    wchar_t text[256] = {};
    // The buffer is zero-filled and at most 255 characters are written, so the last character
    // stays a terminator even when _snwprintf truncates.
    _snwprintf(text, 255, L"\\\\.\\pipe\\usb#vid_7001&pid_1234&%s#%lu&%ld#%s", function,
               static_cast<unsigned long>(GetCurrentProcessId()), static_cast<long>(InterlockedIncrement(&s_serial)), interfaceClass);
    return text;
}

CPipePeer::CPipePeer(const std::wstring& path, PipePeerOptions options)
    : m_path(path), m_options(std::move(options)), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // Every thread captures this; m_stop was already created in the initializer list, so no
    // listener can see an empty handle.
    for (int i = 0; i < kListeners; ++i)
        m_threads.emplace_back([this] { Serve(); });
    // A client looks for an instance at once: wait until every listener has made its first one (a
    // loaded machine took longer than any fixed pause). A listener that failed counts as well.
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate guards against spurious wake-ups, and the 60-second cap lets the constructor
    // return even if the count never reaches kListeners.
    m_listening.wait_for(lock, std::chrono::seconds(60), [this] { return m_firstInstances == kListeners; });
}

CPipePeer::~CPipePeer()
{
    // A manual-reset event stays set, so it wakes every WaitFor and every neverRead wait in all
    // threads at once; the joins finish before the handle they wait on is closed.
    SetEvent(m_stop);
    for (std::thread& thread : m_threads)
        thread.join();
    CloseHandle(m_stop);
}

std::vector<std::vector<uint8_t>> CPipePeer::Connections()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy taken under the lock, so a test can inspect it while listeners keep
    // appending.
    return m_connections;
}

int CPipePeer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connected;
}

void CPipePeer::CountFirstInstance()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_firstInstances;
    }
    // Notifying after the lock is released lets the waiting constructor take m_lock without
    // blocking again.
    m_listening.notify_all();
}

void CPipePeer::Serve()
{
    bool first = true;
    while (WaitForSingleObject(m_stop, 0) == WAIT_TIMEOUT) {
        // PIPE_UNLIMITED_INSTANCES lets all listeners hold instances of the same name at once;
        // both directions get the buffer size from the options.
        const HANDLE pipe = CreateNamedPipeW(m_path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                             m_options.pipeBufferBytes, m_options.pipeBufferBytes, 0, nullptr);
        // The first attempt is counted before the INVALID_HANDLE_VALUE check, so a listener whose
        // creation failed still releases the constructor.
        if (first) {
            first = false;
            CountFirstInstance();
        }
        // A failed creation ends this listener for good; the others go on serving.
        if (pipe == INVALID_HANDLE_VALUE)
            return;
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD count = 0;
        // ERROR_PIPE_CONNECTED means a client arrived between creation and ConnectNamedPipe; that
        // is a connection, not a failure.
        bool connected = ConnectNamedPipe(pipe, &overlapped) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
        if (!connected && GetLastError() == ERROR_IO_PENDING)
            connected = WaitFor(pipe, overlapped, m_stop, count);
        CloseHandle(overlapped.hEvent);
        if (connected)
            Handle(pipe);
        // Each instance serves one client; the loop then makes a fresh instance.
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
}

void CPipePeer::Handle(HANDLE pipe)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_connected;
    }
    std::vector<uint8_t> received;
    if (m_options.neverRead) {
        // The peer holds the connection open until stop and reads nothing, so the client's writes
        // fill the pipe buffer; the connection is still recorded, with no bytes.
        WaitForSingleObject(m_stop, INFINITE);
    } else {
        std::vector<uint8_t> buffer(65536);
        // An empty answer means there is nothing to send, so it counts as already answered.
        bool answered = m_options.answer.empty();
        for (;;) {
            OVERLAPPED overlapped = {};
            overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            DWORD count = 0;
            bool ok = ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, &overlapped) != FALSE;
            if (!ok && GetLastError() == ERROR_IO_PENDING)
                ok = WaitFor(pipe, overlapped, m_stop, count);
            CloseHandle(overlapped.hEvent);
            // A failed read, a zero-byte read or a stop ends the connection once the client has
            // closed or the pipe broke.
            if (!ok || count == 0)
                break;
            received.insert(received.end(), buffer.begin(), buffer.begin() + count);
            // The answer goes out after the first successful read, whatever those bytes were, and
            // at most once per connection.
            if (!answered) {
                answered = true;
                OVERLAPPED write = {};
                write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                DWORD written = 0;
                if (!WriteFile(pipe, m_options.answer.data(), static_cast<DWORD>(m_options.answer.size()), &written, &write) &&
                    GetLastError() == ERROR_IO_PENDING)
                    WaitFor(pipe, write, m_stop, written);
                CloseHandle(write.hEvent);
            }
        }
    }
    // The bytes are appended only when the connection ends, so Connections lists connections in
    // the order they ended.
    std::lock_guard<std::mutex> lock(m_lock);
    m_connections.push_back(std::move(received));
}

} // namespace KvUsbTest
