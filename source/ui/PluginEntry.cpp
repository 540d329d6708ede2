// The plug-in's editor, made here rather than beside the processor: the core then never names the UI, and a
// program that runs the processor alone links source/core/WithoutEditor.cpp instead.

#include "core/PluginProcessor.h"
#include "ui/PluginEditor.h"

juce::AudioProcessorEditor* PelmaraAudioProcessor::createEditor()
{
    return new PelmaraAudioProcessorEditor (*this);
}
