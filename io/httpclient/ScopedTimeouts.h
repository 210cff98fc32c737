#pragma once
// A client's open, read and write time-outs changed for a while: a scan, a slow manifest, a PUT or
// a whole maintenance job. Every change and the restore work on the connection the client holds at
// that moment, never on one kept from before: a printer that answers "Connection: close" makes the
// client open a replacement (which takes over the time-outs of the one it replaces) and release the
// old connection. Only the time-outs the guard changed are put back, each to the value it had before
// the guard's first change to it (0 included: a connection without a time-out gets none back). That
// is also the value a replacement made meanwhile would have had without the guard, so the client's
// connection ends with its own settings on every path out.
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
            Change(which, ms);
        return *this;
    }
    // Raises the time-out to ms when it is lower.
    CScopedTimeouts& AtLeast(Which which, DWORD ms)
    {
        IDeviceConnection* connection = Connection();
        if (connection && Get(connection, which) < ms)
            Change(which, ms);
        return *this;
    }
    void Restore()
    {
        IDeviceConnection* connection = Connection();
        for (int which = Open; which <= Write; ++which) {
            if (m_changed[which] && connection)
                Put(connection, static_cast<Which>(which), m_saved[which]);
            m_changed[which] = false;
        }
    }
    // Puts back what it changed on the client it had, then works on this one.
    void Attach(IHTTPClient* client)
    {
        Restore();
        m_pClient = ClientRef::Share(client);
    }

private:
    IDeviceConnection* Connection() const { return m_pClient ? m_pClient->GetDeviceConnection() : nullptr; }

    void Change(Which which, DWORD ms)
    {
        IDeviceConnection* connection = Connection();
        if (connection == nullptr)
            return;
        if (!m_changed[which]) {
            m_saved[which] = Get(connection, which);
            m_changed[which] = true;
        }
        Put(connection, which, ms);
    }
    static DWORD Get(IDeviceConnection* connection, Which which)
    {
        switch (which) {
        case Open: return connection->GetOpenTimeout();
        case Read: return connection->GetReadTimeout();
        default: return connection->GetWriteTimeout();
        }
    }
    static void Put(IDeviceConnection* connection, Which which, DWORD ms)
    {
        switch (which) {
        case Open: connection->SetOpenTimeout(ms); break;
        case Read: connection->SetReadTimeout(ms); break;
        default: connection->SetWriteTimeout(ms); break;
        }
    }

    ClientRef m_pClient;
    DWORD m_saved[3] = {0, 0, 0};
    bool m_changed[3] = {false, false, false};
};

} // namespace KvIOStack
