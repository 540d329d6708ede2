#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/UiTestSupport.h"
#include "ui/graph/FrequencyGraph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::FrequencyGraph;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::makeWheel;

/** Renders a 1435 x 404 graph (scale 1) into an image and reads its pixels. */
class GraphPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph = std::make_unique<FrequencyGraph> (tree(), processor.getSpectrumAnalyzer(), [] { return 48000.0; });
        graph->stopTimer();
        graph->setSize (1435, 404);
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }

    void setPlain (const char* id, float value)
    {
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true);
        juce::Graphics g (image);
        graph->paintEntireComponent (g, false);
        return image;
    }

    void feedNoise (float amplitude)
    {
        juce::Random random (7);
        std::vector<float> block (4096);
        for (int chunk = 0; chunk < 3; ++chunk)
        {
            for (auto& sample : block)
                sample = amplitude * (random.nextFloat() * 2.0f - 1.0f);
            processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());
        }
        graph->timerCallback();
    }

    static int blueExcess (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }

    PelmaraAudioProcessor processor;
    std::unique_ptr<FrequencyGraph> graph;
};

TEST_F (GraphPaintTest, ResponseCurveIsDrawnInItsColourAlongAColumn)
{
    // Both filters off: the curve is the 0 dB line. Column 700 lies between grid lines.
    const auto image = render();
    const auto x     = 700;
    const auto zeroY = juce::roundToInt (graph->getGeometry().gainToY (0.0f));

    const auto onCurve = image.getPixelAt (x, zeroY);
    EXPECT_NEAR (onCurve.getRed(), 0x02, 6);
    EXPECT_NEAR (onCurve.getGreen(), 0x7a, 10);
    EXPECT_NEAR (onCurve.getBlue(), 0xff, 10);

    // Above the curve only the card; 10 px above, a little of the glow at most.
    const auto above = image.getPixelAt (x, zeroY - 20);
    EXPECT_LT (above.getBlue(), 0x30);
}

TEST_F (GraphPaintTest, SpectrumIsPouredUnderTheCurve)
{
    const auto x     = 700;
    const auto probe = juce::roundToInt (graph->getGeometry().gainToY (-21.0f)); // below the response fill's fade

    const auto silent = render().getPixelAt (x, probe);
    feedNoise (0.5f);
    const auto withNoise = render().getPixelAt (x, probe);

    EXPECT_GT (graph->getSpectrumDisplayDbAtX ((float) x, graph->getSnapshotParams(), 48000.0), -20.0f);
    EXPECT_GT (blueExcess (withNoise), blueExcess (silent) + 40);

    // A high-pass at 2 kHz caps the spectrum at its curve: at 100 Hz the fill is gone again.
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 2000.0f);
    setPlain (ID::hpfSlope, 6.0f);
    const auto capped = render().getPixelAt (juce::roundToInt (graph->getGeometry().freqToX (110.0f)), probe);
    EXPECT_LT (blueExcess (capped), blueExcess (silent) + 10);
}

TEST_F (GraphPaintTest, TheRemovedSpectrumIsDrawnAboveTheCurveOnlyWhileShown)
{
    // A high-pass at 2 kHz removes the noise below it: with the option on, that part shows above the outline.
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 2000.0f);
    feedNoise (0.5f);
    ASSERT_FALSE (graph->showsRemovedSpectrum()); // off unless the user turns it on

    render(); // the first paint after the curve changed draws every layer; the next ones copy them
    const auto before = render();
    graph->setShowsRemovedSpectrum (true);
    const auto shown = render();
    graph->setShowsRemovedSpectrum (false);
    const auto after = render();

    // Each changed pixel lies in its column between the spectrum's own level and the outline, and only where
    // the curve cuts the spectrum: left of the cut-off.
    graph->setShowsRemovedSpectrum (true);
    graph->getTrace().build (graph->getResponse(), graph->getSnapshotParams(), 48000.0);
    const auto& rows   = graph->getTrace().getColumnRows();
    const auto& tops   = graph->getTrace().getRemovedTopRows();
    const auto left    = (int) graph->getGeometry().getPlotArea().left;
    const auto cutoffX = graph->getGeometry().freqToX (2000.0f);
    auto changed = 0, strayed = 0;

    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            EXPECT_EQ (before.getPixelAt (x, y), after.getPixelAt (x, y)) << x << ", " << y;

            if (shown.getPixelAt (x, y) == before.getPixelAt (x, y))
                continue;

            ++changed;

            // A pixel spans the edges from the columns either side of it.
            auto top = std::numeric_limits<float>::max(), bottom = 0.0f;
            for (auto i = juce::jmax (0, x - left - 1); i <= juce::jmin ((int) rows.size() - 1, x - left + 1); ++i)
            {
                top    = juce::jmin (top, tops[(size_t) i]);
                bottom = juce::jmax (bottom, rows[(size_t) i]);
            }

            strayed += (x > cutoffX || y < top - 1.0f || y > bottom + 1.0f) ? 1 : 0;
        }

    EXPECT_GT (changed, 2000);
    EXPECT_EQ (strayed, 0);

    // Faint and grey: at 110 Hz, halfway up the band, the card shows through a muted tint with more red in it.
    const auto x      = juce::roundToInt (graph->getGeometry().freqToX (110.0f));
    const auto y      = juce::roundToInt ((tops[(size_t) (x - left)] + rows[(size_t) (x - left)]) / 2.0f);
    const auto tinted = shown.getPixelAt (x, y), plain = before.getPixelAt (x, y);
    EXPECT_GT (tinted.getRed(), plain.getRed() + 8);
    EXPECT_LT (tinted.getBrightness(), 0.35f);
}

