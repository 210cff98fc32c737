#pragma once
// What pen alignment and scan calibration share: the calibration session on the printer (a
// CalibrationState command POSTed to start a calibration job, PUT to the session to move it on)
// and the job that follows it. The
// two jobs differ in the calibration-state documents they read and write (the Scan twins for scan
// calibration) and in the state that counts as idle after a cancel.
#include "config/DeviceJobSupport.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <memory>
#include <string>

#include "confighelpers/CalibrationStateHelper.h"
#include "documents/ManifestInformation.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

class CCalibrationJobBase : public CDeviceJobBase {
public:
    static constexpr DWORD kConnectionTimeoutFloorMs = 10000;
    static constexpr DWORD kTransientBusyWaitMs = 5000;
    static constexpr DWORD kPollIntervalMs = 500;
    static constexpr DWORD kInactiveWaitMs = 10000;

    // scan: the job reads and writes the Scan twins of the calibration-state documents.
    explicit CCalibrationJobBase(bool scan);

    HRESULT InitializeJob(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                          KvIOStack::IHTTPClient* client, const CManifestInformation& manifest);

    const std::wstring& SessionUri() const { return m_wstrSessionUri; }
    bool InSession() const { return m_bInSession; }

protected:
    HRESULT EndSession();
    HRESULT GetDeviceState(bool& idle, KvUtils::CProgressAggregator* progress);
    HRESULT ReadJobState(int32_t* state);
    HRESULT ReadCalibrationState(int32_t* state, KvUtils::CProgressAggregator* progress);
    HRESULT HandleSession(int32_t calibrationState, KvUtils::CProgressAggregator* progress);
    HRESULT StartTransactedJob(IXmlDocument* command, const std::wstring& uri, std::wstring& location);
    HRESULT UpdateTransactedJob(IXmlDocument* command, const std::wstring& uri);
    HRESULT HandleTransactedJob(bool start, IXmlDocument* command, const std::wstring& uri, std::wstring& location);
    HRESULT ReadJobInfo(const std::wstring& jobUrl, int32_t& jobState, int32_t& calibrationState, std::wstring& sessionUri);
    void WaitForInactiveCalibrationState();
    HRESULT FindActiveJob(KvUtils::IProgress* progress);
    HRESULT CancelJob();
    // Starts a calibration in the target state; a printer still in one of the two stale states
    // first has its waiting job found and cancelled.
    HRESULT StartSession(int32_t staleState1, int32_t staleState2, int32_t targetState, KvUtils::IProgress* progress);
    // Waits on the job, then wants the calibration valid.
    HRESULT WaitOnJobThenValid(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress);

    std::wstring m_wstrSessionUri;
    bool m_bInSession = false;
    int32_t m_lJobState = 0;
    int32_t m_lCalibrationState = 0;
    std::unique_ptr<CConfigDataAdaptorCalibrationStateHelper> m_pStateHelper;
    CManifestInformation m_CalibrationManifest;

private:
    const bool m_bScan;
};

} // namespace KvDeviceModel
