/*
 * Checks the frequency graph against a real processor: how it maps hertz and decibels to pixels,
 * which response it draws, when it rebuilds its cached curve, how it smooths the spectrum, and
 * where handles and badges sit. Settings travel from the parameter tree through getSnapshotParams
 * into the curve cache and the handle positions, while audio travels from the analyser through the
 * smoothed bins to the columns. The sample rate, delta state and audition focus come from
 * callbacks that read the fixture's fields. The graph's timer is stopped, so a test must refresh
 * or tick the graph itself after a change.
 */
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "ui/FrequencyGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::AuditionFocus;
using Tolvane::FilterEngine;
using Tolvane::FilterParams;
using Tolvane::FrequencyGraph;

/** A graph on a real processor's tree and analyser, at the Part's reference size 1435 x 715. */
class FrequencyGraphTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and read its fields when called, so a test changes the
    // rate, delta state or focus by plain assignment. The size is set last, once the callbacks are
    // in place, so that the layout already sees them.
    void SetUp() override
    {
        graph = std::make_unique<FrequencyGraph> (tree(), processor.getSpectrumAnalyzer(),
                                                  [this] { return providedRate; });
        graph->stopTimer(); // the tests drive every refresh themselves
        graph->setDeltaStateProviders ([this] { return deltaOn; }, [this] { return focus; });
        graph->setSize (1435, 715);
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }

    void setPlain (const char* id, float value)
    {
        // The trip through the normalised range may return a slightly different plain value, which
        // is why tests compare frequencies with a tolerance or read them back from the snapshot.
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    /** What the graph's timer does minus the analyser: a fresh snapshot into the cache and handles. */
    void refresh()
    {
        // One rate and one snapshot serve both updates, so that curve and handles describe the
        // same state.
        const auto rate = graph->getValidatedSampleRate();
        const auto p    = graph->getSnapshotParams();
        graph->updateCurveCache (p, rate);
        graph->updateHandlePositions (p, rate);
    }

    /** Feeds the analyser a block of audio, as the processor does, and runs one graph tick. */
    void feedAnalyser (const std::function<float (int)>& sampleAt, int numSamples = 12288)
    {
        std::vector<float> block ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            block[(size_t) i] = sampleAt (i);

        // Samples go in as pieces of at most 4096, with a shorter last piece if the count is no
        // multiple of that; the default 12288 makes three. The right channel is null. The graph
        // sees the result once the caller runs timerCallback.
        for (int start = 0; start < numSamples; start += 4096)
            processor.getSpectrumAnalyzer().pushStereo (block.data() + start, nullptr,
                                                        juce::jmin (4096, numSamples - start));
    }

    static float dbAt (const FilterParams& p, float hz, double rate = 48000.0)
    {
        // The floor of 0.00001 keeps a zero magnitude out of the logarithm and equals -100 dB, the
        // value the graph shows for silence.
        return 20.0f * std::log10 (juce::jmax (FilterEngine::calculateAnalyticalMagnitude (p, hz, rate), 0.00001f));
    }

    PelmaraAudioProcessor processor;
    double providedRate = 48000.0;
    bool deltaOn        = false;
    AuditionFocus focus = AuditionFocus::HighPass;
    // Declared last and so destroyed first, while the processor whose tree and analyser it was
    // given, and the fields its callbacks read, still exist.
    std::unique_ptr<FrequencyGraph> graph;
};

