/*
 * Builds the preset menu and loads what is picked from it. create() lists factory presets, user
 * presets and any listing problems, and its handler passes the result id to load(), which turns it
 * back into a preset. The handler keeps the user names as listed, so an id still means the name
 * shown even if the stored presets change meanwhile.
 */
#include "PresetMenu.h"

#include "ParameterGestures.h"

namespace Tolvane
{
PresetMenu::PresetMenu (juce::Component& header, juce::AudioProcessorValueTreeState& tree, PresetManager& presets,
                        std::function<void()> runBeforeLoad)
    : owner (header),
      parameters (tree),
      presetManager (presets),
      beforeLoad (std::move (runBeforeLoad))
{
}

HeaderMenu PresetMenu::create()
{
    HeaderMenu result;
    const auto isUser  = presetManager.isCurrentPresetUser();
    const auto current = presetManager.getCurrentPresetIndex();

    // Ids start at 1 because the menu returns 0 when dismissed; factory ids must stay below
    // firstUserItem.
    for (int i = 0; i < presetManager.getNumPresets(); ++i)
        result.menu.addItem (i + 1, presetManager.getPresetName (i), true, ! isUser && i == current);

    juce::StringArray problems, userNames;
    for (const auto& preset : presetManager.getUserPresets().list (&problems))
        userNames.add (preset.name);

    if (! userNames.isEmpty() || ! problems.isEmpty())
        result.menu.addSeparator();

    for (int i = 0; i < userNames.size(); ++i)
        result.menu.addItem (firstUserItem + i, userNames[i], true,
                             isUser && userNames[i] == presetManager.getCurrentPresetName());

    // Problems appear as greyed lines, so they cannot be chosen.
    for (const auto& problem : problems)
        result.menu.addItem (
            juce::PopupMenu::Item (problem.substring (0, 1).toUpperCase() + problem.substring (1)).setEnabled (false));

    // The owner holds this menu, so while the owner lives so does this.
    result.onResult = [this, safeOwner = juce::Component::SafePointer<juce::Component> (&owner), userNames] (int chosen)
    {
        if (safeOwner != nullptr)
            load (chosen, userNames);
    };

    return result;
}

void PresetMenu::load (int chosen, const juce::StringArray& userNames)
{
    // A dismissed menu gives 0, which fits neither range, so nothing loads and no gesture starts.
    const auto isFactory = chosen >= 1 && chosen <= presetManager.getNumPresets();
    const auto userIndex = chosen - firstUserItem;

    if (! isFactory && ! juce::isPositiveAndBelow (userIndex, userNames.size()))
        return;

    // For a factory choice userIndex is out of range, and StringArray then yields an empty string
    // that goes unused. beforeLoad runs inside the gestures, so its parameter changes join the
    // same undo step.
    changeAllInGesture (
        parameters.processor,
        [this, isFactory, chosen, name = userNames[userIndex]]
        {
        if (beforeLoad)
            beforeLoad();

        if (isFactory)
            presetManager.loadPreset (chosen - 1);
        else
            presetManager.loadUserPreset (name);
        },
        "Preset Change");
    owner.repaint();
}

void PresetMenu::show (juce::Rectangle<int> areaInOwner)
{
    auto preset = create();
    preset.menu.setLookAndFeel (&owner.getLookAndFeel());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&owner)
                             .withTargetScreenArea (owner.localAreaToGlobal (areaInOwner))
                             .withMinimumWidth (areaInOwner.getWidth());
    preset.menu.showMenuAsync (options, preset.onResult);
}
} // namespace Tolvane
