#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace Tolvane::App
{
/** Keeps libjack from printing its connection errors when no JACK server runs. Call it before the device
    manager first scans its device types: the JACK type opens a client during its scan. */
void silenceJackLibrary();

/** Opens an audio device without asking the user: the saved setup when it still opens, else a running JACK
    server, else ALSA's "default" device, else the first ALSA output that opens. Each choice is tried with the
    default input first and without an input after that. Returns true when an output device is open. */
bool openStartupDevice (juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedSetup, int inputChannels,
                        int outputChannels);

/** One line for the user about the open device ("JACK · system · 48 kHz"), or empty when none is open. */
juce::String describeOpenDevice (juce::AudioDeviceManager& deviceManager);
} // namespace Tolvane::App
