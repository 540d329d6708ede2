#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace Tolvane
{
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
        if (! hasAnchor)
        {
            anchor     = p;
            hasAnchor  = true;
            hasPending = false;
            emit (p);
            return;
        }

        auto slope = slopeTo (p);

        if (hasPending && ! isRunSlope (slope))
        {
            emit (pending);
            anchor     = pending;
            hasPending = false;
            slope      = slopeTo (p);
        }

        if (! hasPending)
            runSlope = slope;

        pending    = p;
        hasPending = true;
    }

    /** Passes the last point still held back. */
    template <typename Emit>
    void finish (Emit&& emit)
    {
        if (hasPending)
            emit (pending);

        hasPending = false;
    }

private:
    bool isRunSlope (float slope) const noexcept { return std::memcmp (&slope, &runSlope, sizeof slope) == 0; }
    float slopeTo (juce::Point<float> p) const noexcept { return (p.y - anchor.y) / (p.x - anchor.x); }

    juce::Point<float> anchor, pending;
    float runSlope  = 0.0f;
    bool hasAnchor  = false;
    bool hasPending = false;
};
} // namespace Tolvane
