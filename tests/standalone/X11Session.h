#pragma once

#include <cstdint>
#include <string>

namespace Tolvane::StandaloneTesting
{
/** What the test needs of the X display the application runs on, kept apart from JUCE's headers. */
class X11Session
{
public:
    /** Opens the display named by DISPLAY (isOpen() tells whether that worked) and makes sure the
        window-manager atoms exist; create it before starting the application. */
    X11Session();
    ~X11Session();

    X11Session (const X11Session&)            = delete;
    X11Session& operator= (const X11Session&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    /** A mapped top-level window with this title, or 0; with a process id, only a window that process made
        (its _NET_WM_PID): window ids come round again, and an ended application's window may linger a moment. */
    unsigned long findViewableWindow (const std::string& title, long processId = 0) const;

    /** The window's size in pixels. */
    void getSize (unsigned long window, int& width, int& height) const;

    /** How many different colours the lower half of the window shows (a blank window shows one or two). */
    int countDistinctColoursInLowerHalf (unsigned long window) const;

    /** Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW). */
    bool requestClose (unsigned long window) const;

private:
    unsigned long findIn (unsigned long parent, const std::string& title, long processId) const;
    long processOf (unsigned long window) const;

    void* display = nullptr;
};
} // namespace Tolvane::StandaloneTesting
