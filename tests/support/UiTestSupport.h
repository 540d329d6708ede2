#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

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
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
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
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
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
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (pixels.getPixelColour (x, y)))
                ++count;
    return count;
}
} // namespace Tolvane::Testing
