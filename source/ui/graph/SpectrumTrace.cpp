#include "SpectrumTrace.h"

#include "StraightRunJoiner.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Tolvane
{
namespace
{
constexpr float spectrumFloorDb = -200.0f;
constexpr float spectrumRangeDb = 84.0f;
constexpr double binsPerRate    = 1.0 / 8192.0;

template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** 20 log10 (magnitude) within 1e-5 dB, in plain arithmetic without a call, so the loop over the 4096 bins of
    each tick vectorises: ln x = e ln 2 + 2 atanh s, where x = 2^e m with m in [sqrt 1/2, sqrt 2) and
    s = (m - 1) / (m + 1), whose series converges within five terms there. */
float binLevelDb (float magnitude) noexcept
{
    constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;
    std::int32_t bits;
    std::memcpy (&bits, &magnitude, sizeof bits);
    const auto offset       = bits - sqrtHalfBits;
    const auto exponent     = offset >> 23;
    const auto mantissaBits = bits - (offset & (std::int32_t) 0xff800000u);
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);

    const auto s      = (m - 1.0f) / (m + 1.0f);
    const auto s2     = s * s;
    const auto series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
    const auto ln     = (float) exponent * 0.693147181f + 2.0f * s * series; // ln 2
    return magnitude > 0.0f ? ln * 8.68588964f : spectrumFloorDb;            // 20 / ln 10
}

/** Branch-free (min and max), so a loop of these vectorises. */
float normaliseLevelDb (float db) noexcept
{
    const auto d = std::max (db, spectrumFloorDb) + spectrumRangeDb;
    return std::min (std::max (d / spectrumRangeDb, 0.0f), 1.0f);
}
} // namespace

float SpectrumTrace::normaliseBin (float magnitude) noexcept
{
    return normaliseLevelDb (binLevelDb (magnitude));
}

void SpectrumTrace::smoothBins (const float* raw) noexcept
{
    // The logarithms first, one after the other, then the rest without a branch: noise rises and falls at
    // random, so a branch on the direction would be mispredicted for every other bin.
    for (int k = 0; k < numBins; ++k)
        binLevelsDb[(size_t) k] = binLevelDb (raw[k]);

    for (int k = 0; k < numBins; ++k)
    {
        const auto v             = normaliseLevelDb (binLevelsDb[(size_t) k]);
        const auto o             = smoothedBins[(size_t) k];
        const auto rising        = o + (v - o) * 0.55f;
        const auto falling       = o * 0.85f + v * 0.15f;
        smoothedBins[(size_t) k] = v >= o ? rising : falling;
    }

    ++binsVersion;
}

void SpectrumTrace::seedSmoothedBinsFromRaw()
{
    const auto* raw = analyser.getSpectrumBins();

    for (int k = 0; k < numBins; ++k)
        smoothedBins[(size_t) k] = normaliseBin (raw[k]);

    binsSeeded = true;
    ++binsVersion;
}

void SpectrumTrace::advance()
{
    if (binsSeeded)
        smoothBins (analyser.getSpectrumBins());
    else
        seedSmoothedBinsFromRaw();
}

SpectrumTrace::ColumnSpan SpectrumTrace::getColumnSpan (float x, double sampleRate) const
{
    const auto rate    = ResponseModel::validateRate (sampleRate);
    const auto binHz   = rate * binsPerRate;
    const auto nyquist = rate / 2.0;
    const auto fLo     = (double) geometry.xToFreq (x - 0.5f);
    const auto fHi     = juce::jmin (nyquist - 1.0, (double) geometry.xToFreq (x + 0.5f));

    ColumnSpan span;
    span.aboveNyquist = nyquist <= fLo;

    const auto setEnd = [binHz] (double hz, int& index, float& weight)
    {
        const auto q = juce::jlimit (1.0, 4095.0, hz / binHz);
        index        = juce::jmin ((int) std::floor (q), numBins - 2);
        weight       = (float) (q - index);
    };

    setEnd (fLo, span.lowIndex, span.lowWeight);
    setEnd (fHi, span.highIndex, span.highWeight);
    span.first = juce::jmax ((int) std::ceil (fLo / binHz), 1);
    span.last  = juce::jmin ((int) std::floor (fHi / binHz), numBins - 1);
    return span;
}

