#include "GraphFixture.h"

#include <limits>

namespace
{
using Tolvane::Testing::FrequencyGraphTest;

TEST (FrequencyGraphSpectrum, NormalisationMapsMinus84To0dBFSOntoZeroToOne)
{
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
        EXPECT_NEAR (Tolvane::SpectrumTrace::normaliseBin (c.magnitude), c.expected, 1.0e-5f) << c.magnitude;
}

// The level of each bin is worked out without the library's logarithm: across the shown range, through every
// octave's edges and the middle of its mantissa, it must agree with it to far below what a pixel shows.

TEST (FrequencyGraphSpectrum, BinLevelsFollowTheLogarithmAcrossTheShownRange)
{
    std::vector<float> magnitudes;

    for (auto m = 6.4e-5f; m <= 1.0f; m *= 1.000173f)
        magnitudes.push_back (m);

    for (int octave = 0; octave < 14; ++octave)
        for (const auto edge : { std::ldexp (1.0f, -octave), std::ldexp (0.70710677f, -octave) })
            magnitudes.insert (magnitudes.end(), { std::nextafter (edge, 0.0f), edge, std::nextafter (edge, 2.0f) });

    auto worst = 0.0;

    for (const auto m : magnitudes)
    {
        const auto expected = juce::jlimit (0.0, 1.0, (20.0 * std::log10 ((double) m) + 84.0) / 84.0);
        worst               = std::max (worst, std::abs ((double) Tolvane::SpectrumTrace::normaliseBin (m) - expected));
    }

    EXPECT_LT (worst, 1.0e-6) << "in dB: " << worst * 84.0;
}

TEST_F (FrequencyGraphTest, ColumnsAboveNyquistShowNothingAndOthersShowTheirPeak)
{
    juce::Random random (3);
    feedAnalyser ([&random] (int) { return 0.5f * (random.nextFloat() * 2.0f - 1.0f); });

    providedRate = 8000.0;
    graph->timerCallback();

    const auto plot = graph->getGeometry().getPlotArea();
    for (int i = 0; i < (int) plot.width; ++i)
    {
        const auto x   = plot.left + (float) i;
        const auto fLo = graph->getGeometry().xToFreq (x - 0.5f);
        const auto v   = graph->getTrace().getSpectrumNormAtX (x, 8000.0);

        if (fLo >= 4000.0f)
        {
            ASSERT_EQ (v, 0.0f) << x;
        }
        else if (graph->getGeometry().xToFreq (x + 0.5f) < 3900.0f)
        {
            ASSERT_GT (v, 0.0f) << x;
        }
    }

    providedRate = 44100.0;
    graph->getTrace().seedSmoothedBinsFromRaw();
    for (int i = 0; i < (int) plot.width; ++i)
        ASSERT_GT (graph->getTrace().getSpectrumNormAtX (plot.left + (float) i, 44100.0), 0.0f) << i;
}

TEST_F (FrequencyGraphTest, WideColumnsKeepANarrowPeak)
{
    // A 15 kHz sine between the column's end frequencies: only the column maximum sees it.
    const auto rate = 48000.0;
    feedAnalyser ([rate] (int i) { return (float) std::sin (juce::MathConstants<double>::twoPi * 15000.0 * i / rate); });
    graph->timerCallback();

    const auto x    = std::floor (graph->getGeometry().freqToX (15000.0f)) + 0.5f;
    const auto* bin = graph->getTrace().getSmoothedBins();
    const auto peak = *std::max_element (bin + 2400, bin + 2720);

    EXPECT_GT (peak, 0.9f);
    EXPECT_FLOAT_EQ (graph->getTrace().getSpectrumNormAtX (x, rate), peak);

    // Drawn under the curve: never above the response, and -24 dB for silence.
    const auto p = graph->getSnapshotParams();
    EXPECT_LE (graph->getSpectrumDisplayDbAtX (x, p, rate),
               graph->getResponse().getCachedResponseDbAtX (x, p, rate) - 0.35f + 1.0e-4f);
    const auto quietX = graph->getGeometry().freqToX (200.0f);
    EXPECT_NEAR (graph->getSpectrumDisplayDbAtX (quietX, p, rate),
                 -24.0f + 20.5f * graph->getTrace().getSpectrumNormAtX (quietX, rate), 1.0e-4f);
}

TEST_F (FrequencyGraphTest, SmoothingRisesFastAndFallsSlowly)
{
    const auto* raw = processor.getSpectrumAnalyzer().getSpectrumBins();
    const auto k    = 1000; // bin of the test tone below
    const auto hz   = (double) k * 48000.0 / 8192.0;
    const auto tone = [hz] (int i)
    { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0); };

