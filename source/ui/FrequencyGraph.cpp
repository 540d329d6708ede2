#include "FrequencyGraph.h"

namespace Tolvane
{
FrequencyGraph::FrequencyGraph (juce::AudioProcessorValueTreeState& tree,
                                SpectrumAnalyzer& analyserToUse,
                                std::function<double()> rateProvider)
    : parameters (tree),
      analyser (analyserToUse),
      sampleRateProvider (std::move (rateProvider))
{
    setRepaintsOnMouseActivity (true);
    startTimerHz (40);
}

FrequencyGraph::~FrequencyGraph()
{
    stopTimer();
}

void FrequencyGraph::setDeltaStateProviders (std::function<bool()> deltaActive, std::function<AuditionFocus()> auditionFocus)
{
    deltaActiveProvider   = std::move (deltaActive);
    auditionFocusProvider = std::move (auditionFocus);
    cacheValid            = false;
}

void FrequencyGraph::timerCallback() {}
void FrequencyGraph::mouseMove (const juce::MouseEvent&) {}
void FrequencyGraph::mouseDown (const juce::MouseEvent&) {}
void FrequencyGraph::mouseDrag (const juce::MouseEvent&) {}
void FrequencyGraph::mouseUp (const juce::MouseEvent&) {}
void FrequencyGraph::mouseDoubleClick (const juce::MouseEvent&) {}
void FrequencyGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) { Component::mouseWheelMove (e, w); }
void FrequencyGraph::paint (juce::Graphics&) {}
void FrequencyGraph::resized() {}
} // namespace Tolvane
