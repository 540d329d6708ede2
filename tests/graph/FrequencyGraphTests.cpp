/*
 * Holds the graph to defined results at its limits: sizes that leave no plot, sample rates it
 * can't use, and a snapshot compared with the values written to the tree. The fixture stops the
 * timer, so setSize and resized() are what rebuild the curve here, and a changed rate shows in the
 * cache only after one of them.
 */
#include "GraphFixture.h"

#include <limits>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::AuditionFocus;
using Tolvane::FrequencyGraph;
using Tolvane::Testing::FrequencyGraphTest;

TEST_F (FrequencyGraphTest, DegenerateSizesStayFinite)
{
    graph->setSize (2, 0); // a plot under 3 pixels wide with a negative height
    auto plot = graph->getGeometry().getPlotArea();
    EXPECT_EQ (graph->getGeometry().gainToY (-6.0f), plot.top);
    EXPECT_EQ (graph->getGeometry().yToGain (3.0f), 0.0f);
    EXPECT_EQ (graph->getResponse().getCurveCache().size(), (size_t) 1);
    EXPECT_EQ (graph->getGeometry().getHandlePosition (true).y, plot.top);
    EXPECT_EQ (graph->getGeometry().getHandlePosition (false).y, plot.top);
    // An x of 500 lies far beyond this tiny plot, so the lookup must cope with a column the cache
    // doesn't hold.
    EXPECT_TRUE (
        std::isfinite (graph->getResponse().getCachedResponseDbAtX (500.0f, graph->getSnapshotParams(), 44100.0)));

    graph->setSize (0, 0);
    plot = graph->getGeometry().getPlotArea();
    EXPECT_EQ (graph->getGeometry().freqToX (1000.0f), plot.left);
    EXPECT_EQ (graph->getGeometry().xToFreq (500.0f), 20.0f);
    EXPECT_TRUE (graph->getResponse().getCurveCache().empty());
}

TEST_F (FrequencyGraphTest, InvalidSampleRatesBehaveAs44100)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 3000.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    setPlain (ID::lpfFreq, 15000.0f);

    providedRate = 44100.0;
    graph->resized();
    const auto reference = graph->getResponse().getCurveCache();

    // One rate per way of failing: zero, negative, above and just below the accepted range, and
    // the two values that slip through careless comparisons.
    for (auto rate : { 0.0, -48000.0, 500000.0, 7999.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity() })
    {
        providedRate = rate;
        EXPECT_EQ (graph->getValidatedSampleRate(), 44100.0) << rate;
        graph->resized();
        EXPECT_EQ (graph->getResponse().getCurveCache(), reference) << rate;
    }

    providedRate = 96000.0;
    EXPECT_EQ (graph->getValidatedSampleRate(), 96000.0);

    // The empty braces make an empty std::function, which would throw if it were called.
    FrequencyGraph withoutProvider (tree(), processor.getSpectrumAnalyzer(), {});
    EXPECT_EQ (withoutProvider.getValidatedSampleRate(), 44100.0);
}

TEST_F (FrequencyGraphTest, SnapshotReadsTheTreeAndTheFocusProvider)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 250.0f);
    setPlain (ID::lpfSlope, 6.0f);
    setPlain (ID::resonance, 0.4f);
    // The fixture starts on HighPass, so LowPass can only come from the provider.
    focus = AuditionFocus::LowPass;

    const auto p = graph->getSnapshotParams();
    EXPECT_TRUE (p.hpfEnabled);
    EXPECT_FALSE (p.lpfEnabled);
    EXPECT_NEAR (p.hpfFreq, 250.0f, 0.05f);
    EXPECT_EQ (p.lpfSlope, Tolvane::Brickwall);
    EXPECT_NEAR (p.resonance, 0.4f, 1.0e-6f);
    EXPECT_EQ (p.auditionFocus, AuditionFocus::LowPass);
    EXPECT_FALSE (p.oversampling2x);
}
} // namespace
