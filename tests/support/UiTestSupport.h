#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include <dlfcn.h>

namespace juce
{
// The message loop's own single-step dispatcher (JUCE's Linux run loop); modal loops are disabled in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace Tolvane::Testing
{
/** Delivers the messages already posted to the message thread: async updates, callAsync calls. */
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A mouse event on a component, as the framework would deliver it. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods              = juce::ModifierKeys::leftButtonModifier,
                                        juce::Point<float> mouseDownPosition = { -1.0f, -1.0f },
                                        bool wasDragged = false, int clicks = 1)
{
    const auto downAt = mouseDownPosition.x < 0.0f ? position : mouseDownPosition;
    const auto now    = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downAt, now, clicks,
                             wasDragged);
}

/** A press, drag or release whose press was at mouseDownPosition; it counts as dragged when the two differ. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> mouseDownPosition, int numberOfClicks = 1,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    return makeMouseEvent (component, position, modifiers, mouseDownPosition, position != mouseDownPosition,
                           numberOfClicks);
}

/** A press (or move) at one position with a click count. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, int numberOfClicks)
{
    return makeMouseEvent (component, position, position, numberOfClicks);
}

/** A wheel turn of the given vertical delta. */
inline juce::MouseWheelDetails makeWheel (float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX     = 0.0f;
    wheel.deltaY     = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth   = false;
    wheel.isInertial = false;
    return wheel;
}

/** Counts the change gestures a processor's parameters open and close. */
class GestureCounter : public juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~GestureCounter() override { processor.removeListener (this); }

    int begins (int parameterIndex) const { return countIn (begun, parameterIndex); }
    int ends (int parameterIndex) const { return countIn (ended, parameterIndex); }
    int totalBegins() const { return total (begun); }
    int totalEnds() const { return total (ended); }

    /** True when every gesture that was opened has been closed. */
    bool allClosed() const
    {
        for (const auto& [index, count] : begun)
            if (countIn (ended, index) != count)
                return false;

        return total (begun) == total (ended);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

private:
    static int countIn (const std::map<int, int>& counts, int index)
    {
        const auto found = counts.find (index);
        return found == counts.end() ? 0 : found->second;
    }

    static int total (const std::map<int, int>& counts)
    {
        auto sum = 0;
        for (const auto& entry : counts)
            sum += entry.second;
        return sum;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> begun, ended;
};
/** The component rendered as it would appear on screen, at one pixel per unit. */
inline juce::Image renderComponent (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when the two colours differ by at most the tolerance on each channel. */
inline bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** Number of pixels in an area of the image that satisfy a test. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& test)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area      = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (pixels.getPixelColour (x, y)))
                ++count;
    return count;
}

//==============================================================================
/** A bare X server (the virtual display the test scripts start) has no window manager, so the atoms a
    window manager defines do not exist; the framework looks them up once and, when it opens a window,
    sends the server a null atom for each one missing, which ends the process. Creating them by name
    before the framework first talks to the server avoids that. The connection that creates them stays
    open: a bare server forgets its atoms when its last client leaves. */
inline bool createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom  = unsigned long (*) (void*, const char*, int);
    auto openDisplay  = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom   = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    void* display     = openDisplay != nullptr && internAtom != nullptr ? openDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return false;

    for (auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
        internAtom (display, name, 0);

    return true;
}

/** Runs before main, so before the framework's first connection to the display. */
inline const bool windowManagerAtomsCreated = createWindowManagerAtoms();

//==============================================================================
/** A component in a window of its own on the (virtual) screen, fed mouse and key events through its
    window's peer: the path the operating system's events take, through the framework's mouse source,
    click counting, drag tracking, modal blocking, keyboard focus and Tab traversal. Tests that use it
    need a display (the test scripts provide one) and skip without one. */
class OnScreen
{
public:
    explicit OnScreen (juce::Component& componentToShow) : component (componentToShow)
    {
        component.setTopLeftPosition (60, 60);
        component.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        component.setVisible (true);
        holdFocus();
    }

    ~OnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
        component.removeFromDesktop();
    }

    /** Whether there is a screen to open windows on. */
    static bool available() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    bool isFocused() const
    {
        auto* p = component.getPeer();
        return p != nullptr && p->isFocused();
    }

    /** Gives the window the display's keyboard focus back if it lost it, which brings back the
        component that had the focus in it. Other programs on the same display (other tests) may
        take the focus at any time. The window must also be mapped before it can take it. */
    void holdFocus()
    {
        const auto lost = ! isFocused();

        for (int i = 0; i < 400 && ! isFocused(); ++i)
        {
            if (auto* p = component.getPeer())
                p->grabFocus();

            pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // The window hands the focus back to its component when the display's notice arrives.
        for (int i = 0; lost && i < 100 && juce::Component::getCurrentlyFocusedComponent() == nullptr; ++i)
        {
            pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        pumpMessages();
    }

    /** Puts the keyboard focus on a component in the window. */
    void focus (juce::Component& target)
    {
        holdFocus();
        target.grabKeyboardFocus();
        pumpMessages();
    }

    /** A left press at a point of any component in the window, its moves, and its release. */
    void press (juce::Component& target, juce::Point<float> at,
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        // Far apart in time, so no press is taken for the second click of a double-click.
        clock += 2000;
        heldButton = button;
        send (target, at, button);
    }

    void moveTo (juce::Component& target, juce::Point<float> at)
    {
        clock += 10;
        send (target, at, heldButton);
    }

    void release (juce::Component& target, juce::Point<float> at)
    {
        clock += 10;
        heldButton = {};
        send (target, at, {});
        pumpMessages();
    }

    void click (juce::Component& target, juce::Point<float> at)
    {
        press (target, at);
        release (target, at);
    }

    /** A turn of the mouse wheel over a point of any component in the window, as the window receives it. */
    void wheel (juce::Component& target, juce::Point<float> at, float deltaY)
    {
        clock += 30;
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        component.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                               component.getLocalPoint (&target, at), clock, details);
        pumpMessages();
    }

    /** A key as the window receives it, delivered to the focused component and up through its parents. */
    bool key (int keyCode, juce::ModifierKeys modifiers = {}, juce::juce_wchar character = 0)
    {
        holdFocus();
        const auto used = component.getPeer()->handleKeyPress (juce::KeyPress (keyCode, modifiers, character));
        pumpMessages();
        holdFocus();
        return used;
    }

    bool tab (bool backwards = false)
    {
        return key (juce::KeyPress::tabKey, backwards ? juce::ModifierKeys::shiftModifier : 0);
    }

    /** Whether a menu or message box is showing. */
    static bool isModalWindowShowing()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }

private:
    void send (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto inWindow = component.getLocalPoint (&target, at);
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, clock);
    }

    juce::Component& component;
    juce::ModifierKeys heldButton;
    juce::int64 clock = juce::Time::currentTimeMillis();
};
} // namespace Tolvane::Testing
