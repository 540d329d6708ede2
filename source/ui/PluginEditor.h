#pragma once

#include "CustomLookAndFeel.h"
#include "FilterSectionComponent.h"
#include "HeaderComponent.h"
#include "HoverTooltips.h"
#include "KnobComponent.h"
#include "LevelMatchComponent.h"
#include "UserSettings.h"
#include "graph/FrequencyGraph.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PelmaraAudioProcessor;

/** The plug-in's window: header, graph, filter panels, knobs and level-match badge on a 16:9 canvas. */
class PelmaraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    /** Builds and wires every control to the processor; starts at the smallest size, 800 x 450. */
    explicit PelmaraAudioProcessorEditor (PelmaraAudioProcessor& processorToEdit);
    ~PelmaraAudioProcessorEditor() override;

    /** Paints the backdrop panel behind the controls. */
    void paint (juce::Graphics& g) override;

    /** Places every control proportionally on the 1600 x 900 design canvas. */
    void resized() override;

    /** Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y undo and redo; with the editor itself focused, Tab and Shift+Tab enter
        its controls at the first or the last. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** A click anywhere in the editor takes the keyboard focus back from a control, so its ring goes. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The window that shows tooltips, or null while the mouse is not over a control that has one. */
    const juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.getWindow(); }

    /** The standalone application's window hands its keys to the editor from the start. */
    void parentHierarchyChanged() override;

    Tolvane::CustomLookAndFeel& getCustomLookAndFeel() noexcept { return customLookAndFeel; }

    //==============================================================================
    Tolvane::HeaderComponent& getHeader() noexcept { return header; }
    Tolvane::FrequencyGraph& getFrequencyGraph() noexcept { return frequencyGraph; }
    Tolvane::FilterSectionComponent& getHighPassSection() noexcept { return hpfSection; }
    Tolvane::FilterSectionComponent& getLowPassSection() noexcept { return lpfSection; }
    Tolvane::KnobComponent& getHighPassCurveKnob() noexcept { return hpfCurveKnob; }
    Tolvane::KnobComponent& getResonanceKnob() noexcept { return resonanceKnob; }
    Tolvane::KnobComponent& getLowPassCurveKnob() noexcept { return lpfCurveKnob; }
    Tolvane::LevelMatchComponent& getLevelMatchBadge() noexcept { return levelMatchBadge; }

private:
    void focusFilter (Tolvane::AuditionFocus focus);
    void takeFocusOnceShown (int attemptsLeft);
    void paintBackdrop (juce::Graphics& g) const;

    PelmaraAudioProcessor& audioProcessor;
    Tolvane::CustomLookAndFeel customLookAndFeel;
    Tolvane::UserSettings userSettings;
    Tolvane::HeaderComponent header;
    Tolvane::FrequencyGraph frequencyGraph;
    Tolvane::FilterSectionComponent hpfSection;
    Tolvane::KnobComponent hpfCurveKnob;
    Tolvane::KnobComponent resonanceKnob;
    Tolvane::KnobComponent lpfCurveKnob;
    Tolvane::FilterSectionComponent lpfSection;
    Tolvane::LevelMatchComponent levelMatchBadge;
    Tolvane::HoverTooltips tooltipWindow; // for the badge's tip, the editor's only one; after the badge it watches

    // The graph repaints 40 times a second and is not opaque: the backdrop behind it is drawn once per
    // size and display scale, so those repaints only copy pixels.
    juce::Image backdropCache;

    /** Hears every wheel event in the editor once its control has handled it, so a wheel run is one undo step. */
    struct WheelRunWatcher final : juce::MouseListener
    {
        std::function<void()> onWheel;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override
        {
            if (onWheel)
                onWheel();
        }
    } wheelRunWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmaraAudioProcessorEditor)
};
