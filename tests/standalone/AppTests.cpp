// The standalone application's own classes, linked with the plug-in's shared code: the file player and the
// Render to File path from the dialog to the renderer.
#include "app/FilePlayer.h"
#include "app/MainComponent.h"
#include "app/PluginHost.h"
#include "app/RenderDialog.h"
#include "app/RenderJob.h"
#include "core/PluginProcessor.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using Tolvane::App::FilePlayer;
using Tolvane::App::MainComponent;
using Tolvane::App::PluginHost;
using Tolvane::App::RenderDialog;
using Tolvane::App::RenderJob;
using Tolvane::Render::OutputFormat;

constexpr float toneAmplitude = 0.1f;

/** A temporary folder with a stereo float WAV of a sine in it. */
struct ToneFolder
{
    // Both channels carry the same sine. The length is rate times seconds: 44100 samples by
    // default, 1440000 for 30 seconds at 48 kHz.
    explicit ToneFolder (double sampleRate = 44100.0, double seconds = 1.0, double frequency = 500.0)
        : rate (sampleRate)
    {
        folder.createDirectory();
        juce::AudioBuffer<float> tone (2, (int) (sampleRate * seconds));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i,
                                toneAmplitude
                                    * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i
                                                        / sampleRate));

        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when it is destroyed at the end
        // of this constructor, so the file is whole before a test opens it. JUCE writes 32-bit WAV
        // as floating point.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (input), sampleRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    ~ToneFolder() { folder.deleteRecursively(); }

    /** Every file in the folder, hidden ones (a renderer's temporary file) included. */
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());
        // Directory order is not fixed; sorting lets the tests compare the whole list with one
        // written in order.
        names.sort (false);
        return names;
    }

    // createTempFile only picks an unused path, which is why the constructor creates the
    // directory. This member must stay above input, whose initialiser uses it.
    juce::File folder { juce::File::createTempFile ("pelmara-app") };
    juce::File input { folder.getChildFile ("tone.wav") };
    double rate;
};

