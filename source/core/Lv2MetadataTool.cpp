// Writes the LV2 bundle's extra data after the framework's helper has written its own: run on every link of
// the LV2 target as  pelmara-lv2-metadata <bundle directory>.
#include "Lv2Metadata.h"
#include "PluginProcessor.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: pelmara-lv2-metadata <bundle directory>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    const juce::String pluginUri (JucePlugin_LV2URI);

    if (! manifestFile.existsAsFile())
    {
        std::cerr << "pelmara-lv2-metadata: no manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    PelmaraAudioProcessor processor;
    const auto manifest = Tolvane::Lv2Metadata::extendManifest (manifestFile.loadFileAsString(), pluginUri, processor);

    if (! manifestFile.replaceWithText (manifest, false, false, "\n")
        || ! bundle.getChildFile (Tolvane::Lv2Metadata::fileName)
                 .replaceWithText (Tolvane::Lv2Metadata::describePlugin (pluginUri), false, false, "\n"))
    {
        std::cerr << "pelmara-lv2-metadata: cannot write into " << bundle.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
