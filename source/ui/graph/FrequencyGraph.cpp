#include "FrequencyGraph.h"

#include "core/ParameterTable.h"
#include "ui/PictureSend.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace Tolvane
{
namespace
{
namespace ID = ParameterIDs;

constexpr double tickPeriodMs = 1000.0 / 40.0;
constexpr int dirtyBands      = 2;

template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
} // namespace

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
      sampleRateProvider (std::move (rateProvider)),
      trace (analyserToUse, geometry),
      interaction (*this, tree, geometry)
{
    setRepaintsOnMouseActivity (true);

    for (auto* zone : { &hpfFocusZone, &lpfFocusZone })
    {
        const auto target = zone == &hpfFocusZone ? GraphGeometry::highPassTarget : GraphGeometry::lowPassTarget;
        zone->onKey       = [this, target] (const juce::KeyPress& key) { return interaction.handleKey (target, key); };
        zone->setExplicitFocusOrder (target);
        zone->getProperties().set ("roundFocusRing", true);
        addAndMakeVisible (*zone);
    }

    startTimerHz (40);
}

FrequencyGraph::~FrequencyGraph()
{
    stopTimer();
    interaction.endCurrentGesture();
}

void FrequencyGraph::setDeltaStateProviders (std::function<bool()> deltaActive,
                                             std::function<AuditionFocus()> auditionFocus)
{
    deltaActiveProvider   = std::move (deltaActive);
    auditionFocusProvider = std::move (auditionFocus);
    response.invalidate();
}

void FrequencyGraph::setShowsRemovedSpectrum (bool shows)
{
    removedSpectrumShown = shows;
    trace.setBuildsRemovedBand (shows);
    repaint();
}

//==============================================================================
double FrequencyGraph::getValidatedSampleRate() const
{
    return ResponseModel::validateRate (sampleRateProvider ? sampleRateProvider() : ResponseModel::fallbackRate);
}

bool FrequencyGraph::isDeltaActive() const
{
    return deltaActiveProvider ? deltaActiveProvider() : false;
}

FilterParams FrequencyGraph::getSnapshotParams() const
{
    auto p           = ID::makeFilterParams (ID::currentValues (parameters));
    p.auditionFocus  = auditionFocusProvider ? auditionFocusProvider() : AuditionFocus::HighPass;
    p.oversampling2x = false;
    return p;
}

float FrequencyGraph::getDisplayResponseDbAtFrequency (float hz) const
{
    return ResponseModel::evaluateDisplayResponseDb (getSnapshotParams(), hz, getValidatedSampleRate(), isDeltaActive());
}

void FrequencyGraph::updateCurveCache (const FilterParams& params, double sampleRate)
{
    response.update (params, sampleRate, isDeltaActive());
}

void FrequencyGraph::updateHandlePositions (const FilterParams& params, double sampleRate)
{
    const auto delta    = isDeltaActive();
    const auto handleAt = [&] (float hz)
    { return geometry.handlePointAt (hz, ResponseModel::evaluateDisplayResponseDb (params, hz, sampleRate, delta)); };

    geometry.setHandlePositions (handleAt (params.hpfFreq), handleAt (params.lpfFreq));
    geometry.setBadgesNamePlacements (params.hpfPlacement != StereoPlacement::Stereo,
                                      params.lpfPlacement != StereoPlacement::Stereo);

    // Each stand-in covers its handle's hit circle, so the focus ring rings the handle.
    hpfFocusZone.setBounds (geometry.getHandleHitArea (true).getSmallestIntegerContainer());
    lpfFocusZone.setBounds (geometry.getHandleHitArea (false).getSmallestIntegerContainer());
}

float FrequencyGraph::getSpectrumDisplayDbAtX (float x, const FilterParams& params, double sampleRate) const
{
    return trace.getDisplayDbAtX (x, response.getCachedResponseDbAtX (x, params, sampleRate), sampleRate);
}

void FrequencyGraph::refreshFromSnapshot (const FilterParams& params, double sampleRate)
{
    updateCurveCache (params, sampleRate);
    updateHandlePositions (params, sampleRate);
}

//==============================================================================
void FrequencyGraph::timerCallback()
{
    const auto rate = getValidatedSampleRate();
    analyser.update (rate);
    trace.advance();

    const auto params = getSnapshotParams();
    refreshFromSnapshot (params, rate);
    trace.build (response, params, rate);
    repaintWhatTheTickChanged (params);
    scheduleNextTick();

    if (onRefresh)
        onRefresh();
}

void FrequencyGraph::repaintWhatTheTickChanged (const FilterParams& params)
{
    FrameState frame;
    frame.hpfHandle        = geometry.getHandlePosition (true);
    frame.lpfHandle        = geometry.getHandlePosition (false);
    frame.hpfFreq          = params.hpfFreq;
    frame.lpfFreq          = params.lpfFreq;
    frame.hpfEnabled       = params.hpfEnabled;
    frame.lpfEnabled       = params.lpfEnabled;
    frame.overlayShown     = interaction.isOverlayShown (juce::Time::currentTimeMillis());
    frame.paintedFromCache = painter.didLastPaintUseCache();
    frame.curveRebuilds    = response.getCacheRebuildCount();
    frame.hoverTarget      = interaction.getHoverTarget();
    frame.dragTarget       = interaction.getDragTarget();
    frame.width            = getWidth();
    frame.height           = getHeight();

    const auto onlySpectrumMoved = previousFrameValid && frame == previousFrame && ! frame.overlayShown
                                   && previousSpectrumRows.size() == trace.getColumnRows().size()
                                   && previousRemovedTops.size() == trace.getRemovedTopRows().size();
    previousFrame      = frame;
    previousFrameValid = true;
    lastTickRepaintArea.clear();

    if (onlySpectrumMoved)
        addSpectrumBands();
    else
        lastTickRepaintArea.add (getLocalBounds());

    previousSpectrumRows = trace.getColumnRows();
    previousRemovedTops  = trace.getRemovedTopRows();

    for (const auto& area : lastTickRepaintArea)
        repaint (area);
}

void FrequencyGraph::addSpectrumBands()
{
    // Below both the old and the new outline the spectrum's fill is the same, above both nothing of it is
    // drawn: only the band between them changes. Side-by-side rectangles follow the band down the spectrum's
    // slope, with less area for the window to clear, copy and send to the display, but each costs it a blit of
    // its own and a walk along the whole outline: two halves measured best (a quarter less area). The margin
    // covers the outline's width, its mitred corners (at most three widths long) and the anti-aliasing; a
    // pixel is reached by the columns within the margin either side of it.
    // The removed band, when shown, reaches from the outline up to the spectrum's own rows.
    const auto& rows   = trace.getColumnRows();
    const auto& tops   = trace.getRemovedTopRows();
    const auto hasTops = ! tops.empty();
    const auto n       = (int) rows.size();
    const auto margin  = (int) std::ceil (4.0f * geometry.getDesignScale()) + 2;
    const auto reach   = margin + 2;
    const auto columns = juce::jmax (1, (n + dirtyBands - 1) / dirtyBands);
    const auto left    = (int) std::floor (geometry.getPlotArea().left);
    const auto clip    = geometry.getPlotClip();

    // A column counts where it moved or where the segment to a neighbour that moved starts.
    const auto movedAt = [this, &rows, &tops, hasTops, n] (int i)
    {
        return i >= 0 && i < n
               && (! sameBits (previousSpectrumRows[(size_t) i], rows[(size_t) i])
                   || (hasTops && ! sameBits (previousRemovedTops[(size_t) i], tops[(size_t) i])));
    };

    for (int start = 0; start < n; start += columns)
    {
        const auto end = juce::jmin (n, start + columns);
        auto changed   = false;
        auto highest   = std::numeric_limits<float>::max();
        auto lowest    = std::numeric_limits<float>::lowest();

        for (int i = juce::jmax (0, start - reach); i <= juce::jmin (n - 1, end + reach); ++i)
        {
            if (! (movedAt (i) || movedAt (i - 1) || movedAt (i + 1)))
                continue;

            changed = true;
            highest = juce::jmin (highest, previousSpectrumRows[(size_t) i], rows[(size_t) i]);

            if (hasTops)
                highest = juce::jmin (highest, previousRemovedTops[(size_t) i], tops[(size_t) i]);

            lowest = juce::jmax (lowest, previousSpectrumRows[(size_t) i], rows[(size_t) i]);
        }

        if (! changed)
            continue;

        // Side by side without overlapping: the outermost ones reach past the plot and are clipped.
        const auto x0   = left + (start == 0 ? -reach : start);
        const auto x1   = left + (end == n ? n + reach : end);
        const auto y0   = (int) std::floor (highest) - margin;
        const auto y1   = (int) std::ceil (lowest) + margin;
        const auto band = juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0).getIntersection (clip);

        if (! band.isEmpty())
            lastTickRepaintArea.add (band);
    }
}

