#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace Tolvane
{
/** A rotary knob bound to one float parameter, with an editable read-out and a caption under it.
    With keyboard focus the arrow keys turn it (Shift for fine steps) and Enter opens the read-out for typing. */
class KnobComponent : public juce::Component
{
public:
    /** The rotary control; key turns run inside a drag notification, so the host sees a gesture. */
    class KnobSlider : public juce::Slider
    {
    public:
        /** Fractions of the range one arrow key turns the knob by: coarse, and with Shift. */
        static constexpr double keyStep     = 0.05;
        static constexpr double fineKeyStep = 0.01;

        std::function<void()> onReturnKey;

        bool keyPressed (const juce::KeyPress& key) override;
    };

    /** Builds the knob; the name becomes its caption, and isLarge picks the full or compact variant. */
    KnobComponent (const juce::String& name, bool isLarge);
    ~KnobComponent() override;

    /** Binds the knob to a parameter; double-click then resets to the parameter's default. */
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    /** Rewrites the read-out from the knob's value, with two decimals. */
    void updateValueText();

    /** Lays out and restyles the knob, read-out and caption for the current size. */
    void resized() override;

    /** Called when the user starts a drag or commits a typed value. */
    std::function<void()> onInteraction;

    juce::Slider& getSlider() noexcept { return slider; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

private:
    void notifyInteraction();
    void applyTypedValue();

    KnobSlider slider;
    juce::Label valueLabel;
    juce::Label nameLabel;
    const bool isLarge;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobComponent)
};
} // namespace Tolvane
