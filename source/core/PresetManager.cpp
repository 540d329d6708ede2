#include "PresetManager.h"

#include "FactoryPresets.h"
#include "ParameterTable.h"
#include "StateTextCheck.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Tolvane
{
namespace
{
/** Parses a saved value; false when the text is not a finite number. Locale-independent: the state is
        written with a decimal point whatever the host's locale. */
bool parseFiniteNumber (const juce::String& text, double& result)
{
    const auto utf8   = text.trim().toStdString();
    const auto* first = utf8.data() + (utf8.rfind ('+', 0) == 0 ? 1 : 0);
    const auto parsed = std::from_chars (first, utf8.data() + utf8.size(), result);
    return parsed.ec == std::errc() && std::isfinite (result);
}

/** The first PARAM element of a block that names a parameter, or null. */
const juce::XmlElement* findParameterElement (const juce::XmlElement& xml, const juce::String& id)
{
    for (const auto* element : xml.getChildWithTagNameIterator ("PARAM"))
        if (element->getStringAttribute ("id") == id)
            return element;

    return nullptr;
}

/** The state to restore, rebuilt from a block: one PARAM per parameter, in the tree's own order, each with a
        finite value inside its range. A parameter the block does not mention keeps its current value (one added
        after the first release takes its default: the block is older than it); one whose
        element has no value, or no finite number, gets its default. Everything else in the block (unknown
        elements, repeated ones, extra attributes) is dropped, so a restored state saves back exactly as restored
        and can never put NaN or infinity into a parameter. */
std::unique_ptr<juce::XmlElement> canonicalState (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& state)
{
    auto clean = std::make_unique<juce::XmlElement> (xml.getTagName());

    for (const auto& child : state.state)
    {
        const auto id   = child.getProperty ("id").toString();
        auto* parameter = state.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto range = state.getParameterRange (id);
        auto value       = (double) state.getRawParameterValue (id)->load();

        const auto defaultValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

        if (const auto* element = findParameterElement (xml, id))
        {
            if (! element->hasAttribute ("value") || ! parseFiniteNumber (element->getStringAttribute ("value"), value))
                value = defaultValue;
        }
        else if (ParameterIDs::indexOf (id.toRawUTF8()) >= ParameterIDs::numFirstReleaseParameters)
        {
            value = defaultValue; // saved before the parameter existed
        }

        auto* element = clean->createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", juce::jlimit ((double) range.start, (double) range.end, value));
    }

    return clean;
}

/** A host can write NaN into a parameter. The saved state then holds the parameter's default, which is what a
        restore of that value gives anyway; JUCE cannot write NaN as text. */
void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto child : tree)
    {
        const auto id   = child.getProperty ("id").toString();
        auto* parameter = state.getParameter (id);

        if (parameter != nullptr && ! std::isfinite ((double) child.getProperty ("value")))
        {
            const auto defaultValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
            child.setProperty ("value", defaultValue, nullptr);
        }
    }
}

/** The tree skips a parameter whose snapped value already equals the restored one, so a switch a host left
        at 0.43 (off) stays at 0.43 after restoring "off". Each parameter is set to exactly the normalised value
        of what was restored: a switch 0 or 1, a slope its index's value. */
void settleRestoredValues (juce::AudioProcessorValueTreeState& state)
{
    for (auto* processorParameter : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameter);

        if (parameter == nullptr)
            continue;

        const auto restored = parameter->convertTo0to1 (state.getRawParameterValue (parameter->paramID)->load());

        if (parameter->getValue() != restored)
            parameter->setValueNotifyingHost (restored);
    }
}
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& entry : FactoryPresets::list)
        names.add (entry.name);
    return names;
}

/** Bypass and the settings that presets leave alone (oversampling) switch how the sound is heard, not the
    setting: changing them is no edit of the preset. */
bool isOutsideEdits (const juce::String& parameterID)
{
    for (const auto& parameter : ParameterIDs::table)
        if (parameterID == parameter.id)
            return parameter.keptByPresets || parameterID == ParameterIDs::bypass;

    return false;
}

constexpr const char* presetNameAttribute   = "presetName";
constexpr const char* presetEditedAttribute = "presetEdited";
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameters (state),
      userPresets (factoryNames())
{
    initFactoryPresets();
    saveCurrentStateTo (slotA);
    saveCurrentStateTo (slotB);
    setCurrentPreset (presets.front().name, false);
}

float Preset::valueFor (const char* parameterID, float fallback) const
{
    for (const auto& value : values)
        if (std::strcmp (value.id, parameterID) == 0)
            return value.value;

    return fallback;
}

//==============================================================================
void PresetManager::initFactoryPresets()
{
    presets.clear();

    for (const auto& entry : FactoryPresets::list)
    {
        const auto& values = entry.values;
        presets.push_back ({ entry.name, { values.values, values.values + values.size } });
    }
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
    setCurrentPreset (presets[(size_t) index].name, false);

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

void PresetManager::setPlain (const char* parameterID, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameters.getParameterRange (parameterID).convertTo0to1 (plainValue));
}

void PresetManager::applyPreset (const Preset& preset)
{
    for (const auto& parameter : ParameterIDs::table)
        if (! parameter.keptByPresets)
            setPlain (parameter.id, preset.valueFor (parameter.id, parameter.defaultValue));
}

