/*
 * Evaluates the filters' response once per plot column and turns the values into a line, a fill
 * and two stroke shapes. The update step gathers everything the curve depends on into a key and
 * rebuilds only if that key differs from the stored one or the cache was invalidated. Lookups then
 * read the stored columns and evaluate directly where no column applies. Update must therefore run
 * before a lookup if new settings are to show.
 */
#include "ResponseModel.h"

#include "StraightRunJoiner.h"
#include "dsp/DeltaMonitoring.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Tolvane
{
namespace
{
// These limits apply to the drawn height only; the cached dB values stay unclamped.
constexpr float curveMinDb = -30.0f;
constexpr float curveMaxDb = 18.0f;
constexpr double minRate   = 8000.0;
constexpr double maxRate   = 384000.0;

// Comparing bits lets a NaN match itself, so it can't force a rebuild on every update. The cost is
// that 0.0 and -0.0 count as different, which merely rebuilds once more.
template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace

double ResponseModel::validateRate (double rate) noexcept
{
    return (std::isfinite (rate) && rate >= minRate && rate <= maxRate) ? rate : fallbackRate;
}

// A new input to the curve must be added here and in update, or changing it would leave the old
// curve showing.
bool ResponseModel::CacheKey::matches (const CacheKey& other) const noexcept
{
    return hpfEnabled == other.hpfEnabled && lpfEnabled == other.lpfEnabled && bypass == other.bypass
           && deltaActive == other.deltaActive && sameBits (hpfFreq, other.hpfFreq)
           && sameBits (hpfCurve, other.hpfCurve) && sameBits (lpfFreq, other.lpfFreq)
           && sameBits (lpfCurve, other.lpfCurve) && sameBits (resonance, other.resonance) && hpfSlope == other.hpfSlope
           && lpfSlope == other.lpfSlope && auditionFocus == other.auditionFocus
           && sameBits (sampleRate, other.sampleRate) && sameBits (left, other.left) && sameBits (right, other.right)
           && sameBits (top, other.top) && sameBits (bottom, other.bottom);
}

float ResponseModel::evaluateDisplayResponseDb (const FilterParams& params, float hz, double sampleRate, bool deltaActive)
{
    const auto magnitude = DeltaMonitoring::heardMagnitude (params, hz, validateRate (sampleRate), deltaActive);
    // The inner floor meets silenceDb exactly: 20 * log10 (0.00001) = -100. Zero, negative or NaN
    // magnitudes fail the comparison and never reach the logarithm.
    return magnitude > 0.0f ? 20.0f * std::log10 (juce::jmax (magnitude, 0.00001f)) : silenceDb;
}

void ResponseModel::update (const FilterParams& p, double sampleRate, bool deltaActive)
{
    const auto plot = geometry.getPlotArea();
    lastDelta       = deltaActive;

    CacheKey key;
    key.hpfEnabled    = p.hpfEnabled;
    key.hpfFreq       = p.hpfFreq;
    key.hpfSlope      = (int) p.hpfSlope;
    key.hpfCurve      = p.hpfCurve;
    key.lpfEnabled    = p.lpfEnabled;
    key.lpfFreq       = p.lpfFreq;
    key.lpfSlope      = (int) p.lpfSlope;
    key.lpfCurve      = p.lpfCurve;
    key.resonance     = p.resonance;
    key.bypass        = p.bypass;
    key.auditionFocus = (int) p.auditionFocus;
    key.deltaActive   = deltaActive;
    key.sampleRate    = sampleRate;
    key.left          = plot.left;
    key.right         = plot.right;
    key.top           = plot.top;
    key.bottom        = plot.bottom;

    if (cacheValid && key.matches (cacheKey))
        return;

    rebuild (p, sampleRate, deltaActive);
    cacheKey   = key;
    cacheValid = true;
    // SpectrumTrace compares this count with the one it built from, so it must change with every
    // rebuild.
    ++cacheRebuilds;
}

void ResponseModel::rebuild (const FilterParams& p, double sampleRate, bool deltaActive)
{
    const auto plot = geometry.getPlotArea();
    // A fractional width is cut down: 600.7 gives 600 columns.
    const auto n    = juce::jmax ((int) plot.width, 0);
    curveCache.resize ((size_t) n);
    curvePath.clear();
    fillPath.clear();
    curveGlowOutline.clear();
    curveLineOutline.clear();

    if (n < 3)
        return;

    juce::Path strokeSource;
    StraightRunJoiner thinned;
    auto addToStroke = [&strokeSource, started = false] (juce::Point<float> point) mutable
    {
        // The exchange returns the old flag, so only the first point starts the sub-path.
        if (std::exchange (started, true))
            strokeSource.lineTo (point);
        else
            strokeSource.startNewSubPath (point);
    };

    for (int i = 0; i < n; ++i)
    {
        const auto x           = plot.left + (float) i;
        const auto dB          = evaluateDisplayResponseDb (p, geometry.xToFreq (x), sampleRate, deltaActive);
        curveCache[(size_t) i] = dB;

        const auto y = plot.height > 0.0f ? geometry.gainToY (juce::jlimit (curveMinDb, curveMaxDb, dB)) : plot.top;

        if (i == 0)
            curvePath.startNewSubPath (plot.left, y);
        else
            curvePath.lineTo (x, y);

        // Only the strokes use the joined runs; curvePath and the fill keep a point for every
        // column.
        thinned.add ({ x, y }, addToStroke);
    }

    thinned.finish (addToStroke);

    fillPath = curvePath;
    fillPath.lineTo (plot.right, plot.bottom);
    fillPath.lineTo (plot.left, plot.bottom);
    fillPath.closeSubPath();

    const auto s = geometry.getDesignScale();
    juce::PathStrokeType (5.8f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (curveGlowOutline, strokeSource);
    juce::PathStrokeType (5.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (curveLineOutline, strokeSource);
}

float ResponseModel::getCachedResponseDbAtX (float x, const FilterParams& params, double sampleRate) const
{
    return getCachedResponseDbAtX (x, geometry.getPlotArea(), params, sampleRate);
}

float ResponseModel::getCachedResponseDbAtX (float x, const GraphGeometry::PlotArea& plot, const FilterParams& params,
                                             double sampleRate) const
{
    // The params and rate passed in matter only to the fallback below; a cached column reflects
    // the last update.
    if (cacheValid && x >= plot.left && x < plot.right)
    {
        const auto i = (int) std::floor (x - plot.left);

        // With a width of 600.7, x = left + 600.3 is inside the plot but gives index 600, one past
        // the last column, so it is evaluated directly.
        if (i >= 0 && i < (int) curveCache.size())
            return curveCache[(size_t) i];
    }

    return evaluateDisplayResponseDb (params, geometry.xToFreq (x), sampleRate, lastDelta);
}
} // namespace Tolvane
