#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "ui/graph/FrequencyGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace
{
namespace ID = Tolvane::ParameterIDs;

/** A graph with both filters on and a fixed noise spectrum, painted over a coloured backdrop so that the
    card's translucent corners show what lies behind them. */
class GraphCacheTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        setPlain (ID::hpfEnabled, 1.0f);
        setPlain (ID::hpfFreq, 120.0f);
        setPlain (ID::lpfEnabled, 1.0f);
        setPlain (ID::lpfFreq, 9000.0f);

        juce::Random random (3);
        std::vector<float> block (4096);
        for (auto& sample : block)
            sample = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());
        processor.getSpectrumAnalyzer().update (48000.0);
    }

    /** A new graph, whose first paint draws every layer. */
    std::unique_ptr<Tolvane::FrequencyGraph> makeGraph()
    {
        auto graph = std::make_unique<Tolvane::FrequencyGraph> (tree(), processor.getSpectrumAnalyzer(),
                                                                [] { return 48000.0; });
        graph->stopTimer();
        graph->setSize (GetParam(), GetParam() * 404 / 1435);
        graph->getTrace().seedSmoothedBinsFromRaw();
        return graph;
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }

    void setPlain (const char* id, float value)
    {
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    static juce::Image render (Tolvane::FrequencyGraph& graph)
    {
        juce::Image image (juce::Image::RGB, graph.getWidth(), graph.getHeight(), false);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff6a3050));
        graph.paintEntireComponent (g, false);
        return image;
    }

    static int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        auto largest = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);
                largest      = juce::jmax (largest, std::abs (p.getRed() - q.getRed()),
                                           std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            }

        return largest;
    }

    /** One tick's worth of new noise at 48 kHz and 40 Hz, then the tick. */
    void tickWithNoise (Tolvane::FrequencyGraph& graph)
    {
        std::vector<float> block (1200);
        for (auto& sample : block)
            sample = 0.3f * (noise.nextFloat() * 2.0f - 1.0f);
        processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());
        graph.timerCallback();
    }

    /** Repaints what the last tick asked for into the picture a window holds, as the window does it. */
    static void repaintTickArea (Tolvane::FrequencyGraph& graph, juce::Image& onScreen)
    {
        juce::Graphics g (onScreen);
        g.reduceClipRegion (graph.getLastTickRepaintArea());
        g.fillAll (juce::Colour (0xff6a3050));
        graph.paintEntireComponent (g, false);
    }

    static bool coversTheGraph (const Tolvane::FrequencyGraph& graph)
    {
        return graph.getLastTickRepaintArea().containsRectangle (graph.getLocalBounds());
    }

    PelmaraAudioProcessor processor;
    juce::Random noise { 11 };
};

// The first paint after the curve changes draws every layer; the next ones copy the backdrop and the
// spectrum's fill from images. They must show what a graph drawing everything shows, also after the
// curve has moved on from the one the images were made for.
TEST_P (GraphCacheTest, PaintFromTheCachedBackdropMatchesAGraphThatDrawsEverything)
{
    const auto graph = makeGraph();

    for (const auto hpfHz : { 120.0f, 400.0f })
    {
        setPlain (ID::hpfFreq, hpfHz);
        render (*graph);
        const auto copied = render (*graph);

        const auto reference = makeGraph();
        EXPECT_LE (largestDifference (render (*reference), copied), 2) << "high-pass at " << hpfHz << " Hz";
    }
}

// While only the spectrum moves a tick asks to repaint just the band it moved in; a window that repaints
// only that band must end up showing what a full repaint shows. (Up to 2 of 255 on anti-aliased edges:
// the rasteriser steps an edge from where the clip cuts it, so its coverage may round differently.)
// With the removed spectrum shown the band also moves above the outline, up to the spectrum's own level.
TEST_P (GraphCacheTest, RepaintingOnlyWhatEachTickChangedShowsWhatAFullRepaintShows)
{
    for (const auto removedShown : { false, true })
    {
        const auto graph = makeGraph();
        graph->setShowsRemovedSpectrum (removedShown);
        auto onScreen = render (*graph);
        auto partial  = 0;

        for (int tick = 0; tick < 12; ++tick)
        {
            tickWithNoise (*graph);
            partial += coversTheGraph (*graph) ? 0 : 1;
            repaintTickArea (*graph, onScreen);
        }

        EXPECT_EQ (graph->getTrace().getRemovedBand().isEmpty(), ! removedShown);
        EXPECT_GE (partial, 9) << "removed spectrum shown: " << removedShown;
        EXPECT_LE (largestDifference (render (*graph), onScreen), 2) << "removed spectrum shown: " << removedShown;
    }
}

TEST_P (GraphCacheTest, ATickAfterMoreThanTheSpectrumChangedRepaintsTheWholeGraph)
{
    const std::pair<const char*, std::function<void (Tolvane::FrequencyGraph&)>> changes[] = {
        { "cut-off", [this] (auto&) { setPlain (ID::hpfFreq, 400.0f); } },
        { "switch", [this] (auto&) { setPlain (ID::lpfEnabled, 0.0f); } },
        // A minute: the message must not start fading while a busy machine renders the two pictures.
        { "slope message", [] (auto& g)
          { g.getInteraction().showOverlay ("LPF", { 500.0f, 100.0f }, juce::Time::currentTimeMillis() + 60000); } },
    };

    for (const auto& [what, change] : changes)
    {
        const auto graph = makeGraph();
        auto onScreen    = render (*graph);

        for (int tick = 0; tick < 3; ++tick)
        {
            tickWithNoise (*graph);
            repaintTickArea (*graph, onScreen);
        }

        ASSERT_FALSE (coversTheGraph (*graph)) << what;
        change (*graph);
        tickWithNoise (*graph);
        EXPECT_TRUE (coversTheGraph (*graph)) << what;
        repaintTickArea (*graph, onScreen);
        EXPECT_LE (largestDifference (render (*graph), onScreen), 2) << what;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, GraphCacheTest, ::testing::Values (1435, 717),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param) + "px"; });
} // namespace
