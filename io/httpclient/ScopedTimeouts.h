#pragma once
// A client's open, read and write time-outs changed for a while: a scan, a slow manifest, a PUT or
// a whole maintenance job. Every change and the restore work on the connection the client holds at
// that moment, never on one kept from before: a printer that answers "Connection: close" makes the
// client open a replacement (which takes over the time-outs of the one it replaces) and release the
// old connection. Only the time-outs the guard changed are put back, each to the value it had before
// the guard's first change to it (0 included: a connection without a time-out gets none back). That
// is also the value a replacement made meanwhile would have had without the guard, so the client's
// connection ends with its own settings on every path out.
//
// Several guards may hold one client at once (two jobs of one service) and end in any order. A
// time-out then has the changes of every guard still alive, applied in the order they were made
// (AtLeast a floor, Set the value itself) on the value it had before the first of them; once the
// last of them has ended, it has that value again.
#include "foundation/utils/Disposable.h"
#include "io/httpclient/HttpClient.h"

namespace KvIOStack {

class CScopedTimeouts {
    typedef KvUtils::TDisposablePtr<IHTTPClient> ClientRef;

public:
    enum Which { Open, Read, Write };

    // Holds a reference on the client for the guard's life; without a client it changes nothing.
    explicit CScopedTimeouts(IHTTPClient* client = nullptr) : m_pClient(ClientRef::Share(client)) {}
    ~CScopedTimeouts() { Restore(); }
    CScopedTimeouts(const CScopedTimeouts&) = delete;
    CScopedTimeouts& operator=(const CScopedTimeouts&) = delete;

    // Sets the time-out; 0 leaves it as it is.
    CScopedTimeouts& Set(Which which, DWORD ms)
    {
        if (ms != 0)
            Change(which, ms, false);
        return *this;
    }
    // Raises the time-out to ms when it is lower, and keeps it there while the guard lives.
    CScopedTimeouts& AtLeast(Which which, DWORD ms)
    {
        Change(which, ms, true);
        return *this;
    }
    // Takes back this guard's changes; the other guards' stay.
    void Restore();
    // Puts back what it changed on the client it had, then works on this one.
    void Attach(IHTTPClient* client)
    {
        Restore();
        m_pClient = ClientRef::Share(client);
    }

private:
    void Change(Which which, DWORD ms, bool atLeast);

    ClientRef m_pClient;
    bool m_changed[3] = {false, false, false};
};

} // namespace KvIOStack
