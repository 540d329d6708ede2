// The framework's X11 window system, which says whether a window's last picture has reached the server, is
// declared only with the X headers; they define names (None, Bool, Status) that other headers use, so they
// stay in this file alone. (Only X11 systems read the switch.)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowPicture.h"

namespace Tolvane
{
bool windowCanTakeAnotherPicture (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return true;

    const auto window  = (::Window) peer->getNativeHandle();
    auto* windowSystem = juce::XWindowSystem::getInstance();

    // The server's notices are read on a blank, after the listeners: read them now.
    windowSystem->processPendingPaintsForWindow (window);
    return windowSystem->getNumPaintsPendingForWindow (window) == 0;
#else
    juce::ignoreUnused (component);
    return true;
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
bool sendPosted = false; // message thread only

void sendWaitingRequests()
{
    sendPosted = false;

    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xFlush (display);
        }
    }
}
} // namespace
#endif

void sendWindowPicturesWhenPainted()
{
#if JUCE_LINUX || JUCE_BSD
    // Windows paint after the blank's listeners, within the same callback; a message posted now runs once
    // they have, before the thread sleeps.
    if (! sendPosted)
        sendPosted = juce::MessageManager::callAsync (sendWaitingRequests);
#endif
}
} // namespace Tolvane