    graph->timerCallback(); // silence seeds the bins
    ASSERT_TRUE (graph->getTrace().areBinsSeeded());
    EXPECT_EQ (graph->getTrace().getSmoothedBins()[k], 0.0f);

    feedAnalyser (tone);
    graph->timerCallback();
    const auto risen = graph->getTrace().getSmoothedBins()[k];
    EXPECT_NEAR (risen, 0.55f * Tolvane::SpectrumTrace::normaliseBin (raw[k]), 1.0e-5f);

    feedAnalyser ([] (int) { return 0.0f; });
    graph->timerCallback();
    EXPECT_NEAR (graph->getTrace().getSmoothedBins()[k],
                 0.85f * risen + 0.15f * Tolvane::SpectrumTrace::normaliseBin (raw[k]), 1.0e-5f);
}
} // namespace

// The outline is filled as the band between its sides rather than stroked: over a noisy trace, with steep
// flanks, sharp peaks and short segments, it must cover what the framework's stroke of the same line and
// width covers, column by column, to within its anti-aliasing.
TEST_F (FrequencyGraphTest, OutlineCoversWhatAStrokeOfItsWidthCovers)
{
    juce::Random random (11);
    feedAnalyser ([&random] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    graph->timerCallback();

    const auto& trace = graph->getTrace();
    const auto plot   = graph->getGeometry().getPlotArea();
    const auto& rows  = trace.getColumnRows();
    ASSERT_GT (rows.size(), 1000u);

    juce::Path line;
    line.startNewSubPath (plot.left, rows[0]);
    for (size_t i = 1; i < rows.size(); ++i)
        line.lineTo (plot.left + (float) i, rows[i]);

    juce::Path stroke;
    const auto width = Tolvane::SpectrumTrace::outlineWidth * graph->getGeometry().getDesignScale();
    juce::PathStrokeType (width, juce::PathStrokeType::mitered).createStrokedPath (stroke, line);

    const auto coverageOf = [this] (const juce::Path& shape)
    {
        juce::Image image (juce::Image::SingleChannel, graph->getWidth(), graph->getHeight(), true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (shape);
        return image;
    };

    const auto band      = coverageOf (trace.getOutline());
    const auto reference = coverageOf (stroke);

    // Each column's ink in pixels, away from the butt ends.
    auto worstColumn = 0.0, bandInk = 0.0, strokeInk = 0.0;
    for (int x = (int) plot.left + 2; x < (int) plot.left + (int) rows.size() - 2; ++x)
    {
        auto inBand = 0.0, inStroke = 0.0;
        for (int y = 0; y < graph->getHeight(); ++y)
        {
            inBand += band.getPixelAt (x, y).getAlpha() / 255.0;
            inStroke += reference.getPixelAt (x, y).getAlpha() / 255.0;
        }

        worstColumn = std::max (worstColumn, std::abs (inBand - inStroke));
        bandInk += inBand;
        strokeInk += inStroke;
    }

    EXPECT_NEAR (bandInk, strokeInk, 0.005 * strokeInk);
    EXPECT_LT (worstColumn, 1.5);
}