//==============================================================================
TEST_F (FrequencyGraphTest, PlotAreaAndAxesAtTheReferenceSize)
{
    const auto plot = graph->getPlotArea();
    EXPECT_FLOAT_EQ (plot.left, 104.0f);
    EXPECT_FLOAT_EQ (plot.right, 1376.0f);
    EXPECT_FLOAT_EQ (plot.top, 37.0f);
    EXPECT_FLOAT_EQ (plot.bottom, 659.0f);
    EXPECT_NEAR (plot.zeroY, 250.0f, 1.0e-3f);

    // The axis is logarithmic: 20 Hz to 20 kHz is three decades over 1272 pixels, so 424 pixels a
    // decade. 200 Hz is one decade up, at 104 + 424 = 528. Frequencies beyond the ends stick to
    // the edges.
    const struct
    {
        float hz, x;
    } columns[] = { { 1000.0f, 824.37f },  { 200.0f, 528.0f }, { 20.0f, 104.0f },
                    { 20000.0f, 1376.0f }, { 10.0f, 104.0f },  { 30000.0f, 1376.0f } };
    for (const auto& c : columns)
        EXPECT_NEAR (graph->freqToX (c.hz), c.x, 0.01f) << c.hz;

    // The gain axis has two linear parts that meet at 0 dB: 213 pixels for the 12 dB above it and
    // 409 for the 24 dB below. So 6 dB lies at 250 - 106.5 = 143.5 and -12 dB at 250 + 204.5 =
    // 454.5. Unlike the frequency axis it is not clamped, as 18 dB at -69.5 shows.
    const struct
    {
        float dB, y;
    } rows[] = { { 12.0f, 37.0f }, { 0.0f, 250.0f },   { -24.0f, 659.0f },
                 { 6.0f, 143.5f }, { -12.0f, 454.5f }, { 18.0f, -69.5f } };
    for (const auto& r : rows)
        EXPECT_NEAR (graph->gainToY (r.dB), r.y, 1.0e-3f) << r.dB;

    EXPECT_FLOAT_EQ (graph->xToFreq (plot.left - 5.0f), 20.0f);
    EXPECT_FLOAT_EQ (graph->xToFreq (plot.right + 5.0f), 20000.0f);
    EXPECT_NEAR (graph->yToGain (plot.top), 12.0f, 1.0e-4f);
    EXPECT_NEAR (graph->yToGain (plot.bottom), -24.0f, 1.0e-4f);
}

TEST_F (FrequencyGraphTest, CoordinatesRoundTripInsideThePlot)
{
    // The ratio is compared instead of the difference, because one absolute tolerance would not
    // suit both 21 Hz and 19999 Hz.
    for (auto hz : { 21.0f, 63.0f, 200.0f, 1000.0f, 4321.0f, 19999.0f })
        EXPECT_NEAR (graph->xToFreq (graph->freqToX (hz)) / hz, 1.0f, 1.0e-4f) << hz;

    // Values on both sides of 0 dB exercise both parts of the axis with their different scales.
    for (auto dB : { 11.9f, 3.0f, 0.0f, -0.5f, -13.0f, -23.9f })
        EXPECT_NEAR (graph->yToGain (graph->gainToY (dB)), dB, 1.0e-3f) << dB;
}

TEST_F (FrequencyGraphTest, DegenerateSizesStayFinite)
{
    graph->setSize (2, 0); // a plot under 3 pixels wide with a negative height
    auto plot = graph->getPlotArea();
    // With no height to scale by, gainToY answers the top edge and yToGain 0 dB. The width comes
    // to 2 * 1272 / 1435 = 1.77 pixels, truncated to one cached column.
    EXPECT_EQ (graph->gainToY (-6.0f), plot.top);
    EXPECT_EQ (graph->yToGain (3.0f), 0.0f);
    EXPECT_EQ (graph->getCurveCache().size(), (size_t) 1);
    EXPECT_EQ (graph->getHandlePosition (true).y, plot.top);
    EXPECT_EQ (graph->getHandlePosition (false).y, plot.top);
    // The lookup here is at x = 500, far to the right of the single column, and at another rate
    // than the fixture's, yet must still give a finite value.
    EXPECT_TRUE (std::isfinite (graph->getCachedResponseDbAtX (500.0f, graph->getSnapshotParams(), 44100.0)));

    graph->setSize (0, 0);
    plot = graph->getPlotArea();
    EXPECT_EQ (graph->freqToX (1000.0f), plot.left);
    EXPECT_EQ (graph->xToFreq (500.0f), 20.0f);
    EXPECT_TRUE (graph->getCurveCache().empty());
}

//==============================================================================
TEST_F (FrequencyGraphTest, InvalidSampleRatesBehaveAs44100)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 3000.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    setPlain (ID::lpfFreq, 15000.0f);

    providedRate = 44100.0;
    graph->resized();
    const auto reference = graph->getCurveCache();

    // Besides zero, negative and out-of-range rates the list holds NaN, which compares false with
    // everything and so slips past a test that merely looks for values too low or too high.
    for (auto rate : { 0.0, -48000.0, 500000.0, 7999.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity() })
    {
        providedRate = rate;
        EXPECT_EQ (graph->getValidatedSampleRate(), 44100.0) << rate;
        graph->resized();
        EXPECT_EQ (graph->getCurveCache(), reference) << rate;
    }

    providedRate = 96000.0;
    EXPECT_EQ (graph->getValidatedSampleRate(), 96000.0);

    // An empty callback must lead to the fallback rate without being called, since calling an
    // empty std::function throws.
    FrequencyGraph withoutProvider (tree(), processor.getSpectrumAnalyzer(), {});
    EXPECT_EQ (withoutProvider.getValidatedSampleRate(), 44100.0);
}

