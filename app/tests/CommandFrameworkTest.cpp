// The command queue as its serving threads see it: order, stop, nesting, failed waits, and commands
// whose work fails.
#include <windows.h>

#include <comdef.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandGuard.h"
#include "app/UISeam.h"

using namespace KvBusinessLogic;

namespace
{

// Records what happened to each command, in order.
struct Journal
{
    // Filled by `Add` from whichever thread runs the commands; in the `CommandFailure` tests that
    // is the receiver's serving thread, and the test reads the list only after `UnInitialize`.
    std::vector<std::string> events;
    CRITICAL_SECTION lock;
    Journal() { InitializeCriticalSection(&lock); }
    ~Journal() { DeleteCriticalSection(&lock); }
    // The critical section keeps two `push_back` calls from interleaving when commands run on a
    // thread other than the test's own.
    void Add(const std::string& event)
    {
        EnterCriticalSection(&lock);
        events.push_back(event);
        LeaveCriticalSection(&lock);
    }
};

// The receiver hands each finished or dropped command to its invoker's `Delete`. Recording there
// shows every command's end and its result code, including commands that never ran.
class CJournalInvoker : public CCommandInvoker
{
public:
    explicit CJournalInvoker(Journal& journal) : m_journal(journal) {}
    void Delete(CCommand* command) override;

private:
    Journal& m_journal;
};

class CNamedCommand : public CCommand
{
public:
    CNamedCommand(CCommandReceiver* receiver, CCommandInvoker* invoker, Journal& journal, std::string name,
                  std::function<HRESULT()> work = nullptr)
        : CCommand(receiver, invoker), m_journal(journal), m_name(std::move(name)), m_work(std::move(work))
    {
    }
    // "run" is written before the work starts, so a command whose work throws or faults still
    // leaves its entry.
    void Execute() override
    {
        m_journal.Add("run " + m_name);
        // `RunCommandWork` turns the work's return value, exception or hardware fault into the
        // code kept in `m_result`; a command without work keeps its result at zero.
        if (m_work)
            m_result = RunCommandWork(L"test work", m_work);
    }
    const std::string& Name() const { return m_name; }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<HRESULT()> m_work;
};

void CJournalInvoker::Delete(CCommand* command)
{
    // The `static_cast` holds only because every command queued with this invoker in this file is
    // a `CNamedCommand`.
    CNamedCommand* named = static_cast<CNamedCommand*>(command);
    char result[32];
    // Eight upper-case hex digits, so `S_OK` gives "00000000" and 0x83E8FFF6 gives "83E8FFF6",
    // which is the form the expected strings use.
    sprintf(result, "%08lX", static_cast<unsigned long>(named->GetResult()));
    m_journal.Add("delete " + named->Name() + " " + result);
    delete command;
}

// With `Initialize`, this receiver starts its own serving thread. `IsPaused` answering false keeps
// that thread taking commands without a pause.
class CTestReceiver : public CThreadedCommandReceiver
{
public:
    bool IsPaused() override { return false; }
};

TEST(CommandReceiver, RunsQueuedCommandsInOrderEachFollowedByItsDelete)
{
    Journal journal;
    CJournalInvoker invoker(journal);
    CCommandReceiver receiver;
    ASSERT_EQ(S_OK, receiver.Initialize());
    for (const char* name : {"a", "b", "c"})
        receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, name));
    // On this receiver, each `WaitAndProcess` call runs one queued command on the calling thread,
    // then its `Delete`, and answers `kCommandExecuted`.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CCommandReceiver::kCommandExecuted, receiver.WaitAndProcess());
    EXPECT_EQ((std::vector<std::string>{"run a", "delete a 00000000", "run b", "delete b 00000000", "run c",
                                        "delete c 00000000"}),
              journal.events);
}

TEST(CommandReceiver, StopDropsQueuedCommandsAndEveryLaterWaitAnswersCancelled)
{
    Journal journal;
    CJournalInvoker invoker(journal);
    CCommandReceiver receiver;
    ASSERT_EQ(S_OK, receiver.Initialize());
    // After `Stop`, queued commands go straight to `Delete` with a zero result and never run, so
    // the journal holds no "run" entries.
    receiver.Stop();
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "a"));
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "b"));
    EXPECT_EQ(ERROR_CANCELLED, receiver.WaitAndProcess());
    EXPECT_EQ(ERROR_CANCELLED, receiver.WaitAndProcess());
    EXPECT_EQ((std::vector<std::string>{"delete a 00000000", "delete b 00000000"}), journal.events);
}