void FrequencyGraph::scheduleNextTick()
{
    if (! isTimerRunning())
        return;

    // The framework's timer counts each period from the callback, so late callbacks add up and 40 Hz
    // becomes 38 or 39: aim every tick at a fixed grid instead, and start over after a long stall.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    nextTickDueMs  = (nextTickDueMs > 0.0 && now - nextTickDueMs < tickPeriodMs) ? nextTickDueMs + tickPeriodMs
                                                                                 : now + tickPeriodMs;
    startTimer (juce::jmax (1, (int) std::lround (nextTickDueMs - now)));
}

//==============================================================================
void FrequencyGraph::resized()
{
    geometry.setSize (getWidth(), getHeight());
    response.invalidate();
    refreshFromSnapshot (getSnapshotParams(), getValidatedSampleRate());
}

juce::Rectangle<int> FrequencyGraph::getOpaqueArea() const
{
    const auto regions = geometry.getCardRegions();
    return regions.interior.isEmpty() ? juce::Rectangle<int>() : regions.interior.getFirst();
}

void FrequencyGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! interaction.mouseWheelMove (e, wheel))
        Component::mouseWheelMove (e, wheel);
}

void FrequencyGraph::paint (juce::Graphics& g)
{
    const auto rate   = getValidatedSampleRate();
    const auto params = getSnapshotParams();

    // A change since the last tick may be painted here within a partial area only: the rest follows at once.
    const auto curveBefore = response.getCacheRebuildCount();
    refreshFromSnapshot (params, rate);

    if (response.getCacheRebuildCount() != curveBefore)
        repaint();

    // The tick builds the outline; paints between ticks reuse it.
    if (! trace.areBinsSeeded())
        trace.seedSmoothedBinsFromRaw();

    if (! trace.isCurrent (response, rate))
        trace.build (response, params, rate);

    painter.paint (g, params);
    sendPaintedPictureSoon();
}
} // namespace Tolvane
