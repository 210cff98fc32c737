// CTessaroUI: the program's user-interface object. The program drives the screens through IUISide
// and notifies the dialog on screen through ITessaroUISide; every notification becomes a synchronous
// registered window message to the current dialog.
#pragma once

#include "app/UISeam.h"
#include "ui/mfcui/ProgressDlg.h"
#include "ui/mfcui/UISideFrontEnd.h"

namespace KvTessaroUI {

class CTessaroUI : public KvMfcUi::CUISideFrontEnd<KvTessaro::ITessaroUISide, KvMfcUi::CProgressDlg> {
public:
    typedef KvMfcUi::CUISideFrontEnd<KvTessaro::ITessaroUISide, KvMfcUi::CProgressDlg> FrontEnd;

    CTessaroUI(KvTessaro::ITessaroEXESide* exeSide, CWnd* parent);
    ~CTessaroUI() override;

    // IUISide
    void BeginProgress(int mode) override;
    void EndProgress() override;
    int ShowScreen(KvBusinessLogic::IUIFeatures* features, int screen, va_list args) override;
    bool Progress(double percent, int kind, va_list args) override;

    // ITessaroUISide
    void MediatorUpdate() override;
    void CloseOverallProgressBar() override;
    void EnableDeviceList() override;
    void CloseScreen() override;

    KvTessaro::ITessaroEXESide* GetTessaroExeSide() const { return m_pTessaroExeSide; }

private:
    int ShowMainScreen(bool pseudo);
    int ShowErrorScreen(HRESULT code);
    int ShowStartupScreen();
    void NotifyCurrentDialog(UINT message);

    KvTessaro::ITessaroEXESide* m_pTessaroExeSide;
};

} // namespace KvTessaroUI