TEST(CommandReceiver, CommandQueuedFromInsideACommandRunsAfterIt)
{
    Journal journal;
    CJournalInvoker invoker(journal);
    CCommandReceiver receiver;
    ASSERT_EQ(S_OK, receiver.Initialize());
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "outer", [&] {
        // Queued while "outer" is still running, "inner" waits for the next `WaitAndProcess`
        // instead of running inside the current one.
        receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "inner"));
        return S_OK;
    }));
    EXPECT_EQ(CCommandReceiver::kCommandExecuted, receiver.WaitAndProcess());
    EXPECT_EQ(CCommandReceiver::kCommandExecuted, receiver.WaitAndProcess());
    EXPECT_EQ((std::vector<std::string>{"run outer", "delete outer 00000000", "run inner", "delete inner 00000000"}),
              journal.events);
}

TEST(CommandReceiver, WaitWithoutHandlesFailsAndUnInitializeWithoutThreadAnswersZero)
{
    CCommandReceiver receiver;
    // Without `Initialize` there is nothing to wait on, so the wait fails. A threaded receiver
    // never started answers 0 from `UnInitialize`.
    EXPECT_EQ(CCommandReceiver::kWaitFailed, receiver.WaitAndProcess());
    CTestReceiver threaded;
    EXPECT_EQ(0, threaded.UnInitialize());
    EXPECT_EQ(CCommandReceiver::kWaitFailed, threaded.WaitAndProcess());
}

TEST(CommandReceiver, CommandQueuedBeforeInitializeRunsAtTheFirstAnnouncement)
{
    Journal journal;
    CJournalInvoker invoker(journal);
    CCommandReceiver late;
    // Queued before `Initialize`; the first wait after `Initialize` still runs this command first.
    late.Queue(new CNamedCommand(&late, &invoker, journal, "early"));
    ASSERT_EQ(S_OK, late.Initialize());
    late.Queue(new CNamedCommand(&late, &invoker, journal, "late"));
    EXPECT_EQ(CCommandReceiver::kCommandExecuted, late.WaitAndProcess());
    EXPECT_EQ("run early", journal.events.front());
}

// A failing command reports its own code and the serving thread goes on with the next command.
struct FailureCase
{
    const char* name;
    std::function<HRESULT()> work;
    DWORD expected;
};

class CommandFailure : public ::testing::TestWithParam<FailureCase>
{
};

// The `volatile` parameter keeps the division from being worked out when compiling, so it happens
// at run time and raises the processor's integer-divide exception.
int DivideByZero(volatile int zero)
{
    return 10 / zero;
}

// A returned code passes through as is. A `std` exception or a thrown int gives 574. A
// `_com_error` gives its code's low word, so 0x80070002 gives 2. Faults give their exception
// codes.
const FailureCase kFailureCases[] = {
    {"ResultCodeOfTheWork", [] { return static_cast<HRESULT>(0x83E8FFF6u); }, 0x83E8FFF6u},
    {"StdExceptionGives574", []() -> HRESULT { throw std::runtime_error("boom"); }, 574},
    {"ComErrorGivesItsLowWord", []() -> HRESULT { throw _com_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); }, 2},
    {"AccessViolationGivesItsCode",
     []() -> HRESULT {
         *reinterpret_cast<volatile int*>(0x10) = 1;
         return S_OK;
     },
     0xC0000005u},
    {"DivisionByZeroGivesItsCode", []() -> HRESULT { return DivideByZero(0); }, 0xC0000094u},
    {"UnknownExceptionGives574", []() -> HRESULT { throw 42; }, 574},
};

TEST_P(CommandFailure, IsReportedAndTheQueueGoesOn)
{
    Journal journal;
    CJournalInvoker invoker(journal);
    CTestReceiver receiver;
    ASSERT_EQ(S_OK, receiver.Initialize()); // starts the serving thread
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "failing", GetParam().work));
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "next"));
    // A manual-reset event set by the third command. Commands run in order, so once it is set,
    // "failing" and "next" have both run.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    receiver.Queue(new CNamedCommand(&receiver, &invoker, journal, "signal", [done] {
        SetEvent(done);
        return S_OK;
    }));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 20000));
    receiver.UnInitialize();
    CloseHandle(done);
    char expected[64];
    sprintf(expected, "delete failing %08lX", static_cast<unsigned long>(GetParam().expected));
    // Four entries at least: run failing, delete failing, run next, delete next; "signal" may
    // follow.
    ASSERT_GE(journal.events.size(), 4u);
    EXPECT_EQ("run failing", journal.events[0]);
    EXPECT_EQ(expected, journal.events[1]);
    EXPECT_EQ("run next", journal.events[2]);
}

// Each instance is named after its case's `name`, so a failure names the kind of fault.
INSTANTIATE_TEST_SUITE_P(Commands, CommandFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
