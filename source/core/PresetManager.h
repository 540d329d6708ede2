#pragma once

#include "UserPresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace Tolvane
{
/** A value a preset sets, keyed by parameter ID; plain (Hz, the slope index, 0 ... 1, 1 for on). */
struct PresetValue
{
    const char* id;
    float value;
};

/** One factory preset: a name and the values it sets. Every other parameter that presets write is put at its
    default when the preset loads. */
struct Preset
{
    juce::String name;
    std::vector<PresetValue> values;

    /** The preset's plain value for a parameter, or the fallback when the preset does not name it. */
    float valueFor (const char* parameterID, float fallback) const;
};

/** The factory presets, the current preset index and the A/B compare slots. Message thread only. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    //==============================================================================
    /** Rebuilds the list of twelve factory presets. */
    void initFactoryPresets();

    /** The preset's name, or "User" for an index outside the list. */
    juce::String getPresetName (int index) const;

    /** Writes a preset into the parameters and the active slot; an out-of-range index does nothing. */
    void loadPreset (int index);

    /** Loads the preset after the one loaded last, wrapping from the last to the first. */
    void nextPreset();

    /** Loads the preset before the one loaded last, wrapping from the first to the last. */
    void previousPreset();

    /** Writes the preset into every parameter that presets write, in host order: its own values, the
        defaults for the rest. */
    void applyPreset (const Preset& preset);

    /** The number of factory presets. */
    int getNumPresets() const noexcept { return (int) presets.size(); }

    /** The index of the preset loaded last. */
    int getCurrentPresetIndex() const noexcept { return currentPresetIndex; }

    /** A factory preset; the index must lie within the list. */
    const Preset& getPreset (int index) const
    {
        jassert (index >= 0 && index < getNumPresets());
        return presets[(size_t) index];
    }

    //==============================================================================
    /** Serialises the live parameter tree into a block (the host's state format). */
    void saveCurrentStateTo (juce::MemoryBlock& destination) const;

    /** Restores the live parameter tree from a block; anything undecodable is ignored. */
    void loadStateFrom (const juce::MemoryBlock& source);

    /** Restores from raw bytes, as a host hands them over. */
    void loadStateFrom (const void* data, int sizeInBytes);

    //==============================================================================
    /** Saves the live parameters into the active slot. */
    void storeCurrentToActive();

    /** Saves the live parameters into the active slot, switches slots and loads the other one. */
    void toggleAB();

    /** Makes slot B a copy of slot A (taking A from the live parameters while A is active). */
    void copyAToB();

    /** Makes slot A a copy of slot B (taking B from the live parameters while B is active). */
    void copyBToA();

    /** 0 while slot A is active, 1 while slot B is active. */
    int getActiveSlot() const noexcept { return activeSlot; }

    /** The saved state held in slot A (0) or slot B (any other value). */
    const juce::MemoryBlock& getSlot (int slot) const noexcept { return slot == 0 ? slotA : slotB; }

    /** Called with the index after a preset has been loaded (a user preset: the factory index, unchanged). */
    std::function<void (int)> onPresetLoaded;

    /** Called after a saved state (a host's, or an A/B slot) has been restored. */
    std::function<void()> onStateLoaded;

    //==============================================================================
    /** The name of the preset loaded or restored last, factory or user. */
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }

    /** Whether the current preset is one of the user's. */
    bool isCurrentPresetUser() const noexcept { return currentPresetIsUser; }

    /** True once the parameters differ from what the current preset set (bypass and the settings presets leave
        alone aside), or when the state restored said so. */
    bool isCurrentPresetEdited() const;

    /** The user's presets, in the folder shared by every format. */
    const UserPresetStore& getUserPresets() const noexcept { return userPresets; }

    /** Loads the user preset of that name (any case) like a factory preset; false when there is none. */
    bool loadUserPreset (const juce::String& name);

    /** Loads the next or previous preset of the list the user sees: the factory presets, then the user's by
        name, wrapping around. */
    void stepThroughAll (bool forwards);

    /** Saves the live parameters as a user preset, which becomes the current one; empty, or why not. */
    juce::String saveUserPreset (const juce::String& name);

    /** Renames the current user preset; empty, or why not. */
    juce::String renameCurrentUserPreset (const juce::String& newName);

    /** Deletes the current user preset; the parameters stay, shown as an edit of the current factory preset
        (the host's program). Empty, or why not. */
    juce::String deleteCurrentUserPreset();

    /** The host's state: the parameters, with the current preset's name and edited mark beside them, which a
        reader of the plain parameter state ignores. */
    void saveHostStateTo (juce::MemoryBlock& destination) const;

    /** Restores the host's state; without a preset name in it, the current name stays. */
    void loadHostStateFrom (const void* data, int sizeInBytes);

    //==============================================================================
    /** Everything the manager holds beside the parameters: the slots, the active slot and the current preset. */
    struct Memento
    {
        int activeSlot = 0, presetIndex = 0;
        juce::MemoryBlock slotA, slotB;
        juce::String presetName;
        bool presetIsUser = false;
        std::vector<float> presetValues;

        bool operator== (const Memento& other) const;
        bool operator!= (const Memento& other) const { return ! operator== (other); }
    };

    /** A copy of what the manager holds beside the parameters. */
    Memento getMemento() const;

    /** Puts back what a memento holds; the parameters are left as they are. */
    void restoreMemento (const Memento& memento);

private:
    void setCurrentPreset (const juce::String& name, bool isUser);
    std::vector<float> captureValues() const;
    void setPlain (const char* parameterID, float plainValue);
    juce::MemoryBlock& activeSlotBlock() noexcept { return activeSlot != 0 ? slotB : slotA; }

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Preset> presets;
    int currentPresetIndex = 0;
    int activeSlot         = 0;
    juce::MemoryBlock slotA, slotB;
    UserPresetStore userPresets;
    juce::String currentPresetName;
    bool currentPresetIsUser = false;
    std::vector<float> presetValues; // what the current preset set; empty when restored as edited
};
} // namespace Tolvane