TEST_F (FrequencyGraphTest, SnapshotReadsTheTreeAndTheFocusProvider)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 250.0f);
    setPlain (ID::lpfSlope, 6.0f);
    setPlain (ID::resonance, 0.4f);
    focus = AuditionFocus::LowPass;

    const auto p = graph->getSnapshotParams();
    EXPECT_TRUE (p.hpfEnabled);
    EXPECT_FALSE (p.lpfEnabled);
    EXPECT_NEAR (p.hpfFreq, 250.0f, 0.05f);
    // The slope parameter holds a choice index, and index 6 is Brickwall.
    EXPECT_EQ (p.lpfSlope, Tolvane::Brickwall);
    EXPECT_NEAR (p.resonance, 0.4f, 1.0e-6f);
    EXPECT_EQ (p.auditionFocus, AuditionFocus::LowPass);
    EXPECT_FALSE (p.oversampling2x);
}

//==============================================================================
TEST (FrequencyGraphResponse, DeltaMonitoringTurnsTheSnapshotIntoTheRemovedBand)
{
    // The two filters differ in frequency, slope and curve, so a field taken from the wrong one
    // cannot pass unnoticed. The resonance is not zero, so that its removal shows.
    FilterParams base;
    base.hpfFreq   = 150.0f;
    base.hpfSlope  = Tolvane::Slope36;
    base.hpfCurve  = 0.3f;
    base.lpfFreq   = 6000.0f;
    base.lpfSlope  = Tolvane::Slope72;
    base.lpfCurve  = 0.8f;
    base.resonance = 0.6f;

    struct Case
    {
        const char* name;
        bool hpfOn, lpfOn;
        AuditionFocus focus;
        bool expectHighPassAtLowPassSettings;
    };
    // What a low-pass removes is drawn as a high-pass at the low-pass's settings, and the other
    // way round. With one filter on, that filter is used even if the focus names the other; the
    // focus decides when both are on.
    const Case cases[] = {
        { "only low-pass", false, true, AuditionFocus::HighPass, true },
        { "both, low-pass focus", true, true, AuditionFocus::LowPass, true },
        { "only high-pass", true, false, AuditionFocus::LowPass, false },
        { "both, high-pass focus", true, true, AuditionFocus::HighPass, false },
    };

    for (const auto& c : cases)
    {
        auto p          = base;
        p.hpfEnabled    = c.hpfOn;
        p.lpfEnabled    = c.lpfOn;
        p.auditionFocus = c.focus;

        // Starts as true so that the check below fails unless the call itself writes false.
        bool silent  = true;
        const auto e = FrequencyGraph::makeEffectiveAnalyticalParams (p, true, silent);
        EXPECT_FALSE (silent) << c.name;
        EXPECT_FALSE (e.bypass) << c.name;
        EXPECT_EQ (e.resonance, 0.0f) << c.name;
        EXPECT_EQ (e.hpfEnabled, c.expectHighPassAtLowPassSettings) << c.name;
        EXPECT_EQ (e.lpfEnabled, ! c.expectHighPassAtLowPassSettings) << c.name;

        if (c.expectHighPassAtLowPassSettings)
        {
            EXPECT_EQ (e.hpfFreq, 6000.0f) << c.name;
            EXPECT_EQ (e.hpfSlope, Tolvane::Slope72) << c.name;
            EXPECT_EQ (e.hpfCurve, 0.8f) << c.name;
        }
        else
        {
            EXPECT_EQ (e.lpfFreq, 150.0f) << c.name;
            EXPECT_EQ (e.lpfSlope, Tolvane::Slope36) << c.name;
            EXPECT_EQ (e.lpfCurve, 0.3f) << c.name;
        }

        // With delta monitoring off the snapshot is shown as it is.
        const auto unchanged = FrequencyGraph::makeEffectiveAnalyticalParams (p, false, silent);
        EXPECT_EQ (unchanged.resonance, 0.6f) << c.name;
        EXPECT_EQ (unchanged.hpfEnabled, c.hpfOn) << c.name;
    }
}

