#pragma once

#include "FilePlayer.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace Tolvane::App
{
/** Runs the processor on the audio device: opens a device at start-up without asking, feeds the processor
    the file player's audio while a file plays and the live input (muted unless the user unmutes it)
    otherwise, and keeps the plug-in state, the device setup and the input muting in the settings. */
class PluginHost : private juce::AudioIODeviceCallback
{
public:
    /** Creates the processor and restores its last state; the audio starts with startAudio(). */
    explicit PluginHost (juce::PropertySet& settings);
    ~PluginHost() override;

    //==============================================================================
    /** Opens the start-up device (see openStartupDevice) and starts processing; false when no output opened. */
    bool startAudio();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    FilePlayer& getFilePlayer() noexcept { return filePlayer; }

    bool hasOutputDevice() const;

    //==============================================================================
    void setInputMuted (bool shouldMute);
    bool isInputMuted() const noexcept { return inputMuted.load(); }

    /** True when the open device delivers input channels that unmuting would let through. */
    bool hasInputDevice() const;

    //==============================================================================
    /** Writes the plug-in state, the device setup and the input muting into the settings. */
    void saveState();

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    FilePlayer filePlayer;
    std::atomic<bool> inputMuted { true };
    juce::AudioBuffer<float> fileBlock; // the file's samples for one device block, sized when the device starts
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};
} // namespace Tolvane::App