/** A processor state with the high-pass at 1 kHz, 24 dB/oct: a 500 Hz tone comes out about 24 dB down. */
juce::MemoryBlock highPassState()
{
    PelmaraAudioProcessor processor;
    processor.getParameterTree().getParameter ("hpf_enabled")->setValueNotifyingHost (1.0f);
    auto* frequency = processor.getParameterTree().getParameter ("hpf_freq");
    // Parameters are set as normalised values from 0 to 1, so the parameter's own range converts
    // the 1000 Hz. The 500 Hz tone then lies one octave below the cutoff.
    frequency->setValueNotifyingHost (frequency->convertTo0to1 (1000.0f));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

double rmsOfSecondHalf (const juce::AudioBuffer<float>& buffer)
{
    // Leaves out the first half, where the filter is still settling. Of 44100 samples the last
    // 22050 are measured.
    const auto half = buffer.getNumSamples() / 2;
    return (double) buffer.getRMSLevel (0, half, buffer.getNumSamples() - half);
}

/** The same file through the processor in this process, as the reference level. */
double referenceRms (const juce::File& input, const juce::MemoryBlock& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    PelmaraAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Prepared at the file's own rate, so that the cutoff falls at the same frequency as in a
    // render of that file.
    processor.prepareToPlay (reader->sampleRate, 512);
    juce::MidiBuffer midi;
    // The last block is shorter unless the length is a multiple of 512: 44100 samples make 86 full
    // blocks and one of 68. Each block points into audio, which therefore holds the processed
    // sound when the loop ends.
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (512, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
    return rmsOfSecondHalf (audio);
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    // Looks at direct children only, not deeper, and returns the first button with exactly this
    // text, or null, which the caller has to check.
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

//==============================================================================
struct FormatCase
{
    const char* name;
    OutputFormat format;
    const char* extension;
    // This and the next field are what a reader should report for the written file, not settings
    // passed to the renderer.
    int bitsPerSample;
    bool floatingPoint;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be shown as raw bytes.
void PrintTo (const FormatCase& formatCase, std::ostream* out)
{
    *out << formatCase.name;
}

class RenderFromTheDialog : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (RenderFromTheDialog, WritesTheLoadedFileProcessedWithTheCurrentState)
{
    const auto& format = GetParam();
    ToneFolder tone;
    const auto state = highPassState();

    juce::PropertySet settings;
    RenderDialog dialog (tone.input, state, settings);

    // Chosen in the dialog: for this WAV source it proposes WAV.
    juce::ComboBox* formatBox = nullptr;
    // There is no break, so the last combo box among the direct children is the one used.
    for (auto* child : dialog.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            formatBox = box;
    ASSERT_NE (formatBox, nullptr);
    // The enumerator serves as the item index, so the box must list the formats in the order of
    // OutputFormat. The synchronous notification lets the dialog take in the choice before Render
    // is clicked.
    formatBox->setSelectedItemIndex ((int) format.format, juce::sendNotificationSync);

    // Asked before the render, because the answer avoids names already in use: once the file is
    // written, the same call would name another one.
    const auto expected = RenderDialog::defaultOutputFor (tone.input, format.format);
    EXPECT_EQ (expected.getFileExtension(), format.extension);

    auto* render = findButton (dialog, "Render");
    ASSERT_NE (render, nullptr);
    // triggerClick only posts the click as a message; nothing starts until the loop below pumps
    // messages.
    render->triggerClick();

    // The render runs on a thread of its own; its end reaches the dialog through the message loop.
    for (int waited = 0; waited < 20000; waited += 10)
    {
        Tolvane::Testing::pumpMessages();
        // Both conditions are needed. The button is still enabled before the posted click is
        // handled, and the file may exist before the dialog has heard that the render ended.
        if (expected.existsAsFile() && render->isEnabled())
            break;
        juce::Thread::sleep (10);
    }

    ASSERT_TRUE (expected.existsAsFile()) << "nothing written at " << expected.getFullPathName();
    EXPECT_EQ (tone.fileNames(), juce::StringArray (expected.getFileName(), "tone.wav")) << "a temporary file was left";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (expected));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ ((int) reader->bitsPerSample, format.bitsPerSample);
    EXPECT_EQ (reader->usesFloatingPointData, format.floatingPoint);
    EXPECT_EQ (reader->sampleRate, tone.rate);
    // The tone lasts one second, so its length in samples equals its rate: 44100.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) tone.rate);

    juce::AudioBuffer<float> rendered (2, (int) reader->lengthInSamples);
    reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
    // The quotient of the two levels in decibels is 0 when they are equal. The tolerance of 0.01
    // dB is about 0.1 % in amplitude.
    const auto gainDb = juce::Decibels::gainToDecibels (rmsOfSecondHalf (rendered) / referenceRms (tone.input, state));
    EXPECT_NEAR (gainDb, 0.0, 0.01) << "the render did not use the state it was given";
    // Checks that the filter was at work at all; the comparison above would also hold if neither
    // path applied the state. The unfiltered sine has an RMS of 0.1 / sqrt (2), about 0.071, so
    // the render must stay below about 0.0071.
    EXPECT_LT (juce::Decibels::gainToDecibels (rmsOfSecondHalf (rendered) / ((double) toneAmplitude / std::sqrt (2.0))),
               -20.0);
}

std::string formatName (const ::testing::TestParamInfo<FormatCase>& info)
{
    // Becomes the last part of the test's name, so each name has to be unique and made of letters,
    // digits and underscores only.
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P (Formats, RenderFromTheDialog,
                          ::testing::Values (FormatCase { "Wav24", OutputFormat::wav24, ".wav", 24, false },
                                             FormatCase { "Wav32Float", OutputFormat::wav32f, ".wav", 32, true },
                                             FormatCase { "Flac", OutputFormat::flac, ".flac", 24, false }),
                          formatName);

TEST (RenderDialogOutput, NeverNamesAnExistingFile)
{
    ToneFolder tone;
    const auto first = RenderDialog::defaultOutputFor (tone.input, OutputFormat::wav24);
    EXPECT_EQ (first.getParentDirectory(), tone.folder);
    // The first proposal's name is now taken, so the same question below has to give a different
    // answer.
    ASSERT_TRUE (first.replaceWithText ("an earlier render"));

    const auto second = RenderDialog::defaultOutputFor (tone.input, OutputFormat::wav24);
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());
    // The proposal shares the folder and the .wav extension with the source, so this makes sure
    // that it does not fall on the source itself.
    EXPECT_NE (second, tone.input);
}

TEST (RenderJob, CancelledOrAbandonedLeavesNoFile)
{
    for (const auto abandon : { false, true })
    {
        SCOPED_TRACE (abandon ? "job deleted while rendering" : "job cancelled");
        // Thirty seconds of sound, so that the render is still under way when it is cancelled or
        // its job is deleted just after the start.
        ToneFolder tone (48000.0, 30.0);

        RenderJob::Request request;
        request.input          = tone.input;
        request.output         = tone.folder.getChildFile ("out.wav");
        request.settings.state = highPassState();

        auto finished = false;
        Tolvane::Render::RenderOutcome outcome;
        // The callback writes to finished and outcome by reference. Both are declared before the
        // job and so outlive it.
        auto job = std::make_unique<RenderJob> (request,
                                                [&] (const Tolvane::Render::RenderOutcome& result)
                                                {
            finished = true;
            outcome  = result;
        });
        job->start();

        if (abandon)
        {
            // No messages are pumped after this, and the folder is checked straight away, so the
            // destructor itself must have stopped the render and removed its file by the time it
            // returns.
            job.reset();
        }
        else
        {
            job->cancel();
            // The callback arrives through the message loop, so this thread has to pump while it
            // waits, for some 20 seconds at most.
            for (int waited = 0; waited < 20000 && ! finished; waited += 10)
            {
                Tolvane::Testing::pumpMessages();
                juce::Thread::sleep (10);
            }
            ASSERT_TRUE (finished);
            EXPECT_FALSE (outcome.succeeded);
            EXPECT_TRUE (outcome.message.isNotEmpty());
        }

        EXPECT_EQ (tone.fileNames(), juce::StringArray ("tone.wav"));
    }
}

//==============================================================================
TEST (FilePlayer, AFileThatCannotBeReadNamesItselfAndTheReasonAndChangesNothing)
{
    ToneFolder tone;
    FilePlayer player;
    ASSERT_TRUE (player.open (tone.input).wasOk());
    // Opening a file starts it without a separate call, so there is a playing state for the
    // refused files to disturb.
    ASSERT_TRUE (player.isPlaying());

    const auto notAudio = tone.folder.getChildFile ("notes.wav");
    // The extension is right and the content is not; picture.png below covers a type that is
    // refused, and album.wav a directory named like a sound file.
    ASSERT_TRUE (notAudio.replaceWithText ("not a sound"));
    const auto unknownType = tone.folder.getChildFile ("picture.png");
    ASSERT_TRUE (unknownType.replaceWithText ("PNG"));
    const auto subFolder = tone.folder.getChildFile ("album.wav");
    ASSERT_TRUE (subFolder.createDirectory());

    const auto fifo = tone.folder.getChildFile ("stream.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    // Each is refused before it is decoded, the FIFO before it is opened (opening it would wait for a writer).
    const std::pair<juce::File, const char*> cases[] = {
        { tone.folder.getChildFile ("missing.flac"), "no such file" },
        { notAudio, "not an audio file" },
        { unknownType, "not an audio file" },
        { subFolder, "it is a directory" },
        { fifo, "it is a FIFO" },
    };

    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        const auto result = player.open (file);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFileName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << result.getErrorMessage();

        // After each refusal the first file must still be loaded and playing, with its own length:
        // 44100 samples at 44100 Hz are 1 second.
        EXPECT_EQ (player.getFile(), tone.input);
        EXPECT_TRUE (player.isPlaying());
        EXPECT_NEAR (player.getLengthSeconds(), 1.0, 1.0e-9);
    }
}

TEST (FilePlayer, PlaysAFileAtAnotherRateAtItsOwnPitchAndStopsAtItsEnd)
{
    ToneFolder tone (44100.0, 1.0, 500.0);
    FilePlayer player;
    player.prepare (48000.0, 512);
    ASSERT_TRUE (player.open (tone.input).wasOk());

    juce::AudioBuffer<float> block (2, 512);
    std::vector<float> played;
    // The size limit ends the loop first: 188 blocks of 512 make 96256 samples, about two seconds
    // at 48 kHz. That leaves room for the one-second tone, a late start and silence after it.
    for (int i = 0; i < 200 && played.size() < 96000; ++i)
    {
        // The reader thread fills its buffer ahead of the device; a real device's blocks come this often.
        juce::Thread::sleep (2);
        // Cleared each time, so that samples of the previous block cannot be counted as sound if
        // render leaves part of the block untouched.
        block.clear();
        ASSERT_TRUE (player.render (block, 512));
        played.insert (played.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }

    // Played at the device's 48 kHz, the one second of tone lasts 48000 samples at 500 Hz.
    const auto first = std::find_if (played.begin(), played.end(), [] (float s) { return std::abs (s) > 1.0e-4f; });
    // Searches from the back, so its distance from rbegin is the number of quiet samples at the
    // end.
    const auto last  = std::find_if (played.rbegin(), played.rend(), [] (float s) { return std::abs (s) > 1.0e-4f; });
    ASSERT_NE (first, played.end());
    const auto start  = (size_t) (first - played.begin());
    // Total less the quiet samples at both ends. With 96256 played, 1000 quiet before the tone and
    // 47256 after it, the length is 48000.
    const auto length = played.size() - (size_t) (last - played.rbegin()) - start;
    // Without rate conversion the tone would last 44100 samples, far outside this tolerance, which
    // leaves room for the quiet edges of the sine and the converter.
    EXPECT_NEAR ((double) length, 48000.0, 200.0);

    int crossings = 0;
    // Counts sign changes over half a second, 24000 samples. A sine changes sign twice per cycle,
    // so 500 Hz gives about 500 changes, and 500 / 2 / 0.5 is 500 again. Without rate conversion
    // it would be about 544.
    for (auto i = start + 1; i < start + 24000; ++i)
        crossings += (played[i - 1] < 0.0f) != (played[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings / 2.0 / 0.5, 500.0, 4.0);

    // The end reaches the transport on the audio thread and the player's state through the message loop.
    Tolvane::Testing::pumpMessages();
    EXPECT_FALSE (player.isPlaying());

    player.stop();
    player.release();
}
//==============================================================================
/** The window's content over a host that has opened no device, as on a machine without sound. */
struct WindowFixture : public ::testing::Test
{
    // The order of these members matters: host uses settings, and content uses both. They are
    // destroyed in reverse, so nothing outlives what it refers to.
    juce::PropertySet settings;
    PluginHost host { settings };
    MainComponent content { host, settings };
    ToneFolder tone;
};

TEST_F (WindowFixture, ADroppedFilePlaysAndAnUnreadableOneChangesNothing)
{
    EXPECT_TRUE (content.isInterestedInFileDrag ({ tone.input.getFullPathName() }));

    content.filesDropped ({ tone.input.getFullPathName() }, 10, 10);
    ASSERT_EQ (host.getFilePlayer().getFile(), tone.input);
    EXPECT_TRUE (host.getFilePlayer().isPlaying());
    EXPECT_EQ (juce::File (settings.getValue ("lastFolder")), tone.folder);

    const auto other = tone.folder.getChildFile ("elsewhere/broken.flac");
    // Creates an empty file and the folder around it. Since that folder is not the tone's, the
    // check of lastFolder below would show if a failed open had stored it.
    ASSERT_TRUE (other.create());
    content.filesDropped ({ other.getFullPathName() }, 10, 10);
    EXPECT_EQ (host.getFilePlayer().getFile(), tone.input);
    EXPECT_TRUE (host.getFilePlayer().isPlaying());
    EXPECT_EQ (juce::File (settings.getValue ("lastFolder")), tone.folder);
}

TEST_F (WindowFixture, WithoutADevicePlayIsNotShownAsPlayingAndSaysWhy)
{
    // The file opens as if to play, but nothing moves without a device: the button keeps showing play.
    content.filesDropped ({ tone.input.getFullPathName() }, 10, 10);
    auto& bar = content.getTransportBar();
    EXPECT_FALSE (bar.playButton.isShowingPause());

    bar.playButton.triggerClick();
    // Delivers the posted click; before this the button has not acted yet.
    Tolvane::Testing::pumpMessages();
    EXPECT_FALSE (bar.playButton.isShowingPause());
    EXPECT_TRUE (bar.getMessage().contains ("No audio output device")) << bar.getMessage();
}

TEST_F (WindowFixture, CtrlQIsTheWindowsOwnKey)
{
    // JUCE's commandModifier is Ctrl on Linux and Windows and Command on macOS. Returning true
    // means that the key was used here and goes no further.
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0), &content));
}

TEST (RenderDialogFormat, ProposesTheSourcesOwnFormatWhereItCanWriteIt)
{
    struct Case
    {
        const char* input;
        OutputFormat chosenLast;
        OutputFormat proposed;
    };
    // A FLAC source gives FLAC whatever was chosen last, in either letter case. A WAV source keeps
    // the last choice if that was a WAV format and otherwise gets 24-bit WAV. For other types the
    // last choice stands, as none of the three formats matches them.
    const Case cases[] = {
        { "take.flac", OutputFormat::wav24, OutputFormat::flac },
        { "TAKE.FLAC", OutputFormat::wav32f, OutputFormat::flac },
        { "take.wav", OutputFormat::flac, OutputFormat::wav24 },
        { "take.wav", OutputFormat::wav32f, OutputFormat::wav32f },
        { "take.ogg", OutputFormat::wav32f, OutputFormat::wav32f },
        { "take.mp3", OutputFormat::flac, OutputFormat::flac },
    };

    // Nothing is created at these paths, so the proposal has to come from the file name alone.
    for (const auto& c : cases)
        EXPECT_EQ (RenderDialog::proposedFormatFor (juce::File ("/tmp").getChildFile (c.input), c.chosenLast), c.proposed)
            << c.input;
}

TEST (ApplicationSettings, WhatTheUserChangedIsSavedAtQuitAndBackAfterARestart)
{
    ToneFolder tone;
    juce::PropertiesFile::Options options;
    const auto file = tone.folder.getChildFile ("PELMARA.settings");

    {
        // These objects live in a scope of their own and are gone before the second set is built,
        // so the values checked at the end can only have come through the file.
        juce::PropertiesFile settings (file, options);
        PluginHost host { settings };
        MainComponent content { host, settings };
        ASSERT_TRUE (content.openFile (tone.input));
        host.setInputMuted (false);
        host.getFilePlayer().setLooping (true);
        auto* cutoff = host.getProcessor().getParameters()[1];
        cutoff->setValueNotifyingHost (0.75f);

        // What the application saves when it quits.
        host.saveState();
        content.saveState();
        // The two saveState calls only fill the settings object; this writes it to disk, so it has
        // to come after both.
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    juce::PropertiesFile settings (file, options);
    PluginHost host { settings };
    MainComponent content { host, settings };
    EXPECT_FALSE (host.isInputMuted());
    EXPECT_TRUE (host.getFilePlayer().isLooping());
    // The same index and normalised value as set above, compared with the few units of rounding
    // that EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ (host.getProcessor().getParameters()[1]->getValue(), 0.75f);
    EXPECT_EQ (juce::File (settings.getValue ("lastFolder")), tone.folder);
}

TEST_F (WindowFixture, KeepsTheEditorAtSixteenByNineAboveTheBar)
{
    for (const auto width : { 800, 1203, 1600 })
    {
        SCOPED_TRACE (width);
        content.setSize (width, MainComponent::heightForWidth (width));
        // Relies on the editor being the first child of the content; the tooltip test below does
        // too.
        auto* editor = content.getChildComponent (0);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), width);
        // Heights are whole pixels: 800 gives exactly 450, but 1203 gives 676.69, so half a pixel
        // is allowed for rounding.
        EXPECT_NEAR (editor->getHeight(), width * 9.0 / 16.0, 0.5);
        // With the next check, this shows that the bar fills the space from the editor's lower
        // edge to the bottom, with no gap or overlap.
        EXPECT_EQ (content.getTransportBar().getY(), editor->getBottom());
        EXPECT_EQ (content.getTransportBar().getBottom(), content.getHeight());
    }
}
// The bar's buttons have tips of their own; its tooltip window is there while the mouse is over the bar, and
// the editor's takes over above it, so no two show at once.
using WindowOnScreen = WindowFixture;

TEST_F (WindowOnScreen, TheBarsTipsAreWatchedForOverTheBarAndTheEditorsAboveIt)
{
    if (! Tolvane::Testing::OnScreen::available())
        GTEST_SKIP() << "needs a display";

    content.setSize (800, MainComponent::heightForWidth (800));
    Tolvane::Testing::OnScreen window (content);
    const auto tooltipWindows = [this]
    {
        int count = 0;
        // Counts direct children of the content only, so a tooltip window inside the editor is not
        // included.
        for (auto* child : content.getChildren())
            count += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
        return count;
    };

    auto& play = content.getTransportBar().playButton;
    window.moveTo (play, play.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (tooltipWindows(), 1);

    auto* editor = content.getChildComponent (0);
    // At a width of 800 the editor is 450 high, so this point lies well inside it and clear of the
    // bar.
    window.moveTo (*editor, { 400.0f, 200.0f });
    EXPECT_EQ (tooltipWindows(), 0);
}
} // namespace
