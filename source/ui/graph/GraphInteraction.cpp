/*
 * Turns mouse, wheel and key events on the graph into parameter changes, and keeps the hover, drag
 * and message state that drawing reads back. A position is hit-tested against the geometry, the
 * resulting target picks parameter IDs through idsFor, and values stay in plain units until they
 * are normalised for the host. A drag spans several calls: mouseDown opens the gestures, mouseDrag
 * writes inside them and endCurrentGesture closes them. Wheel steps, key presses and switch
 * toggles instead open and close a gesture around one write.
 */
#include "GraphInteraction.h"

#include "core/ParameterTable.h"
#include "ui/KeyboardControl.h"

namespace Tolvane
{
namespace
{
namespace ID = ParameterIDs;

constexpr int overlayDurationMs = 1200;

struct FilterIds
{
    const char* frequency;
    const char* enabled;
    const char* slope;
    const char* messagePrefix;
};

// Any target other than the high-pass yields the low-pass IDs, noTarget included, so the mouse and
// wheel handlers return on noTarget before they get here. The prefix holds raw UTF-8 bytes and has
// to be decoded with fromUTF8.
FilterIds idsFor (int target)
{
    if (target == GraphGeometry::highPassTarget)
        return { ID::hpfFreq, ID::hpfEnabled, ID::hpfSlope, "HPF \xe2\x80\x94 " };

    return { ID::lpfFreq, ID::lpfEnabled, ID::lpfSlope, "LPF \xe2\x80\x94 " };
}

int partnerOf (int target)
{
    return target == GraphGeometry::highPassTarget ? GraphGeometry::lowPassTarget : GraphGeometry::highPassTarget;
}
} // namespace

GraphInteraction::GraphInteraction (juce::Component& ownerToUse, juce::AudioProcessorValueTreeState& tree,
                                    const GraphGeometry& geometryToUse)
    : owner (ownerToUse),
      parameters (tree),
      geometry (geometryToUse)
{
}

GraphInteraction::~GraphInteraction()
{
    endCurrentGesture();
}

// May be called with no gesture open. Clearing both slots is what makes a second call do nothing,
// so each gesture begun is ended once even though several handlers and the destructor call this.
void GraphInteraction::endCurrentGesture()
{
    if (gestureParam != nullptr)
        gestureParam->endChangeGesture();

    if (linkedGestureParam != nullptr)
        linkedGestureParam->endChangeGesture();

    gestureParam       = nullptr;
    linkedGestureParam = nullptr;
}

juce::RangedAudioParameter* GraphInteraction::parameterFor (const char* id) const
{
    return parameters.getParameter (id);
}

// Takes a plain value such as Hz and normalises it with the parameter's own range, because the
// host is told values from 0 to 1. It opens no gesture, so the caller must already hold one.
void GraphInteraction::writeParameter (const char* id, float plainValue)
{
    if (auto* parameter = parameterFor (id))
        parameter->setValueNotifyingHost (parameters.getParameterRange (id).convertTo0to1 (plainValue));
}

// The slot keeps the pointer that endCurrentGesture needs later. Overwriting a slot whose gesture
// is still open would leave that gesture without an end.
void GraphInteraction::beginGesture (juce::AudioProcessorParameter*& slot, const char* id)
{
    slot = parameterFor (id);

    if (slot != nullptr)
        slot->beginChangeGesture();
}

void GraphInteraction::touched (int target)
{
    // The callback may be left unset; calling an empty std::function would throw.
    if (onHandleInteraction)
        onHandleInteraction (target == GraphGeometry::highPassTarget);
}

//==============================================================================
void GraphInteraction::mouseMove (const juce::MouseEvent& e)
{
    const auto target = geometry.getTargetUnderMouse (e.position);

    // Moves within the same handle, or across empty graph, stop here, so only a change of target
    // costs a repaint.
    if (target == hoverTarget)
        return;

    hoverTarget = target;
    owner.setMouseCursor (target != GraphGeometry::noTarget ? juce::MouseCursor::DraggingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
    owner.repaint();
}

void GraphInteraction::mouseExit()
{
    // A halo left lit after the mouse has gone would claim a handle is still under it.
    if (hoverTarget == GraphGeometry::noTarget)
        return;

    hoverTarget = GraphGeometry::noTarget;
    owner.setMouseCursor (juce::MouseCursor::NormalCursor);
    owner.repaint();
}

void GraphInteraction::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double-click belongs to mouseDoubleClick.
    if (e.getNumberOfClicks() > 1)
        return;

    // Closes whatever an earlier press left open before the slots are filled again.
    endCurrentGesture();
    dragTarget = geometry.getTargetUnderMouse (e.position);

    if (dragTarget == GraphGeometry::noTarget)
        return;

    owner.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Both cut-offs are captured, since either handle may turn out to be the partner in a linked
    // drag.
    hpfFreqAtMouseDown = parameters.getRawParameterValue (ID::hpfFreq)->load();
    lpfFreqAtMouseDown = parameters.getRawParameterValue (ID::lpfFreq)->load();

    touched (dragTarget);
    beginGesture (gestureParam, idsFor (dragTarget).frequency);

    if (handlesLinked)
        beginGesture (linkedGestureParam, idsFor (partnerOf (dragTarget)).frequency);
}

void GraphInteraction::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget == GraphGeometry::noTarget)
        return;

    touched (dragTarget);

    const auto hz = juce::jlimit (GraphGeometry::minFrequency, GraphGeometry::maxFrequency,
                                  geometry.xToFreq (e.position.x));
    writeParameter (idsFor (dragTarget).frequency, hz);

    if (handlesLinked)
    {
        // The partner keeps the octave distance it had at mouse-down.
        const auto isHighPass    = dragTarget == GraphGeometry::highPassTarget;
        const auto ownAtDown     = isHighPass ? hpfFreqAtMouseDown : lpfFreqAtMouseDown;
        const auto partnerAtDown = isHighPass ? lpfFreqAtMouseDown : hpfFreqAtMouseDown;
        // Working from the mouse-down values keeps the clamp from changing the spacing for good.
        // With 100 Hz and 10 kHz at mouse-down, dragging the high-pass to 400 Hz asks for 40 kHz
        // and holds the partner at 20 kHz; going back to 150 Hz gives 15 kHz again.
        const auto partnerHz     = juce::jlimit (GraphGeometry::minFrequency, GraphGeometry::maxFrequency,
                                                 hz / ownAtDown * partnerAtDown);
        writeParameter (idsFor (partnerOf (dragTarget)).frequency, partnerHz);
    }
}

