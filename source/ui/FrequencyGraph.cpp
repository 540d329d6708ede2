/*
 * Draws a filter-response editor: a dB grid, a live spectrum, the response curve and two draggable
 * handles with frequency badges. A 40 Hz timer tick pulls new bins from the analyser, smooths
 * them, refreshes the curve cache and the handle positions, builds the spectrum outline and then
 * repaints only the area that changed. Mouse, wheel and key input writes to the host parameters
 * inside change gestures and does not touch the curve itself; the next tick or paint reads the
 * parameters back and finds the difference. The curve cache must be refreshed before the spectrum
 * outline is built, because the outline is capped by the cached curve. Rebuild counters and
 * bit-exact keys tell the later stages whether the curve, the spectrum points and the background
 * image are still current.
 */
#include "FrequencyGraph.h"

#include "Colors.h"
#include "InterFont.h"
#include "KeyboardControl.h"
#include "core/ParameterTable.h"
#include "core/ParameterText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace Tolvane
{
namespace
{
namespace ID = ParameterIDs;

constexpr float zeroLineFraction   = 0.34244373f; // 213 / 622 as a float
// The curve may run past the plot's range of -24 to 12 dB, so that it leaves through the edge and
// is clipped there instead of running flat along it.
constexpr float curveMinDb         = -30.0f;
constexpr float curveMaxDb         = 18.0f;
// Handles are held to the range the plot shows, so they stay reachable however deep the curve
// falls.
constexpr float handleMinDb        = -24.0f;
constexpr float handleMaxDb        = 12.0f;
constexpr float spectrumFloorDb    = -200.0f;
// Levels from -84 to 0 dB map to 0 to 1, and that maps to spectrumSpanDb above spectrumBottomDb on
// the graph's own dB scale: -42 dB gives 0.5, drawn at -24 + 0.5 * 20.5 = -13.75 dB.
constexpr float spectrumRangeDb    = 84.0f;
constexpr float spectrumBottomDb   = -24.0f;
constexpr float spectrumSpanDb     = 20.5f;
// Keeps the spectrum this many dB below the response curve, so it does not rise to the curve line.
constexpr float spectrumUnderCurve = 0.35f;
constexpr double minRate           = 8000.0;
constexpr double maxRate           = 384000.0;
// Width of one bin as a share of the sample rate: at 48000 Hz a bin is 48000 / 8192 = 5.859 Hz
// wide.
constexpr double binsPerRate       = 1.0 / 8192.0;
constexpr int overlayDurationMs    = 1200;
// Must agree with the 40 Hz given to startTimerHz in the constructor: 25 ms.
constexpr double tickPeriodMs      = 1000.0 / 40.0;
constexpr int dirtyBands           = 2;
constexpr float overlayFadeMs      = 300.0f;

// The outer values, 12 and -24, are the plot's top and bottom edges in gainToY; a value outside
// them would be skipped by paintGrid.
constexpr float dbGridValues[]    = { 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -18.0f, -24.0f };
constexpr float frequencyLines[]  = { 20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
                                      700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
constexpr float frequencyLabels[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

struct FilterIds
{
    const char* frequency;
    const char* enabled;
    const char* slope;
    // Holds UTF-8 bytes beyond ASCII, so it has to pass through String::fromUTF8 before it is
    // shown.
    const char* messagePrefix;
};

// Whatever is not highPassTarget gets the low-pass ids, noTarget included, so callers must rule
// out noTarget first.
FilterIds idsFor (int target)
{
    if (target == FrequencyGraph::highPassTarget)
        return { ID::hpfFreq, ID::hpfEnabled, ID::hpfSlope, "HPF \xe2\x80\x94 " };

    return { ID::lpfFreq, ID::lpfEnabled, ID::lpfSlope, "LPF \xe2\x80\x94 " };
}

// NaN, infinity and rates outside minRate to maxRate are replaced by the fallback, so later
// divisions by the bin width have a usable divisor.
double validateRate (double rate) noexcept
{
    return (std::isfinite (rate) && rate >= minRate && rate <= maxRate) ? rate : FrequencyGraph::fallbackRate;
}

// Compares the representation and not the value: a NaN equals an identical NaN, so a key that
// holds one can still match, while 0.0 and -0.0 count as different and at worst cause one needless
// rebuild.
template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

juce::Rectangle<float> circleAround (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// Scales with the graph but stops shrinking at 6 pixels, which is reached at a scale of 0.6.
float handleRadius (float s) noexcept
{
    return juce::jmax (10.0f * s, 6.0f);
}

// Rounds to whole thousands, so 5000 becomes "5k"; a value such as 1200 would lose its remainder,
// and the label table holds none.
juce::String frequencyLabelText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (juce::roundToInt (hz / 1000.0f)) + "k";

    return juce::String (juce::roundToInt (hz));
}

/** Joins the points of a polyline with one point per pixel column (x increasing) where they lie exactly
    on one straight line, so a flat stretch becomes one segment. Rasterising a thousand short segments is
    most of a path's cost, and a point in the middle of a straight run changes nothing that is drawn. */
class StraightRunJoiner
{
public:
    /** Takes the next point and passes each point that must stay to emit. */
    template <typename Emit>
    void add (juce::Point<float> p, Emit&& emit)
    {
        // The first point is passed on at once and becomes the start of the first run.
        if (! hasAnchor)
        {
            anchor     = p;
            hasAnchor  = true;
            hasPending = false;
            emit (p);
            return;
        }

        // For example (0,5), (1,5), (2,5), (3,7): the first is emitted, the next two are held with
        // slope 0, and the fourth gives 2/3 from the anchor, so (2,5) is emitted and becomes the
        // anchor with slope 2 towards (3,7). finish then emits (3,7), and (1,5) has been dropped.
        auto slope = slopeTo (p);

        if (hasPending && ! sameBits (slope, runSlope))
        {
            emit (pending);
            anchor     = pending;
            hasPending = false;
            // The slope was measured from the old anchor and must be taken again from the new one,
            // or the new run would be compared against the wrong direction.
            slope      = slopeTo (p);
        }

        if (! hasPending)
            runSlope = slope;

        // Replaces the point held before, which lay on the same line and is dropped by this.
        pending    = p;
        hasPending = true;
    }

    /** Passes the last point still held back. */
    template <typename Emit>
    void finish (Emit&& emit)
    {
        if (hasPending)
            emit (pending);

        // The anchor is kept, so a joiner serves one polyline only: points added after this would
        // be measured from the old run's start.
        hasPending = false;
    }

private:
    // Needs p to lie to the right of the anchor; an equal x would divide by zero.
    float slopeTo (juce::Point<float> p) const noexcept { return (p.y - anchor.y) / (p.x - anchor.x); }

    // The anchor is the last point emitted; pending is the newest point of the current run, not
    // yet emitted.
    juce::Point<float> anchor, pending;
    float runSlope  = 0.0f;
    bool hasAnchor  = false;
    bool hasPending = false;
};
} // namespace

//==============================================================================
bool FrequencyGraph::CacheKey::matches (const CacheKey& other) const noexcept
{
    // The plot's width, its zero line and the design scale behind the stroke widths all follow
    // from the four edges, so they need no fields of their own. Any new input to the curve must be
    // added here and in updateCurveCache, or a change in it leaves a stale curve on screen.
    return hpfEnabled == other.hpfEnabled && lpfEnabled == other.lpfEnabled && bypass == other.bypass
           && deltaActive == other.deltaActive && sameBits (hpfFreq, other.hpfFreq)
           && sameBits (hpfCurve, other.hpfCurve) && sameBits (lpfFreq, other.lpfFreq)
           && sameBits (lpfCurve, other.lpfCurve) && sameBits (resonance, other.resonance) && hpfSlope == other.hpfSlope
           && lpfSlope == other.lpfSlope && auditionFocus == other.auditionFocus
           && sameBits (sampleRate, other.sampleRate) && sameBits (left, other.left) && sameBits (right, other.right)
           && sameBits (top, other.top) && sameBits (bottom, other.bottom);
}

// Equal states mean that a tick may repaint the moving part of the spectrum alone; anything else
// that changes the picture between ticks has to be part of this comparison.
bool FrequencyGraph::FrameState::operator== (const FrameState& other) const noexcept
{
    return hpfHandle == other.hpfHandle && lpfHandle == other.lpfHandle && sameBits (hpfFreq, other.hpfFreq)
           && sameBits (lpfFreq, other.lpfFreq) && hpfEnabled == other.hpfEnabled && lpfEnabled == other.lpfEnabled
           && overlayShown == other.overlayShown && paintedFromCache == other.paintedFromCache
           && curveRebuilds == other.curveRebuilds && hoverTarget == other.hoverTarget && dragTarget == other.dragTarget
           && width == other.width && height == other.height;
}

//==============================================================================
FrequencyGraph::FrequencyGraph (juce::AudioProcessorValueTreeState& tree, SpectrumAnalyzer& analyserToUse,
                                std::function<double()> rateProvider)
    : parameters (tree),
      analyser (analyserToUse),
      sampleRateProvider (std::move (rateProvider))
{
    // JUCE then repaints the component when the mouse enters, leaves, presses or releases, so a
    // handle's halo reacts at once without waiting for a tick.
    setRepaintsOnMouseActivity (true);

    for (auto* zone : { &hpfFocusZone, &lpfFocusZone })
    {
        const auto target = zone == &hpfFocusZone ? highPassTarget : lowPassTarget;
        // The target is captured by value because the loop variable is gone by the time a key
        // arrives.
        zone->onKey       = [this, target] (const juce::KeyPress& key) { return handleKey (target, key); };
        // The target number doubles as the place in the Tab order, so renumbering the targets
        // reorders the handles; JUCE reads zero as no explicit order.
        zone->setExplicitFocusOrder (target);
        zone->getProperties().set ("roundFocusRing", true);
        addAndMakeVisible (*zone);
    }

    // Sets the first period only; from then on scheduleNextTick picks the length of each one.
    startTimerHz (40);
}

// The graph may be destroyed in the middle of a drag; the host would then be left with a gesture
// that was begun and never ended.
FrequencyGraph::~FrequencyGraph()
{
    stopTimer();
    endCurrentGesture();
}

// Either function may be empty: delta then counts as off and the audition focus as high-pass. The
// curve is rebuilt on the next refresh.
void FrequencyGraph::setDeltaStateProviders (std::function<bool()> deltaActive,
                                             std::function<AuditionFocus()> auditionFocus)
{
    deltaActiveProvider   = std::move (deltaActive);
    auditionFocusProvider = std::move (auditionFocus);
    cacheValid            = false;
}

// Clearing the slots makes a second call harmless, which mouseDown, mouseUp, mouseDoubleClick and
// the destructor rely on: each calls this without knowing whether a gesture is open, and every
// begin still gets exactly one end.
void FrequencyGraph::endCurrentGesture()
{
    if (gestureParam != nullptr)
        gestureParam->endChangeGesture();

    if (linkedGestureParam != nullptr)
        linkedGestureParam->endChangeGesture();

    gestureParam       = nullptr;
    linkedGestureParam = nullptr;
}

//==============================================================================
FrequencyGraph::PlotArea FrequencyGraph::getPlotArea() const noexcept
{
    // Horizontal margins and the top and bottom margins scale with the width, while the plot's
    // height takes whatever remains. At scale 1 and a height of 715 the plot spans 104 to 1376
    // across and 37 to 659 down, which is 622 high, and the zero line lies 213 below the top at
    // 250. In a very low component the height turns negative, so users of it test for that.
    const auto s = getDesignScale();
    PlotArea plot {};
    plot.left   = 104.0f * s;
    plot.right  = 1376.0f * s;
    plot.top    = 37.0f * s;
    plot.bottom = (float) getHeight() - 56.0f * s;
    plot.width  = plot.right - plot.left;
    plot.height = plot.bottom - plot.top;
    plot.zeroY  = plot.top + zeroLineFraction * plot.height;
    return plot;
}

// Ratio of the actual width to the width the layout is drawn for; the height has no part in it.
float FrequencyGraph::getDesignScale() const noexcept
{
    return (float) getWidth() / designWidth;
}

float FrequencyGraph::freqToX (float hz) const noexcept
{
    const auto plot = getPlotArea();

    if (hz <= minFrequency || plot.width <= 0.0f)
        return plot.left;

    if (hz >= maxFrequency)
        return plot.right;

    // The axis is logarithmic over three decades, so the 3 here and the 1000 in xToFreq hold only
    // while maxFrequency is 1000 times minFrequency. At scale 1, ten times minFrequency lands a
    // third of the way along: 104 + 1272 / 3 = 528.
    return plot.left + plot.width * std::log10 (hz / minFrequency) / 3.0f;
}

// Inverse of freqToX between the plot's edges: at scale 1, x = 528 gives 1000 to the power 1/3, so
// ten times minFrequency. Positions outside the plot give the end frequencies, which lets a drag
// run past the edge.
float FrequencyGraph::xToFreq (float x) const noexcept
{
    const auto plot = getPlotArea();

    if (x <= plot.left || plot.width <= 0.0f)
        return minFrequency;

    if (x >= plot.left + plot.width)
        return maxFrequency;

    return minFrequency * std::pow (1000.0f, (x - plot.left) / plot.width);
}

float FrequencyGraph::gainToY (float dB) const noexcept
{
    return gainToY (dB, getPlotArea());
}

// Two straight pieces meet at the zero line: 12 dB reaches the top and -24 dB the bottom. With the
// zero line at 250, the top at 37 and the bottom at 659, 6 dB gives 143.5 and -12 dB gives 454.5.
// Values outside the range continue past the edges, so callers clamp or clip.
float FrequencyGraph::gainToY (float dB, const PlotArea& plot) noexcept
{
    if (plot.height <= 0.0f)
        return plot.top;

    if (dB >= 0.0f)
        return plot.zeroY + (dB / -12.0f) * (plot.zeroY - plot.top);

    return plot.zeroY + (dB / -24.0f) * (plot.bottom - plot.zeroY);
}

// Inverse of gainToY, likewise unclamped: with the zero line at 250 and the bottom at 659, y =
// 454.5 gives -12 dB. The small minimum in each divisor prevents a division by zero.
float FrequencyGraph::yToGain (float y) const noexcept
{
    const auto plot = getPlotArea();

    if (plot.height <= 0.0f)
        return 0.0f;

    if (y <= plot.zeroY)
        return (plot.zeroY - y) * 12.0f / juce::jmax (plot.zeroY - plot.top, 0.00001f);

    return (y - plot.zeroY) * -24.0f / juce::jmax (plot.bottom - plot.zeroY, 0.00001f);
}

//==============================================================================
double FrequencyGraph::getValidatedSampleRate() const
{
    return validateRate (sampleRateProvider ? sampleRateProvider() : fallbackRate);
}

bool FrequencyGraph::isDeltaActive() const
{
    return deltaActiveProvider ? deltaActiveProvider() : false;
}

FilterParams FrequencyGraph::getSnapshotParams() const
{
    auto p           = ID::makeFilterParams (ID::currentValues (parameters));
    p.auditionFocus  = auditionFocusProvider ? auditionFocusProvider() : AuditionFocus::HighPass;
    // The cache key has no field for this setting, so it has to stay constant here: a curve that
    // depended on it would not be rebuilt when it changed.
    p.oversampling2x = false;
    return p;
}

// In delta mode the listener hears what a filter takes away, so the curve shown is that of the
// opposite filter at the same settings. Without delta, or when bypassed, the parameters come back
// unchanged. The silent flag is written on every path, so callers need not set it first.
FilterParams FrequencyGraph::makeEffectiveAnalyticalParams (const FilterParams& p, bool deltaActive, bool& silent)
{
    silent = false;

    if (! deltaActive || p.bypass)
        return p;

    // With neither filter on nothing is removed, so the delta has no signal to show a response
    // for.
    if (! p.hpfEnabled && ! p.lpfEnabled)
    {
        silent = true;
        return p;
    }

    auto effective      = p;
    effective.bypass    = false;
    // The delta curve is drawn without the resonance the user has set.
    effective.resonance = 0.0f;

    // A filter that is on alone is the one auditioned, whatever the focus says; the focus decides
    // only when both are on. With the high-pass off and a low-pass at 8000 Hz, the curve shown is
    // a high-pass at 8000 Hz.
    const auto auditionLowPass = ! p.hpfEnabled || (p.lpfEnabled && p.auditionFocus != AuditionFocus::HighPass);

    if (auditionLowPass)
    {
        // The low-pass removes the highs: the delta is a high-pass at the low-pass settings.
        effective.hpfEnabled = true;
        effective.lpfEnabled = false;
        effective.hpfFreq    = p.lpfFreq;
        effective.hpfSlope   = p.lpfSlope;
        effective.hpfCurve   = p.lpfCurve;
    }
    else
    {
        // The high-pass removes the lows: the delta is a low-pass at the high-pass settings.
        effective.hpfEnabled = false;
        effective.lpfEnabled = true;
        effective.lpfFreq    = p.hpfFreq;
        effective.lpfSlope   = p.hpfSlope;
        effective.lpfCurve   = p.hpfCurve;
    }

    return effective;
}

float FrequencyGraph::evaluateDisplayResponseDb (const FilterParams& params, float hz, double sampleRate, bool deltaActive)
{
    bool silent          = false;
    const auto effective = makeEffectiveAnalyticalParams (params, deltaActive, silent);

    if (silent)
        return silenceDb;

    const auto magnitude = FilterEngine::calculateAnalyticalMagnitude (effective, hz, validateRate (sampleRate));
    // The floor keeps log10 away from zero and limits the result to -100 dB; a magnitude of 0.5
    // gives about -6 dB.
    return 20.0f * std::log10 (juce::jmax (magnitude, 0.00001f));
}

float FrequencyGraph::getDisplayResponseDbAtFrequency (float hz) const
{
    return evaluateDisplayResponseDb (getSnapshotParams(), hz, getValidatedSampleRate(), isDeltaActive());
}

//==============================================================================
void FrequencyGraph::updateCurveCache (const FilterParams& p, double sampleRate)
{
    // Runs on every tick, paint and resize, and gets past the key comparison only when a
    // parameter, the rate, the delta state or the plot's geometry has changed. Besides the curve's
    // dB values it prepares the paths for painting, so paintCurve only has to fill them.
    const auto delta = isDeltaActive();
    const auto plot  = getPlotArea();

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
    key.deltaActive   = delta;
    key.sampleRate    = sampleRate;
    key.left          = plot.left;
    key.right         = plot.right;
    key.top           = plot.top;
    key.bottom        = plot.bottom;

    if (cacheValid && key.matches (cacheKey))
        return;

    // One value per whole pixel column. At scale 1 there are 1272, the last of them at x = 1375,
    // one pixel short of the right edge.
    const auto n = juce::jmax ((int) plot.width, 0);
    curveCache.resize ((size_t) n);
    curvePath.clear();
    fillPath.clear();

    if (n >= 3)
    {
        // Only the stroke uses the thinned points; the fill is built from curvePath, which keeps
        // every column.
        juce::Path strokeSource;
        StraightRunJoiner thinned;
        // The lambda remembers whether the path has begun, so the joiner must receive it by
        // reference: a copy made for each call would start a new sub-path at every point.
        auto addToStroke = [&strokeSource, started = false] (juce::Point<float> point) mutable
        {
            if (std::exchange (started, true))
                strokeSource.lineTo (point);
            else
                strokeSource.startNewSubPath (point);
        };

        for (int i = 0; i < n; ++i)
        {
            const auto x           = plot.left + (float) i;
            const auto dB          = evaluateDisplayResponseDb (p, xToFreq (x), sampleRate, delta);
            curveCache[(size_t) i] = dB;

            // At the -30 dB limit the curve lies a quarter of the lower half's height below the
            // plot's bottom, where paint's clip hides it.
            const auto y = plot.height > 0.0f ? gainToY (juce::jlimit (curveMinDb, curveMaxDb, dB)) : plot.top;

            if (i == 0)
                curvePath.startNewSubPath (plot.left, y);
            else
                curvePath.lineTo (x, y);

            thinned.add ({ x, y }, addToStroke);
        }

        thinned.finish (addToStroke);

        // Closes the area down to the plot's bottom corners; the last step from the final column
        // to the right edge belongs to the fill only.
        fillPath = curvePath;
        fillPath.lineTo (plot.right, plot.bottom);
        fillPath.lineTo (plot.left, plot.bottom);
        fillPath.closeSubPath();

        // Stroking 1000-odd points is a large part of a paint; the strokes only change with the curve.
        const auto s = getDesignScale();
        // The glow is 0.8 units wider than the line painted over it, so 0.4 of it shows on each
        // side.
        juce::PathStrokeType (5.8f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (curveGlowOutline, strokeSource);
        juce::PathStrokeType (5.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (curveLineOutline, strokeSource);
    }
    else
    {
        curveGlowOutline.clear();
        curveLineOutline.clear();
    }

    // The background image contains the response fill, so a new curve makes it stale as well. The
    // counter serves as the curve's version number: the spectrum outline, the tick's frame
    // comparison and paint each remember the value they last saw.
    cacheKey      = key;
    cacheValid    = true;
    underlayValid = false;
    ++cacheRebuilds;
}

float FrequencyGraph::getCachedResponseDbAtX (float x, const FilterParams& params, double sampleRate) const
{
    return getCachedResponseDbAtX (x, getPlotArea(), params, sampleRate);
}

float FrequencyGraph::getCachedResponseDbAtX (float x, const PlotArea& plot, const FilterParams& params,
                                              double sampleRate) const
{
    // The cached values are used without checking that params and sampleRate are the ones they
    // were made for, so the cache must have been refreshed with the same snapshot first. The
    // arguments matter only where the cache has no column for x.
    if (cacheValid && x >= plot.left && x < plot.right)
    {
        // Takes the column x falls in, without interpolating: with the left edge at 104, x = 110.7
        // reads entry 6.
        const auto i = (int) std::floor (x - plot.left);

        if (i >= 0 && i < (int) curveCache.size())
            return curveCache[(size_t) i];
    }

    return evaluateDisplayResponseDb (params, xToFreq (x), sampleRate, isDeltaActive());
}

void FrequencyGraph::updateHandlePositions (const FilterParams& params, double sampleRate)
{
    const auto delta = isDeltaActive();
    const auto plot  = getPlotArea();

    // Evaluates the response at the cut-off itself and not at the nearest cached column, so the
    // handle does not snap to whole pixels. The same clamp holds a handle at the plot's edge when
    // the curve runs beyond it.
    const auto handleAt = [&] (float hz)
    {
        const auto dB = evaluateDisplayResponseDb (params, hz, sampleRate, delta);
        const auto y  = plot.height > 0.0f ? gainToY (juce::jlimit (handleMinDb, handleMaxDb, dB)) : plot.top;
        return juce::Point<float> (freqToX (hz), y);
    };

    hpfHandlePos = handleAt (params.hpfFreq);
    lpfHandlePos = handleAt (params.lpfFreq);
    placeHandleFocusZones();
}

void FrequencyGraph::placeHandleFocusZones()
{
    // Each stand-in covers its handle's hit circle, so the focus ring rings the handle.
    const auto radius = juce::jmax (10.0f * getDesignScale(), 7.0f) + 6.0f;

    // The radius has to stay the same as the one in getTargetUnderMouse. The circle's bounds are
    // rounded outwards to whole pixels.
    hpfFocusZone.setBounds (circleAround (hpfHandlePos, radius).getSmallestIntegerContainer());
    lpfFocusZone.setBounds (circleAround (lpfHandlePos, radius).getSmallestIntegerContainer());
}

bool FrequencyGraph::handleKey (int target, const juce::KeyPress& key)
{
    // Keys that are neither arrows nor activation keys are reported as unused, so JUCE can offer
    // them to other components. Each key press is a complete gesture of its own, and unlike a drag
    // it moves this handle alone even while the handles are linked.
    const auto ids  = idsFor (target);
    const auto step = arrowStep (key);

    if (step == 0 && ! isActivationKey (key))
        return false;

    if (onHandleInteraction)
        onHandleInteraction (target == highPassTarget);

    // Arrows step the cut-off as the frequency box beside the graph does; Enter or Space switches the filter.
    const auto* id  = step != 0 ? ids.frequency : ids.enabled;
    auto* parameter = parameterFor (id);

    // The key still counts as used, so it does not trigger something else further up.
    if (parameter == nullptr)
        return true;

    const auto current = parameters.getRawParameterValue (id)->load();
    parameter->beginChangeGesture();

    if (step != 0)
    {
        const auto factor = key.getModifiers().isShiftDown() ? fineFrequencyKeyStep : frequencyKeyStep;
        // Stepping by a ratio moves the handle the same distance on the logarithmic axis wherever
        // it stands, and a step up followed by one down leads back, unless a limit cut the first
        // one short.
        writeParameter (id, juce::jlimit (minFrequency, maxFrequency, step > 0 ? current * factor : current / factor));
    }
    else
    {
        // Switches have the same plain and normalised values, 0 and 1, so no conversion through
        // the range is needed.
        parameter->setValueNotifyingHost (current > 0.5f ? 0.0f : 1.0f);
    }

    parameter->endChangeGesture();
    return true;
}

juce::Rectangle<float> FrequencyGraph::getBadgeBounds (bool isHighPass) const
{
    // Both badges are worked out whichever one is asked for, since each may push the other aside.
    // Painting and hit-testing share this result, so a badge that was moved is also found by the
    // mouse in its new place.
    const auto s    = getDesignScale();
    const auto plot = getPlotArea();
    const auto r    = handleRadius (s);
    const auto w    = juce::jmax (58.0f * s, 48.0f);
    // The text size in here is the one paintBadge uses, 13.5 units but at least 11 pixels; the two
    // must change together.
    const auto h    = 6.0f * s + juce::jmax (13.5f * s, 11.0f);
    const auto topY = plot.top + 2.0f * s;
    const auto sep  = 2.0f * s; // the least space kept between two badges

    const auto restingBounds = [&] (juce::Point<float> anchor)
    {
        auto x = anchor.x - w / 2.0f;
        // Written so that the left edge wins when the plot is narrower than a badge; jlimit would
        // be handed limits in the wrong order there.
        x      = x < plot.left ? plot.left : juce::jmin (x, plot.right - w);
        return juce::Rectangle<float> (x, juce::jmax (anchor.y - r - h - 4.0f * s, topY), w, h);
    };

    auto hpf = restingBounds (hpfHandlePos);
    auto lpf = restingBounds (lpfHandlePos);

    // Badges that would touch are stacked, the high-pass one on top, whatever the handles' heights:
    // the high-pass badge goes just above the low-pass one, and where the plot's top leaves no room
    // for that, the low-pass badge moves down under it instead.
    if (std::abs (hpf.getX() - lpf.getX()) < w + sep && std::abs (hpf.getY() - lpf.getY()) < h + sep)
    {
        // At scale 1 a badge is 19.5 high and the gap 2. Two badges at y = 216.5 become 195 and
        // 216.5. If both rest at the top limit of 39, the high-pass badge cannot rise, so it stays
        // at 39 and the low-pass badge moves to 60.5.
        hpf.setY (juce::jmax (topY, juce::jmin (hpf.getY(), lpf.getY() - h - sep)));
        lpf.setY (juce::jmax (lpf.getY(), hpf.getBottom() + sep));
    }

    return isHighPass ? hpf : lpf;
}

//==============================================================================
namespace
{
/** 20 log10 (magnitude) within 1e-5 dB, in plain arithmetic without a call, so the loop over the 4096 bins of
    each tick vectorises: ln x = e ln 2 + 2 atanh s, where x = 2^e m with m in [sqrt 1/2, sqrt 2) and
    s = (m - 1) / (m + 1), whose series converges within five terms there. */
float binLevelDb (float magnitude) noexcept
{
    constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;
    std::int32_t bits;
    // Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would
    // break the aliasing rules.
    std::memcpy (&bits, &magnitude, sizeof bits);
    // Measuring from the bits of sqrt 1/2 instead of from 1 centres the mantissa around 1. For 0.5
    // the offset is slightly negative, the shift rounds it down to an exponent of -1, and m
    // becomes exactly 1, so s is 0 and the result is -0.693 * 8.686 = -6.02 dB.
    const auto offset       = bits - sqrtHalfBits;
    const auto exponent     = offset >> 23;
    const auto mantissaBits = bits - (offset & (std::int32_t) 0xff800000u);
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);

    const auto s      = (m - 1.0f) / (m + 1.0f);
    const auto s2     = s * s;
    const auto series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
    const auto ln     = (float) exponent * 0.693147181f + 2.0f * s * series; // ln 2
    // Zero has no logarithm, so the value computed for it is discarded for the floor. A select at
    // the end keeps the loop free of an early return.
    return magnitude > 0.0f ? ln * 8.68588964f : spectrumFloorDb;            // 20 / ln 10
}

/** Branch-free (min and max), so a loop of these vectorises. */
float normaliseLevelDb (float db) noexcept
{
    const auto d = std::max (db, spectrumFloorDb) + spectrumRangeDb;
    return std::min (std::max (d / spectrumRangeDb, 0.0f), 1.0f);
}
} // namespace

// Goes through the same two steps as smoothBins, so seeded and smoothed values are on the same
// scale.
float FrequencyGraph::normaliseBin (float magnitude) noexcept
{
    return normaliseLevelDb (binLevelDb (magnitude));
}

void FrequencyGraph::smoothBins (const float* raw) noexcept
{
    // The logarithms first, one after the other, then the rest without a branch: noise rises and falls at
    // random, so a branch on the direction would be mispredicted for every other bin.
    for (int k = 0; k < numBins; ++k)
        binLevelsDb[(size_t) k] = binLevelDb (raw[k]);

    for (int k = 0; k < numBins; ++k)
    {
        // Rises fast and falls slowly: each tick covers 55 % of the way up but only 15 % of the
        // way down. From 0.2 towards 0.8 the next value is 0.53; from 0.8 towards 0.2 it is 0.71.
        const auto v             = normaliseLevelDb (binLevelsDb[(size_t) k]);
        const auto o             = smoothedBins[(size_t) k];
        const auto rising        = o + (v - o) * 0.55f;
        const auto falling       = o * 0.85f + v * 0.15f;
        smoothedBins[(size_t) k] = v >= o ? rising : falling;
    }
}

void FrequencyGraph::seedSmoothedBinsFromRaw()
{
    // Takes the first spectrum as it is, without smoothing, so the display does not climb from an
    // empty state. Either the first tick or an earlier paint does this.
    const auto* raw = analyser.getSpectrumBins();

    for (int k = 0; k < numBins; ++k)
        smoothedBins[(size_t) k] = normaliseBin (raw[k]);

    binsSeeded = true;
    // Marks the outline built from the earlier values as out of date.
    ++binsVersion;
}

FrequencyGraph::ColumnSpan FrequencyGraph::getColumnSpan (float x, double sampleRate) const
{
    // Describes which bins the pixel-wide column around x covers. At 48 kHz and a plot 1272 wide,
    // a column near 200 Hz is about 1 Hz wide and lies between two bins, so first exceeds last and
    // only the interpolated ends count. Near 10 kHz it is about 54 Hz wide and spans some nine
    // bins.
    const auto rate    = validateRate (sampleRate);
    const auto binHz   = rate * binsPerRate;
    const auto nyquist = rate / 2.0;
    const auto fLo     = (double) xToFreq (x - 0.5f);
    const auto fHi     = juce::jmin (nyquist - 1.0, (double) xToFreq (x + 0.5f));

    ColumnSpan span;
    // Set when even the column's lower edge has no spectrum to show; at a rate of 8000 Hz that
    // begins at 4000 Hz.
    span.aboveNyquist = nyquist <= fLo;

    const auto setEnd = [binHz] (double hz, int& index, float& weight)
    {
        const auto q = juce::jlimit (1.0, 4095.0, hz / binHz);
        // Leaves room for the neighbour at index + 1, which the interpolation reads. The last bin
        // is still reached: q = 4095 gives index 4094 with a weight of 1.
        index        = juce::jmin ((int) std::floor (q), numBins - 2);
        weight       = (float) (q - index);
    };

    setEnd (fLo, span.lowIndex, span.lowWeight);
    setEnd (fHi, span.highIndex, span.highWeight);
    // Starts at bin 1 at the lowest, so the bin at 0 Hz is left out.
    span.first = juce::jmax ((int) std::ceil (fLo / binHz), 1);
    span.last  = juce::jmin ((int) std::floor (fHi / binHz), numBins - 1);
    return span;
}

float FrequencyGraph::getSpectrumPeak (const ColumnSpan& span) const noexcept
{
    if (span.aboveNyquist)
        return 0.0f;

    const auto interpolatedAt = [this] (int i, float w)
    { return smoothedBins[(size_t) i] + (smoothedBins[(size_t) i + 1] - smoothedBins[(size_t) i]) * w; };

    // The interpolated ends give a smooth line at the low frequencies, where many neighbouring
    // columns share the same pair of bins.
    auto peak = juce::jmax (interpolatedAt (span.lowIndex, span.lowWeight),
                            interpolatedAt (span.highIndex, span.highWeight));

    // A column wider than a bin takes the loudest bin it spans, so narrow peaks survive.
    for (int k = span.first; k <= span.last; ++k)
        peak = juce::jmax (peak, smoothedBins[(size_t) k]);

    return juce::jlimit (0.0f, 1.0f, peak);
}

float FrequencyGraph::getSpectrumNormAtX (float x, double sampleRate) const
{
    // Works out the span afresh for one position; the per-tick path keeps its spans in columnSpans
    // instead.
    return getSpectrumPeak (getColumnSpan (x, sampleRate));
}

float FrequencyGraph::getSpectrumDisplayDbAtX (float x, const FilterParams& params, double sampleRate) const
{
    // The same formula stands in buildSpectrumPoints, which also clamps the result to the plot;
    // change both together. A full-scale peak gives -3.5 dB, but under a curve at -10 dB it is
    // shown at -10.35 dB.
    return juce::jmin (getCachedResponseDbAtX (x, params, sampleRate) - spectrumUnderCurve,
                       getSpectrumNormAtX (x, sampleRate) * spectrumSpanDb + spectrumBottomDb);
}

//==============================================================================
void FrequencyGraph::timerCallback()
{
    // The order matters: the analyser is updated before its bins are read, the curve before the
    // outline it caps, and the outline before it is compared with the previous one.
    const auto rate = getValidatedSampleRate();
    analyser.update (rate);

    if (binsSeeded)
    {
        smoothBins (analyser.getSpectrumBins());
        ++binsVersion;
    }
    else
    {
        seedSmoothedBinsFromRaw();
    }

    // One snapshot serves the whole tick, so the curve, the handles and the spectrum agree even if
    // the host changes a parameter meanwhile.
    const auto params = getSnapshotParams();
    const auto plot   = getPlotArea();
    refreshFromSnapshot (params, rate);
    buildSpectrumPoints (plot, params, rate);
    repaintWhatTheTickChanged (plot, params);
    scheduleNextTick();
}

void FrequencyGraph::repaintWhatTheTickChanged (const PlotArea& plot, const FilterParams& params)
{
    FrameState frame;
    frame.hpfHandle        = hpfHandlePos;
    frame.lpfHandle        = lpfHandlePos;
    frame.hpfFreq          = params.hpfFreq;
    frame.lpfFreq          = params.lpfFreq;
    frame.hpfEnabled       = params.hpfEnabled;
    frame.lpfEnabled       = params.lpfEnabled;
    // While the overlay shows, each tick repaints everything so that it can fade. The tick after
    // its expiry differs from the one before in this field, which brings the final full repaint
    // that removes it.
    frame.overlayShown     = overlayExpiryMs - juce::Time::currentTimeMillis() > 0 && overlayText.isNotEmpty();
    // A switch between copied images and direct drawing repaints everything, so the two are not
    // mixed in one picture.
    frame.paintedFromCache = lastPaintFromCache;
    frame.curveRebuilds    = cacheRebuilds;
    frame.hoverTarget      = hoverTarget;
    frame.dragTarget       = dragTarget;
    frame.width            = getWidth();
    frame.height           = getHeight();

    // The sizes must match before the outlines are compared, since the previous one is read below
    // with the new one's indices.
    const auto onlySpectrumMoved = previousFrameValid && frame == previousFrame && ! frame.overlayShown
                                   && previousSpectrumYs.size() == spectrumYs.size();
    previousFrame      = frame;
    previousFrameValid = true;
    lastTickRepaintArea.clear();

    if (! onlySpectrumMoved)
    {
        lastTickRepaintArea.add (getLocalBounds());
    }
    else
    {
        // Below both the old and the new outline the spectrum's fill is the same, above both nothing of it
        // is drawn: only the band between them changes. Side-by-side rectangles follow the band down the
        // spectrum's slope, with less area for the window to clear, copy and send to the display, but each
        // costs it a blit of its own, and each is painted by walking the whole outline again:
        // two halves measured best (a quarter less area). The margin covers the outline's width, its mitred
        // corners (at most three widths long) and the anti-aliasing; a pixel is reached by the columns within
        // the margin either side of it.
        const auto bands   = dirtyBands;
        const auto n       = (int) spectrumYs.size();
        const auto margin  = (int) std::ceil (4.0f * getDesignScale()) + 2;
        const auto reach   = margin + 2;
        // Rounded up so that the bands cover every column: 1272 columns give 636 and 636, and 1273
        // would give 637 and 636.
        const auto columns = juce::jmax (1, (n + bands - 1) / bands);
        const auto left    = (int) std::floor (plot.left);
        const auto clip    = plotClip (plot);

        for (int start = 0; start < n; start += columns)
        {
            const auto end = juce::jmin (n, start + columns);
            auto changed   = false;
            auto highest   = std::numeric_limits<float>::max();
            auto lowest    = std::numeric_limits<float>::lowest();

            // A column counts where it moved or where the segment to a neighbour that moved starts.
            const auto movedAt = [this, n] (int i)
            { return i >= 0 && i < n && ! sameBits (previousSpectrumYs[(size_t) i], spectrumYs[(size_t) i]); };

            // Looks beyond the band on both sides, because the stroke of a column outside it can
            // still reach pixels inside.
            for (int i = juce::jmax (0, start - reach); i <= juce::jmin (n - 1, end + reach); ++i)
            {
                if (! (movedAt (i) || movedAt (i - 1) || movedAt (i + 1)))
                    continue;

                const auto before = previousSpectrumYs[(size_t) i];
                const auto now    = spectrumYs[(size_t) i];
                changed           = true;
                highest           = juce::jmin (highest, before, now);
                lowest            = juce::jmax (lowest, before, now);
            }

            // A half in which nothing moved asks for no repaint, so a silent spectrum costs none
            // at all.
            if (! changed)
                continue;

            // Side by side without overlapping: the outermost ones reach past the plot and are clipped.
            const auto x0   = left + (start == 0 ? -reach : start);
            // At scale 1 the bands run from 96 to 740 and from 740 to 1384, and the clip cuts them
            // to 104 and 1376.
            const auto x1   = left + (end == n ? n + reach : end);
            const auto y0   = (int) std::floor (highest) - margin;
            const auto y1   = (int) std::ceil (lowest) + margin;
            const auto band = juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0).getIntersection (clip);

            if (! band.isEmpty())
                lastTickRepaintArea.add (band);
        }
    }

    // Copied only after the comparison, on the full-repaint path too, so the next tick compares
    // against the newest outline.
    previousSpectrumYs = spectrumYs;

    for (const auto& area : lastTickRepaintArea)
        repaint (area);
}

void FrequencyGraph::scheduleNextTick()
{
    // A timer that was stopped from outside during the tick must not be started again here.
    if (! isTimerRunning())
        return;

    // The framework's timer counts each period from the callback, so late callbacks add up and 40 Hz
    // becomes 38 or 39: aim every tick at a fixed grid instead, and start over after a long stall.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // With a tick due at 1000 that runs at 1004, the next is due at 1025 and the timer is set to
    // 21 ms, which makes up for the delay. A tick that runs at 1030 is more than one period late,
    // so the grid starts over and the next is due at 1055.
    nextTickDueMs  = (nextTickDueMs > 0.0 && now - nextTickDueMs < tickPeriodMs) ? nextTickDueMs + tickPeriodMs
                                                                                 : now + tickPeriodMs;
    // The minimum of 1 ms keeps the interval valid when the next point of the grid is almost
    // reached.
    startTimer (juce::jmax (1, (int) std::lround (nextTickDueMs - now)));
}

void FrequencyGraph::refreshFromSnapshot (const FilterParams& params, double sampleRate)
{
    // The curve part returns early when nothing has changed; the handles are worked out on each
    // call.
    updateCurveCache (params, sampleRate);
    updateHandlePositions (params, sampleRate);
}

// Refreshes at once instead of waiting for the next tick, so the handles' mouse targets and focus
// zones fit the new size immediately.
void FrequencyGraph::resized()
{
    cacheValid = false;
    refreshFromSnapshot (getSnapshotParams(), getValidatedSampleRate());
}

// The expiry is a point in time on the clock of Time::currentTimeMillis, not a duration.
void FrequencyGraph::showOverlay (const juce::String& text, juce::Point<float> anchor, juce::int64 expiryMs)
{
    overlayText     = text;
    overlayAnchor   = anchor;
    overlayExpiryMs = expiryMs;
    repaint();
}

//==============================================================================
int FrequencyGraph::getTargetUnderMouse (const juce::Point<float>& position) const
{
    // Larger than the drawn handle, to make it easier to catch: 16 pixels against 10 at scale 1.
    // The high-pass handle is tested first, so it wins where the two overlap.
    const auto hitRadius = juce::jmax (10.0f * getDesignScale(), 7.0f) + 6.0f;

    if (position.getDistanceFrom (hpfHandlePos) <= hitRadius || getBadgeBounds (true).expanded (2.0f).contains (position))
        return highPassTarget;

    if (position.getDistanceFrom (lpfHandlePos) <= hitRadius
        || getBadgeBounds (false).expanded (2.0f).contains (position))
        return lowPassTarget;

    return noTarget;
}

juce::RangedAudioParameter* FrequencyGraph::parameterFor (const char* id) const
{
    return parameters.getParameter (id);
}

// Takes a value in the parameter's own unit and converts it for the host. The caller opens and
// closes the gesture around it; an unknown id is ignored.
void FrequencyGraph::writeParameter (const char* id, float plainValue)
{
    if (auto* parameter = parameterFor (id))
        parameter->setValueNotifyingHost (parameters.getParameterRange (id).convertTo0to1 (plainValue));
}

void FrequencyGraph::beginGesture (juce::AudioProcessorParameter*& slot, const char* id)
{
    // An id without a parameter leaves the slot null, which endCurrentGesture skips.
    slot = parameterFor (id);

    if (slot != nullptr)
        slot->beginChangeGesture();
}

void FrequencyGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto target = getTargetUnderMouse (e.position);

    // Repaints only when the target changes, not for each movement of the mouse.
    if (target == hoverTarget)
        return;

    hoverTarget = target;
    setMouseCursor (target != noTarget ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void FrequencyGraph::mouseExit (const juce::MouseEvent&)
{
    // A halo left lit after the mouse has gone would claim a handle is still under it.
    if (hoverTarget == noTarget)
        return;

    hoverTarget = noTarget;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void FrequencyGraph::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double-click belongs to mouseDoubleClick.
    if (e.getNumberOfClicks() > 1)
        return;

    // Closes a gesture that was left open before its slot is overwritten; otherwise that parameter
    // would never get its end.
    endCurrentGesture();
    dragTarget = getTargetUnderMouse (e.position);

    if (dragTarget == noTarget)
        return;

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Both values are kept because a linked drag takes the distance between the handles from them,
    // whichever one is held.
    hpfFreqAtMouseDown = parameters.getRawParameterValue (ID::hpfFreq)->load();
    lpfFreqAtMouseDown = parameters.getRawParameterValue (ID::lpfFreq)->load();

    const auto isHighPass = dragTarget == highPassTarget;

    if (onHandleInteraction)
        onHandleInteraction (isHighPass);

    beginGesture (gestureParam, idsFor (dragTarget).frequency);

    // The partner gets its own gesture, since a linked drag writes to both parameters.
    if (handlesLinked)
        beginGesture (linkedGestureParam, idsFor (isHighPass ? lowPassTarget : highPassTarget).frequency);
}

void FrequencyGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget == noTarget)
        return;

    const auto isHighPass = dragTarget == highPassTarget;

    if (onHandleInteraction)
        onHandleInteraction (isHighPass);

    // The cut-off follows the mouse's absolute x position; vertical movement has no effect.
    const auto hz = juce::jlimit (minFrequency, maxFrequency, xToFreq (e.position.x));
    writeParameter (idsFor (dragTarget).frequency, hz);

    if (handlesLinked)
    {
        // The partner keeps the octave distance it had at mouse-down.
        const auto ownAtDown     = isHighPass ? hpfFreqAtMouseDown : lpfFreqAtMouseDown;
        const auto partnerAtDown = isHighPass ? lpfFreqAtMouseDown : hpfFreqAtMouseDown;
        // With 100 and 8000 Hz at mouse-down, dragging the first to 200 Hz moves the partner to
        // 200 / 100 * 8000 = 16000 Hz. Since the ratio comes from mouse-down, a partner stopped by
        // a limit regains its distance when the drag turns back.
        const auto partnerHz     = juce::jlimit (minFrequency, maxFrequency, hz / ownAtDown * partnerAtDown);
        writeParameter (idsFor (isHighPass ? lowPassTarget : highPassTarget).frequency, partnerHz);
    }
}

void FrequencyGraph::mouseUp (const juce::MouseEvent&)
{
    // Also harmless after a press that caught no handle, because nothing is open then.
    endCurrentGesture();
    dragTarget = noTarget;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void FrequencyGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto target = getTargetUnderMouse (e.position);

    if (target == noTarget)
        return;

    if (onHandleInteraction)
        onHandleInteraction (target == highPassTarget);

    // Any drag gesture has to end before the switch opens one of its own.
    endCurrentGesture();
    dragTarget = noTarget;

    const auto* switchId = idsFor (target).enabled;

    if (auto* parameter = parameterFor (switchId))
    {
        const auto isOn = parameters.getRawParameterValue (switchId)->load() > 0.5f;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (isOn ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }
}

void FrequencyGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto target = getTargetUnderMouse (e.position);

    if (target == noTarget)
    {
        // Away from the handles JUCE's default passes the wheel on to the parent, so a surrounding
        // view can still scroll.
        Component::mouseWheelMove (e, wheel);
        return;
    }

    if (onHandleInteraction)
        onHandleInteraction (target == highPassTarget);

    // Very small movements change nothing. Larger ones count by direction alone, so each event
    // moves the slope by at most one step.
    if (std::abs (wheel.deltaY) >= 0.01f)
        stepSlopeWithWheel (target, wheel.deltaY);
}

void FrequencyGraph::stepSlopeWithWheel (int target, float deltaY)
{
    const auto ids  = idsFor (target);
    auto* parameter = parameterFor (ids.slope);

    if (parameter == nullptr)
        return;

    // The slope's plain value is a choice index, and the range's ends are the first and the last
    // index.
    const auto range   = parameters.getParameterRange (ids.slope);
    const auto current = juce::roundToInt (parameters.getRawParameterValue (ids.slope)->load());
    auto step          = 0;

    if (deltaY > 0.0f && current < juce::roundToInt (range.end))
        step = 1;
    else if (deltaY < 0.0f && current > juce::roundToInt (range.start))
        step = -1;

    // At either end of the range nothing is written, so the host sees no empty gesture and no
    // overlay appears.
    if (step == 0)
        return;

    const auto index = current + step;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 ((float) index));
    parameter->endChangeGesture();

    auto* choice     = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    // Prefers the parameter's own wording. The fallback counts in steps of 12 from 12, so index 1
    // reads "24 dB/oct".
    const auto label = (choice != nullptr && index < choice->choices.size())
                           ? choice->choices[index]
                           : juce::String (index * 12 + 12) + " dB/oct";

    showOverlay (juce::String::fromUTF8 (ids.messagePrefix) + label,
                 target == highPassTarget ? hpfHandlePos : lpfHandlePos,
                 juce::Time::currentTimeMillis() + overlayDurationMs);
}

//==============================================================================
void FrequencyGraph::paint (juce::Graphics& g)
{
    // Paints from back to front: background, spectrum, curve, handles, badges and the overlay on
    // top. The rate and the parameters are read once, so all layers show the same state.
    const auto s      = getDesignScale();
    const auto plot   = getPlotArea();
    const auto rate   = getValidatedSampleRate();
    const auto params = getSnapshotParams();

    // A change since the last tick may be painted here within a partial area only: the rest follows at once.
    const auto curveBefore = cacheRebuilds;
    refreshFromSnapshot (params, rate);

    if (cacheRebuilds != curveBefore)
        repaint();

    // The card, grid and response fill only change with the size or the curve, so they are copied from
    // images at one device pixel per pixel. While the curve moves from frame to frame (a handle being
    // dragged) rebuilding those images would cost more than drawing directly; they are rebuilt once it rests.
    const auto curveAtRest = cacheRebuilds == curveAtLastPaint;
    // During a drag each paint sees a new rebuild count and draws directly; the first paint that
    // finds the count unchanged rebuilds the images.
    curveAtLastPaint       = cacheRebuilds;
    const auto fromCache   = juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f)
                           && (isUnderlayCurrent() || curveAtRest) && ! getCardRegions().interior.isEmpty();
    lastPaintFromCache = fromCache;

    if (fromCache)
        paintUnderlayFromCache (g, plot, s);
    else
        paintUnderlay (g, plot, s);

    {
        // The scope ends before the handles are drawn: they and their badges may extend past the
        // plot, while the spectrum and the curve may not.
        juce::Graphics::ScopedSaveState clipState (g);
        g.reduceClipRegion (plotClip (plot));
        paintSpectrum (g, plot, s, params, rate);
        paintCurve (g);
    }

    // Each shape converts the clip for its own edges: the ones the repaint does not reach are skipped.
    const auto r       = handleRadius (s);
    const auto reaches = [&g] (juce::Rectangle<float> area)
    { return g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (2)); };

    // Tests with the largest radius paintHandle can draw, that of the active halo, so no part of
    // it is left out.
    if (reaches (circleAround (hpfHandlePos, r + 6.0f * s)))
        paintHandle (g, hpfHandlePos, r, s, true, hoverTarget == highPassTarget, params.hpfEnabled);

    if (reaches (circleAround (lpfHandlePos, r + 6.0f * s)))
        paintHandle (g, lpfHandlePos, r, s, false, hoverTarget == lowPassTarget, params.lpfEnabled);

    if (reaches (getBadgeBounds (true)))
        paintBadge (g, s, params.hpfFreq, params.hpfEnabled, true);

    if (reaches (getBadgeBounds (false)))
        paintBadge (g, s, params.lpfFreq, params.lpfEnabled, false);
    paintOverlay (g, plot, s, r);
}

