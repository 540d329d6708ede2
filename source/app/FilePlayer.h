#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

namespace Tolvane::App
{
/** Plays one audio file at the device's rate, for listening: the transport's controls on the message thread,
    the samples on the audio thread, read ahead on a thread of its own. */
class FilePlayer : private juce::ChangeListener
{
public:
    FilePlayer();
    ~FilePlayer() override;

    //==============================================================================
    /** Opens a file and starts playing it from the start. When the file cannot be read, the result names the
        file and the reason, and the file loaded before stays loaded. */
    juce::Result open (const juce::File& file);

    bool hasFile() const noexcept { return readerSource != nullptr; }
    juce::File getFile() const { return currentFile; }

    /** The file patterns the player reads, for a file chooser. */
    juce::String getFilePatterns() const;

    /** True when the player has a reader for this file's type (judged by its name). */
    bool canRead (const juce::File& file) const;

    //==============================================================================
    void play();
    void pause();
    void togglePlayPause();

    /** Stops and goes back to the start. */
    void stop();

    bool isPlaying() const noexcept { return playing.load(); }

    void setLooping (bool shouldLoop);
    bool isLooping() const noexcept { return looping; }

    double getLengthSeconds() const;
    double getPositionSeconds() const;
    void setPositionSeconds (double seconds);

    /** Called on the message thread when playing starts or stops, also when the file reaches its end. */
    std::function<void()> onPlayStateChanged;

    //==============================================================================
    /** Audio thread: the device is starting at this rate and largest block size. */
    void prepare (double deviceRate, int maximumBlockSize);

    /** Audio thread: the device stopped. */
    void release();

    /** Audio thread: writes the next samples of the file into the buffer's first two channels and returns
        true while the file plays; false (and nothing written) otherwise. */
    bool render (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void setPlaying (bool shouldPlay);

    juce::AudioFormatManager formats;
    juce::TimeSliceThread readAheadThread { "PELMARA file reader" };
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::File currentFile;
    bool looping = false;
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
} // namespace Tolvane::App
