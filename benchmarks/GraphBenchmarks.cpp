#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/PinkNoise.h"
#include "ui/PluginEditor.h"
#include "ui/graph/FrequencyGraph.h"

#include <benchmark/benchmark.h>

// What the open editor costs the message thread: the graph's 40 Hz tick (analyser FFT, smoothing,
// cache check) and its repaint, at the largest and the smallest editor size.
namespace
{
namespace ID = Tolvane::ParameterIDs;

juce::ScopedJuceInitialiser_GUI& gui()
{
    // Kept to the end of the process: as a static it would shut the framework down after the framework's own
    // statics (created later, by the first paint) are gone, and free what they hold twice.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    return *initialiser;
}

/** A processor with both filters on and a graph of the given width at the editor's aspect. */
struct GraphRig
{
    explicit GraphRig (int width)
    {
        gui();
        auto& tree     = processor.getParameterTree();
        const auto set = [&tree] (const char* id, float value)
        { tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value)); };
        set (ID::hpfEnabled, 1.0f);
        set (ID::hpfFreq, 120.0f);
        set (ID::lpfEnabled, 1.0f);
        set (ID::lpfFreq, 9000.0f);
        set (ID::resonance, 0.3f);

        graph = std::make_unique<Tolvane::FrequencyGraph> (tree, processor.getSpectrumAnalyzer(), [] { return 48000.0; });
        graph->stopTimer();
        graph->setSize (width, juce::roundToInt ((float) width * 404.0f / 1435.0f));
        feedOneTick();
        graph->timerCallback();
    }

    /** One tick's worth of audio at 48 kHz and 40 Hz, as the processor would push it. */
    void feedOneTick()
    {
        for (auto& sample : block)
            sample = noise.next();
        processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());
    }

    PelmaraAudioProcessor processor;
    std::unique_ptr<Tolvane::FrequencyGraph> graph;
    Tolvane::Testing::PinkNoise noise { 42 };
    std::array<float, 1200> block {};
};

void graphTimerTick (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));

    for (auto _ : state)
    {
        rig.feedOneTick();
        rig.graph->timerCallback();
    }
}
BENCHMARK (graphTimerTick)->Arg (1435)->Arg (717)->Unit (benchmark::kMillisecond);

void graphTimerTickWhileDragging (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));
    auto* frequency = rig.processor.getParameterTree().getParameter (ID::hpfFreq);
    auto step       = 0;

    for (auto _ : state)
    {
        frequency->setValueNotifyingHost (0.2f + 0.01f * (float) (step++ % 20)); // the curve is rebuilt every tick
        rig.feedOneTick();
        rig.graph->timerCallback();
    }
}
BENCHMARK (graphTimerTickWhileDragging)->Arg (1435)->Arg (717)->Unit (benchmark::kMillisecond);

// Into a transparent image, and into an opaque one as an opaque window's backing image on Linux is.
void graphPaint (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));
    const auto format = state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB;
    juce::Image image (format, rig.graph->getWidth(), rig.graph->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.graph->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (graphPaint)
    ->ArgsProduct ({ { 1435, 717 }, { 0, 1 } })
    ->ArgNames ({ "width", "opaque" })
    ->Unit (benchmark::kMillisecond);

// A frame as the window runs it, a tick and the repaint of what it changed, with the removed spectrum (below
// 120 Hz and above 9 kHz here) hidden and shown.
void graphFrameRemovedSpectrum (benchmark::State& state)
{
    GraphRig rig (1435);
    rig.graph->setShowsRemovedSpectrum (state.range (0) != 0);
    juce::Image image (juce::Image::RGB, rig.graph->getWidth(), rig.graph->getHeight(), true);

    for (auto _ : state)
    {
        rig.feedOneTick();
        rig.graph->timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (rig.graph->getLastTickRepaintArea());
        rig.graph->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (graphFrameRemovedSpectrum)->Arg (0)->Arg (1)->ArgName ("removedShown")->Unit (benchmark::kMillisecond);

// A frame while a handle is dragged: the curve, its strokes and the cached backdrop are rebuilt.
void graphFrameWhileDragging (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));
    auto* frequency = rig.processor.getParameterTree().getParameter (ID::hpfFreq);
    juce::Image image (juce::Image::RGB, rig.graph->getWidth(), rig.graph->getHeight(), true);
    auto step = 0;

    for (auto _ : state)
    {
        frequency->setValueNotifyingHost (0.2f + 0.01f * (float) (step++ % 20));
        rig.feedOneTick();
        rig.graph->timerCallback();
        juce::Graphics g (image);
        rig.graph->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (graphFrameWhileDragging)->Arg (1435)->Arg (717)->Unit (benchmark::kMillisecond);

// One idle frame of the open editor: the graph's tick plus the repaint of what the tick asked to repaint,
// which also repaints the editor's backdrop behind the (non-opaque) graph. With wholeGraph the whole graph
// area is repainted every frame instead, as it was before ticks asked only for what changed.
void idleEditorFrame (benchmark::State& state)
{
    gui();
    const auto width        = (int) state.range (0);
    const auto backdropOnly = state.range (1) != 0; // the editor's own paint behind the graph, without the graph
    const auto wholeGraph   = state.range (2) != 0;
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& tree = processor.getParameterTree();
    for (const auto* id : { ID::hpfEnabled, ID::lpfEnabled })
        tree.getParameter (id)->setValueNotifyingHost (1.0f);

    auto editor = std::make_unique<PelmaraAudioProcessorEditor> (processor);
    editor->setSize (width, width * 9 / 16);
    auto& graph = editor->getFrequencyGraph();
    graph.stopTimer();
    graph.setVisible (! backdropOnly);

    Tolvane::Testing::PinkNoise noise { 42 };
    std::array<float, 1200> block {};
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    double area = 0.0, rectangles = 0.0;

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (auto _ : state)
    {
        for (auto& sample : block)
            sample = noise.next();
        processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());

        juce::RectangleList<int> dirty (graph.getBounds());

        if (! backdropOnly)
        {
            graph.timerCallback();

            if (! wholeGraph)
            {
                dirty = graph.getLastTickRepaintArea();
                dirty.offsetAll (graph.getPosition());
            }
        }

        for (const auto& r : dirty)
            area += (double) r.getWidth() * r.getHeight();
        rectangles += dirty.getNumRectangles();

        // As the window's repaint does it: clear the areas, paint once clipped to them.
        for (const auto& r : dirty)
            image.clear (r);

        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    // Share of one core: milliseconds per frame times 40 frames a second, over 1000 ms.
    const auto msPerFrame           = (juce::Time::getMillisecondCounterHiRes() - start) / (double) state.iterations();
    state.counters["core_pct_40Hz"] = msPerFrame * 40.0 / 10.0;
    state.counters["area_pct"] = 100.0 * area / (double) state.iterations() / graph.getBounds().toDouble().getWidth()
                                 / graph.getBounds().toDouble().getHeight();
    state.counters["rectangles"] = rectangles / (double) state.iterations();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
BENCHMARK (idleEditorFrame)
    ->ArgsProduct ({ { 1600, 800 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "width", "backdropOnly", "wholeGraph" })
    ->Unit (benchmark::kMillisecond);
} // namespace
