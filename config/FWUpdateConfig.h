#pragma once
// The configuration service's facade over the printer's own web firmware update: the printer
// looks for an image, downloads and installs it itself. The facade keeps the download session the
// printer opened, so that the wait follows the download this facade started.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <string>

namespace KvDeviceModel {

class IFWUpdateConfig : public virtual IDisposable {
public:
    virtual ~IFWUpdateConfig() {}
    virtual HRESULT CheckWebFWUpdateAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT StartWebFWDownload(KvUtils::IProgress* progress) = 0;
    virtual HRESULT WaitForWebFWDownload(WebFWUpdateState& state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT ResetWebFWUpdateStatus(WebFWUpdateState& state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetAutoWebFWUpdates(bool enable, KvUtils::IProgress* progress) = 0;
    virtual HRESULT WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                                KvUtils::IProgress* progress) = 0;
};

class CFWUpdateConfig : public THttpAdaptorFacade<IFWUpdateConfig> {
public:
    HRESULT CheckWebFWUpdateAvailability(WebFWUpdateState& state, KvUtils::IProgress* progress) override;
    // The session the printer opens replaces any earlier one of this facade.
    HRESULT StartWebFWDownload(KvUtils::IProgress* progress) override;
    // Waits on the session of the last StartWebFWDownload (an empty one when none was started).
    HRESULT WaitForWebFWDownload(WebFWUpdateState& state, KvUtils::IProgress* progress) override;
    HRESULT ResetWebFWUpdateStatus(WebFWUpdateState& state, KvUtils::IProgress* progress) override;
    HRESULT SetAutoWebFWUpdates(bool enable, KvUtils::IProgress* progress) override;
    HRESULT WaitForFWUpdateInstallState(WebFWUpdateState& state, DWORD timeoutMs, DWORD intervalMs,
                                        KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CFWUpdateConfig"; }

private:
    std::wstring m_strSessionUri;
};

} // namespace KvDeviceModel