TEST (FrequencyGraphResponse, DisplayedCurveForSilenceBypassAndDelta)
{
    FilterParams off; // both filters disabled
    FilterParams bypassed;
    // Without bypass this pair would cut 20 Hz and 19 kHz, so a flat result shows that the bypass
    // wins over the filters.
    bypassed.hpfEnabled = bypassed.lpfEnabled = true;
    bypassed.hpfFreq                          = 2000.0f;
    bypassed.lpfFreq                          = 3000.0f;
    bypassed.bypass                           = true;

    for (auto hz : { 20.0f, 1000.0f, 19000.0f })
    {
        EXPECT_NEAR (FrequencyGraph::evaluateDisplayResponseDb (off, hz, 48000.0, false), 0.0f, 1.0e-3f) << hz;
        // With no filter on, nothing is removed, so the delta signal is silence and shows as -100
        // dB. Bypass is different: its curve stays at 0 dB even with delta on.
        EXPECT_EQ (FrequencyGraph::evaluateDisplayResponseDb (off, hz, 48000.0, true), -100.0f) << hz;
        EXPECT_NEAR (FrequencyGraph::evaluateDisplayResponseDb (bypassed, hz, 48000.0, false), 0.0f, 1.0e-3f) << hz;
        EXPECT_NEAR (FrequencyGraph::evaluateDisplayResponseDb (bypassed, hz, 48000.0, true), 0.0f, 1.0e-3f) << hz;
    }
}

TEST_F (FrequencyGraphTest, HighPassDeltaCurveIsALowPassAtItsSettings)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 200.0f);
    setPlain (ID::hpfSlope, 2.0f);
    setPlain (ID::hpfCurve, 0.5f);
    setPlain (ID::resonance, 0.9f);
    deltaOn = true;
    refresh();

    FilterParams lowPass;
    lowPass.lpfEnabled = true;
    // Read back from the snapshot, since the parameter may not hold exactly 200 Hz. The slope
    // index 2 set above corresponds to Slope36, and the resonance of 0.9 is left out because the
    // delta curve drops it.
    lowPass.lpfFreq    = graph->getSnapshotParams().hpfFreq;
    lowPass.lpfSlope   = Tolvane::Slope36;
    lowPass.lpfCurve   = 0.5f;

    for (auto hz : { 30.0f, 200.0f, 1000.0f, 8000.0f })
        EXPECT_NEAR (graph->getDisplayResponseDbAtFrequency (hz), juce::jmax (dbAt (lowPass, hz), -100.0f), 1.0e-3f)
            << hz;

    // The shape of the removed band: the lows pass, the highs are gone.
    EXPECT_GT (graph->getDisplayResponseDbAtFrequency (25.0f), -1.0f);
    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (5000.0f), -40.0f);

    // The handle sits on that curve at its own cut-off.
    const auto handle = graph->getHandlePosition (true);
    EXPECT_NEAR (handle.x, graph->freqToX (lowPass.lpfFreq), 1.0e-3f);
    // The handle's level is limited to the shown range of -24 to 12 dB, so it stays inside the
    // plot even where the curve leaves it.
    EXPECT_NEAR (handle.y, graph->gainToY (juce::jlimit (-24.0f, 12.0f, dbAt (lowPass, lowPass.lpfFreq))), 1.0e-3f);
}

TEST_F (FrequencyGraphTest, CurveFollowsTheFiltersWithoutDelta)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 100.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    setPlain (ID::lpfFreq, 5000.0f);
    refresh();

    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (25.0f), -12.0f);
    // 700 Hz lies close to the geometric middle of the two cut-offs, sqrt (100 * 5000) = 707 Hz,
    // where both filters have the least effect.
    EXPECT_NEAR (graph->getDisplayResponseDbAtFrequency (700.0f), 0.0f, 0.5f);
    EXPECT_LT (graph->getDisplayResponseDbAtFrequency (19000.0f), -24.0f);

    const auto plot = graph->getPlotArea();
    const auto p    = graph->getSnapshotParams();
    for (auto hz : { 40.0f, 700.0f, 9000.0f })
    {
        const auto x = graph->freqToX (hz);
        // The lookup takes the column that holds x, without blending neighbours: 700 Hz is at x =
        // 758.7, which is 654.7 pixels from the left edge and so column 654. Snapshot and rate
        // must match those of the cache.
        EXPECT_EQ (graph->getCachedResponseDbAtX (x, p, 48000.0),
                   graph->getCurveCache()[(size_t) std::floor (x - plot.left)])
            << hz;
    }
}

