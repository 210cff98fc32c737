/*
 * Exposes scan calibration through IScanCalibration by forwarding each call to a
 * CCalibrationJobBase helper: starting, reading the job and calibration states, waiting,
 * cancelling, finding an active job and closing the session. Initialize is declared on the class,
 * not on the interface, and passes the device, XML document factory and cache, HTTP client and
 * manifest to the base through InitializeJob. The class also takes IDisposableImpl, so a holder
 * releases it with Dispose.
 */
#pragma once
// Scan calibration: a calibration job started in the state Scanning and followed until the
// printer reports the calibration valid, over the same calibration session as pen alignment.
#include "config/CalibrationJobBase.h"  // Winsock 2 before windows.h

#include "foundation/utils/Disposable.h"

namespace KvDeviceModel {

class IScanCalibration : public virtual IDisposable {
public:
    virtual ~IScanCalibration() {}
    virtual HRESULT StartScanCalibration(KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(int32_t* state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetScanCalibrationState(int32_t* state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT WaitOnCalibration(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) = 0;
    virtual HRESULT CancelScanCalibration(KvUtils::IProgress* progress) = 0;
    virtual HRESULT FindActiveSession(KvUtils::IProgress* progress) = 0;
    virtual void FinishScanCalibration() = 0;
};

class CScanCalibration : public IScanCalibration, public CCalibrationJobBase, public IDisposableImpl {
public:
    CScanCalibration() : CCalibrationJobBase(true) {}
    ~CScanCalibration() override = default;

    HRESULT StartScanCalibration(KvUtils::IProgress* progress) override;
    // The progress argument is ignored; the state comes straight from ReadJobState.
    HRESULT GetJobState(int32_t* state, KvUtils::IProgress*) override { return ReadJobState(state); }
    HRESULT GetScanCalibrationState(int32_t* state, KvUtils::IProgress* progress) override;
    HRESULT WaitOnCalibration(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override
    {
        // Both arguments go unchanged to the base, which waits on the job and then on the
        // calibration becoming valid.
        return WaitOnJobThenValid(untilCompleted, maxTimeMs, progress);
    }
    // Progress is ignored here as well.
    HRESULT CancelScanCalibration(KvUtils::IProgress*) override { return CancelJob(); }
    HRESULT FindActiveSession(KvUtils::IProgress* progress) override { return FindActiveJob(progress); }
    void FinishScanCalibration() override { CallCloseSession(); }
    // Not part of IScanCalibration, so only a caller holding the concrete type can reach it.
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                               KvIOStack::IHTTPClient* client, const CManifestInformation& manifest)
    {
        return InitializeJob(device, factory, cache, client, manifest);
    }
    const char* GetTypeName() override { return "KvDeviceModel::CScanCalibration"; }
};

} // namespace KvDeviceModel