//==============================================================================
void PresetManager::saveCurrentStateTo (juce::MemoryBlock& destination) const
{
    auto state = parameters.copyState();
    replaceNonFiniteValues (state, parameters);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void PresetManager::loadStateFrom (const juce::MemoryBlock& source)
{
    loadStateFrom (source.getData(), (int) source.getSize());
}

void PresetManager::loadStateFrom (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isWellFormedStateBlock (data, sizeInBytes))
        return;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*canonicalState (*xml, parameters)));
    settleRestoredValues (parameters);

    if (onStateLoaded)
        onStateLoaded();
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
//==============================================================================
void PresetManager::setCurrentPreset (const juce::String& name, bool isUser)
{
    currentPresetName   = name;
    currentPresetIsUser = isUser;
    presetValues        = captureValues();
}

std::vector<float> PresetManager::captureValues() const
{
    std::vector<float> values;
    for (const auto* parameter : parameters.processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

bool PresetManager::isCurrentPresetEdited() const
{
    const auto& all = parameters.processor.getParameters();

    if (presetValues.size() != (size_t) all.size())
        return true;

    // A state's decimal text can move a value by a rounding step; an edit moves it far more.
    constexpr float tolerance = 1.0e-6f;

    auto presetValue = presetValues.begin();

    for (const auto* processorParameter : all)
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (processorParameter);
        const auto ignored    = parameter != nullptr && isOutsideEdits (parameter->paramID);

        if (! ignored && parameter != nullptr && std::abs (parameter->getValue() - *presetValue) > tolerance)
            return true;

        ++presetValue;
    }

    return false;
}

bool PresetManager::loadUserPreset (const juce::String& name)
{
    const auto preset = userPresets.find (name);

    if (! preset)
        return false;

    loadStateFrom (preset->state);
    saveCurrentStateTo (activeSlotBlock());
    setCurrentPreset (preset->name, true);

    if (onPresetLoaded)
        onPresetLoaded (currentPresetIndex);

    return true;
}

void PresetManager::stepThroughAll (bool forwards)
{
    auto names = factoryNames();
    for (const auto& preset : userPresets.list())
        names.add (preset.name);

    const auto numFactory = getNumPresets();
    const auto current = currentPresetIsUser ? names.indexOf (currentPresetName, true, numFactory) : currentPresetIndex;
    const auto from    = current >= 0 ? current : (forwards ? names.size() - 1 : 0);
    const auto next    = (from + (forwards ? 1 : names.size() - 1)) % names.size();

    if (next < numFactory)
        loadPreset (next);
    else
        loadUserPreset (names[next]);
}

juce::String PresetManager::saveUserPreset (const juce::String& name)
{
    juce::MemoryBlock state;
    saveCurrentStateTo (state);

    const auto error = userPresets.save (name, state);
    if (error.isEmpty())
        setCurrentPreset (name.trim(), true);

    return error;
}

juce::String PresetManager::renameCurrentUserPreset (const juce::String& newName)
{
    if (! currentPresetIsUser)
        return "the current preset is not a user preset";

    const auto error = userPresets.rename (currentPresetName, newName);
    if (error.isEmpty())
        currentPresetName = newName.trim();

    return error;
}

juce::String PresetManager::deleteCurrentUserPreset()
{
    if (! currentPresetIsUser)
        return "the current preset is not a user preset";

    const auto error = userPresets.remove (currentPresetName);
    if (error.isEmpty())
    {
        // The settings stay, shown as an edit of the factory preset the host sees as the program.
        currentPresetName   = presets[(size_t) currentPresetIndex].name;
        currentPresetIsUser = false;
        presetValues.clear();
    }

    return error;
}

//==============================================================================
void PresetManager::saveHostStateTo (juce::MemoryBlock& destination) const
{
    auto state = parameters.copyState();
    replaceNonFiniteValues (state, parameters);
    state.setProperty (presetNameAttribute, currentPresetName, nullptr);
    state.setProperty (presetEditedAttribute, isCurrentPresetEdited(), nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void PresetManager::loadHostStateFrom (const void* data, int sizeInBytes)
{
    loadStateFrom (data, sizeInBytes);

    if (data == nullptr || sizeInBytes <= 0 || ! isWellFormedStateBlock (data, sizeInBytes))
        return;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()) || ! xml->hasAttribute (presetNameAttribute))
        return;

    const auto name = xml->getStringAttribute (presetNameAttribute).trim().substring (0, 200);
    if (name.isEmpty())
        return;

    const auto factoryIndex = factoryNames().indexOf (name, true);
    if (factoryIndex >= 0)
        currentPresetIndex = factoryIndex;

    setCurrentPreset (factoryIndex >= 0 ? presets[(size_t) factoryIndex].name : name, factoryIndex < 0);

    if (xml->getBoolAttribute (presetEditedAttribute))
        presetValues.clear();
}

//==============================================================================
bool PresetManager::Memento::operator== (const Memento& other) const
{
    return activeSlot == other.activeSlot && presetIndex == other.presetIndex && slotA == other.slotA
           && slotB == other.slotB && presetName == other.presetName && presetIsUser == other.presetIsUser
           && presetValues == other.presetValues;
}

PresetManager::Memento PresetManager::getMemento() const
{
    return { activeSlot, currentPresetIndex, slotA, slotB, currentPresetName, currentPresetIsUser, presetValues };
}

void PresetManager::restoreMemento (const Memento& memento)
{
    activeSlot          = memento.activeSlot;
    currentPresetIndex  = memento.presetIndex;
    slotA               = memento.slotA;
    slotB               = memento.slotB;
    currentPresetName   = memento.presetName;
    currentPresetIsUser = memento.presetIsUser;
    presetValues        = memento.presetValues;
}
} // namespace Tolvane
