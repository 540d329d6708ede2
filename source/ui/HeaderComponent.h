#pragma once

#include "FocusZone.h"
#include "FrameClock.h"
#include "OptionsMenu.h"
#include "PresetMenu.h"
#include "core/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace Tolvane
{
/** The strip across the top of the editor: logo, preset selector, delta, A/B, link, options and bypass. */
class HeaderComponent : public juce::Component, public juce::Timer
{
public:
    /** The header's hot zones, left to right. */
    enum class Zone
    {
        logo,
        previous,
        next,
        preset,
        delta,
        slotA,
        slotB,
        link,
        options,
        bypass
    };

    /** A pop-up menu as it would open now, with the handler for its result. */
    using Menu = HeaderMenu;

    /** Builds the header; any callback may be empty, and the action that needs it is then skipped. */
    HeaderComponent (juce::AudioProcessorValueTreeState& parameters, PresetManager& presetManager,
                     std::function<void (bool)> onLinkChanged, std::function<void (bool)> onOversamplingChanged,
                     std::function<bool()> oversamplingActiveProvider, std::function<void (bool)> onDeltaChanged,
                     std::function<bool()> deltaActiveProvider);
    ~HeaderComponent() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Watches bypass and delta monitoring so that changes from elsewhere show, and bypass ends delta. */
    void timerCallback() override;

    //==============================================================================
    /** Opens the list of presets, the factory's and the user's, under the name box. */
    void showPresetMenu();

    /** Opens the options menu under the three dots. */
    void showOptionsMenu();

    /** The preset list with the current preset ticked; its handler loads the chosen preset. */
    Menu createPresetMenu();

    /** The options menu; its handler toggles oversampling relative to the tick shown now. */
    Menu createOptionsMenu();

    /** The About box's text. */
    static juce::String getAboutMessage();

    //==============================================================================
    /** A zone's area in the header's own coordinates. */
    juce::Rectangle<float> getArea (Zone zone) const noexcept;

    /** The keyboard stand-in of a zone: Tab reaches the zones left to right, Enter or Space acts as a
        click, and Left or Right in the preset name steps the presets. */
    FocusZone& getFocusZone (Zone zone) noexcept { return *focusZones[(size_t) zone]; }

    /** The text of the name box: the current preset's name, marked with " *" once edited. */
    juce::String getShownPresetName() const;

    /** The options menu, whose dialogs tests replace. */
    OptionsMenu& getOptionsMenu() noexcept { return optionsMenu; }

    /** Whether the link toggle is lit. */
    bool isLinkEnabled() const noexcept { return linkEnabled; }

    /** Opens the maker's website; replaced in tests so that no browser starts. */
    std::function<void (const juce::URL&)> websiteOpener = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    static constexpr size_t numZones = 10;
    static constexpr int timerHz     = 25;

    bool handleZoneKey (Zone zone, const juce::KeyPress& key);
    void stepPreset (bool forwards);
    void changeAllParametersInGesture (const std::function<void()>& change, const juce::String& stepName);
    void releaseDelta();
    void toggleBypass();
    void pressDelta();
    void selectSlot (int slot);
    float bypassRawValue() const;

    void paintLogo (juce::Graphics& g, float s);
    void paintPresetBox (juce::Graphics& g, float s);
    void paintDelta (juce::Graphics& g, float s);
    void paintSlots (juce::Graphics& g, float s);
    void paintLink (juce::Graphics& g, float s);
    void paintOptions (juce::Graphics& g, float s);
    void paintBypass (juce::Graphics& g, float s);

    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presetManager;
    std::function<void (bool)> onLinkChanged;
    std::function<void (bool)> onDeltaChanged;
    std::function<bool()> deltaActiveProvider;
    OptionsMenu optionsMenu;
    PresetMenu presetMenu;
    bool lastBypassState = false;
    bool lastDeltaState  = false;
    bool lastEditedState = false;
    bool linkEnabled     = false;
    bool logoHover       = false;
    bool logoPressed     = false;
    bool deltaHover = false, slotAHover = false, slotBHover = false, prevHover = false, nextHover = false,
         presetHover = false, linkHover = false, optionsHover = false, bypassHover = false;
    juce::Rectangle<float> logoArea, prevArea, nextArea, presetArea, deltaArea, slotAArea, slotBArea;
    juce::Rectangle<float> linkArea, optionsArea, bypassArea;
    std::array<std::unique_ptr<FocusZone>, numZones> focusZones;

    // Last, so no blank reaches a half-destroyed header.
    FrameClock frameClock { *this, *this, (double) timerHz, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
} // namespace Tolvane