juce::Rectangle<int> FrequencyGraph::plotClip (const PlotArea& plot)
{
    // Both paint's clip and the limit on the tick's repaint bands come from here, so they agree to
    // the pixel.
    return { juce::roundToInt (plot.left), juce::roundToInt (plot.top), juce::roundToInt (plot.width),
             juce::roundToInt (plot.height) };
}

FrequencyGraph::CardRegions FrequencyGraph::getCardRegions() const
{
    // The interior is fully covered by the card fill whatever lies behind the graph, so it can be copied;
    // the rounded corners and the half-covered outer ring are blended onto the editor. One pixel of
    // margin past the corner radius; all pieces are disjoint.
    const auto c = (int) std::ceil (0.5f + 12.0f * getDesignScale()) + 1;
    const auto w = getWidth();
    const auto h = getHeight();

    CardRegions regions;

    // Too small to split into pieces: the empty result makes paint draw directly and getOpaqueArea
    // report nothing.
    if (w <= 2 * c || h <= 2 * c)
        return regions;

    // The middle band must stay first in the list, as getOpaqueArea returns the first entry. At
    // scale 1 c is 14, so a card of 300 by 200 gives a band of 298 by 172 at (1, 14) and two
    // strips of 272 by 13 above and below it.
    regions.interior.add ({ 1, c, w - 2, h - 2 * c });
    regions.interior.add ({ c, 1, w - 2 * c, c - 1 });
    regions.interior.add ({ c, h - c, w - 2 * c, c - 1 });

    for (const auto& corner : { juce::Point<int> (0, 0), { w - c, 0 }, { 0, h - c }, { w - c, h - c } })
        regions.edge.add ({ corner.x, corner.y, c, c });

    regions.edge.add ({ c, 0, w - 2 * c, 1 });
    regions.edge.add ({ c, h - 1, w - 2 * c, 1 });
    regions.edge.add ({ 0, c, 1, h - 2 * c });
    regions.edge.add ({ w - 1, c, 1, h - 2 * c });
    return regions;
}

