// Renders the editor as a user first sees it with music playing, into a PNG for the README: the "Full Band
// Filter" preset on pink noise at 48 kHz, after the spectrum and the level match have settled. Offscreen, with
// a fixed noise seed, so the same build renders the same picture. scripts/refresh-screenshot.sh runs it.
//
//   PelmaraEditorScreenshot OUTPUT.png [WIDTH]

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "support/PinkNoise.h"
#include "support/UiTestSupport.h"
#include "ui/PluginEditor.h"
#include "ui/graph/FrequencyGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize     = 1200; // one tick of the graph's 40 Hz timer at 48 kHz
constexpr int settleTicks   = 120;  // three seconds: the spectrum's smoothing and the level match settle

int findPreset (Tolvane::PresetManager& presets, const juce::String& name)
{
    for (int i = 0; i < presets.getNumPresets(); ++i)
        if (presets.getPresetName (i) == name)
            return i;

    return 0;
}

bool renderScreenshot (const juce::File& output, int width)
{
    PelmaraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    auto& presets = processor.getPresetManager();
    presets.loadPreset (findPreset (presets, "Full Band Filter"));

    auto editor = std::make_unique<PelmaraAudioProcessorEditor> (processor);
    editor->setSize (width, width * 9 / 16);
    auto& graph = editor->getFrequencyGraph();
    graph.stopTimer(); // driven tick by tick below, so the picture does not depend on timing

    Tolvane::Testing::PinkNoise noise { 20261221 };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int tick = 0; tick < settleTicks; ++tick)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = 0.5f * noise.next();
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
        graph.timerCallback();
    }

    // Deliver the repaints and badge updates the parameter changes posted.
    Tolvane::Testing::pumpMessages();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::fputs ("usage: PelmaraEditorScreenshot OUTPUT.png [WIDTH]\n", stderr);
        return argc < 2 ? EXIT_FAILURE : EXIT_SUCCESS;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto width  = argc > 2 ? juce::jlimit (800, 3200, std::atoi (argv[2])) : 1600;

    if (! renderScreenshot (output, width))
    {
        std::fprintf (stderr, "Could not write %s\n", output.getFullPathName().toRawUTF8());
        return EXIT_FAILURE;
    }

    std::printf ("Wrote %s (%d x %d)\n", output.getFullPathName().toRawUTF8(), width, width * 9 / 16);
    return EXIT_SUCCESS;
}
