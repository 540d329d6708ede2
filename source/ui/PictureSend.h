#pragma once

namespace Tolvane
{
/** Works around a fault of the framework's X11 windows (JUCE 7.0.5, juce_linux_Windowing.cpp and
    juce_linux_XWindowSystem.cpp): a window hands its picture to the display server through shared memory,
    but leaves that request in the connection's buffer, and it paints nothing more until the server's notice
    that it has copied the picture comes back. The request leaves only when something next talks to the
    server. Where the framework runs its own event loop a blank comes every 10 ms and the cost is small; where
    a host runs the plug-in's events at its own pace (jalv calls its editor 30 times a second), the request
    goes out on the next call, the notice arrives after it, and every other repaint is skipped: 20 frames a
    second instead of 30.

    Call this from a paint: once the message that paints has ended, it asks the server where the mouse is
    (the framework's own public query), a round trip that sends the waiting picture and returns after the
    server has read it, so the notice is there on the next call. Several calls before then ask once. Message
    thread only; does nothing where windows do not wait so. */
void sendPaintedPictureSoon();
} // namespace Tolvane