juce::Rectangle<int> FrequencyGraph::getOpaqueArea() const
{
    // Reports only the middle band, a single rectangle; the narrower strips are opaque too, but
    // leaving them out merely claims less.
    const auto regions = getCardRegions();
    return regions.interior.isEmpty() ? juce::Rectangle<int>() : regions.interior.getFirst();
}

void FrequencyGraph::updateUnderlayImages (const PlotArea& plot, float s)
{
    const auto w = juce::jmax (1, getWidth());
    const auto h = juce::jmax (1, getHeight());

    if (isUnderlayCurrent())
        return;

    // New images are needed only after a size change. A new curve redraws the underlay in place
    // and leaves cardEdge alone, since the card does not depend on the curve.
    if (underlay.getWidth() != w || underlay.getHeight() != h)
    {
        // Has no alpha channel and is not cleared, so its corners are undefined where the card
        // does not cover them. Only the interior pieces may be copied from it.
        underlay = juce::Image (juce::Image::RGB, w, h, false);

        // The card alone, with its translucent rounded corners, for the pieces the editor shows through.
        cardEdge = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics edgeContext (cardEdge);
        paintCard (edgeContext, s);
    }

    {
        juce::Graphics imageContext (underlay);
        paintUnderlay (imageContext, plot, s);
    }

    underlayValid = true;
}

