#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tolvane
{
/** Whether the window a component is in can take a new picture now. An X11 window sends each picture to the
    display server through shared memory and paints nothing more until the server says it has copied it;
    before that a repaint waits for a later blank. True for a component not on screen, and on other systems. */
bool windowCanTakeAnotherPicture (const juce::Component& component);

/** Sends the pictures windows paint in this message-thread callback to the display server as soon as the
    callback ends. An X11 window's picture otherwise waits in the connection's buffer until something else
    flushes it, which can be the next blank: the server's notice that it has the picture then comes a blank
    late, and the next refresh waits a frame for it. Several calls in one callback send once. */
void sendWindowPicturesWhenPainted();
} // namespace Tolvane
