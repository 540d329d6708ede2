#pragma once

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "ui/graph/FrequencyGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace Tolvane::Testing
{
/** A graph on a real processor's tree and analyser, at the reference size 1435 x 715. */
class FrequencyGraphTest : public ::testing::Test
{
protected:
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
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    /** What the graph's timer does minus the analyser: a fresh snapshot into the cache and handles. */
    void refresh()
    {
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

        for (int start = 0; start < numSamples; start += 4096)
            processor.getSpectrumAnalyzer().pushStereo (block.data() + start, nullptr,
                                                        juce::jmin (4096, numSamples - start));
    }

    static float dbAt (const FilterParams& p, float hz, double rate = 48000.0)
    {
        return 20.0f * std::log10 (juce::jmax (FilterEngine::calculateAnalyticalMagnitude (p, hz, rate), 0.00001f));
    }

    PelmaraAudioProcessor processor;
    double providedRate = 48000.0;
    bool deltaOn        = false;
    AuditionFocus focus = AuditionFocus::HighPass;
    std::unique_ptr<FrequencyGraph> graph;
};
} // namespace Tolvane::Testing