void FrequencyGraph::paintUnderlayFromCache (juce::Graphics& g, const PlotArea& plot, float s)
{
    updateUnderlayImages (plot, s);
    const auto regions = getCardRegions();

    // Edge and interior pieces do not overlap, so the translucent edge is blended just once.
    for (const auto& piece : regions.edge)
        g.drawImageAt (cardEdge.getClippedImage (piece), piece.getX(), piece.getY());

    for (const auto& piece : regions.interior)
        g.drawImageAt (underlay.getClippedImage (piece), piece.getX(), piece.getY());
}

bool FrequencyGraph::isUnderlayCurrent() const noexcept
{
    // Uses the same minimum of 1 as the image's creation; without it a component of zero size
    // would never match its image.
    return underlayValid && underlay.getWidth() == juce::jmax (1, getWidth())
           && underlay.getHeight() == juce::jmax (1, getHeight());
}

juce::ColourGradient FrequencyGraph::spectrumGradient (const PlotArea& plot) const
{
    // Starts at -4 dB, just below the -3.5 dB that a full-scale spectrum reaches, so nearly the
    // whole gradient is used.
    return { Colors::graphSpectrumFillTop,
             plot.left,
             gainToY (-4.0f),
             Colors::graphSpectrumFillBottom,
             plot.left,
             plot.bottom,
             false };
}

