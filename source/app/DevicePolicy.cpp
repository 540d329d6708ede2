#include "DevicePolicy.h"

#include <dlfcn.h>

namespace Tolvane::App
{
namespace
{
void ignoreJackMessage (const char*) {}

using JackMessageSetter = void (*) (void (*) (const char*));

/** A device setup naming a type and its devices, in the form the device manager restores. */
juce::XmlElement makeSetup (const juce::String& type, const juce::String& output, const juce::String& input)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", type);
    setup.setAttribute ("audioOutputDeviceName", output);
    setup.setAttribute ("audioInputDeviceName", input);
    return setup;
}

bool hasOutput (juce::AudioDeviceManager& deviceManager)
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveOutputChannels().countNumberOfSetBits() > 0;

    return false;
}

/** Opens one setup, first with its input and then, when that fails, as an output alone. */
bool tryOpen (juce::AudioDeviceManager& deviceManager, const juce::XmlElement& setup, int inputChannels,
              int outputChannels)
{
    if (deviceManager.initialise (inputChannels, outputChannels, &setup, false).isEmpty() && hasOutput (deviceManager))
        return true;

    if (setup.getStringAttribute ("audioInputDeviceName").isEmpty())
        return false;

    juce::XmlElement outputOnly (setup);
    outputOnly.setAttribute ("audioInputDeviceName", juce::String());
    return deviceManager.initialise (inputChannels, outputChannels, &outputOnly, false).isEmpty()
           && hasOutput (deviceManager);
}

juce::AudioIODeviceType* findType (juce::AudioDeviceManager& deviceManager, const juce::String& name)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

/** The name a type gives its default device, preferring a given one when the type lists it. */
juce::String defaultName (juce::AudioIODeviceType& type, bool forInput, const juce::String& preferred = {})
{
    const auto names = type.getDeviceNames (forInput);
    if (preferred.isNotEmpty() && names.contains (preferred))
        return preferred;

    return names[type.getDefaultDeviceIndex (forInput)];
}
} // namespace

void silenceJackLibrary()
{
    // The device type loads the same library by the same name, so these settings reach its clients too.
    auto* library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        return;

    for (const auto* setterName : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* setter = reinterpret_cast<JackMessageSetter> (dlsym (library, setterName)))
            setter (ignoreJackMessage);
}

bool openStartupDevice (juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedSetup, int inputChannels,
                        int outputChannels)
{
    // Scans every type once; without a setup the manager would open a default of its own choosing.
    const juce::XmlElement noDevice = makeSetup ({}, {}, {});
    deviceManager.initialise (inputChannels, outputChannels, &noDevice, false);
    deviceManager.closeAudioDevice();

    if (savedSetup != nullptr && savedSetup->hasTagName ("DEVICESETUP")
        && tryOpen (deviceManager, *savedSetup, inputChannels, outputChannels))
        return true;

    // The JACK type lists devices only while a server answers.
    if (auto* jack = findType (deviceManager, "JACK"); jack != nullptr && ! jack->getDeviceNames (false).isEmpty())
        if (tryOpen (deviceManager,
                     makeSetup ("JACK", defaultName (*jack, false, "system"), defaultName (*jack, true, "system")),
                     inputChannels, outputChannels))
            return true;

    if (auto* alsa = findType (deviceManager, "ALSA"))
    {
        // The type lists ALSA's "default" device first when it exists and reports it as its default. A device's
        // input is the one of the same name; the default output's is the default input.
        auto outputs             = alsa->getDeviceNames (false);
        const auto inputs        = alsa->getDeviceNames (true);
        const auto defaultOutput = defaultName (*alsa, false);
        outputs.move (outputs.indexOf (defaultOutput), 0);

        for (const auto& output : outputs)
        {
            const auto input = output == defaultOutput ? defaultName (*alsa, true)
                                                       : (inputs.contains (output) ? output : juce::String());
            if (tryOpen (deviceManager, makeSetup ("ALSA", output, input), inputChannels, outputChannels))
                return true;
        }
    }

    deviceManager.closeAudioDevice();
    return false;
}

juce::String describeOpenDevice (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    const auto rate     = device->getCurrentSampleRate();
    const auto rateText = std::fmod (rate, 1000.0) == 0.0 ? juce::String ((int) (rate / 1000.0)) + " kHz"
                                                          : juce::String (rate / 1000.0, 1) + " kHz";
    return device->getTypeName() + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + device->getName()
           + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + rateText;
}
} // namespace Tolvane::App
