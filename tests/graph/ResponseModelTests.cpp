/*
 * Checks the dB curve the graph displays, first through the static response function and then
 * through a whole graph. The graph tests set parameters or the fixture's deltaOn, focus and
 * providedRate, call refresh(), and read back the curve, the handle positions and the per-column
 * cache. A rebuild counter on the response shows whether a change reached that cache or was
 * ignored.
 */
#include "GraphFixture.h"

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::AuditionFocus;
using Tolvane::FilterParams;
using Tolvane::Testing::FrequencyGraphTest;

TEST (FrequencyGraphResponse, DisplayedCurveForSilenceBypassAndDelta)
{
    FilterParams off; // both filters disabled
    // The pass band is 2 to 3 kHz and every probed frequency lies outside it, so a curve that
    // ignored bypass would be far from 0 dB.
    FilterParams bypassed;
    bypassed.hpfEnabled = bypassed.lpfEnabled = true;
    bypassed.hpfFreq                          = 2000.0f;
    bypassed.lpfFreq                          = 3000.0f;
    bypassed.bypass                           = true;

    for (auto hz : { 20.0f, 1000.0f, 19000.0f })
    {
        EXPECT_NEAR (Tolvane::ResponseModel::evaluateDisplayResponseDb (off, hz, 48000.0, false), 0.0f, 1.0e-3f) << hz;
        // With no filter on, nothing is removed, so delta shows the exact -100 dB floor.
        EXPECT_EQ (Tolvane::ResponseModel::evaluateDisplayResponseDb (off, hz, 48000.0, true), -100.0f) << hz;
        EXPECT_NEAR (Tolvane::ResponseModel::evaluateDisplayResponseDb (bypassed, hz, 48000.0, false), 0.0f, 1.0e-3f)
            << hz;
        // Bypass wins over delta: the curve stays at 0 dB and does not drop to the floor.
        EXPECT_NEAR (Tolvane::ResponseModel::evaluateDisplayResponseDb (bypassed, hz, 48000.0, true), 0.0f, 1.0e-3f)
            << hz;
    }
}

TEST_F (FrequencyGraphTest, HighPassDeltaCurveIsALowPassAtItsSettings)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 200.0f);
    setPlain (ID::hpfSlope, 2.0f);
    setPlain (ID::hpfCurve, 0.5f);
    // Not copied to the reference below, so the curves match only if resonance stays out of the
    // delta curve.
    setPlain (ID::resonance, 0.9f);
    deltaOn = true;
    refresh();

    FilterParams lowPass;
    lowPass.lpfEnabled = true;
    // Read back from the snapshot, so rounding on the way through the parameter cannot set the two
    // cut-offs apart.
    lowPass.lpfFreq    = graph->getSnapshotParams().hpfFreq;
    lowPass.lpfSlope   = Tolvane::Slope36;
    lowPass.lpfCurve   = 0.5f;

    // The displayed curve stops at -100 dB, so the reference needs the same floor: 8 kHz is over
    // five octaves above 200 Hz, roughly 190 dB down at 36 dB/oct.
    for (auto hz : { 30.0f, 200.0f, 1000.0f, 8000.0f })
        EXPECT_NEAR (graph->getDisplayResponseDbAtFrequency (hz), juce::jmax (dbAt (lowPass, hz), -100.0f), 1.0e-3f)
            << hz;

    // The shape of the removed band: the lows pass, the highs are gone.
    EXPECT_GT (graph->getDisplayResponseDbAtFrequency (25.0f), -1.0f);
    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (5000.0f), -40.0f);

    // The handle sits on that curve at its own cut-off.
    const auto handle = graph->getGeometry().getHandlePosition (true);
    EXPECT_NEAR (handle.x, graph->getGeometry().freqToX (lowPass.lpfFreq), 1.0e-3f);
    // The handle stays within -24 to 12 dB even where the curve leaves that range.
    EXPECT_NEAR (handle.y, graph->getGeometry().gainToY (juce::jlimit (-24.0f, 12.0f, dbAt (lowPass, lowPass.lpfFreq))),
                 1.0e-3f);
}

