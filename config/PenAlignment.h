/*
 * Declares the pen-alignment interface, a base class that implements every operation on top of the
 * calibration-job base, and one subclass per alignment mode. Each subclass hands one mode constant
 * to the base constructor, which stores it in a const field, and overrides only the operations its
 * mode handles differently. The manual class overrides reading the pattern options, writing the
 * chosen patterns and cancelling. The semi-automatic class overrides starting and the alignment
 * scan, and the automatic class overrides only the wait. Callers use every mode through
 * IPenAlignment, and the base's Initialize receives the device, the XML document factory and
 * cache, the HTTP client and the manifest.
 */
#pragma once
// Pen alignment: the printer prints alignment patterns in a calibration session; the automatic
// mode ends there, the semi-automatic mode then starts an alignment scan, and the manual mode
// reads the patterns on offer and writes back the ones chosen. The factory picks the mode's class
// by the printer's pen-alignment mode.
#include "config/CalibrationJobBase.h"  // Winsock 2 before windows.h

#include <vector>

#include "foundation/utils/Disposable.h"

namespace KvDeviceModel {

// Derives virtually from IDisposable, so a class that combines this with other IDisposable-based
// interfaces holds a single IDisposable subobject.
class IPenAlignment : public virtual IDisposable {
public:
    virtual ~IPenAlignment() {}
    virtual HRESULT GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress* progress) = 0;
    virtual HRESULT StartPenAlignment(KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetJobState(int32_t* state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCalibrationState(int32_t* state, KvUtils::IProgress* progress) = 0;
    virtual HRESULT WaitOnAlignment(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetAlignmentOptions(std::vector<ManualSupportedPattern>& patterns, KvUtils::IProgress* progress) = 0;
    virtual HRESULT SetAligmentParameters(const std::vector<ManualSupportedPattern>& patterns,
                                          KvUtils::IProgress* progress) = 0;
    virtual HRESULT ClearAlignmentOptions(std::vector<ManualSupportedPattern>& patterns) = 0;
    virtual HRESULT StartAlignmentScan(KvUtils::IProgress* progress) = 0;
    virtual HRESULT CancelPenAlignment(KvUtils::IProgress* progress) = 0;
    virtual HRESULT FindActiveSession(KvUtils::IProgress* progress) = 0;
    virtual void FinishAlignment() = 0;
};

class CPenAlignmentBase : public IPenAlignment, public CCalibrationJobBase, public IDisposableImpl {
public:
    // The mode values stored by the base; each subclass constructor passes exactly one of them, so
    // no class here takes any other value.
    static constexpr int32_t kModeManual = 2;
    static constexpr int32_t kModeSemiAutomatic = 3;
    static constexpr int32_t kModeAutomatic = 4;

    // Explicit, so a bare integer never converts into an alignment object; all three modes build
    // the calibration-job base with false.
    explicit CPenAlignmentBase(int32_t mode) : CCalibrationJobBase(false), m_lMode(mode) {}
    ~CPenAlignmentBase() override = default;

    HRESULT GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress* progress) override;
    HRESULT StartPenAlignment(KvUtils::IProgress* progress) override;
    HRESULT GetJobState(int32_t* state, KvUtils::IProgress* progress) override;
    HRESULT GetCalibrationState(int32_t* state, KvUtils::IProgress* progress) override;
    HRESULT WaitOnAlignment(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override;
    HRESULT GetAlignmentOptions(std::vector<ManualSupportedPattern>& patterns, KvUtils::IProgress* progress) override;
    HRESULT SetAligmentParameters(const std::vector<ManualSupportedPattern>& patterns,
                                  KvUtils::IProgress* progress) override;
    HRESULT ClearAlignmentOptions(std::vector<ManualSupportedPattern>& patterns) override;
    HRESULT StartAlignmentScan(KvUtils::IProgress* progress) override;
    HRESULT CancelPenAlignment(KvUtils::IProgress* progress) override;
    HRESULT FindActiveSession(KvUtils::IProgress* progress) override;
    void FinishAlignment() override;
    // Virtual but not part of IPenAlignment, so it can only be called on an object seen as the
    // base class or a subclass.
    virtual HRESULT Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                               KvIOStack::IHTTPClient* client, const CManifestInformation& manifest);
    const char* GetTypeName() override { return "KvDeviceModel::CPenAlignmentBase"; }

protected:
    // Does exactly what BeginSession does, passing the calibration state and progress straight to
    // HandleSession; any difference between starting and updating a session comes only from the
    // state value the caller passes.
    HRESULT UpdateSession(int32_t calibrationState, KvUtils::CProgressAggregator* progress)
    {
        return HandleSession(calibrationState, progress);
    }
    HRESULT BeginSession(int32_t calibrationState, KvUtils::CProgressAggregator* progress)
    {
        return HandleSession(calibrationState, progress);
    }

private:
    // Both arguments are references, so one round can update the reference value and the done flag
    // that the caller checks before the next round.
    HRESULT WaitRound(int32_t& reference, bool& done);
    HRESULT ReadOwnState();
    HRESULT EndResult() const;

    // Const and set only by the constructor, so an object never changes mode; a different mode
    // needs an object of another subclass.
    const int32_t m_lMode;
};

// Every operation it does not override runs the base implementation.
class CPenAlignmentManual : public CPenAlignmentBase {
public:
    CPenAlignmentManual() : CPenAlignmentBase(kModeManual) {}
    HRESULT GetAlignmentOptions(std::vector<ManualSupportedPattern>& patterns, KvUtils::IProgress* progress) override;
    HRESULT SetAligmentParameters(const std::vector<ManualSupportedPattern>& patterns,
                                  KvUtils::IProgress* progress) override;
    HRESULT CancelPenAlignment(KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CPenAlignmentManual"; }
};

// Only starting and the scan differ from the base, and the private ScanStep serves them with a
// single state value.
class CPenAlignmentSemiAutomatic : public CPenAlignmentBase {
public:
    CPenAlignmentSemiAutomatic() : CPenAlignmentBase(kModeSemiAutomatic) {}
    HRESULT StartPenAlignment(KvUtils::IProgress* progress) override;
    HRESULT StartAlignmentScan(KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CPenAlignmentSemiAutomatic"; }

private:
    HRESULT ScanStep(int32_t state);
};

// Overrides only the wait, so starting, state queries and cancelling behave as in the base.
class CPenAlignmentAutomatic : public CPenAlignmentBase {
public:
    CPenAlignmentAutomatic() : CPenAlignmentBase(kModeAutomatic) {}
    HRESULT WaitOnAlignment(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CPenAlignmentAutomatic"; }
};

} // namespace KvDeviceModel
