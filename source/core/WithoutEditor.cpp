// The processor in a program that never opens an editor (pelmara-render, the reliability builds): it links
// this in place of the plug-in's source/ui/PluginEntry.cpp, and so none of the editor's code.

#include "core/PluginProcessor.h"

juce::AudioProcessorEditor* PelmaraAudioProcessor::createEditor()
{
    jassertfalse; // nothing in these programs asks for an editor
    return nullptr;
}
