#include "PluginEditor.h"

#include "core/PluginProcessor.h"

PelmaraAudioProcessorEditor::PelmaraAudioProcessorEditor (PelmaraAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit)
{
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (800, 450, 1600, 900);
    setSize (800, 450);
}

PelmaraAudioProcessorEditor::~PelmaraAudioProcessorEditor() = default;

void PelmaraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff00101c));
}

void PelmaraAudioProcessorEditor::resized() {}