TEST_F (GraphPaintTest, AFrameFromTheCachedLayersLooksLikeOneDrawnLayerByLayer)
{
    setPlain (ID::hpfEnabled, 1.0f);
    setPlain (ID::hpfFreq, 120.0f);
    setPlain (ID::lpfEnabled, 1.0f);
    setPlain (ID::lpfFreq, 6000.0f);
    feedNoise (0.5f);

    // The first paint after the curve changed draws every layer; the next one copies the cached ones.
    const auto drawn  = render();
    const auto copied = render();

    auto worst = 0;

    for (int y = 0; y < drawn.getHeight(); ++y)
    {
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            const auto a = drawn.getPixelAt (x, y), b = copied.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
            worst        = juce::jmax (worst, d);
        }
    }

    // Blending the curve's strokes as one layer rounds differently on their anti-aliased edges, by a step or two.
    EXPECT_LE (worst, 2);
}

TEST_F (GraphPaintTest, DisabledHandleHasNoHalo)
{
    setPlain (ID::hpfFreq, 330.0f); // clear of the grid lines
    graph->resized();

    // A pixel row entirely between the handle's ring (radius 10.8 with its stroke) and the halo's edge (13.5).
    const auto pixelAboveHandle = [this]
    {
        const auto centre = graph->getGeometry().getHandlePosition (true);
        return juce::Point<int> (juce::roundToInt (centre.x), (int) std::ceil (centre.y - 13.2f));
    };

    auto probe          = pixelAboveHandle();
    const auto disabled = render().getPixelAt (probe.x, probe.y);
    graph->mouseMove (makeMouseEvent (*graph, graph->getGeometry().getHandlePosition (true)));
    ASSERT_EQ (graph->getInteraction().getHoverTarget(), Tolvane::GraphGeometry::highPassTarget);
    const auto disabledHovered = render().getPixelAt (probe.x, probe.y);

    setPlain (ID::hpfEnabled, 1.0f);
    graph->resized();
    probe              = pixelAboveHandle();
    const auto enabled = render().getPixelAt (probe.x, probe.y);

    const auto card = juce::Colour (0xff010e19);
    EXPECT_EQ (disabled, card);
    EXPECT_EQ (disabledHovered, card);
    EXPECT_GT (enabled.getBlue(), 0x60);
}

TEST_F (GraphPaintTest, SlopeMessageFadesOutInItsLastQuarterSecond)
{
    setPlain (ID::hpfEnabled, 1.0f);
    graph->resized();
    const auto anchor = graph->getGeometry().getHandlePosition (true);
    const auto inBox  = juce::Point<int> (juce::roundToInt (anchor.x) + 30,
                                         juce::roundToInt (anchor.y + 10.0f + 10.0f + 2.0f));

    const auto brightnessAt = [&] (juce::int64 remainingMs)
    {
        graph->getInteraction().showOverlay ("HPF \xe2\x80\x94 36 dB/oct", anchor,
                                             juce::Time::currentTimeMillis() + remainingMs);
        return render().getPixelAt (inBox.x, inBox.y);
    };

    const auto none   = brightnessAt (-10);
    const auto opaque = brightnessAt (1000);
    const auto faded  = brightnessAt (200); // early in the fade, so a slow render still catches it

    // The message box is darker than the response fill it covers; halfway through the fade it is in between.
    EXPECT_NE (opaque, none);
    EXPECT_GT (std::abs (faded.getBlue() - none.getBlue()), 0);
    EXPECT_LT (std::abs (faded.getBlue() - none.getBlue()), std::abs (opaque.getBlue() - none.getBlue()));
}
} // namespace
