/*
 * Sits between the audio device and the JUCE player that drives the processor: each device
 * callback is cut into pieces and passed on with the file's samples, the live input or no input.
 * The constructor restores the processor from the settings, startAudio() opens the device and adds
 * the callback, and saveState() writes the same keys back. inputMuted is atomic because the audio
 * callback reads it while setInputMuted() may change it. fileBlock gets its size when the device
 * starts and limits the length of each piece.
 */
#include "PluginHost.h"

#include "DevicePolicy.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace Tolvane::App
{
namespace
{
// The keys the framework's own standalone wrapper uses, so that settings carry over between the two.
const char* const stateKey     = "filterState";
const char* const deviceKey    = "audioSetup";
const char* const muteInputKey = "shouldMuteInput";
} // namespace

PluginHost::PluginHost (juce::PropertySet& settingsToUse)
    : settings (settingsToUse),
      processor (createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone))
{
    processor->disableNonMainBuses();
    // The processor needs a rate and block size here, as no device has supplied any yet.
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    juce::MemoryBlock state;
    // Text that is missing or does not decode leaves the processor in the state it was created
    // with.
    if (state.fromBase64Encoding (settings.getValue (stateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());

    inputMuted = settings.getBoolValue (muteInputKey, true);
}

PluginHost::~PluginHost()
{
    // The order matters: removing the callback first runs audioDeviceStopped() and ends the
    // device's calls into this object, so the processor is not taken from the player in the middle
    // of a block.
    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);
    deviceManager.closeAudioDevice();
}

bool PluginHost::startAudio()
{
    // A second call only reports on the device, so the callback is not added twice.
    if (started)
        return hasOutputDevice();

    started = true;
    silenceJackLibrary();

    const auto savedSetup = settings.getXmlValue (deviceKey);
    openStartupDevice (deviceManager, savedSetup.get(), processor->getMainBusNumInputChannels(),
                       processor->getMainBusNumOutputChannels());

    // Set before the callback is added: with a device open, addAudioCallback() calls
    // audioDeviceAboutToStart() at once, and there the player prepares the processor it holds.
    player.setProcessor (processor.get());
    deviceManager.addAudioCallback (this);
    return hasOutputDevice();
}

bool PluginHost::hasOutputDevice() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveOutputChannels().countNumberOfSetBits() > 0;

    return false;
}

bool PluginHost::hasInputDevice() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits() > 0;

    return false;
}

void PluginHost::setInputMuted (bool shouldMute)
{
    inputMuted = shouldMute;
}

void PluginHost::saveState()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue (stateKey, state.toBase64Encoding());
    settings.setValue (muteInputKey, isInputMuted());

    // A start without any device keeps the setup saved before, for when that device is back.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        if (auto setup = deviceManager.createStateXml())
            settings.setValue (deviceKey, setup.get());
}

void PluginHost::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext& context)
{
    // The file's block is as long as the device's; a longer callback goes through in pieces.
    for (int position = 0; position < numSamples;)
    {
        // With a block of 512, a callback of 1200 samples runs as 512, 512 and 176. An empty block
        // has to end the loop, since position would not advance.
        const auto length = juce::jmin (numSamples - position, fileBlock.getNumSamples());
        if (length <= 0)
            break;

        const float* pieceInputs[2] {};
        float* pieceOutputs[32] {};
        const auto outputCount = juce::jmin (numOutputs, (int) std::size (pieceOutputs));
        for (int channel = 0; channel < outputCount; ++channel)
            pieceOutputs[channel] = outputs[channel] + position;

        // The file comes first, so the live input is left out while it renders, even when unmuted.
        if (filePlayer.render (fileBlock, length))
        {
            pieceInputs[0] = fileBlock.getReadPointer (0);
            pieceInputs[1] = fileBlock.getReadPointer (1);
            player.audioDeviceIOCallbackWithContext (pieceInputs, 2, pieceOutputs, outputCount, length, context);
        }
        else if (! inputMuted.load() && numInputs > 0)
        {
            const auto inputCount = juce::jmin (numInputs, 2);
            for (int channel = 0; channel < inputCount; ++channel)
                pieceInputs[channel] = inputs[channel] + position;

            player.audioDeviceIOCallbackWithContext (pieceInputs, inputCount, pieceOutputs, outputCount, length, context);
        }
        else
        {
            player.audioDeviceIOCallbackWithContext (nullptr, 0, pieceOutputs, outputCount, length, context);
        }

        position += length;
    }
}

void PluginHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto blockSize = juce::jmax (1, device->getCurrentBufferSizeSamples());
    fileBlock.setSize (2, blockSize);
    fileBlock.clear();
    filePlayer.prepare (device->getCurrentSampleRate(), blockSize);
    player.audioDeviceAboutToStart (device);
}

void PluginHost::audioDeviceStopped()
{
    player.audioDeviceStopped();
    filePlayer.release();
    fileBlock.setSize (0, 0);
}
} // namespace Tolvane::App
