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
        aboutItem
    };

    /** A menu for the header `owner`, which it opens over and repaints after a change. Either callback may be
        empty: the oversampling item then shows no tick and does nothing. */
    OptionsMenu (juce::Component& owner, juce::AudioProcessorValueTreeState& parameters, PresetManager& presetManager,
                 std::function<void (bool)> onOversamplingChanged, std::function<bool()> oversamplingActiveProvider);

    /** The menu as it would open now; its handler toggles oversampling relative to the tick shown now. */
    HeaderMenu create();

    /** Opens the menu with the look-and-feel of the owner, dropping from an area of the owner. */
    void show (juce::Rectangle<int> areaInOwner);

    /** The About box's text. */
    static juce::String getAboutMessage();

private:
    void handleChoice (int chosen, bool oversamplingTicked);

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presetManager;
    std::function<void (bool)> onOversamplingChanged;
    std::function<bool()> oversamplingActiveProvider;

    JUCE_DECLARE_NON_COPYABLE (OptionsMenu)
};
} // namespace Tolvane
