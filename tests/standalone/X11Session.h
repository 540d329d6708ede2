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

    /** A mapped top-level window with this title, or 0. */
    unsigned long findViewableWindow (const std::string& title) const;

    /** The window's size in pixels. */
    void getSize (unsigned long window, int& width, int& height) const;

    /** Resizes the window as a window manager would for a user dragging its frame. */
    void resize (unsigned long window, int width, int height) const;

    /** How many different colours the lower half of the window shows (a blank window shows one or two). */
    int countDistinctColoursInLowerHalf (unsigned long window) const;

    /** Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW). */
    bool requestClose (unsigned long window) const;

private:
    unsigned long findIn (unsigned long parent, const std::string& title) const;

    void* display = nullptr;
};
} // namespace Tolvane::StandaloneTesting
