#pragma once

#include "GraphGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tolvane
{
/** What the mouse, the wheel and the keys do on the graph: a handle dragged moves its cut-off (and its
    partner's, when linked), a double-click switches its filter, the wheel steps its slope and shows the
    new one for a moment, and each change reaches the host inside a change gesture. Message thread only. */
class GraphInteraction
{
public:
    /** `owner` is the component the events arrive at: its cursor and repaints follow the hover. */
    GraphInteraction (juce::Component& owner, juce::AudioProcessorValueTreeState& tree, const GraphGeometry& geometry);

    /** Ends any open change gesture. */
    ~GraphInteraction();

    /** Called with true for the high-pass, false for the low-pass, whenever the user touches a handle or badge. */
    std::function<void (bool)> onHandleInteraction;

    /** While true, dragging one handle moves the other by the same frequency ratio. */
    bool handlesLinked = false;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e);
    void mouseExit();
    void mouseDown (const juce::MouseEvent& e);
    void mouseDrag (const juce::MouseEvent& e);
    void mouseUp();
    void mouseDoubleClick (const juce::MouseEvent& e);

    /** Steps the slope of the handle under the mouse; false when no handle is there, to pass the wheel on. */
    bool mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    /** The arrow keys move a handle's cut-off (Shift for fine steps), Enter or Space switches its filter. */
    bool handleKey (int target, const juce::KeyPress& key);

    /** Ends the change gestures a drag holds open. */
    void endCurrentGesture();

    //==============================================================================
    int getDragTarget() const noexcept { return dragTarget; }
    int getHoverTarget() const noexcept { return hoverTarget; }

    /** Shows a slope message under an anchor until expiryMs (millisecond clock). */
    void showOverlay (const juce::String& text, juce::Point<float> anchor, juce::int64 expiryMs);

    const juce::String& getOverlayText() const noexcept { return overlayText; }
    juce::int64 getOverlayExpiryMs() const noexcept { return overlayExpiryMs; }
    juce::Point<float> getOverlayAnchor() const noexcept { return overlayAnchor; }

    /** Whether the slope message is still up at this time (millisecond clock). */
    bool isOverlayShown (juce::int64 nowMs) const noexcept
    {
        return overlayExpiryMs - nowMs > 0 && overlayText.isNotEmpty();
    }

private:
    juce::RangedAudioParameter* parameterFor (const char* id) const;
    void writeParameter (const char* id, float plainValue);
    void beginGesture (juce::AudioProcessorParameter*& slot, const char* id);
    void toggleFilter (int target);
    void stepSlopeWithWheel (int target, float deltaY);
    void touched (int target);

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& parameters;
    const GraphGeometry& geometry;

    int dragTarget                                    = GraphGeometry::noTarget;
    int hoverTarget                                   = GraphGeometry::noTarget;
    float hpfFreqAtMouseDown                          = 100.0f;
    float lpfFreqAtMouseDown                          = 10000.0f;
    juce::AudioProcessorParameter* gestureParam       = nullptr;
    juce::AudioProcessorParameter* linkedGestureParam = nullptr;

    juce::String overlayText;
    juce::int64 overlayExpiryMs = 0;
    juce::Point<float> overlayAnchor;
};
} // namespace Tolvane
