#pragma once
// The application object that the entry point drives, and the factory that builds it with its
// mediator.
#include <windows.h>

#include <string>

#include "app/Mediator.h"

namespace KvBusinessLogic
{

// Forwards each step of the fixed life cycle to the mediator.
class CBusinessLogic
{
public:
    explicit CBusinessLogic(CMediator* mediator);
    virtual ~CBusinessLogic();
    virtual HRESULT LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded);
    virtual HRESULT Init();
    virtual HRESULT Run(bool threaded);
    virtual HRESULT DeInit();
    virtual void SetPseudo(bool pseudo);
    virtual void SetCommandLine(const wchar_t* commandLine);

private:
    CMediator* m_mediator;
};

// What the entry point hands to the life cycle.
struct LifeCycleArguments
{
    bool pseudo = false;                 // option "pseudo" present
    std::wstring libraryPath;            // the user-interface library to load
    const wchar_t* commandLine = nullptr; // the raw text Windows handed to the entry point
};

// Drives the application object through Init, SetPseudo, SetCommandLine, LoadUI, Run and DeInit. The
// result is the code of the first step that failed, else that of Run; a failed Init skips everything
// after it, a failed LoadUI skips Run but not DeInit.
int RunLifeCycle(CBusinessLogic& businessLogic, const LifeCycleArguments& arguments);

// Owns the application object and the mediator; built on the entry point's stack. The mediator is
// destroyed first, the application object last.
template <class Mediator>
class CBusinessLogicFactory
{
public:
    CBusinessLogicFactory() : m_businessLogic(&m_mediator) {}
    virtual ~CBusinessLogicFactory() {}
    virtual CBusinessLogic& GetBusinessLogic() { return m_businessLogic; }

    CBusinessLogicFactory(const CBusinessLogicFactory&) = delete;
    CBusinessLogicFactory& operator=(const CBusinessLogicFactory&) = delete;

protected:
    Mediator& GetMediator() { return m_mediator; }

private:
    CBusinessLogic m_businessLogic;
    Mediator m_mediator;
};

} // namespace KvBusinessLogic