TEST_F (FrequencyGraphTest, DeltaWithBothFiltersOffLiesBelowThePlot)
{
    deltaOn = true;
    refresh();

    const auto plot = graph->getPlotArea();
    ASSERT_EQ (graph->getCurveCache().size(), (size_t) 1272);
    for (auto dB : graph->getCurveCache())
        ASSERT_EQ (dB, -100.0f);

    // The handles are limited to -24 dB, the bottom edge, although the curve itself lies at -100
    // dB.
    EXPECT_FLOAT_EQ (graph->getHandlePosition (true).y, plot.bottom);
    EXPECT_FLOAT_EQ (graph->getHandlePosition (false).y, plot.bottom);
}

//==============================================================================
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
    // The changes add up, as none is undone before the next. Once bypass is on the curve stays
    // flat, yet the later entries must still cause a rebuild: the inputs decide, not the resulting
    // curve.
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
        // Taken before the idle refresh and tick, so that both counts below share one base. For
        // the size entries this allows a single rebuild in total, whether it happens in setBounds
        // or in the refresh after it.
        const auto before = graph->getCacheRebuildCount();
        refresh();
        graph->timerCallback();
        EXPECT_EQ (graph->getCacheRebuildCount(), before) << "nothing changed before " << change.name;

        change.apply();
        refresh();
        EXPECT_EQ (graph->getCacheRebuildCount(), before + 1) << change.name;
    }

    // A change the curve does not depend on leaves it alone.
    const auto before = graph->getCacheRebuildCount();
    setPlain (ID::oversampling2x, 1.0f);
    setPlain (ID::levelMatch, 1.0f);
    refresh();
    EXPECT_EQ (graph->getCacheRebuildCount(), before);

    // Setting the callbacks again must discard the cache even if they give the same answers,
    // because new ones could report another state.
    graph->setDeltaStateProviders ([this] { return deltaOn; }, [this] { return focus; });
    EXPECT_FALSE (graph->isCacheValid());
}

TEST_F (FrequencyGraphTest, CacheHasOneColumnPerPlotPixel)
{
    refresh();
    EXPECT_EQ (graph->getCurveCache().size(), (size_t) 1272);

    graph->setSize (717, 202);
    EXPECT_EQ (graph->getCurveCache().size(), (size_t) 635); // (1376 - 104) * 717 / 1435, truncated
}

