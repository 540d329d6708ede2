#pragma once

#include "FocusZone.h"
#include "RepaintRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Tolvane
{
/** The "LEVEL MATCH" badge: a label, a pill switch and an info mark that toggle and explain "levelMatch". */
class LevelMatchComponent : public juce::Component,
                            public juce::TooltipClient,
                            public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Listens to "levelMatch" in the tree and takes its current value. */
    explicit LevelMatchComponent (juce::AudioProcessorValueTreeState& state);
    ~LevelMatchComponent() override;

    /** Follows "levelMatch"; safe on any thread (host automation), never allocates or locks there. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Switches the level match on or off through the host-notifying parameter write. */
    void setLevelMatchEnabled (bool shouldBeOn);

    /** The last "levelMatch" state the badge heard of. */
    bool isLevelMatchOn() const noexcept { return levelMatchOn.load(); }

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    juce::String getTooltip() override;

    juce::Rectangle<float> getLabelBounds() const noexcept { return labelBounds; }
    juce::Rectangle<float> getSwitchBounds() const noexcept { return switchBounds; }
    juce::Rectangle<float> getInfoBounds() const noexcept { return infoBounds; }

    /** The keyboard stand-in over the label and the switch: Enter or Space toggles the level match. */
    FocusZone& getFocusZone() noexcept { return focusZone; }

private:
    void paintRules (juce::Graphics& g, float s);
    void paintSwitch (juce::Graphics& g, float s);
    void paintInfoMark (juce::Graphics& g, float s);
    bool isOverSwitch (juce::Point<float> point) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::atomic<bool> levelMatchOn { false };
    bool switchHovered = false;
    bool infoHovered   = false;
    juce::Rectangle<float> labelBounds, switchBounds, infoBounds;
    RepaintRequest repaintRequest { *this };
    FocusZone focusZone { "Level match" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchComponent)
};
} // namespace Tolvane
