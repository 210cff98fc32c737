// The test host's stand-in for the program's colleague classes behind the seam: the host binds the
// library itself and drives it, so the program's command queue and loader are not needed here.
// Only what a program side must have to exist is defined, as no-ops.
#include "app/UISeam.h"

namespace KvBusinessLogic {

CCommandInvoker::~CCommandInvoker() = default;
void CCommandInvoker::Delete(CCommand*) {}

CCommandReceiver::CCommandReceiver() : m_queueLock(), m_waitLock(), m_semaphore(nullptr), m_stopEvent(nullptr) {}
CCommandReceiver::~CCommandReceiver() = default;
HRESULT CCommandReceiver::Queue(CCommand*) { return E_NOTIMPL; }
int CCommandReceiver::WaitAndProcess() { return kQueueWasEmpty; }
void CCommandReceiver::Stop() {}
HRESULT CCommandReceiver::Initialize() { return S_OK; }
void CCommandReceiver::CloseHandles() {}

CThreadedCommandReceiver::CThreadedCommandReceiver() : m_thread(nullptr) {}
CThreadedCommandReceiver::~CThreadedCommandReceiver() = default;
HRESULT CThreadedCommandReceiver::Initialize() { return S_OK; }
int CThreadedCommandReceiver::UnInitialize() { return 0; }
int CThreadedCommandReceiver::TargetReceiverThread() { return 0; }

CUIColleague::CUIColleague(CMediator* mediator)
    : m_mediator(mediator), m_library(nullptr), m_ui(nullptr), m_createUIInstance(nullptr),
      m_destroyUIInstance(nullptr), m_initialized(false), m_startupShown(false), m_progressOwner(0),
      m_threaded(false)
{
}
CUIColleague::~CUIColleague() = default;
bool CUIColleague::IsPaused() { return false; }
HRESULT CUIColleague::LoadUI(const std::wstring&, const std::wstring&, bool) { return E_NOTIMPL; }
void CUIColleague::UnloadUI() {}
IUISide* CUIColleague::GetUI() { return m_ui; }
CMediator* CUIColleague::GetMediator() { return m_mediator; }
HRESULT CUIColleague::BeginStartup() { return kNoUserInterface; }
HRESULT CUIColleague::EndStartup() { return kNoUserInterface; }
int CUIColleague::ShowScreen(IUIFeatures*, int, ...) { return kNoUserInterface; }
int CUIColleague::ShowScreenV(IUIFeatures*, int, va_list) { return kNoUserInterface; }
int CUIColleague::HandleRequest(int, ...) { return kNoUserInterface; }
HRESULT CUIColleague::Initialize(bool) { return S_OK; }
void CUIColleague::Delete(CCommand*) {}
const std::wstring& CUIColleague::GetUIArgument() { return m_uiArgument; }
const std::wstring& CUIColleague::GetAppOption() { return m_appOption; }
bool CUIColleague::OnProgress(double, int, va_list) { return true; }
void CUIColleague::BeginProgress(int, int) {}
void CUIColleague::EndProgress(int) {}

} // namespace KvBusinessLogic