float SpectrumTrace::getSpectrumPeak (const ColumnSpan& span) const noexcept
{
    if (span.aboveNyquist)
        return 0.0f;

    const auto interpolatedAt = [this] (int i, float w)
    { return smoothedBins[(size_t) i] + (smoothedBins[(size_t) i + 1] - smoothedBins[(size_t) i]) * w; };

    auto peak = juce::jmax (interpolatedAt (span.lowIndex, span.lowWeight),
                            interpolatedAt (span.highIndex, span.highWeight));

    // A column wider than a bin takes the loudest bin it spans, so narrow peaks survive.
    for (int k = span.first; k <= span.last; ++k)
        peak = juce::jmax (peak, smoothedBins[(size_t) k]);

    return juce::jlimit (0.0f, 1.0f, peak);
}

float SpectrumTrace::getSpectrumNormAtX (float x, double sampleRate) const
{
    return getSpectrumPeak (getColumnSpan (x, sampleRate));
}

float SpectrumTrace::getDisplayDbAtX (float x, float responseDb, double sampleRate) const
{
    return juce::jmin (responseDb - underCurveDb, getSpectrumNormAtX (x, sampleRate) * spanDb + bottomDb);
}

void SpectrumTrace::setBuildsRemovedBand (bool builds) noexcept
{
    if (builds != buildsRemovedBand)
        builtCurve = -1; // the next paint or tick builds anew

    buildsRemovedBand = builds;
}

void SpectrumTrace::buildRemovedBand (float left)
{
    // One closed shape per run of columns where the spectrum rises clear of the outline: along its own rows,
    // then back along the outline. Where the curve passes everything there is nothing to fill.
    constexpr float partedRows = 0.25f;
    const auto n               = (int) columnRows.size();
    const auto parted = [this] (int i) { return removedTopRows[(size_t) i] < columnRows[(size_t) i] - partedRows; };

    for (int start = 0; start < n;)
    {
        if (! parted (start))
        {
            ++start;
            continue;
        }

        auto end = start;

        while (end + 1 < n && parted (end + 1))
            ++end;

        // From the neighbouring columns, where the two meet, so a run's ends taper rather than stand upright.
        const auto first = juce::jmax (0, start - 1), last = juce::jmin (n - 1, end + 1);
        removedBand.startNewSubPath (left + (float) first, columnRows[(size_t) first]);

        for (int i = first; i <= last; ++i)
            removedBand.lineTo (left + (float) i,
                                i >= start && i <= end ? removedTopRows[(size_t) i] : columnRows[(size_t) i]);

        for (int i = last; i >= first; --i)
            removedBand.lineTo (left + (float) i, columnRows[(size_t) i]);

        removedBand.closeSubPath();
        start = end + 1;
    }
}

//==============================================================================
bool SpectrumTrace::isCurrent (const ResponseModel& response, double rate) const noexcept
{
    const auto plot = geometry.getPlotArea();
    return builtBins == binsVersion && builtCurve == response.getCacheRebuildCount() && sameBits (builtRate, rate)
           && sameBits (builtLeft, plot.left) && sameBits (builtBottom, plot.bottom)
           && (int) columnRows.size() == juce::jmax ((int) plot.width, 0);
}

