/*
 * CProgress stores the last percentage and the go-on answer and forwards reports to the subclass's
 * OnProgress; once an answer is false, no further report is sent. CProgressAggregator rescales
 * each report into the share of its current step and passes it to its parent, and Step moves on to
 * the next share. The destructor reports 100 for an operation that returns before its last step.
 */
#include "foundation/utils/Progress.h"

#include <algorithm>

namespace KvUtils {

bool CProgress::SetProgress(double percent, int messageId, ...)
{
    if (m_bGoOn) {
        m_dPercent = percent;
        va_list args;
        va_start(args, messageId);
        m_bGoOn = OnProgress(percent, messageId, args);
        va_end(args);
    }
    return m_bGoOn;
}

bool CProgress::SetMessage(int messageId, ...)
{
    if (m_bGoOn) {
        va_list args;
        va_start(args, messageId);
        m_bGoOn = OnProgress(m_dPercent, messageId, args);
        va_end(args);
    }
    return m_bGoOn;
}

int CProgress::Hold(bool hold)
{
    // The count never falls below zero, and the value returned is the one before the change: at 1,
    // Hold(true) returns 1 and leaves 2.
    const int previous = m_nHoldCount;
    if (hold) {
        ++m_nHoldCount;
    } else if (m_nHoldCount > 0) {
        --m_nHoldCount;
    }
    return previous;
}

int CProgress::GetHoldCount()
{
    return m_nHoldCount;
}

CProgressAggregator::CProgressAggregator(IProgress* parent, unsigned int steps)
    : m_nSteps(steps), m_pParent(parent)
{
    // A held parent (a step that is only being looked at, not done) holds its children too.
    m_nHoldCount = (parent != nullptr && parent->GetHoldCount() != 0) ? 1 : 0;
    // Steps get equal shares of 100, so 4 steps give 25 each. Zero steps give one share of 100,
    // and since 0 completed already equals 0 steps, every report maps to 100.
    m_vecWeights.push_back(100.0 / (steps == 0 ? 1 : steps));
}

CProgressAggregator::~CProgressAggregator()
{
    // An operation that ended early still tells its parent that its share is done.
    if (m_nHoldCount == 0 && m_bGoOn && m_nStepsCompleted < m_nSteps && m_pParent != nullptr) {
        ReportToParent(100.0, 0);
    }
}

void CProgressAggregator::ReportToParent(double percent, int messageId, ...)
{
    va_list args;
    va_start(args, messageId);
    m_pParent->OnProgress(percent, messageId, args);
    va_end(args);
}

double CProgressAggregator::MapToOverall(double percentInStep) const
{
    if (m_nStepsCompleted >= m_nSteps) return 100.0;
    const double weight = m_vecWeights.front();
    // Example: 4 steps, 1 completed, 50 inside the step gives 25 + 12.5 = 37.5. Capping at 100
    // keeps a report inside its own share.
    return m_nStepsCompleted * weight + std::min(percentInStep, 100.0) * weight / 100.0;
}

bool CProgressAggregator::OnProgress(double percent, int messageId, va_list args)
{
    if (m_bGoOn) {
        // Inside a step the end of the step is only reached by Step().
        const double overall = MapToOverall(std::min(percent, 99.9));
        m_dPercent = overall;
        // Without a parent the report is only stored. With a parent, the parent's answer becomes
        // this object's go-on; a child at 100 in step 2 of 4 maps to 49.975, not 50.
        if (m_pParent != nullptr) m_bGoOn = m_pParent->OnProgress(overall, messageId, args);
    }
    return m_bGoOn;
}

bool CProgressAggregator::SetMessage(int messageId, ...)
{
    if (m_bGoOn && m_pParent != nullptr) {
        va_list args;
        va_start(args, messageId);
        m_bGoOn = m_pParent->OnProgress(m_dPercent, messageId, args);
        va_end(args);
    }
    return m_bGoOn;
}

bool CProgressAggregator::StepV(int messageId, va_list args)
{
    if (!m_bGoOn) return false;
    // While held, the start of the current step is reported and nothing advances. With 4 steps and
    // 2 done, that is 50; when not held, 75 is reported and 3 are then done, even if the parent
    // answered false.
    const double overall = MapToOverall(m_nHoldCount == 0 ? 100.0 : 0.0);
    m_dPercent = overall;
    if (m_pParent != nullptr) {
        va_list copy;
        // The parent reads from a copy, so the caller's argument list stays usable after the call.
        va_copy(copy, args);
        m_bGoOn = m_pParent->OnProgress(overall, messageId, copy);
        va_end(copy);
    }
    if (m_nHoldCount == 0) ++m_nStepsCompleted;
    return m_bGoOn;
}

bool CProgressAggregator::Step(int messageId, ...)
{
    va_list args;
    va_start(args, messageId);
    const bool goOn = StepV(messageId, args);
    va_end(args);
    return goOn;
}

bool CProgressAggregator::Steps(unsigned int count, int messageId, ...)
{
    for (unsigned int i = 0; i < count && m_bGoOn; ++i) {
        va_list args;
        // The list is restarted for each step, so every report carries the same arguments.
        va_start(args, messageId);
        StepV(messageId, args);
        va_end(args);
    }
    return m_bGoOn;
}

} // namespace KvUtils
