/*
 * Lets the user pick a format and an output file for one source, then hands both to a RenderJob
 * with the processor state passed in when the dialog was built. While the job runs, a timer copies
 * its progress into the value the bar draws; finish() then shows the outcome and readies the
 * controls for another render. The format box's item index doubles as the Render::OutputFormat
 * value and as the saved setting, so the three must stay in step.
 */
#include "RenderDialog.h"

#include "AppLookAndFeel.h"
#include "ui/Colors.h"
#include "ui/CustomLookAndFeel.h"

namespace Tolvane::App
{
namespace
{
const char* const formatKey = "renderFormat";

// The position in this list is cast to Render::OutputFormat, so the order must match the enum. A
// fourth entry would also need the upper limit of 2 raised in the constructor and in
// selectedFormat().
const char* const formatNames[] = { "WAV, 24-bit", "WAV, 32-bit float", "FLAC, 24-bit" };

} // namespace

juce::String RenderDialog::extensionFor (Render::OutputFormat format)
{
    return format == Render::OutputFormat::flac ? ".flac" : ".wav";
}

// "take.flac" rendered to WAV gives "take (PELMARA).wav" in the same folder; if that exists, a
// number is added in brackets until the name is free. Nothing reserves the name: it is free only
// at the moment of asking.
juce::File RenderDialog::defaultOutputFor (const juce::File& input, Render::OutputFormat format)
{
    return input.getSiblingFile (input.getFileNameWithoutExtension() + " (PELMARA)" + extensionFor (format))
        .getNonexistentSibling (true);
}

// A WAV source after a last choice of FLAC gets 24-bit WAV, as the setting no longer holds an
// earlier WAV variant. A source of another kind, such as AIFF, takes the last choice as it is.
Render::OutputFormat RenderDialog::proposedFormatFor (const juce::File& input, Render::OutputFormat chosenLast)
{
    if (input.hasFileExtension ("flac"))
        return Render::OutputFormat::flac;

    if (input.hasFileExtension ("wav"))
        return chosenLast == Render::OutputFormat::flac ? Render::OutputFormat::wav24 : chosenLast;

    return chosenLast;
}

RenderDialog::RenderDialog (const juce::File& inputFile, juce::MemoryBlock stateToRender, juce::PropertySet& settingsToUse)
    : input (inputFile),
      state (std::move (stateToRender)),
      settings (settingsToUse)
{
    chooseButton.setButtonText (withEllipsis ("Choose"));
    for (auto* label : { &sourceLabel, &formatLabel, &outputLabel, &statusLabel })
    {
        label->setColour (juce::Label::textColourId, Colors::textLight);
        label->setFont (interFont (13.0f));
        addAndMakeVisible (label);
    }
    formatLabel.setText ("Format", juce::dontSendNotification);
    formatLabel.setColour (juce::Label::textColourId, Colors::textMuted);
    sourceLabel.setText (input.getFileName(), juce::dontSendNotification);
    sourceLabel.setFont (interFont (14.0f, juce::Font::bold));
    outputLabel.setMinimumHorizontalScale (0.6f);
    statusLabel.setColour (juce::Label::textColourId, Colors::textMuted);

    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected"; the rest of the code
    // uses the index, which starts at 0.
    for (int i = 0; i < (int) std::size (formatNames); ++i)
        formatBox.addItem (formatNames[i], i + 1);
    // A missing setting gives 0, the first format; a stored number outside 0 to 2 is clamped
    // before the cast.
    const auto chosenLast = (Render::OutputFormat) juce::jlimit (0, 2, settings.getIntValue (formatKey, 0));
    // Set without notification and before onChange exists, so a proposal made to suit the source
    // does not replace the user's last choice in the settings.
    formatBox.setSelectedItemIndex ((int) proposedFormatFor (input, chosenLast), juce::dontSendNotification);
    formatBox.onChange = [this]
    {
        settings.setValue (formatKey, formatBox.getSelectedItemIndex());
        output = output.withFileExtension (extensionFor (selectedFormat()));
        if (! overwriteConfirmed)
            output = output.existsAsFile() ? defaultOutputFor (input, selectedFormat()) : output;
        outputLabel.setText (output.getFullPathName(), juce::dontSendNotification);
    };

    output = defaultOutputFor (input, selectedFormat());
    outputLabel.setText (output.getFullPathName(), juce::dontSendNotification);

    progressBar.setColour (juce::ProgressBar::backgroundColourId, Colors::knobTrack);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, Colors::bluePrimary);
    progressBar.setPercentageDisplay (false);

    chooseButton.onClick = [this] { chooseOutput(); };
    renderButton.onClick = [this] { startRender(); };
    // One button with two roles. While a job runs it only asks for cancelling, and the dialog
    // stays open until finish() reports. An ended job stays in the pointer, so a null check alone
    // would not tell the two apart.
    cancelButton.onClick = [this]
    {
        if (job != nullptr && ! job->isFinished())
            job->cancel();
        else
            closeWindow();
    };

    for (auto* component : std::initializer_list<juce::Component*> { &formatBox, &chooseButton, &renderButton,
                                                                     &cancelButton, &progressBar })
        addAndMakeVisible (component);

