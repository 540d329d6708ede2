#pragma once

#include "core/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Tolvane
{
/** A pop-up menu as it would open now, with the handler for its result. */
struct HeaderMenu
{
    juce::PopupMenu menu;
    std::function<void (int)> onResult;
};

/** The options menu under the header's three dots: the items it holds as it opens and what each one does. */
class OptionsMenu
{
public:
    /** The menu's items, by result id; new items take new ids so that the existing ones keep theirs. */
    enum Item
    {
        resetItem = 1,
        oversamplingItem,
        copyAToBItem,
        aboutItem,
        saturationItem,
        undoItem = 20,
        redoItem,
        savePresetItem = 30,
        renamePresetItem,
        deletePresetItem,
        importPresetItem,
        zeroLatencyItem = 40,
        linearPhaseItem,
        removedSpectrumItem = 50
    };

    /** A menu for the header `owner`, which it opens over and repaints after a change. Either callback may be
        empty: the oversampling item then shows no tick and does nothing. */
    OptionsMenu (juce::Component& owner, juce::AudioProcessorValueTreeState& parameters, PresetManager& presetManager,
                 std::function<void (bool)> onOversamplingChanged, std::function<bool()> oversamplingActiveProvider);

    /** The menu as it would open now; its handler toggles oversampling relative to the tick shown now. */
    HeaderMenu create();

    /** Opens the menu with the look-and-feel of the owner, dropping from an area of the owner. */
    void show (juce::Rectangle<int> areaInOwner);

    /** The linear-phase item's text: the mode and the latency it adds at a sample rate, in milliseconds. */
    static juce::String getLinearPhaseText (double sampleRate);

    /** The About box's text. */
    static juce::String getAboutMessage();

    //==============================================================================
    /** Asks for a preset name (title, name to start from) and calls back with the name entered, or not at all
        when cancelled; by default a dialog over the owner, in the owner's look-and-feel. Replaced in tests. */
    std::function<void (const juce::String&, const juce::String&, std::function<void (const juce::String&)>)> nameAsker;

    /** Asks for a preset file to import and calls back with it, or not at all when cancelled. Replaced in tests. */
    std::function<void (std::function<void (const juce::File&)>)> fileAsker;

    /** Tells the user why a preset action failed; by default a message box. Replaced in tests. */
    std::function<void (const juce::String&)> problemShower;

    /** Asks whether to replace another user preset of the name being saved, and calls back only on yes; by
        default an OK / Cancel box. Replaced in tests. */
    std::function<void (const juce::String&, std::function<void()>)> replaceConfirmer;

    /** Whether the graph shows the removed spectrum, and what turns it on or off; the item is greyed while
        either is empty. */
    std::function<bool()> removedSpectrumShownProvider;
    std::function<void (bool)> onRemovedSpectrumChanged;

private:
    void handleChoice (int chosen, bool oversamplingTicked, bool saturationTicked, bool removedTicked);
    bool isSaturationOn() const;
    void addEditItems (juce::PopupMenu& menu);
    void addPhaseModeItems (juce::PopupMenu& menu);
    void setPhaseMode (bool linear);
    void addPresetItems (juce::PopupMenu& menu);
    void handlePresetChoice (int chosen);
    void savePreset (const juce::String& name);
    void storePreset (const juce::String& name);
    void report (const juce::String& problem);
    void askForName (const juce::String& title, const juce::String& initial,
                     std::function<void (const juce::String&)> onName);
    void askForFile (std::function<void (const juce::File&)> onFile);

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presetManager;
    std::function<void (bool)> onOversamplingChanged;
    std::function<bool()> oversamplingActiveProvider;
    std::unique_ptr<juce::AlertWindow> nameDialog;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE (OptionsMenu)
};
} // namespace Tolvane
