// The one guard every caller uses to change a connection's time-outs for a while.
#include <gtest/gtest.h>

#include <vector>

#include "io/httpclient/HttpClient.h"
#include "io/iostack/ScopedTimeouts.h"

using namespace KvIOStack;

namespace {

class ScopedTimeouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection is never opened: the tests only set and read its time-outs.
        m_connection = CHTTPClient::CreateNewConnection(false, L"127.0.0.1:9");
        ASSERT_NE(nullptr, m_connection);
        // Every case starts from, and must end back at, 1000, 2000 and 3000 ms for open, read and
        // write.
        Use(1000, 2000, 3000);
    }
    void TearDown() override
    {
        // Null when CreateNewConnection failed and SetUp stopped at its assertion.
        if (m_connection)
            m_connection->Dispose();
    }
    void Use(DWORD open, DWORD read, DWORD write)
    {
        m_connection->SetOpenTimeout(open);
        m_connection->SetReadTimeout(read);
        m_connection->SetWriteTimeout(write);
    }
    std::vector<DWORD> Now()
    {
        return {m_connection->GetOpenTimeout(), m_connection->GetReadTimeout(), m_connection->GetWriteTimeout()};
    }

    IDeviceConnection* m_connection = nullptr;
};

TEST_F(ScopedTimeouts, SetAndAtLeastHoldForTheScopeAndTheOldValuesComeBack)
{
    // Set replaces in either direction but ignores 0; AtLeast raises only a lower value (open 1000
    // and read 2000 become 2500, write 3000 stays); a second change of the same time-out keeps the
    // first saved value, so read ends at 2000, not 7.
    struct Case {
        const char* proves;
        void (*change)(CScopedTimeouts&);
        std::vector<DWORD> during;
    } const cases[] = {
        {"Set changes the time-out", [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Read, 10000); }, {1000, 10000, 3000}},
        {"Set also lowers", [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Write, 5); }, {1000, 2000, 5}},
        {"Set with 0 leaves it alone",
         [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Read, 0).Set(CScopedTimeouts::Write, 0); }, {1000, 2000, 3000}},
        {"AtLeast raises a lower one only",
         [](CScopedTimeouts& t) {
             t.AtLeast(CScopedTimeouts::Open, 2500).AtLeast(CScopedTimeouts::Read, 2500).AtLeast(CScopedTimeouts::Write, 2500);
         },
         {2500, 2500, 3000}},
        {"a second change keeps the first saved value",
         [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Read, 7).Set(CScopedTimeouts::Read, 9); }, {1000, 9, 3000}},
    };
    for (const Case& c : cases) {
        {
            // A fresh guard for each case, in its own block, so its destructor has run before the
            // check below.
            CScopedTimeouts timeouts(m_connection);
            c.change(timeouts);
            EXPECT_EQ(c.during, Now()) << c.proves;
        }
        EXPECT_EQ((std::vector<DWORD>{1000, 2000, 3000}), Now()) << c.proves;
    }
}

TEST_F(ScopedTimeouts, WhatTheGuardDidNotChangeStaysAsTheCallerSetsIt)
{
    {
        CScopedTimeouts timeouts(m_connection);
        // The guard restores only the read time-out it changed; the write time-out set around it
        // stays at 4000.
        timeouts.Set(CScopedTimeouts::Read, 10000);
        m_connection->SetWriteTimeout(4000);
    }
    EXPECT_EQ((std::vector<DWORD>{1000, 2000, 4000}), Now());
}

TEST_F(ScopedTimeouts, ZeroComesBackAndAMemberGuardMovesToAnotherConnection)
{
    // All zeros, to show that a saved 0 comes back as 0.
    Use(0, 0, 0);
    // A second connection the test owns: it must outlive the guard, whose end still restores on
    // it, so it is disposed only after the block.
    IDeviceConnection* other = CHTTPClient::CreateNewConnection(false, L"127.0.0.1:9");
    ASSERT_NE(nullptr, other);
    other->SetReadTimeout(50);
    {
        CScopedTimeouts timeouts;
        timeouts.AtLeast(CScopedTimeouts::Read, 100);  // no connection yet: nothing to change
        timeouts.Attach(m_connection);
        timeouts.AtLeast(CScopedTimeouts::Open, 100).AtLeast(CScopedTimeouts::Read, 100);
        EXPECT_EQ((std::vector<DWORD>{100, 100, 0}), Now());
        timeouts.Attach(other);
        EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), Now()) << "the first connection's zeros come back";
        timeouts.AtLeast(CScopedTimeouts::Read, 100);
        EXPECT_EQ(100u, other->GetReadTimeout());
        timeouts.Restore();
        EXPECT_EQ(50u, other->GetReadTimeout());
        // Restore does not detach the guard: this Set to 70 is undone again when the scope ends,
        // giving 50.
        timeouts.Set(CScopedTimeouts::Read, 70);
    }
    EXPECT_EQ(50u, other->GetReadTimeout()) << "the end of the scope restores too";
    other->Dispose();
}

} // namespace
