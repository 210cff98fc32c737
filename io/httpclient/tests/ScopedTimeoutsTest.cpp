// The one guard every caller uses to change the time-outs of a client's connection for a while.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/utils/Disposable.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/ScopedTimeouts.h"

using namespace KvIOStack;

namespace {

void SetTimeouts(IDeviceConnection* connection, DWORD open, DWORD read, DWORD write)
{
    connection->SetOpenTimeout(open);
    connection->SetReadTimeout(read);
    connection->SetWriteTimeout(write);
}

// The tests never navigate, so this address is only stored on the connection.
IDeviceConnection* NewConnection(DWORD open, DWORD read, DWORD write)
{
    IDeviceConnection* connection = CHTTPClient::CreateNewConnection(false, L"127.0.0.1:9");
    if (connection)
        SetTimeouts(connection, open, read, write);
    return connection;
}

// The order open, read, write matches every expected vector in these tests.
std::vector<DWORD> TimeoutsOf(IDeviceConnection* connection)
{
    return {connection->GetOpenTimeout(), connection->GetReadTimeout(), connection->GetWriteTimeout()};
}

// A client on a connection of its own (1000, 2000 and 3000 ms), nothing opened.
class ScopedTimeouts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_client = NewClient(1000, 2000, 3000);
        ASSERT_NE(nullptr, m_client);
    }
    void TearDown() override
    {
        if (m_client)
            m_client->Dispose();
    }
    // The test's own reference to the connection is dropped once the client holds it, so the
    // caller disposes only the returned client.
    static CHTTPClient* NewClient(DWORD open, DWORD read, DWORD write)
    {
        IDeviceConnection* connection = NewConnection(open, read, write);
        if (connection == nullptr)
            return nullptr;
        CHTTPClient* client = new CHTTPClient(connection);
        client->AddRef();
        connection->Dispose();
        return client;
    }
    std::vector<DWORD> Now() { return TimeoutsOf(m_client->GetDeviceConnection()); }

    CHTTPClient* m_client = nullptr;
};

TEST_F(ScopedTimeouts, SetAndAtLeastHoldForTheScopeAndTheOldValuesComeBack)
{
    // Each case changes a fresh guard, checks all three values inside the scope, then checks that
    // the guard's end brought back 1000, 2000 and 3000.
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
             // Open goes from 1000 to 2500 and read from 2000 to 2500, while write stays at 3000
             // because it is already above 2500.
             t.AtLeast(CScopedTimeouts::Open, 2500).AtLeast(CScopedTimeouts::Read, 2500).AtLeast(CScopedTimeouts::Write, 2500);
         },
         {2500, 2500, 3000}},
        {"a second change keeps the first saved value",
         [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Read, 7).Set(CScopedTimeouts::Read, 9); }, {1000, 9, 3000}},
    };
    // In the last case the read value is 9 during the scope but 2000 afterwards, because the guard
    // restores the value it saved before its first change, not the 7.
    for (const Case& c : cases) {
        {
            CScopedTimeouts timeouts(m_client);
            c.change(timeouts);
            EXPECT_EQ(c.during, Now()) << c.proves;
        }
        EXPECT_EQ((std::vector<DWORD>{1000, 2000, 3000}), Now()) << c.proves;
    }
}

// Two guards on the read time-out of a client of its own (2000 ms), such as two jobs of one service,
// ended in the order each row names: while a guard lives its change holds, and once both have ended the client
// has its own value again.
TEST_F(ScopedTimeouts, GuardsOfOneClientEndInAnyOrder)
{
    // Each row runs on a client of its own, so rows cannot affect one another.
    typedef void (*Change)(CScopedTimeouts&);
    const Change raiseTo10000 = [](CScopedTimeouts& t) { t.AtLeast(CScopedTimeouts::Read, 10000); };
    const Change raiseTo20000 = [](CScopedTimeouts& t) { t.AtLeast(CScopedTimeouts::Read, 20000); };
    const Change setTo500 = [](CScopedTimeouts& t) { t.Set(CScopedTimeouts::Read, 500); };
    struct Case {
        const char* proves;
        Change first;
        Change second;
        bool firstEndsFirst;
        DWORD whileBoth;
        DWORD whileOne;
    } const cases[] = {
        {"raises that end in the order they began", raiseTo10000, raiseTo20000, true, 20000, 20000},
        {"raises that end in the reverse order", raiseTo10000, raiseTo20000, false, 20000, 10000},
        {"a lower raise the higher one already met holds once the higher ends", raiseTo20000, raiseTo10000, true,
         20000, 10000},
        {"a value set after a raise holds once the raise ends", raiseTo10000, setTo500, true, 500, 500},
        {"a raise after a value set holds once the set ends", setTo500, raiseTo10000, true, 10000, 10000},
        {"a raise before a value set holds once the set ends", raiseTo10000, setTo500, false, 500, 10000},
    };
    for (const Case& c : cases) {
        CHTTPClient* client = NewClient(1000, 2000, 3000);
        ASSERT_NE(nullptr, client);
        IDeviceConnection* connection = client->GetDeviceConnection();
        std::unique_ptr<CScopedTimeouts> first(new CScopedTimeouts(client));
        c.first(*first);
        std::unique_ptr<CScopedTimeouts> second(new CScopedTimeouts(client));
        c.second(*second);
        EXPECT_EQ(c.whileBoth, connection->GetReadTimeout()) << c.proves;
        (c.firstEndsFirst ? first : second).reset();
        EXPECT_EQ(c.whileOne, connection->GetReadTimeout()) << c.proves;
        // Resetting a pointer that is already empty does nothing, so both guards have ended after
        // these two lines whichever ended first.
        first.reset();
        second.reset();
        EXPECT_EQ((std::vector<DWORD>{1000, 2000, 3000}), TimeoutsOf(connection)) << c.proves;
        client->Dispose();
    }
}

