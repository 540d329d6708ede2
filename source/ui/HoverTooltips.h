#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Tolvane
{
/** A tooltip window that exists only while the mouse is over one of the components that have tooltips.
    A tooltip window polls the mouse twice over (its own timer and the desktop's mouse-move check it signs
    up for), about eighteen times a second, and each poll is a round trip to the display server that wakes
    two threads; with the mouse anywhere else nothing needs watching. Give it every component whose tooltip
    should show (their children count too): a component left out never shows its tip. Message thread only. */
class HoverTooltips final : private juce::MouseListener
{
public:
    /** Tips show inside `parent`, after the mouse rests `delayMs` over one of `components`. */
    HoverTooltips (juce::Component& parent, std::vector<juce::Component*> components, int delayMs)
        : tooltipParent (parent),
          watched (std::move (components)),
          delay (delayMs)
    {
        for (auto* component : watched)
            component->addMouseListener (this, true);
    }

    ~HoverTooltips() override
    {
        for (auto* component : watched)
            component->removeMouseListener (this);
    }

    /** The tooltip window, or null while the mouse is not over any of the components. */
    const juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override
    {
        if (window != nullptr)
            return;

        window = std::make_unique<juce::TooltipWindow> (&tooltipParent, delay);
        // A tip shown under the mouse must not take it away from the component whose tip it is.
        window->setInterceptsMouseClicks (false, false);
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        // Moving between children exits one and enters the next, which is already the component under the
        // mouse (its position is not yet updated): only leaving them all counts.
        for (auto* component : watched)
            if (component->isMouseOverOrDragging (true))
                return;

        window.reset();
    }

    juce::Component& tooltipParent;
    const std::vector<juce::Component*> watched;
    const int delay;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
} // namespace Tolvane
