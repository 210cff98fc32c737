#pragma once
// The business-logic framework: the mediator that drives one program through Init, LoadUI, Run and
// Deinit, running its main loop on the calling thread with a command thread beside it.
#include <windows.h>

#include <set>
#include <string>

#include "app/UISeam.h"

namespace KvBusinessLogic
{

class CUIFeatures : public IUIFeatures
{
public:
    CUIFeatures();
    virtual ~CUIFeatures();
    bool IsFeatureSupported(int feature) override;

private:
    std::set<int> m_features; // nothing in this program adds to it
};

// The mediator is itself the command queue that its command thread serves.
class CMediator : public CCommandReceiver
{
public:
    explicit CMediator(CUIColleague* colleague);
    ~CMediator() override;

    virtual HRESULT LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded) = 0;
    virtual HRESULT Init() = 0;
    virtual void Deinit() = 0;
    virtual HRESULT Main(void* argument);
    virtual HRESULT Main() = 0;
    virtual HRESULT Run(bool threaded);
    virtual HRESULT GetFeatures(void* argument);
    virtual bool GetPseudo();
    virtual void SetPseudo(bool pseudo);
    virtual const wchar_t* GetCommandLine();
    virtual void SetCommandLine(const wchar_t* commandLine);

    CUIColleague* GetColleague() const { return m_colleague; }

protected:
    IUIFeatures* GetFeaturesObject() { return &m_features; }

private:
    static unsigned __stdcall CommandThreadStub(void* mediator);
    HRESULT RunGuarded(bool threaded);
    HRESULT RunMainWithCommandThread();
    HRESULT RunMainInApartment();

    CUIColleague* m_colleague;
    CUIFeatures m_features;
    HANDLE m_commandThread;
    bool m_pseudoMode;
    const wchar_t* m_commandLine; // not copied
};

// Binds a mediator class to its colleague class; the colleague object lives inside the mediator.
template <class Colleague, class Mediator>
class CMediatorTemplate : public CMediator
{
public:
    CMediatorTemplate() : CMediator(&m_colleagueObject), m_colleagueObject(static_cast<Mediator*>(this)) {}

    HRESULT LoadUI(const std::wstring& uiArgument, const std::wstring& libraryPath, bool threaded) override
    {
        m_uiArgument = uiArgument;
        return m_colleagueObject.LoadUI(uiArgument, libraryPath, threaded);
    }

protected:
    Colleague& GetColleagueObject() { return m_colleagueObject; }

private:
    Colleague m_colleagueObject;
    std::wstring m_uiArgument;
};

} // namespace KvBusinessLogic
