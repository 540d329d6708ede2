#include "PresetManager.h"

#include "ParameterIDs.h"

#include <cmath>
#include <cstdlib>

namespace Tolvane
{
namespace
{
    /** Parses a saved value; false when the text is not a finite number. */
    bool parseFiniteNumber (const juce::String& text, double& result)
    {
        const auto utf8 = text.trim().toStdString();
        char* end       = nullptr;
        result          = std::strtod (utf8.c_str(), &end);
        return end != utf8.c_str() && std::isfinite (result);
    }

    /** Replaces non-finite or unreadable values by the parameter's default and limits the rest to its range,
        so a damaged state can never put NaN or infinity into a parameter. */
    void sanitiseParameterValues (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& state)
    {
        for (auto* element : xml.getChildWithTagNameIterator ("PARAM"))
        {
            auto* parameter = state.getParameter (element->getStringAttribute ("id"));

            if (parameter == nullptr || ! element->hasAttribute ("value"))
                continue;

            const auto range = state.getParameterRange (element->getStringAttribute ("id"));
            double value     = 0.0;

            if (! parseFiniteNumber (element->getStringAttribute ("value"), value))
                value = range.convertFrom0to1 (parameter->getDefaultValue());

            value = juce::jlimit ((double) range.start, (double) range.end, value);
            element->setAttribute ("value", value);
        }
    }

    /** A parameter the state does not mention keeps its current value (the tree alone would reset it). */
    void addMissingParameters (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& state)
    {
        for (const auto* id : ParameterIDs::all)
        {
            const auto* current = state.getRawParameterValue (id);

            if (current == nullptr || xml.getChildByAttribute ("id", id) != nullptr)
                continue;

            auto* element = xml.createNewChildElement ("PARAM");
            element->setAttribute ("id", id);
            element->setAttribute ("value", (double) current->load());
        }
    }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : parameters (state)
{
    initFactoryPresets();
    saveCurrentStateTo (slotA);
    saveCurrentStateTo (slotB);
}

void PresetManager::initFactoryPresets()
{
    presets.clear();

    //                 name                     HPF on  Hz    slope curve  LPF on  Hz      slope curve  reso
    presets.push_back ({ "Default",               false, 80.0f,  1, 0.0f,  false, 12000.0f, 1, 0.0f,  0.0f });
    presets.push_back ({ "Clean Low Cut",         true,  80.0f,  1, 0.2f,  false, 20000.0f, 1, 0.0f,  0.08f });
    presets.push_back ({ "Gentle High Cut",       false, 20.0f,  1, 0.0f,  true,  12000.0f, 0, 0.15f, 0.05f });
    presets.push_back ({ "Vocal Cleanup",         true,  100.0f, 1, 0.15f, true,  16000.0f, 0, 0.1f,  0.12f });
    presets.push_back ({ "Full Band Filter",      true,  250.0f, 1, 0.4f,  true,  4500.0f,  1, 0.35f, 0.3f });
    presets.push_back ({ "Gentle Roll-Off",       true,  100.0f, 0, 0.0f,  true,  10000.0f, 0, 0.0f,  0.5f });
    presets.push_back ({ "Warm Vintage Roll-Off", true,  55.0f,  0, 0.25f, true,  8500.0f,  1, 0.2f,  0.15f });
    presets.push_back ({ "Steep Bus Framing",     true,  35.0f,  2, 0.0f,  true,  19000.0f, 1, 0.0f,  0.0f });
    presets.push_back ({ "Punchy Bass Bump",      true,  60.0f,  1, 0.3f,  false, 20000.0f, 1, 0.0f,  0.45f });
    presets.push_back ({ "Acid Resonant Cut",     false, 20.0f,  1, 0.0f,  true,  3200.0f,  3, 0.5f,  0.75f });
    presets.push_back ({ "Telephone Bandpass",    true,  450.0f, 1, 0.6f,  true,  3200.0f,  1, 0.6f,  0.25f });
    presets.push_back ({ "Dark Lo-Fi Radio",      true,  220.0f, 2, 0.5f,  true,  2400.0f,  2, 0.4f,  0.35f });
}

juce::String PresetManager::getPresetName (int index) const
{
    if (index < 0 || index >= getNumPresets())
        return "User";

    return presets[(size_t) index].name;
}

void PresetManager::loadPreset (int index)
{
    if (index < 0 || index >= getNumPresets())
        return;

    currentPresetIndex = index;
    applyPreset (presets[(size_t) index]);
    saveCurrentStateTo (activeSlotBlock());

    if (onPresetLoaded)
        onPresetLoaded (index);
}

void PresetManager::nextPreset()
{
    loadPreset ((currentPresetIndex + 1) % getNumPresets());
}

void PresetManager::previousPreset()
{
    loadPreset ((currentPresetIndex + getNumPresets() - 1) % getNumPresets());
}

void PresetManager::setNormalised (const char* parameterID, float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (normalisedValue);
}

void PresetManager::setPlain (const char* parameterID, float plainValue)
{
    if (parameters.getParameter (parameterID) != nullptr)
        setNormalised (parameterID, parameters.getParameterRange (parameterID).convertTo0to1 (plainValue));
}

void PresetManager::applyPreset (const Preset& preset)
{
    namespace ID = ParameterIDs;
    auto onOff   = [] (bool on) { return on ? 1.0f : 0.0f; };

    // Curves and resonance run 0..1 linearly: their plain value is their normalised value.
    setNormalised (ID::hpfEnabled, onOff (preset.hpfEnabled));
    setPlain (ID::hpfFreq, preset.hpfFreq);
    setPlain (ID::hpfSlope, (float) preset.hpfSlope);
    setNormalised (ID::hpfCurve, preset.hpfCurve);
    setNormalised (ID::lpfEnabled, onOff (preset.lpfEnabled));
    setPlain (ID::lpfFreq, preset.lpfFreq);
    setPlain (ID::lpfSlope, (float) preset.lpfSlope);
    setNormalised (ID::lpfCurve, preset.lpfCurve);
    setNormalised (ID::resonance, preset.resonance);
    setNormalised (ID::bypass, onOff (preset.bypass));
    setNormalised (ID::levelMatch, onOff (preset.levelMatch));
}

//==============================================================================
void PresetManager::saveCurrentStateTo (juce::MemoryBlock& destination) const
{
    if (auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void PresetManager::loadStateFrom (const juce::MemoryBlock& source)
{
    loadStateFrom (source.getData(), (int) source.getSize());
}

void PresetManager::loadStateFrom (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    sanitiseParameterValues (*xml, parameters);
    addMissingParameters (*xml, parameters);
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
void PresetManager::storeCurrentToActive()
{
    saveCurrentStateTo (activeSlotBlock());
}

void PresetManager::toggleAB()
{
    saveCurrentStateTo (activeSlotBlock());
    activeSlot = activeSlot == 0 ? 1 : 0;
    loadStateFrom (activeSlotBlock());
}

void PresetManager::copyAToB()
{
    if (activeSlot != 0)
    {
        slotB = slotA;
        loadStateFrom (slotB);
    }
    else
    {
        saveCurrentStateTo (slotA);
        slotB = slotA;
    }
}

void PresetManager::copyBToA()
{
    if (activeSlot != 0)
    {
        saveCurrentStateTo (slotB);
        slotA = slotB;
    }
    else
    {
        slotA = slotB;
        loadStateFrom (slotA);
    }
}
} // namespace Tolvane
