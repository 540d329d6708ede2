#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
/** Whether the window a component is in can take a new picture now. An X11 window sends each picture to the
    display server through shared memory and paints nothing more until the server says it has copied it;
    before that a repaint waits for a later blank. True for a component not on screen, and on other systems. */
bool windowCanTakeAnotherPicture (const juce::Component& component);
} // namespace Tolvane