void FrequencyGraph::paintCard (juce::Graphics& g, float s) const
{
    // The half-pixel inset leaves the outermost ring of pixels partly covered, which is why
    // getCardRegions puts that ring among the blended pieces.
    const juce::Rectangle<float> cardBounds (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                             juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    g.setColour (Colors::graphCardFill);
    g.fillRoundedRectangle (cardBounds, 12.0f * s);
    g.setColour (Colors::graphCardOutline);
    g.drawRoundedRectangle (cardBounds, 12.0f * s, 1.1f * s);
}

void FrequencyGraph::paintUnderlay (juce::Graphics& g, const PlotArea& plot, float s) const
{
    // Serves both the cached image and direct drawing, so it may contain only what changes with
    // the size or the curve; anything livelier would freeze in the image.
    paintCard (g, s);
    paintGrid (g, plot, s);

    if (fillPath.isEmpty())
        return;

    const auto fadeEndY = gainToY (-18.5f);
    juce::Graphics::ScopedSaveState fadeState (g);
    g.reduceClipRegion (plotClip (plot));

    // Below the gradient's end the fill is fully transparent: not filling there saves a large area.
    g.reduceClipRegion (
        juce::Rectangle<float> (plot.left, plot.top, plot.width, fadeEndY + 1.0f - plot.top).getSmallestIntegerContainer());
    g.setGradientFill (juce::ColourGradient (Colors::graphResponseFillTop, plot.left, plot.zeroY,
                                             Colors::graphResponseFillBottom, plot.left, fadeEndY, false));
    g.fillPath (fillPath);
}

void FrequencyGraph::paintGrid (juce::Graphics& g, const PlotArea& plot, float s) const
{
    const auto labelHeight = juce::jmax (28.0f * s, 14.0f);

    g.setFont (interFont (juce::jmax (24.5f * s, 10.0f)));

    for (auto d : dbGridValues)
    {
        const auto y = gainToY (d);

        // The pixel of tolerance keeps the 12 and -24 dB lines, which lie exactly on the edges and
        // could miss them by rounding.
        if (y < plot.top - 1.0f || y > plot.bottom + 1.0f)
            continue;

        // The label is centred on the same whole pixel row as the line, so the two stay aligned at
        // every size.
        const auto yi = std::floor (y);
        g.setColour (std::abs (d) < 0.01f ? Colors::graphZeroGridLine : Colors::graphGridLine);
        g.drawHorizontalLine ((int) yi, plot.left, plot.right);

        g.setColour (Colors::graphDbLabel);
        g.drawText (juce::String (juce::roundToInt (d)),
                    juce::Rectangle<int> ((int) (10.0f * s), (int) (yi - labelHeight / 2.0f), (int) (80.0f * s),
                                          (int) labelHeight),
                    juce::Justification::centredRight, true);
    }

    g.setColour (Colors::graphGridLine);

    for (auto f : frequencyLines)
    {
        const auto x = freqToX (f);

        if (x >= plot.left - 0.5f && x <= plot.right + 0.5f)
            g.drawVerticalLine (juce::roundToInt (x), plot.top, plot.bottom);
    }

    const auto labelWidth = (int) juce::jmax (64.0f * s, 34.0f);
    const auto labelY     = (int) plot.bottom + (int) (12.0f * s);
    g.setFont (interFont (juce::jmax (24.0f * s, 11.0f)));
    g.setColour (Colors::graphFrequencyLabel);

    for (auto f : frequencyLabels)
    {
        auto x = freqToX (f);

        if (x < plot.left - 1.0f || x > plot.right + 1.0f)
            continue;

        // The end labels are nudged right: clear of the dB labels on the left, onto the border line on the right.
        if (f <= 25.0f)
            x += 8.0f * s;
        else if (f >= 19000.0f)
            x += 10.0f * s;

        g.drawText (frequencyLabelText (f),
                    juce::Rectangle<int> (juce::roundToInt (x) - labelWidth / 2, labelY, labelWidth, (int) labelHeight),
                    juce::Justification::centred, true);
    }

    g.setColour (Colors::graphGridLine);
    g.drawVerticalLine (juce::roundToInt (plot.right), plot.top, plot.bottom);
}

bool FrequencyGraph::isSpectrumCurrent (const PlotArea& plot, double rate) const noexcept
{
    // The rebuild counter already covers the plot's top and the filter settings, as a change in
    // either rebuilds the curve.
    return spectrumBinsVersion == binsVersion && spectrumCurveRebuilds == cacheRebuilds && sameBits (spectrumRate, rate)
           && sameBits (spectrumLeft, plot.left) && sameBits (spectrumBottom, plot.bottom)
           && (int) spectrumYs.size() == juce::jmax ((int) plot.width, 0);
}

void FrequencyGraph::buildSpectrumPoints (const PlotArea& plot, const FilterParams& params, double rate)
{
    const auto n = juce::jmax ((int) plot.width, 0);
    // Keeps one y for every column, for the tick to compare with the previous outline, while
    // spectrumPoints holds only the joined points that are drawn.
    spectrumYs.resize ((size_t) n);
    spectrumPoints.clear();
    // Recorded before the early return, so a plot too narrow to draw counts as current too.
    spectrumBinsVersion   = binsVersion;
    spectrumCurveRebuilds = cacheRebuilds;
    spectrumRate          = rate;
    spectrumLeft          = plot.left;
    spectrumBottom        = plot.bottom;

    if (n < 3)
        return;

    // Which bins each column spans depends only on the rate and the plot, not on the spectrum.
    if (! sameBits (columnSpansRate, rate) || ! sameBits (columnSpansLeft, plot.left) || (int) columnSpans.size() != n)
    {
        columnSpans.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
            columnSpans[(size_t) i] = getColumnSpan (plot.left + (float) i, rate);

        // The left edge is proportional to the design scale, so it also stands for the plot's
        // width, on which the frequency of each column depends.
        columnSpansRate = rate;
        columnSpansLeft = plot.left;
    }

    // Silent or capped stretches lie flat on the bottom edge and become one segment each.
    StraightRunJoiner thinned;
    auto keep = [this] (juce::Point<float> point) { spectrumPoints.push_back (point); };

    for (int i = 0; i < n; ++i)
    {
        const auto x           = plot.left + (float) i;
        // The lower of the two wins: under a curve at -10 dB, a peak of 0.5 shows at its own
        // -13.75 dB, while a peak of 1 is cut from -3.5 to -10.35 dB.
        const auto shown       = juce::jmin (getCachedResponseDbAtX (x, plot, params, rate) - spectrumUnderCurve,
                                             getSpectrumPeak (columnSpans[(size_t) i]) * spectrumSpanDb + spectrumBottomDb);
        // Where the curve falls below -24 dB the spectrum lies on the bottom edge instead of
        // leaving the plot.
        const auto dB          = juce::jlimit (spectrumBottomDb, handleMaxDb, shown);
        const auto y           = gainToY (dB, plot);
        spectrumYs[(size_t) i] = y;
        thinned.add ({ x, y }, keep);
    }

    thinned.finish (keep);
}

void FrequencyGraph::paintSpectrum (juce::Graphics& g, const PlotArea& plot, float s, const FilterParams& params,
                                    double rate)
{
    // A paint can arrive before the first tick.
    if (! binsSeeded)
        seedSmoothedBinsFromRaw();

    // The same limit as in buildSpectrumPoints, which leaves no points for a narrower plot.
    if ((int) plot.width < 3)
        return;

    // The tick builds the outline; paints between ticks reuse it.
    if (! isSpectrumCurrent (plot, rate))
        buildSpectrumPoints (plot, params, rate);

    buildSpectrumPaths (plot);

    g.setGradientFill (spectrumGradient (plot));
    g.fillPath (spectrumFill);
    g.setColour (Colors::graphSpectrumEdge);
    // The margin in repaintWhatTheTickChanged is sized for this width; a wider stroke needs a
    // wider margin there, or a moving outline leaves traces behind.
    g.strokePath (spectrumOutline, juce::PathStrokeType (0.9f * s, juce::PathStrokeType::mitered));
}

void FrequencyGraph::buildSpectrumPaths (const PlotArea& plot)
{
    // The fill runs down to both bottom corners, while the outline stays open, so no edge line is
    // drawn along the bottom or the sides.
    spectrumFill.clear();
    spectrumOutline.clear();
    spectrumFill.startNewSubPath (plot.left, plot.bottom);

    for (size_t i = 0; i < spectrumPoints.size(); ++i)
    {
        spectrumFill.lineTo (spectrumPoints[i]);

        if (i == 0)
            spectrumOutline.startNewSubPath (spectrumPoints[i]);
        else
            spectrumOutline.lineTo (spectrumPoints[i]);
    }

    spectrumFill.lineTo (plot.right, plot.bottom);
}

void FrequencyGraph::paintCurve (juce::Graphics& g) const
{
    if (curvePath.isEmpty())
        return;

    // The wider glow goes first, so the line covers its middle.
    g.setColour (Colors::graphCurveGlow);
    g.fillPath (curveGlowOutline);
    g.setColour (Colors::graphCurve);
    g.fillPath (curveLineOutline);
}

void FrequencyGraph::paintHandle (juce::Graphics& g, juce::Point<float> p, float r, float s, bool isHighPass,
                                  bool hovered, bool enabled) const
{
    // A dragged handle stays lit even when the mouse has moved off it.
    const auto active = hovered || dragTarget == (isHighPass ? highPassTarget : lowPassTarget);

    if (enabled)
    {
        g.setColour (active ? Colors::graphHandleHaloActive : Colors::graphHandleHalo);
        // The larger radius here must not exceed the one paint uses to decide whether the handle
        // needs drawing.
        g.fillEllipse (circleAround (p, active ? r + 6.0f * s : r + 3.5f * s));
        g.setColour (Colors::graphHandleBody);
        g.fillEllipse (circleAround (p, r));
        g.setColour (Colors::graphHandleRing);
        g.drawEllipse (circleAround (p, r), juce::jmax (2.2f * s, 1.8f));
        g.setColour (Colors::graphHandleDot);
        g.fillEllipse (circleAround (p, juce::jmax (5.5f * s, 3.0f)));
        return;
    }

    g.setColour (Colors::graphDisabledHandleBody);
    g.fillEllipse (circleAround (p, r));
    g.setColour (active ? Colors::graphDisabledRingActive : Colors::graphDisabledRingIdle);
    g.drawEllipse (circleAround (p, r), juce::jmax (1.6f * s, 1.3f));
    g.setColour (active ? Colors::graphDisabledDotActive : Colors::graphDisabledDotIdle);
    g.fillEllipse (circleAround (p, juce::jmax (4.0f * s, 2.5f)));
}

void FrequencyGraph::paintBadge (juce::Graphics& g, float s, float hz, bool enabled, bool isHighPass) const
{
    const auto bounds = getBadgeBounds (isHighPass);
    const auto corner = 3.5f * s;

    g.setColour (enabled ? Colors::graphBadgeFillOn : Colors::graphBadgeFillOff);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (enabled ? Colors::graphBadgeOutlineOn : Colors::graphBadgeOutlineOff);
    g.drawRoundedRectangle (bounds, corner, enabled ? 0.8f * s : 0.7f * s);

    // Must match the text height that getBadgeBounds reserves.
    g.setFont (interFont (juce::jmax (13.5f * s, 11.0f), juce::Font::bold));
    g.setColour (enabled ? Colors::graphBadgeTextOn : Colors::graphBadgeTextOff);
    g.drawText (ParameterText::frequencyText (hz), bounds.toNearestInt(), juce::Justification::centred, true);
}

void FrequencyGraph::paintOverlay (juce::Graphics& g, const PlotArea& plot, float s, float r) const
{
    const auto remainingMs = overlayExpiryMs - juce::Time::currentTimeMillis();

    if (remainingMs <= 0 || overlayText.isEmpty())
        return;

    const auto font = interFont (juce::jmax (15.0f * s, 12.0f), juce::Font::bold);
    // With 1200 ms in all, the overlay stays fully visible for 900 ms and then fades evenly; at
    // 150 ms left it is at half strength.
    const auto fade = juce::jlimit (0.0f, 1.0f, (float) remainingMs / overlayFadeMs);
    const auto boxW = font.getStringWidthFloat (overlayText) + 20.0f * s;
    const auto boxH = font.getHeight() + 10.0f * s;

    // The low limit wins if the box is larger than the plot, so the start of the text stays
    // visible.
    const auto limited = [] (float value, float low, float high) { return value < low ? low : juce::jmin (value, high); };
    const auto x       = limited (overlayAnchor.x - boxW / 2.0f, plot.left + 4.0f * s, plot.right - boxW - 4.0f * s);
    // Sits below the handle, clear of the badge, which rests above it.
    const auto y       = limited (overlayAnchor.y + r + 10.0f * s, plot.top + 4.0f * s, plot.bottom - boxH - 4.0f * s);
    const juce::Rectangle<float> box (x, y, boxW, boxH);

    g.setColour (Colors::graphOverlayFill.withMultipliedAlpha (fade));
    g.fillRoundedRectangle (box, 6.0f * s);
    g.setColour (Colors::graphOverlayOutline.withMultipliedAlpha (fade));
    g.drawRoundedRectangle (box, 6.0f * s, 1.2f * s);
    g.setFont (font);
    g.setColour (Colors::graphOverlayText.withMultipliedAlpha (fade));
    g.drawText (overlayText, box.toNearestInt(), juce::Justification::centred, false);
}
} // namespace Tolvane
