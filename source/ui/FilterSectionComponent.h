#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "RepaintRequest.h"

#include <atomic>
#include <functional>
#include <vector>

namespace Tolvane
{
//==============================================================================
/** The cut-off control of a filter panel: shows the frequency, opens a list of frequencies
    on a click, changes it exponentially on a vertical drag and in 5 % steps on the wheel.
    With keyboard focus the arrow keys step it and Enter or Space opens the list. */
class FrequencySelectorBox : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr float designWidth  = 268.0f;
    static constexpr int menuItemHeight = 28;

    /** A press that moves further than this before its release is a drag, not a click. */
    static constexpr int dragThresholdPixels = 4;

    /** Listens to parameterID and writes it; isHighPass picks the bass-heavy frequency list. */
    FrequencySelectorBox (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, bool isHighPass);

    /** Stops listening to the parameter. */
    ~FrequencySelectorBox() override;

    /** Called at the start of every press, drag event, wheel event and key the box acts on. */
    std::function<void()> onInteraction;

    /** Opens the frequency list; parent may be null (the menu then opens as its own window). */
    void showFrequencyMenu (juce::Component* parent);

    /** The menu built for the current value, as showFrequencyMenu shows it. */
    juce::PopupMenu createFrequencyMenu() const;

    /** Index of the list entry nearest to the current value (the earlier one on a tie). */
    int getClosestEntryIndex() const;

    /** Whether a click opens the menu: any right click, and a left one unless it ends a double-click. */
    static bool pressOpensMenu (const juce::MouseEvent& e);

    /** The frequencies offered by the high-pass or the low-pass menu, in menu order. */
    static const std::vector<float>& getFrequencyList (bool isHighPass);

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;

    /** Repaints the box; safe on any thread (host automation), never allocates or locks there. */
    void parameterChanged (const juce::String& id, float newValue) override;

private:
    int fittingItemHeight (int numItems) const;
    float getCurrentValue() const;
    void writeValue (float plainValue);
    void endDragGesture();

    juce::AudioProcessorValueTreeState& parameters;
    juce::String parameterID;
    bool isHighPass;
    float dragStartValue                       = 100.0f;
    bool dragging                              = false;   // the press has moved past the threshold: a drag, not a click
    juce::AudioProcessorParameter* dragGesture = nullptr; // open from a drag's first move to its release
    RepaintRequest repaintRequest { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencySelectorBox)
};

//==============================================================================
/** A list stepped from the keyboard (the slopes, the placements): with keyboard focus Up and Right pick the
    next entry (the next steeper slope), Down and Left the one before, and Enter or Space opens the list. */
class StepComboBox : public juce::ComboBox
{
public:
    StepComboBox() : juce::ComboBox (juce::String()) {}

    bool keyPressed (const juce::KeyPress& key) override;
};

/** The on/off switch: Enter or Space toggles it with keyboard focus. */
class SwitchButton : public juce::ToggleButton
{
public:
    SwitchButton() : juce::ToggleButton (juce::String()) {}

    bool keyPressed (const juce::KeyPress& key) override;
};

//==============================================================================
/** The panel of one filter: glyph and title, stereo placement, on/off switch, frequency box and slope box,
    every control attached to its parameter. */
class FilterSectionComponent : public juce::Component
{
public:
    enum class FilterType
    {
        HighPass = 0,
        LowPass  = 1
    };

    static constexpr float designWidth = 268.0f;

    /** Builds the panel for one filter and attaches its controls to the tree. */
    FilterSectionComponent (FilterType type, juce::AudioProcessorValueTreeState& tree);

    ~FilterSectionComponent() override;

    /** Called whenever the user operates any control of the panel. */
    std::function<void()> onInteraction;

    /** The controls, for layout checks and the editor's tooltips. */
    juce::ToggleButton& getEnableButton() noexcept { return enableButton; }
    FrequencySelectorBox& getFrequencyBox() noexcept { return frequencyBox; }
    juce::ComboBox& getSlopeBox() noexcept { return slopeBox; }
    juce::ComboBox& getPlacementBox() noexcept { return placementBox; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void forwardInteraction();

    FilterType filterType;
    juce::AudioProcessorValueTreeState& parameters;
    SwitchButton enableButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    FrequencySelectorBox frequencyBox;
    StepComboBox slopeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> slopeAttachment;
    StepComboBox placementBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> placementAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterSectionComponent)
};
} // namespace Tolvane
