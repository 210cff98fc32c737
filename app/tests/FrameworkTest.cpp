// The fixed life cycle that the entry point drives, and what Run makes of a main loop that fails.
#include <windows.h>

#include <comdef.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BusinessLogic.h"
#include "app/TessaroBusinessLogicFactory.h"

using namespace KvBusinessLogic;

namespace
{

// Declared ahead because the colleague's constructor takes a pointer to this mediator, while the
// mediator names the colleague as a template argument; the constructor is defined once both types
// are complete.
class CScriptedMediator;

// A colleague that never loads a library: LoadUI answers what the test says.
class CScriptedColleague : public CUIColleague
{
public:
    explicit CScriptedColleague(CScriptedMediator* mediator);
};

// Stands in for the real mediator: each overridden step appends its name to calls and answers with
// the result the case set, so a test reads back which steps ran and in what order.
class CScriptedMediator : public CMediatorTemplate<CScriptedColleague, CScriptedMediator>
{
public:
    HRESULT Init() override
    {
        calls.push_back("Init");
        return initResult;
    }
    HRESULT LoadUI(const std::wstring& argument, const std::wstring& path, bool threaded) override
    {
        calls.push_back("LoadUI " + std::string(path.begin(), path.end()) + (threaded ? " threaded" : ""));
        return loadResult;
    }
    HRESULT Run(bool threaded) override
    {
        calls.push_back(std::string("Run") + (threaded ? " threaded" : ""));
        // Only with runMain does the base Run execute, and through it Main; otherwise Run answers
        // runResult at once and Main never runs.
        return runMain ? CMediator::Run(threaded) : runResult;
    }
    void Deinit() override { calls.push_back("Deinit"); }
    using CMediator::Main;
    HRESULT Main() override
    {
        // Records whether the pseudo flag and a command line reached the main loop, so the life
        // cycle's arguments can be checked from inside it.
        calls.push_back(std::string("Main pseudo=") + (GetPseudo() ? "1" : "0") +
                        " text=" + (GetCommandLine() != nullptr ? "set" : "null"));
        // Without a scripted body the loop ends at once with S_OK.
        return main ? main() : S_OK;
    }

    std::vector<std::string> calls;
    HRESULT initResult = S_OK;
    HRESULT loadResult = S_OK;
    HRESULT runResult = S_OK;
    bool runMain = false;
    std::function<HRESULT()> main;
};

CScriptedColleague::CScriptedColleague(CScriptedMediator* mediator) : CUIColleague(mediator) {}

struct LifeCycleCase
{
    const char* name;
    HRESULT initResult;
    HRESULT loadResult;
    HRESULT runResult;
    int exitCode;
    std::vector<std::string> calls;
};

TEST(LifeCycle, StopsAtTheFirstFailedStepAndReturnsItsCode)
{
    // If Init fails with 5, RunLifeCycle stops there, without even Deinit. If LoadUI fails with
    // 126, Run is skipped but Deinit still runs. If every step succeeds, the exit code is Run's
    // 183.
    const LifeCycleCase cases[] = {
        {"all steps succeed: Run's result", S_OK, S_OK, 183, 183, {"Init", "LoadUI ui.dll threaded", "Run threaded", "Deinit"}},
        {"Init fails: nothing else runs", 5, S_OK, S_OK, 5, {"Init"}},
        {"LoadUI fails: Run skipped, Deinit runs", S_OK, 126, S_OK, 126, {"Init", "LoadUI ui.dll threaded", "Deinit"}},
    };
    for (const LifeCycleCase& c : cases)
    {
        CScriptedMediator mediator;
        mediator.initResult = c.initResult;
        mediator.loadResult = c.loadResult;
        mediator.runResult = c.runResult;
        CBusinessLogic businessLogic(&mediator);
        LifeCycleArguments arguments;
        arguments.libraryPath = L"ui.dll";
        EXPECT_EQ(c.exitCode, RunLifeCycle(businessLogic, arguments)) << c.name;
        EXPECT_EQ(c.calls, mediator.calls) << c.name;
    }
}

TEST(LifeCycle, PseudoFlagAndCommandLineReachTheMainLoop)
{
    CScriptedMediator mediator;
    mediator.runMain = true;
    CBusinessLogic businessLogic(&mediator);
    LifeCycleArguments arguments;
    arguments.pseudo = true;
    arguments.commandLine = L"/pseudo";
    EXPECT_EQ(0, RunLifeCycle(businessLogic, arguments));
    // LoadUI shows two blanks because libraryPath was left empty; the exit code 0 is Main's S_OK
    // passed out through Run.
    EXPECT_EQ((std::vector<std::string>{"Init", "LoadUI  threaded", "Run threaded", "Main pseudo=1 text=set", "Deinit"}),
              mediator.calls);
}

struct RunCase
{
    const char* name;
    std::function<HRESULT()> main;
    HRESULT expected;
};

TEST(MediatorRun, TurnsWhatEscapesTheMainLoopIntoTheExitCode)
{
    // Run turns an escaping std::exception, or any other thrown value, into 574. A _com_error
    // becomes the low word of its HRESULT, so E_ACCESSDENIED, 0x80070005, gives 5. An access
    // violation becomes its exception code, 0xC0000005.
    const RunCase cases[] = {
        {"result of the main loop", [] { return static_cast<HRESULT>(183); }, 183},
        {"std::exception gives 574", []() -> HRESULT { throw std::logic_error("main loop"); }, 574},
        {"any other exception gives 574", []() -> HRESULT { throw 42; }, 574},
        {"_com_error gives its low word", []() -> HRESULT { throw _com_error(E_ACCESSDENIED); }, 5},
        {"access violation gives its code",
         []() -> HRESULT {
             *reinterpret_cast<volatile int*>(0x10) = 1;
             // Never reached: the write to address 0x10 raises the access violation first.
             return S_OK;
         },
         static_cast<HRESULT>(0xC0000005u)},
    };
    // The threaded and the direct path of Run must give the same codes.
    for (bool threaded : {true, false})
    {
        for (const RunCase& c : cases)
        {
            CScriptedMediator mediator;
            mediator.runMain = true;
            mediator.main = c.main;
            EXPECT_EQ(c.expected, mediator.Run(threaded)) << c.name << (threaded ? " threaded" : "");
            // The command thread has been joined and the queue handles closed.
            EXPECT_EQ(CCommandReceiver::kWaitFailed, mediator.WaitAndProcess()) << c.name;
        }
    }
}

TEST(UILibraryPath, IsTheProgramPathWithoutExtensionFollowedByUIdll)
{
    // Only the file's extension goes: the dot in the folder name a.b stays, and UI.dll is appended
    // to the bare file name.
    EXPECT_EQ(L"C:\\Tools\\UnitRefreshUI.dll", KvTessaro::DefaultUILibraryPath(L"C:\\Tools\\UnitRefresh.exe"));
    EXPECT_EQ(L"C:\\a.b\\UnitRefreshUI.dll", KvTessaro::DefaultUILibraryPath(L"C:\\a.b\\UnitRefresh.exe"));
}

} // namespace
