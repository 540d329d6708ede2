/*
 * Ties a rotary slider, an editable read-out and a caption to one parameter. Drags, keys and typed
 * text all end in the slider, whose attachment carries the value to the parameter; a value change
 * then comes back through onValueChange to rewrite the read-out. Text written by the code is set
 * without notification, so only the user's typing reaches applyTypedValue. The slider has no
 * parameter and resets to zero until attachToParameter runs.
 */
#include "KnobComponent.h"

#include "Colors.h"
#include "InterFont.h"
#include "KeyboardControl.h"

#include <cmath>

namespace Tolvane
{
namespace
{
// Radians clockwise from twelve o'clock: 1.25 pi is 225 degrees, at the lower left, and 2.75 pi is
// 495, the same as 135 at the lower right, so the knob sweeps 270 degrees through the top.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float rotaryEnd   = juce::MathConstants<float>::pi * 2.75f;

int roundAway (float value)
{
    return (int) std::lround (value);
}
} // namespace

bool KnobComponent::KnobSlider::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey) && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        if (onReturnKey)
            onReturnKey();

        return true;
    }

    const auto step = arrowStep (key);

    if (step == 0)
        return juce::Slider::keyPressed (key);

    // The step is a share of the range's length, not of the knob's angle: over -12 to 12 an arrow
    // moves the value by 1.2, with Shift by 0.24. The slider clamps the result at the ends.
    const auto fraction = key.getModifiers().isShiftDown() ? fineKeyStep : keyStep;
    const auto range    = getRange();

    // Opens and closes the attachment's host gesture around the change and reports the interaction.
    const ScopedDragNotification gesture (*this);
    // Sent synchronously so that the listeners run before the gesture's destructor closes it.
    setValue (getValue() + (double) step * fraction * range.getLength(), juce::sendNotificationSync);
    return true;
}

KnobComponent::KnobComponent (const juce::String& name, bool large) : isLarge (large)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    slider.getProperties().set ("curveKnob", ! isLarge);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.onDragStart   = [this] { notifyInteraction(); };
    slider.onValueChange = [this] { updateValueText(); };
    slider.onReturnKey   = [this] { valueLabel.showEditor(); };
    makeKeyboardControl (slider);
    addAndMakeVisible (slider);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (interFont (isLarge ? 14.5f : 13.0f, juce::Font::bold));
    valueLabel.setColour (juce::Label::textColourId, Colors::textWhite);
    valueLabel.setColour (juce::Label::backgroundColourId, Colors::transparent);
    // Opens on a double-click only, and losing focus throws the typed text away instead of
    // committing it.
    valueLabel.setEditable (false, true, true);
    valueLabel.setWantsKeyboardFocus (false); // the knob itself is the Tab stop; Enter there opens the read-out
    valueLabel.onTextChange = [this] { applyTypedValue(); };
    valueLabel.onEditorShow = [this]
    {
        if (auto* editor = valueLabel.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->setIndents (4, 0);
        }
    };
    addAndMakeVisible (valueLabel);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (interFont (isLarge ? 12.0f : 11.0f));
    nameLabel.setColour (juce::Label::textColourId, Colors::textMuted);
    nameLabel.setColour (juce::Label::backgroundColourId, Colors::transparent);
    addAndMakeVisible (nameLabel);
}

KnobComponent::~KnobComponent() = default;

void KnobComponent::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The new binding exists before the old one goes, so the slider is never left unbound in between.
    auto replacement = std::make_unique<Attachment> (state, parameterID, slider);
    attachment       = std::move (replacement);

    if (auto* parameter = state.getParameter (parameterID))
    {
        // The parameter's default is normalised while the slider works in real units: 0.5 over a
        // linear -12 to 12 becomes 0.
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, (double) defaultValue);
    }

    // Needed even after binding: if the parameter's value equals what the slider already held,
    // onValueChange does not fire.
    updateValueText();
}

void KnobComponent::updateValueText()
{
    valueLabel.setText (juce::String (slider.getValue(), 2), juce::dontSendNotification);
}

void KnobComponent::resized()
{
    const auto w = getWidth();
    const auto s = (float) w / (isLarge ? 260.0f : 176.0f);

    valueLabel.setFont (
        interFont (isLarge ? juce::jmax (32.0f * s, 14.0f) : juce::jmax (28.0f * s, 13.0f), juce::Font::bold));
    valueLabel.setColour (juce::Label::textColourId, Colors::textWhite);
    nameLabel.setFont (interFont (isLarge ? juce::jmax (23.5f * s, 12.0f) : juce::jmax (21.0f * s, 11.0f)));
    nameLabel.setColour (juce::Label::textColourId, Colors::knobNameLarge);

    // Bounds follow the width alone: the large variant at 260 wide reaches 274 down, the compact
    // one at 176 wide 204. The read-out starts above the slider's lower edge (212 against 228 when
    // large), and being added later it gets the clicks there.
    const auto knobSide = roundAway ((isLarge ? 228.0f : 156.0f) * s);
    const auto centreY  = roundAway ((isLarge ? 114.0f : 84.25f) * s);
    slider.setBounds (w / 2 - knobSide / 2, centreY - knobSide / 2, knobSide, knobSide);

    if (isLarge)
    {
        valueLabel.setBounds (0, roundAway (212.0f * s), w, roundAway (32.0f * s));
        nameLabel.setBounds (0, roundAway (246.0f * s), w, roundAway (28.0f * s));
    }
    else
    {
        valueLabel.setBounds (0, roundAway (144.0f * s), w, roundAway (30.0f * s));
        nameLabel.setBounds (0, roundAway (178.0f * s), w, roundAway (26.0f * s));
    }
}

void KnobComponent::notifyInteraction()
{
    if (onInteraction)
        onInteraction();
}

void KnobComponent::applyTypedValue()
{
    // Typing is an edit like a drag: the notification reports the interaction first, and the
    // attachment writes the value inside a host gesture, so the change is delivered at once.
    const juce::Slider::ScopedDragNotification gesture (slider);

    const auto text = valueLabel.getText();
    auto value      = text.getFloatValue();

    // "1.5k" and "1.5 kHz" both give 1500; text with no leading number reads as 0 and is then
    // clamped to the range.
    if (text.containsIgnoreCase ("k"))
        value *= 1000.0f;

    slider.setValue ((double) value, juce::sendNotificationSync);

    // When the clamped value equals the current one no change follows, so the typed text is replaced here.
    updateValueText();
}
} // namespace Tolvane
