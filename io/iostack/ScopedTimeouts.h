#pragma once
// A connection's open, read and write time-outs changed for a while: a scan, a slow manifest, a
// PUT or a whole maintenance job. Only the time-outs it changed are put back, each to the value it
// had before the guard's first change to it (0 included: a connection without a time-out gets
// none back), so the connection's own settings survive every path out.
#include "io/iostack/DeviceConnection.h"

namespace KvIOStack {

class CScopedTimeouts {
public:
    enum Which { Open, Read, Write };

    // No reference is added: the connection outlives the guard, or Restore runs while it lives.
    explicit CScopedTimeouts(IDeviceConnection* connection = nullptr) : m_pConnection(connection) {}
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
        if (m_pConnection && Get(which) < ms)
            Change(which, ms);
        return *this;
    }
    void Restore()
    {
        for (int which = Open; which <= Write; ++which) {
            if (m_changed[which])
                Put(static_cast<Which>(which), m_saved[which]);
            m_changed[which] = false;
        }
    }
    // Puts back what it changed on the connection it had, then works on this one.
    void Attach(IDeviceConnection* connection)
    {
        Restore();
        m_pConnection = connection;
    }

private:
    void Change(Which which, DWORD ms)
    {
        if (m_pConnection == nullptr)
            return;
        if (!m_changed[which]) {
            m_saved[which] = Get(which);
            m_changed[which] = true;
        }
        Put(which, ms);
    }
    DWORD Get(Which which)
    {
        switch (which) {
        case Open: return m_pConnection->GetOpenTimeout();
        case Read: return m_pConnection->GetReadTimeout();
        default: return m_pConnection->GetWriteTimeout();
        }
    }
    void Put(Which which, DWORD ms)
    {
        switch (which) {
        case Open: m_pConnection->SetOpenTimeout(ms); break;
        case Read: m_pConnection->SetReadTimeout(ms); break;
        default: m_pConnection->SetWriteTimeout(ms); break;
        }
    }

    IDeviceConnection* m_pConnection;
    DWORD m_saved[3] = {0, 0, 0};
    bool m_changed[3] = {false, false, false};
};

} // namespace KvIOStack