TEST_F (FrequencyGraphTest, CurveFollowsTheFiltersWithoutDelta)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 100.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    setPlain (ID::lpfFreq, 5000.0f);
    refresh();

    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (25.0f), -12.0f);
    // 700 Hz is close to the geometric middle of 100 Hz and 5 kHz, where both filters have least
    // effect.
    EXPECT_NEAR (graph->getDisplayResponseDbAtFrequency (700.0f), 0.0f, 0.5f);
    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (19000.0f), -24.0f);

    const auto plot = graph->getGeometry().getPlotArea();
    const auto p    = graph->getSnapshotParams();
    for (auto hz : { 40.0f, 700.0f, 9000.0f })
    {
        const auto x = graph->getGeometry().freqToX (hz);
        // Exact equality: a position reads the column it falls in, without interpolating between
        // neighbours.
        EXPECT_EQ (graph->getResponse().getCachedResponseDbAtX (x, p, 48000.0),
                   graph->getResponse().getCurveCache()[(size_t) std::floor (x - plot.left)])
            << hz;
    }
}

TEST_F (FrequencyGraphTest, DeltaWithBothFiltersOffLiesBelowThePlot)
{
    deltaOn = true;
    refresh();

    const auto plot = graph->getGeometry().getPlotArea();
    // Also keeps the loop below from passing on an empty cache.
    ASSERT_EQ (graph->getResponse().getCurveCache().size(), (size_t) 1272);
    for (auto dB : graph->getResponse().getCurveCache())
        ASSERT_EQ (dB, -100.0f);

    EXPECT_FLOAT_EQ (graph->getGeometry().getHandlePosition (true).y, plot.bottom);
    EXPECT_FLOAT_EQ (graph->getGeometry().getHandlePosition (false).y, plot.bottom);
}

TEST_F (FrequencyGraphTest, CacheIsRebuiltOnlyWhenItsInputsChange)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    refresh();

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up. Bypass stays on for the entries after it, and each must still cause a
    // rebuild although a bypassed curve is flat: the cache follows its inputs, not the result.
    const Change changes[] = {
        { "high-pass frequency", [this] { setPlain (ID::hpfFreq, 300.0f); } },
        { "low-pass slope", [this] { setPlain (ID::lpfSlope, 4.0f); } },
        { "low-pass curve", [this] { setPlain (ID::lpfCurve, 0.25f); } },
        { "resonance", [this] { setPlain (ID::resonance, 0.5f); } },
        { "bypass", [this] { setPlain (ID::bypass, 1.0f); } },
        { "high-pass switch", [this] { setPlain (ID::hpfEnabled, 0.0f); } },
        { "delta monitoring", [this] { deltaOn= true; } },
        { "audition focus", [this] { focus= AuditionFocus::LowPass; } },
        { "sample rate", [this] { providedRate= 96000.0; } },
        { "height", [this] { graph->setBounds (0, 0, 1435, 404); } },
        { "width", [this] { graph->setBounds (0, 0, 717, 404); } },
    };

    for (const auto& change : changes)
    {
        const auto before = graph->getResponse().getCacheRebuildCount();
        refresh();
        graph->timerCallback();
        EXPECT_EQ (graph->getResponse().getCacheRebuildCount(), before) << "nothing changed before " << change.name;

        change.apply();
        refresh();
        // Exactly one rebuild, also for the size entries, where the resize itself already updates
        // the cache.
        EXPECT_EQ (graph->getResponse().getCacheRebuildCount(), before + 1) << change.name;
    }

    // A change the curve does not depend on leaves it alone.
    const auto before = graph->getResponse().getCacheRebuildCount();
    setPlain (ID::oversampling2x, 1.0f);
    setPlain (ID::levelMatch, 1.0f);
    refresh();
    EXPECT_EQ (graph->getResponse().getCacheRebuildCount(), before);

    // New providers invalidate the cache even though they return the same state as before.
    graph->setDeltaStateProviders ([this] { return deltaOn; }, [this] { return focus; });
    EXPECT_FALSE (graph->getResponse().isCacheValid());
}

TEST_F (FrequencyGraphTest, CacheHasOneColumnPerPlotPixel)
{
    refresh();
    EXPECT_EQ (graph->getResponse().getCurveCache().size(), (size_t) 1272);

    // No refresh() here: resizing alone must bring the cache to its new length, 635.56 cut to 635.
    graph->setSize (717, 202);
    EXPECT_EQ (graph->getResponse().getCurveCache().size(), (size_t) 635); // (1376 - 104) * 717 / 1435, truncated
}
} // namespace
