#pragma once

#include "FocusZone.h"
#include "FrameClock.h"
#include "dsp/FilterEngine.h"
#include "dsp/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace Tolvane
{
/** The interactive response graph: log frequency axis, both filters' response, the live
    spectrum poured under it and one draggable handle per filter. Message thread only. */
class FrequencyGraph : public juce::Component, public juce::Timer
{
public:
    /** What a mouse position lies over: nothing, the high-pass or the low-pass handle (or its badge). */
    enum GraphTarget : int
    {
        noTarget       = 0,
        highPassTarget = 1,
        lowPassTarget  = 2
    };

    /** The plot rectangle and its 0 dB line, in pixels. */
    struct PlotArea
    {
        float left, right, top, bottom, width, height, zeroY;
    };

    static constexpr float designWidth   = 1435.0f;
    static constexpr float minFrequency  = 20.0f;
    static constexpr float maxFrequency  = 20000.0f;
    static constexpr float silenceDb     = -100.0f;
    static constexpr double fallbackRate = 44100.0;
    static constexpr int numBins         = SpectrumAnalyzer::numBins;

    //==============================================================================
    /** Reads the tree and the analyser; the provider returns the processor's sample rate and may be empty. */
    FrequencyGraph (juce::AudioProcessorValueTreeState& tree, SpectrumAnalyzer& analyser,
                    std::function<double()> sampleRateProvider);

    /** Stops the timer and ends any open change gesture. */
    ~FrequencyGraph() override;

    /** Tells the graph how to ask for the delta-monitoring state and the audition focus. */
    void setDeltaStateProviders (std::function<bool()> deltaActive, std::function<AuditionFocus()> auditionFocus);

    /** Ends the change gestures a drag holds open. */
    void endCurrentGesture();

    //==============================================================================
    /** Called with true for the high-pass, false for the low-pass, whenever the user touches a handle or badge. */
    std::function<void (bool)> onHandleInteraction;

    /** While true, dragging one handle moves the other by the same frequency ratio. */
    bool handlesLinked = false;

    //==============================================================================
    /** The plot rectangle for the current size. */
    PlotArea getPlotArea() const noexcept;

    /** The width this graph's sizes scale by: width / 1435. */
    float getDesignScale() const noexcept;

    /** Pixel column of a frequency, clamped to the plot. */
    float freqToX (float hz) const noexcept;

    /** Frequency at a pixel column, clamped to 20 Hz ... 20 kHz. */
    float xToFreq (float x) const noexcept;

    /** Pixel row of a gain in dB (+12 at the top edge, -24 at the bottom); not clamped. */
    float gainToY (float dB) const noexcept;

    /** Gain in dB at a pixel row. */
    float yToGain (float y) const noexcept;

    //==============================================================================
    /** The processor's sample rate, or 44100 when it is missing or outside 8 kHz ... 384 kHz. */
    double getValidatedSampleRate() const;

    /** The current parameter values as a filter snapshot (oversampling off). */
    FilterParams getSnapshotParams() const;

    /** What the curve shows: with delta monitoring on, the single filter whose removed band is heard. */
    static FilterParams makeEffectiveAnalyticalParams (const FilterParams& params, bool deltaActive, bool& silent);

    /** Displayed response in dB at a frequency, floored at -100 dB. */
    static float evaluateDisplayResponseDb (const FilterParams& params, float hz, double sampleRate, bool deltaActive);

    /** Displayed response in dB at a frequency for the current parameters. */
    float getDisplayResponseDbAtFrequency (float hz) const;

    /** Rebuilds the per-column curve and its paths when its inputs changed. */
    void updateCurveCache (const FilterParams& params, double sampleRate);

    /** The cached response at a pixel column, or a direct evaluation outside the cache. */
    float getCachedResponseDbAtX (float x, const FilterParams& params, double sampleRate) const;

    /** Places both handles on the displayed curve at their cut-offs. */
    void updateHandlePositions (const FilterParams& params, double sampleRate);

    /** Replaces the smoothed spectrum with the analyser's current bins. */
    void seedSmoothedBinsFromRaw();

    /** Moves the smoothed spectrum toward the analyser's bins: up quickly, down slowly. */
    void smoothBins (const float* raw) noexcept;

    /** The smoothed spectrum's peak across one pixel column, 0 ... 1. */
    float getSpectrumNormAtX (float x, double sampleRate) const;

    /** The dB value at which the spectrum is drawn at a column, under the response curve. */
    float getSpectrumDisplayDbAtX (float x, const FilterParams& params, double sampleRate) const;

    /** The frequency badge above a handle. */
    juce::Rectangle<float> getBadgeBounds (bool isHighPass) const;

    /** Which handle or badge lies under a position; the high-pass wins overlaps. */
    int getTargetUnderMouse (const juce::Point<float>& position) const;

    /** Maps a raw analyser magnitude to 0 ... 1 (-84 dBFS ... 0 dBFS). */
    static float normaliseBin (float magnitude) noexcept;

    //==============================================================================
    /** Read access for drawing and inspection. */
    juce::Point<float> getHandlePosition (bool isHighPass) const noexcept
    {
        return isHighPass ? hpfHandlePos : lpfHandlePos;
    }
    const std::vector<float>& getCurveCache() const noexcept { return curveCache; }
    bool isCacheValid() const noexcept { return cacheValid; }
    int getCacheRebuildCount() const noexcept { return cacheRebuilds; }
    const juce::String& getOverlayText() const noexcept { return overlayText; }
    juce::int64 getOverlayExpiryMs() const noexcept { return overlayExpiryMs; }
    int getDragTarget() const noexcept { return dragTarget; }
    int getHoverTarget() const noexcept { return hoverTarget; }
    const float* getSmoothedBins() const noexcept { return smoothedBins.data(); }
    bool areBinsSeeded() const noexcept { return binsSeeded; }

    /** The keyboard stand-in that sits on a handle: the arrow keys move its cut-off (Shift for fine
        steps) and Enter or Space switches its filter, each inside a host gesture. */
    FocusZone& getHandleFocusZone (bool isHighPass) noexcept { return isHighPass ? hpfFocusZone : lpfFocusZone; }

    /** Shows a slope message under an anchor until expiryMs (millisecond clock). */
    void showOverlay (const juce::String& text, juce::Point<float> anchor, juce::int64 expiryMs);

    /** One refresh as the 40 Hz timer runs it: analyser update, smoothing, cache check, repaint. */
    void timerCallback() override;

    /** The part of the graph its card covers with opaque pixels, whatever lies behind it (local coordinates). */
    juce::Rectangle<int> getOpaqueArea() const;

    /** The areas the last tick asked to repaint; the whole graph unless only the spectrum moved. */
    const juce::RectangleList<int>& getLastTickRepaintArea() const noexcept { return lastTickRepaintArea; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct CacheKey
    {
        bool hpfEnabled = false, lpfEnabled = false, bypass = false, deltaActive = false;
        float hpfFreq = 0.0f, hpfCurve = 0.0f, lpfFreq = 0.0f, lpfCurve = 0.0f, resonance = 0.0f;
        int hpfSlope = 0, lpfSlope = 0, auditionFocus = 0;
        double sampleRate = 0.0;
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;

        bool matches (const CacheKey& other) const noexcept;
    };

    /** The smoothed bins one pixel column covers: its two interpolated ends and the whole bins between. */
    struct ColumnSpan
    {
        bool aboveNyquist = false;
        int lowIndex = 0, highIndex = 0, first = 1, last = 0;
        float lowWeight = 0.0f, highWeight = 0.0f;
    };

    ColumnSpan getColumnSpan (float x, double sampleRate) const;
    float getSpectrumPeak (const ColumnSpan& span) const noexcept;
    bool isDeltaActive() const;
    juce::RangedAudioParameter* parameterFor (const char* id) const;
    void writeParameter (const char* id, float plainValue);
    void beginGesture (juce::AudioProcessorParameter*& slot, const char* id);
    void refreshFromSnapshot (const FilterParams& params, double sampleRate);
    void stepSlopeWithWheel (int target, float deltaY);
    bool handleKey (int target, const juce::KeyPress& key);
    void placeHandleFocusZones();

    struct CardRegions
    {
        juce::Array<juce::Rectangle<int>> interior, edge;
    };

    static juce::Rectangle<int> plotClip (const PlotArea& plot);
    CardRegions getCardRegions() const;
    juce::ColourGradient spectrumGradient (const PlotArea& plot) const;
    bool isUnderlayCurrent() const noexcept;
    void updateUnderlayImages (const PlotArea& plot, float s);
    void paintUnderlayFromCache (juce::Graphics& g, const PlotArea& plot, float s);
    void paintUnderlay (juce::Graphics& g, const PlotArea& plot, float s) const;
    void paintCard (juce::Graphics& g, float s) const;
    void paintGrid (juce::Graphics& g, const PlotArea& plot, float s) const;
    void buildSpectrumPoints (const PlotArea& plot, const FilterParams& params, double rate);
    // As the public ones, for a plot area worked out once for a whole row of columns.
    static float gainToY (float dB, const PlotArea& plot) noexcept;
    float getCachedResponseDbAtX (float x, const PlotArea& plot, const FilterParams& params, double sampleRate) const;
    bool isSpectrumCurrent (const PlotArea& plot, double rate) const noexcept;
    void repaintWhatTheTickChanged (const PlotArea& plot, const FilterParams& params);
    void scheduleNextTick();
    void paintSpectrum (juce::Graphics& g, const PlotArea& plot, float s, const FilterParams& params, double rate);
    void buildSpectrumPaths (const PlotArea& plot);
    void paintCurve (juce::Graphics& g) const;
    void paintHandle (juce::Graphics& g, juce::Point<float> p, float r, float s, bool isHighPass, bool hovered,
                      bool enabled) const;
    void paintBadge (juce::Graphics& g, float s, float hz, bool enabled, bool isHighPass) const;
    void paintOverlay (juce::Graphics& g, const PlotArea& plot, float s, float r) const;

    juce::AudioProcessorValueTreeState& parameters;
    SpectrumAnalyzer& analyser;
    std::function<double()> sampleRateProvider;
    std::function<bool()> deltaActiveProvider;
    std::function<AuditionFocus()> auditionFocusProvider;

    int dragTarget  = noTarget;
    int hoverTarget = noTarget;
    juce::Point<float> hpfHandlePos, lpfHandlePos;
    float hpfFreqAtMouseDown                          = 100.0f;
    float lpfFreqAtMouseDown                          = 10000.0f;
    juce::AudioProcessorParameter* gestureParam       = nullptr;
    juce::AudioProcessorParameter* linkedGestureParam = nullptr;

    juce::String overlayText;
    juce::int64 overlayExpiryMs = 0;
    juce::Point<float> overlayAnchor;

    std::array<float, numBins> smoothedBins {};
    std::array<float, numBins> binLevelsDb {}; // the smoothing's scratch
    bool binsSeeded = false;

    CacheKey cacheKey;
    bool cacheValid   = false;
    int cacheRebuilds = 0;
    std::vector<float> curveCache;
    juce::Path curvePath, fillPath;
    juce::Path curveGlowOutline, curveLineOutline; // the curve's two strokes, built with the cache
    juce::Path spectrumFill, spectrumOutline;
    std::vector<ColumnSpan> columnSpans; // per plot column, for columnSpansRate and columnSpansLeft
    double columnSpansRate = 0.0;
    float columnSpansLeft  = 0.0f;
    juce::Image underlay; // card, grid and response fill at the current size, redrawn with the curve
    juce::Image cardEdge; // the card on its own, for the rounded corners and the outer ring
    bool underlayValid   = false;
    int curveAtLastPaint = -1; // the curve rebuild count the previous paint saw

    /** What a tick compares with the previous tick to tell whether more than the spectrum must be redrawn. */
    struct FrameState
    {
        juce::Point<float> hpfHandle, lpfHandle;
        float hpfFreq = 0.0f, lpfFreq = 0.0f;
        bool hpfEnabled = false, lpfEnabled = false, overlayShown = false, paintedFromCache = false;
        int curveRebuilds = -1, hoverTarget = 0, dragTarget = 0, width = 0, height = 0;

        bool operator== (const FrameState& other) const noexcept;
    };

    std::vector<float> spectrumYs, previousSpectrumYs; // the spectrum's outline row per plot column
    std::vector<juce::Point<float>> spectrumPoints;    // its outline with straight runs joined
    int spectrumCurveRebuilds = -1;                    // the curve the spectrum was capped by
    int binsVersion = 0, spectrumBinsVersion = -1;     // smoothing steps taken, and the one the spectrum shows
    double spectrumRate = 0.0;
    float spectrumLeft = 0.0f, spectrumBottom = 0.0f;
    FrameState previousFrame;
    bool previousFrameValid = false;
    bool lastPaintFromCache = false;
    juce::RectangleList<int> lastTickRepaintArea;
    double nextTickDueMs = 0.0;

    FocusZone hpfFocusZone { "High-pass handle" };
    FocusZone lpfFocusZone { "Low-pass handle" };

    // Last, so no blank reaches a half-destroyed graph.
    FrameClock frameClock { *this, *this, 40.0, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyGraph)
};
} // namespace Tolvane