//==============================================================================
TEST (FrequencyGraphSpectrum, NormalisationMapsMinus84To0dBFSOntoZeroToOne)
{
    // Levels map as (dB + 84) / 84, so -42 dB gives 0.5 and -21 dB gives 0.75. Values above 0 dB
    // are limited to 1; zero, negative numbers and NaN, which have no usable logarithm, give 0.
    const struct
    {
        float magnitude, expected;
    } cases[] = {
        { 1.0f, 1.0f },
        { 2.0f, 1.0f },
        { 0.0f, 0.0f },
        { -1.0f, 0.0f },
        { 1.0e-5f, 0.0f },
        { std::pow (10.0f, -42.0f / 20.0f), 0.5f },
        { std::pow (10.0f, -21.0f / 20.0f), 0.75f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::denorm_min(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (FrequencyGraph::normaliseBin (c.magnitude), c.expected, 1.0e-5f) << c.magnitude;
}

// The level of each bin is worked out without the library's logarithm: across the shown range, through every
// octave's edges and the middle of its mantissa, it must agree with it to far below what a pixel shows.
TEST (FrequencyGraphSpectrum, BinLevelsFollowTheLogarithmAcrossTheShownRange)
{
    std::vector<float> magnitudes;

    // Begins at -83.9 dB, just inside the range, and climbs by about 0.0015 dB a step, which makes
    // some 56,000 values.
    for (auto m = 6.4e-5f; m <= 1.0f; m *= 1.000173f)
        magnitudes.push_back (m);

    // Fourteen octaves reach down to 2^-13, or -78.3 dB, and its companion at -81.3 dB; another
    // octave would fall below -84 dB. The nearest floats on either side are added because a
    // calculation split by exponent and mantissa can jump there.
    for (int octave = 0; octave < 14; ++octave)
        for (const auto edge : { std::ldexp (1.0f, -octave), std::ldexp (0.70710677f, -octave) })
            magnitudes.insert (magnitudes.end(), { std::nextafter (edge, 0.0f), edge, std::nextafter (edge, 2.0f) });

    auto worst = 0.0;

    for (const auto m : magnitudes)
    {
        const auto expected = juce::jlimit (0.0, 1.0, (20.0 * std::log10 ((double) m) + 84.0) / 84.0);
        worst               = std::max (worst, std::abs ((double) FrequencyGraph::normaliseBin (m) - expected));
    }

    EXPECT_LT (worst, 1.0e-6) << "in dB: " << worst * 84.0;
}

TEST_F (FrequencyGraphTest, ColumnsAboveNyquistShowNothingAndOthersShowTheirPeak)
{
    // The fixed seed repeats the same noise on each run, and noise spreads energy over the whole
    // spectrum, so no column below Nyquist should be empty.
    juce::Random random (3);
    feedAnalyser ([&random] (int) { return 0.5f * (random.nextFloat() * 2.0f - 1.0f); });

    providedRate = 8000.0;
    graph->timerCallback();

    const auto plot = graph->getPlotArea();
    for (int i = 0; i < (int) plot.width; ++i)
    {
        const auto x   = plot.left + (float) i;
        const auto fLo = graph->xToFreq (x - 0.5f);
        const auto v   = graph->getSpectrumNormAtX (x, 8000.0);

        // A column spans half a pixel to either side of x. At 8 kHz Nyquist is 4000 Hz, at x =
        // 1079.6, so columns from x = 1081 on must be zero. Those between 3900 and 4000 Hz are
        // left unchecked, as they are too close to the limit.
        if (fLo >= 4000.0f)
        {
            ASSERT_EQ (v, 0.0f) << x;
        }
        else if (graph->xToFreq (x + 0.5f) < 3900.0f)
        {
            ASSERT_GT (v, 0.0f) << x;
        }
    }

    providedRate = 44100.0;
    graph->seedSmoothedBinsFromRaw();
    // Nyquist is now 22050 Hz, beyond the right edge. At 20 Hz a column spans about 0.1 Hz while
    // bins lie 5.4 Hz apart, so columns without a bin of their own must show a level too.
    for (int i = 0; i < (int) plot.width; ++i)
        ASSERT_GT (graph->getSpectrumNormAtX (plot.left + (float) i, 44100.0), 0.0f) << i;
}

TEST_F (FrequencyGraphTest, WideColumnsKeepANarrowPeak)
{
    // A 15 kHz sine between the column's end frequencies: only the column maximum sees it.
    const auto rate = 48000.0;
    feedAnalyser ([rate] (int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * 15000.0 * i / rate); });
    graph->timerCallback();

    // The middle of the pixel column that holds 15 kHz, which lies at x = 1323.03. About 14 bins
    // fall into a column there.
    const auto x    = std::floor (graph->freqToX (15000.0f)) + 0.5f;
    const auto* bin = graph->getSmoothedBins();
    // The tone falls on bin 15000 * 8192 / 48000 = 2560, in the middle of the searched range. This
    // was the graph's first tick, which seeds the bins directly; a smoothed rise from silence
    // would have reached just 0.55 of the level.
    const auto peak = *std::max_element (bin + 2400, bin + 2720);

    EXPECT_GT (peak, 0.9f);
    EXPECT_FLOAT_EQ (graph->getSpectrumNormAtX (x, rate), peak);

    // Drawn under the curve: never above the response, and -24 dB for silence.
    const auto p = graph->getSnapshotParams();
    EXPECT_LE (graph->getSpectrumDisplayDbAtX (x, p, rate), graph->getCachedResponseDbAtX (x, p, rate) - 0.35f + 1.0e-4f);
    const auto quietX = graph->freqToX (200.0f);
    // A level of 0 is drawn at -24 dB and a level of 1 at -3.5 dB. Both filters are off, so the
    // limit of 0.35 dB below the response does not come into play.
    EXPECT_NEAR (graph->getSpectrumDisplayDbAtX (quietX, p, rate),
                 -24.0f + 20.5f * graph->getSpectrumNormAtX (quietX, rate), 1.0e-4f);
}

TEST_F (FrequencyGraphTest, SmoothingRisesFastAndFallsSlowly)
{
    const auto* raw = processor.getSpectrumAnalyzer().getSpectrumBins();
    const auto k    = 1000; // bin of the test tone below
    // The centre of bin 1000, 5859.375 Hz, which fits exactly 1000 cycles into 8192 samples.
    const auto hz   = (double) k * 48000.0 / 8192.0;
    const auto tone = [hz] (int i)
    { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0); };

    // This tick has to come before the tone: the first one copies the levels unsmoothed, and the
    // rise could not be measured.
    graph->timerCallback(); // silence seeds the bins
    ASSERT_TRUE (graph->areBinsSeeded());
    EXPECT_EQ (graph->getSmoothedBins()[k], 0.0f);

    feedAnalyser (tone);
    graph->timerCallback();
    const auto risen = graph->getSmoothedBins()[k];
    // A rising bin moves 55 % of the way to its new level in one tick, here starting from 0.
    EXPECT_NEAR (risen, 0.55f * FrequencyGraph::normaliseBin (raw[k]), 1.0e-5f);

    feedAnalyser ([] (int) { return 0.0f; });
    graph->timerCallback();
    // A falling bin keeps 85 % of its old value and takes 15 % of the new one, so 0.5 drops to
    // 0.425 when silence follows. The raw level is read after the tick, to match what the tick
    // used.
    EXPECT_NEAR (graph->getSmoothedBins()[k], 0.85f * risen + 0.15f * FrequencyGraph::normaliseBin (raw[k]), 1.0e-5f);
}

//==============================================================================
TEST_F (FrequencyGraphTest, BadgesSitAboveTheirHandlesAndStackWhenClose)
{
    graph->setSize (1435, 404);
    const auto s = 1.0f;

    const auto placeHandles = [this] (float gapPixels)
    {
        const auto hpfX = 600.0f;
        // Handle positions cannot be set directly, so the wanted x is turned into a frequency and
        // the refresh places the handle there.
        setPlain (ID::hpfFreq, graph->xToFreq (hpfX));
        setPlain (ID::lpfFreq, graph->xToFreq (hpfX + gapPixels));
        refresh();
    };

    // Badges are 58 pixels wide, so handles 60 apart would leave a gap of 2 and still count as
    // close. At 70, further down, the gap is 12 and both badges sit level.
    placeHandles (60.0f * s);
    auto hp = graph->getBadgeBounds (true);
    auto lp = graph->getBadgeBounds (false);
    EXPECT_NEAR (lp.getY() - hp.getBottom(), 2.0f * s, 1.0e-3f) << "the high-pass badge stacked just above";
    EXPECT_FLOAT_EQ (lp.getWidth(), 58.0f);
    EXPECT_FLOAT_EQ (lp.getHeight(), 19.5f);
    EXPECT_NEAR (lp.getBottom(), graph->getHandlePosition (false).y - 10.0f - 4.0f, 1.0e-3f);
    EXPECT_NEAR (lp.getCentreX(), graph->getHandlePosition (false).x, 1.0e-3f);

    placeHandles (70.0f * s);
    hp = graph->getBadgeBounds (true);
    lp = graph->getBadgeBounds (false);
    EXPECT_FLOAT_EQ (hp.getY(), lp.getY());

    // At the plot's ends the badges stay inside it, and never above its top.
    setPlain (ID::hpfFreq, 20.0f);
    // A badge centred on a handle at the plot's end would stick out by half its width, 29 pixels.
    // It is moved inwards while the handle stays on the edge.
    setPlain (ID::lpfFreq, 20000.0f);
    refresh();
    const auto plot = graph->getPlotArea();
    EXPECT_FLOAT_EQ (graph->getBadgeBounds (true).getX(), plot.left);
    EXPECT_FLOAT_EQ (graph->getBadgeBounds (false).getRight(), plot.right);
    EXPECT_FLOAT_EQ (graph->getHandlePosition (false).x, plot.right);
    EXPECT_GE (graph->getBadgeBounds (true).getY(), plot.top + 2.0f * s);
}
} // namespace