void GraphInteraction::mouseUp()
{
    endCurrentGesture();
    dragTarget = GraphGeometry::noTarget;
    owner.setMouseCursor (juce::MouseCursor::NormalCursor);
}

void GraphInteraction::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto target = geometry.getTargetUnderMouse (e.position);

    if (target == GraphGeometry::noTarget)
        return;

    touched (target);
    endCurrentGesture();
    dragTarget = GraphGeometry::noTarget;
    toggleFilter (target);
}

void GraphInteraction::toggleFilter (int target)
{
    const auto* switchId = idsFor (target).enabled;

    if (auto* parameter = parameterFor (switchId))
    {
        // The raw value is a float, so 0.5 divides off from on. The write needs no range
        // conversion, as 0 and 1 are already normalised.
        const auto isOn = parameters.getRawParameterValue (switchId)->load() > 0.5f;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (isOn ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }
}

bool GraphInteraction::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto target = geometry.getTargetUnderMouse (e.position);

    if (target == GraphGeometry::noTarget)
        return false;

    touched (target);

    // Tiny movements change nothing, yet the event still counts as handled because it happened
    // over a handle.
    if (std::abs (wheel.deltaY) >= 0.01f)
        stepSlopeWithWheel (target, wheel.deltaY);

    return true;
}

// One event moves the slope by one choice, however large deltaY is. At either end of the range the
// step stays 0, and then no gesture is opened and no message appears.
void GraphInteraction::stepSlopeWithWheel (int target, float deltaY)
{
    const auto ids  = idsFor (target);
    auto* parameter = parameterFor (ids.slope);

    if (parameter == nullptr)
        return;

    const auto range   = parameters.getParameterRange (ids.slope);
    const auto current = juce::roundToInt (parameters.getRawParameterValue (ids.slope)->load());
    auto step          = 0;

    if (deltaY > 0.0f && current < juce::roundToInt (range.end))
        step = 1;
    else if (deltaY < 0.0f && current > juce::roundToInt (range.start))
        step = -1;

    if (step == 0)
        return;

    const auto index = current + step;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 ((float) index));
    parameter->endChangeGesture();

    // The label comes from the choice list when there is one; otherwise it is worked out from the
    // index, so index 1 gives 1 * 12 + 12 = 24 dB/oct.
    auto* choice     = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    const auto label = (choice != nullptr && index < choice->choices.size())
                           ? choice->choices[index]
                           : juce::String (index * 12 + 12) + " dB/oct";

    showOverlay (juce::String::fromUTF8 (ids.messagePrefix) + label,
                 geometry.getHandlePosition (target == GraphGeometry::highPassTarget),
                 juce::Time::currentTimeMillis() + overlayDurationMs);
}

bool GraphInteraction::handleKey (int target, const juce::KeyPress& key)
{
    const auto ids  = idsFor (target);
    const auto step = arrowStep (key);

    // Unrelated keys are declined before touched() runs, so they neither count as an interaction
    // nor get consumed.
    if (step == 0 && ! isActivationKey (key))
        return false;

    touched (target);

    // Arrows step the cut-off as the frequency box beside the graph does; Enter or Space switches the filter.
    if (step == 0)
    {
        toggleFilter (target);
        return true;
    }

    auto* parameter = parameterFor (ids.frequency);

    if (parameter == nullptr)
        return true;

    const auto current = parameters.getRawParameterValue (ids.frequency)->load();
    // Multiplying or dividing makes each step the same ratio anywhere on the log axis, so a step
    // up followed by a step down returns to the start unless the clamp cut one short.
    const auto factor  = key.getModifiers().isShiftDown() ? fineFrequencyKeyStep : frequencyKeyStep;
    parameter->beginChangeGesture();
    writeParameter (ids.frequency, juce::jlimit (GraphGeometry::minFrequency, GraphGeometry::maxFrequency,
                                                 step > 0 ? current * factor : current / factor));
    parameter->endChangeGesture();
    return true;
}

//==============================================================================
void GraphInteraction::showOverlay (const juce::String& text, juce::Point<float> anchor, juce::int64 expiryMs)
{
    // There is one message at a time: a new one replaces text, anchor and expiry together, which
    // also restarts a fade under way.
    overlayText     = text;
    overlayAnchor   = anchor;
    overlayExpiryMs = expiryMs;
    owner.repaint();
}
} // namespace Tolvane
