#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <iostream>

// Renders the editor at 1600 x 900 after a fixed stretch of pink noise into a PNG, so that two builds can be
// compared pixel by pixel on the same picture (the live application's spectrum never holds still).
// Usage: PelmaraEditorSnapshot <out.png> [ticks]
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <out.png> [ticks]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const auto ticks = argc > 2 ? juce::String (argv[2]).getIntValue() : 40;

    PelmaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 1024);

    auto& tree     = processor.getParameterTree();
    const auto set = [&tree] (const char* id, float value)
    { tree.getParameter (id)->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value)); };
    set (Tolvane::ParameterIDs::hpfEnabled, 1.0f);
    set (Tolvane::ParameterIDs::hpfFreq, 120.0f);
    set (Tolvane::ParameterIDs::resonance, 0.3f);

    auto editor = std::make_unique<PelmaraAudioProcessorEditor> (processor);
    editor->setSize (1600, 900);
    auto& graph = editor->getFrequencyGraph();
    graph.stopTimer();

    // Paul Kellet's economy pink filter over seeded white noise, one tick's worth (1200 samples) per tick.
    juce::Random random (42);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    std::vector<float> block (1200);

    for (int tick = 0; tick < ticks; ++tick)
    {
        for (auto& sample : block)
        {
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            b0               = 0.99765f * b0 + white * 0.0990460f;
            b1               = 0.96300f * b1 + white * 0.2965164f;
            b2               = 0.57000f * b2 + white * 1.0526913f;
            sample           = 0.12f * (b0 + b1 + b2 + white * 0.1848f);
        }

        processor.getSpectrumAnalyzer().pushStereo (block.data(), nullptr, (int) block.size());
        graph.timerCallback();
    }

    // Twice, as a window paints: the first paint after the curve settles draws every layer, later ones copy.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (int pass = 0; pass < 2; ++pass)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    const auto written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    if (! written)
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}
