#pragma once

#include "GraphPainter.h"
#include "ui/FocusZone.h"
#include "ui/FrameClock.h"

#include <functional>
#include <vector>

namespace Tolvane
{
/** The interactive response graph: log frequency axis, both filters' response, the live spectrum poured
    under it and one draggable handle per filter. Wires its parts (geometry, response, spectrum trace,
    interaction, painter) to the parameters and the analyser, and refreshes them 40 times a second,
    repainting only what changed. Message thread only. */
class FrequencyGraph : public juce::Component, public juce::Timer
{
public:
    /** Reads the tree and the analyser; the provider returns the processor's sample rate and may be empty. */
    FrequencyGraph (juce::AudioProcessorValueTreeState& tree, SpectrumAnalyzer& analyser,
                    std::function<double()> sampleRateProvider);

    /** Stops the timer and ends any open change gesture. */
    ~FrequencyGraph() override;

    /** Tells the graph how to ask for the delta-monitoring state and the audition focus. */
    void setDeltaStateProviders (std::function<bool()> deltaActive, std::function<AuditionFocus()> auditionFocus);

    /** Called at the end of every refresh, 40 times a second: the editor's other periodic work rides on it
        instead of waking the message thread with timers of its own. */
    std::function<void()> onRefresh;

    //==============================================================================
    /** The processor's sample rate, or 44100 when it is missing or outside 8 kHz ... 384 kHz. */
    double getValidatedSampleRate() const;

    /** The current parameter values as a filter snapshot (oversampling off). */
    FilterParams getSnapshotParams() const;

    /** Displayed response in dB at a frequency for the current parameters. */
    float getDisplayResponseDbAtFrequency (float hz) const;

    /** Rebuilds the response curve when its inputs changed. */
    void updateCurveCache (const FilterParams& params, double sampleRate);

    /** Places both handles on the displayed curve at their cut-offs. */
    void updateHandlePositions (const FilterParams& params, double sampleRate);

    /** The dB value at which the spectrum is drawn at a column, under the response curve. */
    float getSpectrumDisplayDbAtX (float x, const FilterParams& params, double sampleRate) const;

    /** Shows or hides, faintly above the curve, the part of the input spectrum the filters remove. */
    void setShowsRemovedSpectrum (bool shows);
    bool showsRemovedSpectrum() const noexcept { return removedSpectrumShown; }

    //==============================================================================
    const GraphGeometry& getGeometry() const noexcept { return geometry; }
    const ResponseModel& getResponse() const noexcept { return response; }
    SpectrumTrace& getTrace() noexcept { return trace; }
    GraphInteraction& getInteraction() noexcept { return interaction; }

    /** The keyboard stand-in that sits on a handle: the arrow keys move its cut-off (Shift for fine
        steps) and Enter or Space switches its filter, each inside a host gesture. */
    FocusZone& getHandleFocusZone (bool isHighPass) noexcept { return isHighPass ? hpfFocusZone : lpfFocusZone; }

    /** One refresh as the 40 Hz timer runs it: analyser update, smoothing, cache check, repaint. */
    void timerCallback() override;

    /** The part of the graph its card covers with opaque pixels, whatever lies behind it (local coordinates). */
    juce::Rectangle<int> getOpaqueArea() const;

    /** The areas the last tick asked to repaint; the whole graph unless only the spectrum moved. */
    const juce::RectangleList<int>& getLastTickRepaintArea() const noexcept { return lastTickRepaintArea; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override { interaction.mouseMove (e); }
    void mouseExit (const juce::MouseEvent&) override { interaction.mouseExit(); }
    void mouseDown (const juce::MouseEvent& e) override { interaction.mouseDown (e); }
    void mouseDrag (const juce::MouseEvent& e) override { interaction.mouseDrag (e); }
    void mouseUp (const juce::MouseEvent&) override { interaction.mouseUp(); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { interaction.mouseDoubleClick (e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** What a tick compares with the previous tick to tell whether more than the spectrum must be redrawn. */
    struct FrameState
    {
        juce::Point<float> hpfHandle, lpfHandle;
        float hpfFreq = 0.0f, lpfFreq = 0.0f;
        bool hpfEnabled = false, lpfEnabled = false, overlayShown = false, paintedFromCache = false;
        int curveRebuilds = -1, hoverTarget = 0, dragTarget = 0, width = 0, height = 0;

        bool operator== (const FrameState& other) const noexcept;
    };

    bool isDeltaActive() const;
    void refreshFromSnapshot (const FilterParams& params, double sampleRate);
    void repaintWhatTheTickChanged (const FilterParams& params);
    void addSpectrumBands();
    void scheduleNextTick();

    juce::AudioProcessorValueTreeState& parameters;
    SpectrumAnalyzer& analyser;
    std::function<double()> sampleRateProvider;
    std::function<bool()> deltaActiveProvider;
    std::function<AuditionFocus()> auditionFocusProvider;

    GraphGeometry geometry;
    ResponseModel response { geometry };
    SpectrumTrace trace;
    GraphInteraction interaction;
    GraphPainter painter { geometry, response, trace, interaction };

    std::vector<float> previousSpectrumRows;
    std::vector<float> previousRemovedTops; // empty while the removed spectrum is hidden
    bool removedSpectrumShown = false;
    FrameState previousFrame;
    bool previousFrameValid = false;
    juce::RectangleList<int> lastTickRepaintArea;
    double nextTickDueMs = 0.0;

    FocusZone hpfFocusZone { "High-pass handle" };
    FocusZone lpfFocusZone { "Low-pass handle" };

    // Last, so no blank reaches a half-destroyed graph.
    FrameClock frameClock { *this, *this, 40.0, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyGraph)
};
} // namespace Tolvane
