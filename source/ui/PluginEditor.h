#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PelmaraAudioProcessor;

class PelmaraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PelmaraAudioProcessorEditor (PelmaraAudioProcessor& processorToEdit);
    ~PelmaraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    PelmaraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmaraAudioProcessorEditor)
};