TEST_F(ScopedTimeouts, WhatTheGuardDidNotChangeStaysAsTheCallerSetsIt)
{
    {
        CScopedTimeouts timeouts(m_client);
        timeouts.Set(CScopedTimeouts::Read, 10000);
        // The write time-out is changed directly, not through the guard, so the guard leaves it at
        // 4000 and restores only the read value.
        m_client->GetDeviceConnection()->SetWriteTimeout(4000);
    }
    EXPECT_EQ((std::vector<DWORD>{1000, 2000, 4000}), Now());
}

TEST_F(ScopedTimeouts, ZeroComesBackAndAMemberGuardMovesToAnotherClient)
{
    SetTimeouts(m_client->GetDeviceConnection(), 0, 0, 0);
    CHTTPClient* other = NewClient(0, 50, 0);
    ASSERT_NE(nullptr, other);
    {
        // A guard made without a client ignores changes until Attach gives it one.
        CScopedTimeouts timeouts;
        timeouts.AtLeast(CScopedTimeouts::Read, 100);  // no client yet: nothing to change
        timeouts.Attach(m_client);
        timeouts.AtLeast(CScopedTimeouts::Open, 100).AtLeast(CScopedTimeouts::Read, 100);
        EXPECT_EQ((std::vector<DWORD>{100, 100, 0}), Now());
        // Attaching to another client first restores the previous client's saved values, here all
        // zeros.
        timeouts.Attach(other);
        EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), Now()) << "the first client's zeros come back";
        timeouts.AtLeast(CScopedTimeouts::Read, 100);
        EXPECT_EQ(100u, other->GetDeviceConnection()->GetReadTimeout());
        // Restore puts back the 50 ms, and the later Set is undone again when the scope ends.
        timeouts.Restore();
        EXPECT_EQ(50u, other->GetDeviceConnection()->GetReadTimeout());
        timeouts.Set(CScopedTimeouts::Read, 70);
    }
    EXPECT_EQ(50u, other->GetDeviceConnection()->GetReadTimeout()) << "the end of the scope restores too";
    other->Dispose();
}

// The client replaces its connection as after a "Connection: close": the replacement takes over
// the time-outs the guard raised, and the one given up is left alone from then on.
TEST_F(ScopedTimeouts, ChangesAndTheRestoreReachTheConnectionTheClientHoldsThen)
{
    IDeviceConnection* givenUp = m_client->GetDeviceConnection();
    // The extra reference keeps the connection alive after Initialize replaces it, so its values
    // can still be read.
    givenUp->AddRef();
    {
        CScopedTimeouts timeouts(m_client);
        timeouts.AtLeast(CScopedTimeouts::Open, 2500).AtLeast(CScopedTimeouts::Read, 2500);
        IDeviceConnection* replacement =
            NewConnection(givenUp->GetOpenTimeout(), givenUp->GetReadTimeout(), givenUp->GetWriteTimeout());
        ASSERT_NE(nullptr, replacement);
        m_client->Initialize(replacement);
        replacement->Dispose();
        // This change reaches only the connection the client holds now, so the given-up connection
        // keeps its write time-out of 3000.
        timeouts.Set(CScopedTimeouts::Write, 9000);
        EXPECT_EQ((std::vector<DWORD>{2500, 2500, 9000}), Now());
        EXPECT_EQ((std::vector<DWORD>{2500, 2500, 3000}), TimeoutsOf(givenUp));
    }
    EXPECT_EQ((std::vector<DWORD>{1000, 2000, 3000}), Now()) << "what the replacement had without the guard";
    EXPECT_EQ((std::vector<DWORD>{2500, 2500, 3000}), TimeoutsOf(givenUp)) << "a connection given up is not written";
    givenUp->Dispose();
}

TEST_F(ScopedTimeouts, TheGuardKeepsItsClient)
{
    CHTTPClient* client = NewClient(1000, 2000, 3000);
    ASSERT_NE(nullptr, client);
    {
        CScopedTimeouts timeouts(client);
        timeouts.Set(CScopedTimeouts::Read, 10000);
        // This releases the test's reference; the client stays listed in the disposable set until
        // the guard's end gives up the guard's own reference.
        client->Dispose();
        EXPECT_TRUE(KvUtils::CDisposableSet::Contains(client)) << "the guard holds a reference";
        EXPECT_EQ(10000u, client->GetDeviceConnection()->GetReadTimeout());
    }
    EXPECT_FALSE(KvUtils::CDisposableSet::Contains(client)) << "and gives it back at its end";
}

} // namespace
