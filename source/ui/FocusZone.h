#pragma once

#include "KeyboardControl.h"

#include <functional>

namespace Tolvane
{
/** An invisible stand-in for one area of a control that draws several controls in one component (the
    header's buttons, the level-match switch): it takes keyboard focus in Tab order, gets the focus ring
    around that area, and hands its keys to onKey. Mouse events pass through it to the owner. */
class FocusZone : public juce::Component
{
public:
    explicit FocusZone (const juce::String& name) : juce::Component (name)
    {
        setTitle (name);
        setInterceptsMouseClicks (false, false);
        makeKeyboardControl (*this);
    }

    /** Called for every key pressed while the zone has focus; answers whether the key was used. */
    std::function<bool (const juce::KeyPress&)> onKey;

    bool keyPressed (const juce::KeyPress& key) override { return onKey != nullptr && onKey (key); }
};
} // namespace Tolvane
