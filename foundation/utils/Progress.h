#pragma once
// Progress of long operations with cancellation.
//
// An operation takes a KvUtils::CProgressAggregator* (or any IProgress*) that may be null, builds
// its own aggregator on the stack with the caller's sink as parent and one step per stage, and
// stops with KvErrorCode::Error_Cancelled as soon as a report answers false:
//
//     HRESULT CFoo::Run(KvUtils::CProgressAggregator* pProgress)
//     {
//         KvUtils::CProgressAggregator progress(pProgress, 2);
//         ... first stage ...
//         if (!progress.Step(0)) return KvErrorCode::Error_Cancelled;
//         ... second stage, which may pass &progress to a nested operation ...
//         if (!progress.Step(0)) return KvErrorCode::Error_Cancelled;
//         return S_OK;
//     }
//
// Message identifiers name texts of the user interface (0 for none); their arguments travel
// unformatted to the sink that shows them.

#include <windows.h>

#include <cstdarg>
#include <vector>

#include "foundation/utils/KvErrorCode.h"

namespace KvUtils {

// A sink of progress reports. Every report answers true (go on) or false (cancel).
class IProgress {
public:
    virtual bool SetProgress(double percent, int messageId, ...) = 0;
    virtual bool SetMessage(int messageId, ...) = 0;
    virtual bool OnProgress(double percent, int messageId, va_list args) = 0;
    // Returns the hold count before the call.
    virtual int Hold(bool hold) = 0;
    virtual int GetHoldCount() = 0;
};

// Common base of sinks: the last percentage, a hold count and the go-on answer, which once false
// stays false for the object's life.
class CProgress : public IProgress {
public:
    CProgress() = default;
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    bool SetProgress(double percent, int messageId, ...) override;
    bool SetMessage(int messageId, ...) override;
    bool OnProgress(double percent, int messageId, va_list args) override = 0;
    int Hold(bool hold) override;
    int GetHoldCount() override;
    virtual ~CProgress() = default;

    double GetPercent() const { return m_dPercent; }
    bool GoOn() const { return m_bGoOn; }

protected:
    int m_nHoldCount = 0;
    double m_dPercent = 0.0;
    bool m_bGoOn = true;
};

// A sink for nested calls that must run to their end whatever the caller's sink says (cleaning up
// after a failed start, for example): it ignores every report and always answers go on.
class CNullProgress : public CProgress {
public:
    CNullProgress() = default;
    bool OnProgress(double, int, va_list) override { return true; }
};

// Divides an operation into a fixed number of equally weighted steps and maps progress inside
// the current step onto the parent's scale, so that nested operations each see 0 to 100.
class CProgressAggregator : public CProgress {
public:
    CProgressAggregator(IProgress* parent, unsigned int steps);
    ~CProgressAggregator() override;

    bool OnProgress(double percent, int messageId, va_list args) override;
    bool SetMessage(int messageId, ...) override;
    // Completes the current step (while held: reports its start and does not advance).
    virtual bool Step(int messageId, ...);
    // Completes up to count steps, stopping at the first false answer.
    virtual bool Steps(unsigned int count, int messageId, ...);

    unsigned int GetStepsCompleted() const { return m_nStepsCompleted; }

private:
    double MapToOverall(double percentInStep) const;
    void ReportToParent(double percent, int messageId, ...);
    bool StepV(int messageId, va_list args);

    unsigned int m_nStepsCompleted = 0;
    unsigned int m_nSteps;
    IProgress* m_pParent;
    std::vector<double> m_vecWeights;
};

} // namespace KvUtils
