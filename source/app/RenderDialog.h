#pragma once

#include "RenderJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane::App
{
/** The Render to File panel: the output format, where the file goes, a progress bar with Cancel, and the
    outcome in words. The render runs on a thread of its own while the device keeps playing. */
class RenderDialog : public juce::Component, private juce::Timer
{
public:
    /** state is the processor's state at the moment the user asked for the render. */
    RenderDialog (const juce::File& input, juce::MemoryBlock state, juce::PropertySet& settings);
    ~RenderDialog() override;

    /** The file names the formats get, in the order of Render::OutputFormat. */
    static juce::String extensionFor (Render::OutputFormat format);

    /** Where a render of input goes unless the user says otherwise: beside it, named after it, never over
        an existing file. */
    static juce::File defaultOutputFor (const juce::File& input, Render::OutputFormat format);

    /** The format the dialog proposes: the source's own where it can write it (a WAV source keeps the WAV
        variant chosen last), else the format chosen last. */
    static Render::OutputFormat proposedFormatFor (const juce::File& input, Render::OutputFormat chosenLast);

private:
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void chooseOutput();
    void startRender();
    void finish (const Render::RenderOutcome& outcome);
    void closeWindow();
    Render::OutputFormat selectedFormat() const;

    juce::File input, output;
    juce::MemoryBlock state;
    juce::PropertySet& settings;
    bool overwriteConfirmed = false;

    juce::Label sourceLabel, formatLabel, outputLabel, statusLabel;
    juce::ComboBox formatBox;
    juce::TextButton chooseButton, renderButton { "Render" }, cancelButton { "Close" };
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    std::unique_ptr<RenderJob> job;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Rectangle<int> titleArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderDialog)
};
} // namespace Tolvane::App
