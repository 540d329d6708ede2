#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
/** Frequency ratios of one arrow-key step on a cut-off: a semitone, and with Shift one drag pixel. */
inline constexpr float frequencyKeyStep     = 1.0594631f;
inline constexpr float fineFrequencyKeyStep = 1.005f;

/** Marks a control as reachable with Tab: the look-and-feel rings it while it has keyboard focus, and a
    mouse click leaves the focus where it was, so the ring follows the keyboard only. */
inline void makeKeyboardControl (juce::Component& control)
{
    control.setWantsKeyboardFocus (true);
    control.setMouseClickGrabsKeyboardFocus (false);
    control.setHasFocusOutline (true);
}

/** Enter or Space without modifiers: opens a list, toggles a switch, presses a button. */
inline bool isActivationKey (const juce::KeyPress& key)
{
    return key.getModifiers().withoutMouseButtons() == juce::ModifierKeys()
           && (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey));
}

/** +1 for Up or Right, -1 for Down or Left (Shift allowed, other modifiers not), 0 for any other key. */
inline int arrowStep (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return 0;

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        return 1;

    if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        return -1;

    return 0;
}
} // namespace Tolvane
