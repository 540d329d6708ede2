#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The framework's X11 window system is declared only with the X headers, whose names (None) the test
// framework's headers use: those come first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/UiTestSupport.h"
#include "ui/WindowPicture.h"

namespace
{
struct Opaque : juce::Component
{
    Opaque() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslateblue); }
};

::Window windowOf (const juce::Component& component)
{
    return (::Window) component.getPeer()->getNativeHandle();
}

int picturesInFlight (const juce::Component& component)
{
    return juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (windowOf (component));
}

/** Whether the server's notice that it has taken a picture of the window has come in. Takes the notice as the
    framework would; looks for it without sending anything first. */
bool takePictureNotice (const juce::Component& component)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x11     = *juce::X11Symbols::getInstance();
    x11.xEventsQueued (display, QueuedAfterReading);

    XEvent notice;

    if (! x11.xCheckTypedWindowEvent (display, windowOf (component), x11.xShmGetEventBase (display) + ShmCompletion,
                                      &notice))
        return false;

    juce::XWindowSystem::getInstance()->removePendingPaintForWindow (windowOf (component));
    return true;
}
} // namespace

// A picture left in the connection's buffer reaches the server only with whatever sends next (a blank, a
// frame later), and a refresh waiting for the server's notice waits with it.
TEST (WindowPictureOnScreen, APicturePaintedInTheCallbackReachesTheServerOnItsOwn)
{
    if (! Tolvane::Testing::OnScreen::available())
        GTEST_SKIP() << "no display";

    Opaque component;
    component.setBounds (60, 60, 320, 200);
    component.addToDesktop (0);
    component.setVisible (true);

    // The window's mapping and first pictures, and the server's notices for them.
    for (int i = 0; i < 200 && (i < 20 || ! Tolvane::windowCanTakeAnotherPicture (component)); ++i)
    {
        Tolvane::Testing::pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_TRUE (Tolvane::windowCanTakeAnotherPicture (component));

    // What waits now (a blank among it) runs before the picture, so that the dispatch below runs little else.
    Tolvane::Testing::pumpMessages();
    component.repaint();
    component.getPeer()->performAnyPendingRepaintsNow();

    if (picturesInFlight (component) == 0)
        GTEST_SKIP() << "this display takes pictures without shared memory";

    // The messages the send posted, then a wait in which no blank runs (no messages are dispatched): a blank
    // would send what is waiting itself.
    Tolvane::sendWindowPicturesWhenPainted();
    Tolvane::Testing::pumpMessages();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    EXPECT_TRUE (picturesInFlight (component) == 0 || takePictureNotice (component));
    component.removeFromDesktop();
}
