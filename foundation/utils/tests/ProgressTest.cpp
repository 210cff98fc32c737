// Weighted progress, nesting, holding and cancellation.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/utils/Progress.h"

namespace {

// A sink that records what reaches it and answers false from a given report on.
class CRecordingSink : public KvUtils::CProgress {
public:
    explicit CRecordingSink(size_t cancelAtReport = SIZE_MAX) : m_cancelAt(cancelAtReport) {}
    bool OnProgress(double percent, int messageId, va_list args) override
    {
        m_reports.push_back(percent);
        m_messages.push_back(messageId);
        m_firstArguments.push_back(messageId != 0 ? va_arg(args, int) : 0);
        return m_reports.size() < m_cancelAt;
    }
    std::vector<double> m_reports;
    std::vector<int> m_messages;
    std::vector<int> m_firstArguments;

private:
    size_t m_cancelAt;
};

TEST(ProgressAggregator, FourStepsMapOntoTheParentsScale)
{
    CRecordingSink parent;
    {
        KvUtils::CProgressAggregator progress(&parent, 4);
        EXPECT_TRUE(progress.SetProgress(50.0, 0));
        EXPECT_TRUE(progress.Step(0));
        EXPECT_TRUE(progress.SetProgress(100.0, 0));  // capped at 99.9 % of the step
        EXPECT_TRUE(progress.Steps(3, 0));
    }
    ASSERT_EQ(parent.m_reports.size(), 6u);
    EXPECT_DOUBLE_EQ(parent.m_reports[0], 12.5);
    EXPECT_DOUBLE_EQ(parent.m_reports[1], 25.0);
    EXPECT_DOUBLE_EQ(parent.m_reports[2], 49.975);
    EXPECT_DOUBLE_EQ(parent.m_reports[3], 50.0);
    EXPECT_DOUBLE_EQ(parent.m_reports[4], 75.0);
    EXPECT_DOUBLE_EQ(parent.m_reports[5], 100.0);  // all steps done: the destructor adds nothing
}

TEST(ProgressAggregator, SevenStepsEachAddASeventh)
{
    CRecordingSink parent;
    KvUtils::CProgressAggregator progress(&parent, 7);
    for (int i = 1; i <= 7; ++i) {
        progress.Step(0);
        EXPECT_NEAR(parent.m_reports.back(), 100.0 * i / 7, 1e-9) << "step " << i;
    }
}

TEST(ProgressAggregator, NestedAggregatorsReportWithinTheParentStep)
{
    CRecordingSink sink;
    KvUtils::CProgressAggregator outer(&sink, 2);
    outer.Step(0);  // 50
    {
        KvUtils::CProgressAggregator inner(&outer, 4);
        inner.Step(0);         // inner 25 -> outer 50 + 12.5
        inner.SetProgress(50.0, 0);  // inner 37.5 -> outer 50 + 18.75
    }                          // ended early: tells the outer step 100, which caps it at 99.9 %
    ASSERT_EQ(sink.m_reports.size(), 4u);
    EXPECT_DOUBLE_EQ(sink.m_reports[1], 62.5);
    EXPECT_DOUBLE_EQ(sink.m_reports[2], 68.75);
    EXPECT_DOUBLE_EQ(sink.m_reports[3], 99.95);
}

TEST(ProgressAggregator, ZeroStepsCountAsFinished)
{
    CRecordingSink parent;
    {
        KvUtils::CProgressAggregator progress(&parent, 0);
        progress.SetProgress(10.0, 0);
        progress.Step(0);
    }
    EXPECT_EQ(parent.m_reports, (std::vector<double>{100.0, 100.0}));
}

TEST(ProgressAggregator, CancellationStaysAndReachesNoParentAgain)
{
    CRecordingSink parent(2);  // the second report answers false
    KvUtils::CProgressAggregator progress(&parent, 4);
    EXPECT_TRUE(progress.Step(0));
    EXPECT_FALSE(progress.Step(0));
    EXPECT_FALSE(progress.SetProgress(10.0, 0));
    EXPECT_FALSE(progress.SetMessage(5, 1));
    EXPECT_FALSE(progress.Steps(2, 0));
    EXPECT_EQ(parent.m_reports.size(), 2u);
}

// An operation as every layer writes it: a false answer ends it with Error_Cancelled, which the
// caller's own operation passes on.
HRESULT InnerOperation(KvUtils::CProgressAggregator* pProgress)
{
    KvUtils::CProgressAggregator progress(pProgress, 3);
    for (int i = 0; i < 3; ++i) {
        if (!progress.Step(0)) return KvErrorCode::Error_Cancelled;
    }
    return S_OK;
}

HRESULT OuterOperation(KvUtils::IProgress* pSink)
{
    KvUtils::CProgressAggregator progress(pSink, 2);
    const HRESULT hr = InnerOperation(&progress);
    if (FAILED(hr)) return hr;
    return progress.Step(0) ? S_OK : KvErrorCode::Error_Cancelled;
}

TEST(ProgressAggregator, CancellationPassesUpAsErrorCancelled)
{
    struct Case {
        const char* name;
        size_t cancelAt;
        HRESULT expected;
    } cases[] = {
        {"never cancelled", SIZE_MAX, S_OK},
        {"cancelled in the inner operation", 2, static_cast<HRESULT>(0x83E8FFFEu)},
        {"cancelled at the outer step", 4, static_cast<HRESULT>(0x83E8FFFEu)},
    };
    for (const Case& c : cases) {
        CRecordingSink sink(c.cancelAt);
        EXPECT_EQ(OuterOperation(&sink), c.expected) << c.name;
    }
    EXPECT_EQ(OuterOperation(nullptr), S_OK);  // no sink: nothing to cancel
}

TEST(ProgressAggregator, HeldParentHoldsTheChild)
{
    CRecordingSink parent;
    parent.Hold(true);
    {
        KvUtils::CProgressAggregator progress(&parent, 4);
        EXPECT_EQ(progress.GetHoldCount(), 1);
        progress.Step(0);
        EXPECT_EQ(progress.GetStepsCompleted(), 0u);
    }
    EXPECT_EQ(parent.m_reports, (std::vector<double>{0.0}));  // the start of the step, and no 100 at the end
}

TEST(ProgressAggregator, MessagesAndTheirArgumentsReachTheSink)
{
    CRecordingSink parent;
    KvUtils::CProgressAggregator progress(&parent, 2);
    progress.SetMessage(7, 42);
    progress.Step(9, 43);
    EXPECT_EQ(parent.m_messages, (std::vector<int>{7, 9}));
    EXPECT_EQ(parent.m_firstArguments, (std::vector<int>{42, 43}));
}

TEST(Progress, HoldCountsAndNeverGoesBelowZero)
{
    CRecordingSink sink;
    EXPECT_EQ(sink.Hold(false), 0);
    EXPECT_EQ(sink.GetHoldCount(), 0);
    EXPECT_EQ(sink.Hold(true), 0);
    EXPECT_EQ(sink.Hold(true), 1);
    EXPECT_EQ(sink.Hold(false), 2);
    EXPECT_EQ(sink.GetHoldCount(), 1);
}

} // namespace

// Clean-up after a failed start runs under a sink that never cancels, however many reports the
// nested operation makes.
TEST(NullProgress, EveryReportGoesOnThroughNestedSteps)
{
    KvUtils::CNullProgress sink;
    EXPECT_TRUE(sink.SetProgress(50.0, 7, 1));
    EXPECT_TRUE(sink.SetMessage(3));
    EXPECT_EQ(S_OK, OuterOperation(&sink));
    EXPECT_DOUBLE_EQ(50.0, sink.GetPercent());
}
