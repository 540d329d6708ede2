#pragma once

#include "OptionsMenu.h"

namespace Tolvane
{
/** The list that drops from the header's name box: the factory presets, a separator, then the user's presets by
    name, the current one ticked. A user preset file that cannot be read shows as a greyed line naming it. */
class PresetMenu
{
public:
    /** Result ids of the user presets start here, after the factory presets' 1 ... count. */
    static constexpr int firstUserItem = 1000;

    /** A list for the header `owner`, which it drops from and repaints after a load; beforeLoad runs first. */
    PresetMenu (juce::Component& owner, juce::AudioProcessorValueTreeState& parameters, PresetManager& presetManager,
                std::function<void()> beforeLoad);

    /** The list as it would open now; its handler loads the chosen preset as one undo step. */
    HeaderMenu create();

    /** Opens the list under an area of the owner, at least as wide as the area. */
    void show (juce::Rectangle<int> areaInOwner);

private:
    void load (int chosen, const juce::StringArray& userNames);

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presetManager;
    std::function<void()> beforeLoad;

    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
} // namespace Tolvane