void SpectrumTrace::build (const ResponseModel& response, const FilterParams& params, double rate)
{
    const auto plot = geometry.getPlotArea();
    const auto n    = juce::jmax ((int) plot.width, 0);
    columnRows.resize ((size_t) n);
    removedTopRows.resize (buildsRemovedBand ? (size_t) n : 0);
    points.clear();
    fill.clear();
    outline.clear();
    removedBand.clear();
    builtBins   = binsVersion;
    builtCurve  = response.getCacheRebuildCount();
    builtRate   = rate;
    builtLeft   = plot.left;
    builtBottom = plot.bottom;

    if (n < 3)
        return;

    // Which bins each column spans depends only on the rate and the plot, not on the spectrum.
    if (! sameBits (columnSpansRate, rate) || ! sameBits (columnSpansLeft, plot.left) || (int) columnSpans.size() != n)
    {
        columnSpans.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
            columnSpans[(size_t) i] = getColumnSpan (plot.left + (float) i, rate);

        columnSpansRate = rate;
        columnSpansLeft = plot.left;
    }

    // Silent or capped stretches lie flat on the bottom edge and become one segment each.
    StraightRunJoiner thinned;
    auto keep = [this] (juce::Point<float> point) { points.push_back (point); };

    for (int i = 0; i < n; ++i)
    {
        const auto x           = plot.left + (float) i;
        const auto spectrumDb  = getSpectrumPeak (columnSpans[(size_t) i]) * spanDb + bottomDb;
        const auto shown       = juce::jmin (response.getCachedResponseDbAtX (x, plot, params, rate) - underCurveDb,
                                             spectrumDb);
        const auto dB          = juce::jlimit (bottomDb, GraphGeometry::handleMaxDb, shown);
        const auto y           = GraphGeometry::gainToY (dB, plot);
        columnRows[(size_t) i] = y;
        thinned.add ({ x, y }, keep);

        if (buildsRemovedBand)
            removedTopRows[(size_t) i] = juce::jmin (
                y, GraphGeometry::gainToY (juce::jlimit (bottomDb, GraphGeometry::handleMaxDb, spectrumDb), plot));
    }

    thinned.finish (keep);

    if (buildsRemovedBand)
        buildRemovedBand (plot.left);

    fill.startNewSubPath (plot.left, plot.bottom);

    for (const auto& point : points)
        fill.lineTo (point);

    fill.lineTo (plot.right, plot.bottom);
    buildOutlineBand (0.5f * outlineWidth * geometry.getDesignScale());
}

void SpectrumTrace::buildOutlineBand (float halfWidth)
{
    // The outline is a polyline with x always increasing, so it is drawn as the band between its two sides,
    // filled, rather than stroked: the framework's stroker makes the same shape for any path, with joins,
    // caps and a new path every frame, at a tenth more of the frame's cost. Each point moves to either side
    // along the bisector of its segments' normals, by as much as keeps each segment halfWidth from its sides
    // (the mitre). On the outer side of a sharp bend a mitre longer than a few widths becomes a bevel, as a
    // stroker's mitre limit makes it; on the inner side it may go no further along a segment than its length,
    // past which it would cross the next point's and leave a hole.
    constexpr float mitreLimit = 3.0f; // in line widths
    const auto n               = points.size();
    upperSide.clear();
    lowerSide.clear();

    if (n < 2)
        return;

    const auto directionOf = [this] (size_t i)
    {
        const auto d      = points[i + 1] - points[i];
        const auto length = std::hypot (d.x, d.y);
        return std::make_pair (d / length, length);
    };

    const auto limit    = mitreLimit * 2.0f * halfWidth;
    auto [before, span] = directionOf (0);

    for (size_t i = 0; i < n; ++i)
    {
        const auto [after, nextSpan] = i + 1 < n ? directionOf (i) : std::make_pair (before, span);
        const juce::Point<float> normalBefore (before.y, -before.x), normalAfter (after.y, -after.x); // upwards
        const auto sum   = normalBefore + normalAfter;
        const auto mitre = sum * (halfWidth / juce::jmax (1.0f + normalBefore.getDotProduct (normalAfter), 1.0e-6f));
        const auto along = std::abs (mitre.getDotProduct (after));
        const auto room  = juce::jmin (span, nextSpan);
        const auto inner = along > room ? mitre * (room / along) : mitre;
        const auto upperIsInner = before.x * after.y - before.y * after.x < 0.0f;
        const auto sign         = upperIsInner ? -1.0f : 1.0f; // towards the outer side
        auto& innerSide         = upperIsInner ? upperSide : lowerSide;
        auto& outerSide         = upperIsInner ? lowerSide : upperSide;
        const auto p            = points[i];
        innerSide.push_back (p - inner * sign);

        if (mitre.getDistanceSquaredFromOrigin() <= limit * limit)
        {
            outerSide.push_back (p + mitre * sign);
        }
        else
        {
            outerSide.push_back (p + normalBefore * (halfWidth * sign));
            outerSide.push_back (p + normalAfter * (halfWidth * sign));
        }

        before = after;
        span   = nextSpan;
    }

    outline.startNewSubPath (upperSide.front());

    for (size_t i = 1; i < upperSide.size(); ++i)
        outline.lineTo (upperSide[i]);

    for (size_t i = lowerSide.size(); i-- > 0;)
        outline.lineTo (lowerSide[i]);

    outline.closeSubPath();
}
} // namespace Tolvane
