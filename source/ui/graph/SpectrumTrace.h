#pragma once

#include "ResponseModel.h"
#include "dsp/SpectrumAnalyzer.h"

#include <array>
#include <vector>

namespace Tolvane
{
/** The live spectrum under the curve: the analyser's bins smoothed from tick to tick (up quickly, down
    slowly), each plot column's peak over the bins it spans, and the outline and fill drawn from them, held
    under the response curve. */
class SpectrumTrace
{
public:
    static constexpr int numBins        = SpectrumAnalyzer::numBins;
    static constexpr float bottomDb     = -24.0f; // a silent column lies on the plot's bottom edge
    static constexpr float spanDb       = 20.5f;  // a full-scale column reaches this far above it
    static constexpr float underCurveDb = 0.35f;  // how far under the curve the trace stays
    static constexpr float outlineWidth = 0.9f;   // the outline's width at the design scale

    SpectrumTrace (SpectrumAnalyzer& analyserToUse, const GraphGeometry& geometryToUse)
        : analyser (analyserToUse),
          geometry (geometryToUse)
    {
    }

    /** Maps a raw analyser magnitude to 0 ... 1 (-84 dBFS ... 0 dBFS). */
    static float normaliseBin (float magnitude) noexcept;

    /** Replaces the smoothed spectrum with the analyser's current bins. */
    void seedSmoothedBinsFromRaw();

    /** Moves the smoothed spectrum toward these bins: up quickly, down slowly. */
    void smoothBins (const float* raw) noexcept;

    /** One tick's step: the analyser's bins smoothed in, or taken as they are the first time. */
    void advance();

    /** The smoothed spectrum's peak across one pixel column, 0 ... 1. */
    float getSpectrumNormAtX (float x, double sampleRate) const;

    /** The dB value the trace is drawn at in a column whose response is responseDb. */
    float getDisplayDbAtX (float x, float responseDb, double sampleRate) const;

    //==============================================================================
    /** Whether the outline shows the current bins under this curve at this rate and plot. */
    bool isCurrent (const ResponseModel& response, double sampleRate) const noexcept;

    /** Works out each column's row and the outline and fill paths from the current bins and curve. */
    void build (const ResponseModel& response, const FilterParams& params, double sampleRate);

    /** Whether builds also trace the removed band: the spectrum above the curve, which the outline stops under. */
    void setBuildsRemovedBand (bool builds) noexcept;

    /** The outline's row per plot column, as the last build left it. */
    const std::vector<float>& getColumnRows() const noexcept { return columnRows; }

    const juce::Path& getFill() const noexcept { return fill; }

    /** The outline as a closed shape, outlineWidth wide, to be filled. */
    const juce::Path& getOutline() const noexcept { return outline; }

    /** The spectrum's own row per plot column where it rises above the outline, else the outline's row; empty
        unless the removed band is built. */
    const std::vector<float>& getRemovedTopRows() const noexcept { return removedTopRows; }

    /** The areas between the spectrum's own rows and the outline where they part; empty unless built. */
    const juce::Path& getRemovedBand() const noexcept { return removedBand; }
    const float* getSmoothedBins() const noexcept { return smoothedBins.data(); }
    bool areBinsSeeded() const noexcept { return binsSeeded; }

private:
    /** The smoothed bins one pixel column covers: its two interpolated ends and the whole bins between. */
    struct ColumnSpan
    {
        bool aboveNyquist = false;
        int lowIndex = 0, highIndex = 0, first = 1, last = 0;
        float lowWeight = 0.0f, highWeight = 0.0f;
    };

    ColumnSpan getColumnSpan (float x, double sampleRate) const;
    float getSpectrumPeak (const ColumnSpan& span) const noexcept;
    void buildRemovedBand (float left);
    void buildOutlineBand (float halfWidth);

    SpectrumAnalyzer& analyser;
    const GraphGeometry& geometry;

    std::array<float, numBins> smoothedBins {};
    std::array<float, numBins> binLevelsDb {}; // the smoothing's scratch
    bool binsSeeded = false;
    int binsVersion = 0; // smoothing steps taken

    std::vector<ColumnSpan> columnSpans; // per plot column, for columnSpansRate and columnSpansLeft
    double columnSpansRate = 0.0;
    float columnSpansLeft  = 0.0f;

    std::vector<float> columnRows;
    std::vector<juce::Point<float>> points;               // the outline with straight runs joined
    std::vector<juce::Point<float>> upperSide, lowerSide; // the outline's two sides, left to right
    juce::Path fill, outline;
    bool buildsRemovedBand = false;
    std::vector<float> removedTopRows;
    juce::Path removedBand;
    int builtCurve = -1, builtBins = -1; // the curve and the smoothing step the outline shows
    double builtRate = 0.0;
    float builtLeft = 0.0f, builtBottom = 0.0f;
};
} // namespace Tolvane
