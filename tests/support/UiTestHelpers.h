#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace juce
{
// The Linux message loop's single step; the build forbids modal loops, so tests pump with it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace Tolvane::Testing
{
/** Delivers every message already posted to the message thread (callAsync, async updates). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A mouse event on the main mouse source, as the framework would deliver it to a component. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component,
                                        juce::Point<float> position,
                                        juce::Point<float> mouseDownPosition,
                                        int numberOfClicks         = 1,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, mouseDownPosition, now, numberOfClicks,
                             position != mouseDownPosition);
}

/** A press (or move) at one position. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, int numberOfClicks = 1)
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
} // namespace Tolvane::Testing
