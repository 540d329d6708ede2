#pragma once

#include "GraphGeometry.h"
#include "dsp/FilterEngine.h"

#include <vector>

namespace Tolvane
{
/** The response curve the graph shows: one dB value per plot column and the paths drawn from them (the
    line, its two strokes and the fill under it), rebuilt only when the settings, the delta-monitoring view,
    the sample rate or the plot change. */
class ResponseModel
{
public:
    static constexpr float silenceDb     = -100.0f;
    static constexpr double fallbackRate = 44100.0;

    explicit ResponseModel (const GraphGeometry& geometryToUse) : geometry (geometryToUse) {}

    /** The rate the graph draws at: the given one, or 44100 when it is missing or outside 8 kHz ... 384 kHz. */
    static double validateRate (double rate) noexcept;

    /** Displayed response in dB at a frequency (what delta monitoring lets you hear, when on), floored at -100 dB. */
    static float evaluateDisplayResponseDb (const FilterParams& params, float hz, double sampleRate, bool deltaActive);

    /** Rebuilds the per-column curve and its paths when its inputs changed. */
    void update (const FilterParams& params, double sampleRate, bool deltaActive);

    /** Makes the next update rebuild whatever its inputs. */
    void invalidate() noexcept { cacheValid = false; }

    /** The cached response at a pixel column, or a direct evaluation outside the cache. */
    float getCachedResponseDbAtX (float x, const FilterParams& params, double sampleRate) const;

    /** As above, for a plot area worked out once for a whole row of columns. */
    float getCachedResponseDbAtX (float x, const GraphGeometry::PlotArea& plot, const FilterParams& params,
                                  double sampleRate) const;

    //==============================================================================
    const std::vector<float>& getCurveCache() const noexcept { return curveCache; }
    bool isCacheValid() const noexcept { return cacheValid; }

    /** How many times the curve was rebuilt: anything drawn from it is current while this stays. */
    int getCacheRebuildCount() const noexcept { return cacheRebuilds; }

    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const juce::Path& getFillPath() const noexcept { return fillPath; }
    const juce::Path& getGlowOutline() const noexcept { return curveGlowOutline; }
    const juce::Path& getLineOutline() const noexcept { return curveLineOutline; }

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

    void rebuild (const FilterParams& params, double sampleRate, bool deltaActive);

    const GraphGeometry& geometry;
    CacheKey cacheKey;
    bool cacheValid   = false;
    bool lastDelta    = false; // the view of the last update, for evaluations outside the cache
    int cacheRebuilds = 0;
    std::vector<float> curveCache;
    juce::Path curvePath, fillPath;
    juce::Path curveGlowOutline, curveLineOutline; // stroking 1000-odd points is a large part of a paint
};
} // namespace Tolvane