    setSize (560, 250);
}

// The job goes in the destructor's body, while the labels and buttons its callback uses still
// exist.
RenderDialog::~RenderDialog()
{
    // Cancels a render still running and waits for its thread.
    job.reset();
}

// With nothing selected the index is -1, which the clamp turns into the first format.
Render::OutputFormat RenderDialog::selectedFormat() const
{
    return (Render::OutputFormat) juce::jlimit (0, 2, formatBox.getSelectedItemIndex());
}

void RenderDialog::chooseOutput()
{
    // Held in a member because the dialog opens asynchronously and the chooser has to outlive this
    // call.
    chooser = std::make_unique<juce::FileChooser> ("Render to File", output, "*" + extensionFor (selectedFormat()));
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fileChooser)
                          {
        const auto chosen = fileChooser.getResult();
        if (chosen == juce::File())
            return;

        output = chosen.hasFileExtension (extensionFor (selectedFormat()))
                     ? chosen
                     : chosen.withFileExtension (extensionFor (selectedFormat()));
        // The chooser asked before an existing file was picked.
        overwriteConfirmed = output.existsAsFile();
        settings.setValue ("lastFolder", output.getParentDirectory().getFullPathName());
        outputLabel.setText (output.getFullPathName(), juce::dontSendNotification);
    });
}

// Copies all the render needs into the request, so the running job does not depend on the dialog's
// fields. The Render button stays disabled until finish(), which keeps a second render from
// replacing a job at work.
void RenderDialog::startRender()
{
    RenderJob::Request request;
    request.input           = input;
    request.output          = output;
    request.settings.state  = state;
    request.settings.format = selectedFormat();
    request.overwrite       = overwriteConfirmed;

    job = std::make_unique<RenderJob> (std::move (request),
                                       [this] (const Render::RenderOutcome& outcome) { finish (outcome); });

    progress = 0.0;
    progressBar.setPercentageDisplay (true);
    renderButton.setEnabled (false);
    chooseButton.setEnabled (false);
    formatBox.setEnabled (false);
    cancelButton.setButtonText ("Cancel");
    statusLabel.setText (withEllipsis ("Rendering"), juce::dontSendNotification);

    startTimerHz (20);
    job->start();
}

void RenderDialog::timerCallback()
{
    if (job != nullptr)
        progress = job->getProgress();
}

void RenderDialog::finish (const Render::RenderOutcome& outcome)
{
    stopTimer();
    // A failed or cancelled render leaves the bar where the last timer tick put it; a successful
    // one fills it, since that tick may have come before the end.
    progress = outcome.succeeded ? 1.0 : progress;
    statusLabel.setColour (juce::Label::textColourId, outcome.succeeded ? Colors::textLight : Colors::blueBright);
    const auto written = "Written: " + job->getRequest().output.getFileName()
                         + (outcome.warning.isNotEmpty() ? "; " + outcome.warning : juce::String());
    statusLabel.setText (outcome.succeeded ? written : outcome.message, juce::dontSendNotification);

    renderButton.setEnabled (true);
    chooseButton.setEnabled (true);
    formatBox.setEnabled (true);
    cancelButton.setButtonText ("Close");

    // A second render goes to a new name unless the user picks one to replace.
    if (outcome.succeeded && ! overwriteConfirmed)
    {
        output = defaultOutputFor (input, selectedFormat());
        outputLabel.setText (output.getFullPathName(), juce::dontSendNotification);
    }
    // Leave to replace a file covers one render, whatever its outcome.
    overwriteConfirmed = false;
}

void RenderDialog::closeWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void RenderDialog::paint (juce::Graphics& g)
{
    g.fillAll (Colors::panelBackground);
    g.setColour (Colors::textMuted);
    g.setFont (interFont (11.0f, juce::Font::bold));
    g.drawText ("RENDER TO FILE", titleArea, juce::Justification::centredLeft, false);
    g.setColour (Colors::dividerLine);
    g.fillRect (titleArea.withY (titleArea.getBottom() + 2).withHeight (1));
}

// Cuts rows from the top and the buttons from the bottom; the status text gets the rest. At 560 by
// 250 the inner height is 218: rows and gaps take 162 and the buttons 30, leaving 26 for the
// status.
void RenderDialog::resized()
{
    auto area = getLocalBounds().reduced (20, 16);
    titleArea = area.removeFromTop (16);
    area.removeFromTop (10);
    sourceLabel.setBounds (area.removeFromTop (24));
    area.removeFromTop (8);

    auto formatRow = area.removeFromTop (28);
    formatLabel.setBounds (formatRow.removeFromLeft (70));
    formatBox.setBounds (formatRow.removeFromLeft (200));
    area.removeFromTop (8);

    auto outputRow = area.removeFromTop (28);
    chooseButton.setBounds (outputRow.removeFromRight (90));
    outputRow.removeFromRight (8);
    outputLabel.setBounds (outputRow);
    area.removeFromTop (12);

    progressBar.setBounds (area.removeFromTop (20));
    area.removeFromTop (8);

    auto buttons = area.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    renderButton.setBounds (buttons.removeFromRight (90));
    statusLabel.setBounds (area);
}
} // namespace Tolvane::App
