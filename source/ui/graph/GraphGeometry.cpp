/*
 * Maps frequency and gain to pixels and back, and places the handles, their badges and the card's
 * pieces on the same scale. It stores just the size, two handle points and two badge flags, and
 * works the rest out from them at each call. Handle points are kept in pixels, so after setSize
 * they must be set again before badges or hit areas are asked for.
 */
#include "GraphGeometry.h"

#include <cmath>

namespace Tolvane
{
namespace
{
constexpr float zeroLineFraction = 0.34244373f; // 213 / 622 as a float
} // namespace

void GraphGeometry::setSize (int newWidth, int newHeight) noexcept
{
    width  = newWidth;
    height = newHeight;
}

// Margins scale with the width alone, so a wide but very low graph gives a plot height of zero or
// less, which the conversions below check for. At scale 1 and height 715 the plot runs from 37 to
// 659, with the 0 dB line at 37 + 213 = 250.
GraphGeometry::PlotArea GraphGeometry::getPlotArea() const noexcept
{
    const auto s = getDesignScale();
    PlotArea plot {};
    plot.left   = 104.0f * s;
    plot.right  = 1376.0f * s;
    plot.top    = 37.0f * s;
    plot.bottom = (float) height - 56.0f * s;
    plot.width  = plot.right - plot.left;
    plot.height = plot.bottom - plot.top;
    plot.zeroY  = plot.top + zeroLineFraction * plot.height;
    return plot;
}

juce::Rectangle<int> GraphGeometry::getPlotClip() const noexcept
{
    const auto plot = getPlotArea();
    return { juce::roundToInt (plot.left), juce::roundToInt (plot.top), juce::roundToInt (plot.width),
             juce::roundToInt (plot.height) };
}

float GraphGeometry::getDesignScale() const noexcept
{
    return (float) width / designWidth;
}

float GraphGeometry::freqToX (float hz) const noexcept
{
    const auto plot = getPlotArea();

    if (hz <= minFrequency || plot.width <= 0.0f)
        return plot.left;

    if (hz >= maxFrequency)
        return plot.right;

    // The axis spans three decades, so ten times minFrequency lands a third of the way across.
    return plot.left + plot.width * std::log10 (hz / minFrequency) / 3.0f;
}

float GraphGeometry::xToFreq (float x) const noexcept
{
    const auto plot = getPlotArea();

    if (x <= plot.left || plot.width <= 0.0f)
        return minFrequency;

    if (x >= plot.left + plot.width)
        return maxFrequency;

    // Inverse of freqToX: halfway across gives the square root of 1000, about 31.6 times
    // minFrequency.
    return minFrequency * std::pow (1000.0f, (x - plot.left) / plot.width);
}

float GraphGeometry::gainToY (float dB) const noexcept
{
    return gainToY (dB, getPlotArea());
}

// The two sides of 0 dB have their own slopes: +12 dB meets the plot's top and -24 dB its bottom.
// Values beyond are not clamped and land outside the plot. With the line at 250 and the top at 37,
// +6 dB gives 143.5.
float GraphGeometry::gainToY (float dB, const PlotArea& plot) noexcept
{
    if (plot.height <= 0.0f)
        return plot.top;

    if (dB >= 0.0f)
        return plot.zeroY + (dB / -12.0f) * (plot.zeroY - plot.top);

    return plot.zeroY + (dB / -24.0f) * (plot.bottom - plot.zeroY);
}

float GraphGeometry::yToGain (float y) const noexcept
{
    const auto plot = getPlotArea();

    if (plot.height <= 0.0f)
        return 0.0f;

    // The small floor keeps the division finite when the plot is almost flat; the result is not
    // limited, so a point above the plot reads more than 12 dB.
    if (y <= plot.zeroY)
        return (plot.zeroY - y) * 12.0f / juce::jmax (plot.zeroY - plot.top, 0.00001f);

    return (y - plot.zeroY) * -24.0f / juce::jmax (plot.bottom - plot.zeroY, 0.00001f);
}

//==============================================================================
float GraphGeometry::getHandleRadius() const noexcept
{
    return juce::jmax (10.0f * getDesignScale(), 6.0f);
}

float GraphGeometry::getHitRadius() const noexcept
{
    // The floor keeps a handle easy to grab on a small graph: at scale 0.5 it is drawn with radius
    // 6 but caught within 13.
    return juce::jmax (10.0f * getDesignScale(), 7.0f) + 6.0f;
}

juce::Point<float> GraphGeometry::handlePointAt (float hz, float responseDb) const noexcept
{
    const auto plot = getPlotArea();
    // Only the height is limited to the handle range, so a handle leaves a curve that runs beyond
    // it but keeps its frequency.
    const auto y    = plot.height > 0.0f ? gainToY (juce::jlimit (handleMinDb, handleMaxDb, responseDb)) : plot.top;
    return { freqToX (hz), y };
}

void GraphGeometry::setHandlePositions (juce::Point<float> highPass, juce::Point<float> lowPass) noexcept
{
    hpfHandle = highPass;
    lpfHandle = lowPass;
}

juce::Rectangle<float> GraphGeometry::getHandleHitArea (bool isHighPass) const noexcept
{
    return circleAround (getHandlePosition (isHighPass), getHitRadius());
}

// Both badges are laid out whichever is asked for, because each one's place can depend on the
// other's.
juce::Rectangle<float> GraphGeometry::getBadgeBounds (bool isHighPass) const noexcept
{
    const auto s    = getDesignScale();
    const auto plot = getPlotArea();
    const auto r    = getHandleRadius();
    const auto w    = juce::jmax (58.0f * s, 48.0f);
    const auto wide = juce::jmax (82.0f * s, 68.0f); // room for " · S" after the frequency
    const auto h    = 6.0f * s + juce::jmax (13.5f * s, 11.0f);
    const auto topY = plot.top + 2.0f * s;
    const auto sep  = 2.0f * s; // the least space kept between two badges

    const auto restingBounds = [&] (juce::Point<float> anchor, bool namesPlacement)
    {
        const auto badgeWidth = namesPlacement ? wide : w;
        auto x                = anchor.x - badgeWidth / 2.0f;
        x                     = x < plot.left ? plot.left : juce::jmin (x, plot.right - badgeWidth);
        return juce::Rectangle<float> (x, juce::jmax (anchor.y - r - h - 4.0f * s, topY), badgeWidth, h);
    };

    auto hpf = restingBounds (hpfHandle, hpfBadgeNamesPlacement);
    auto lpf = restingBounds (lpfHandle, lpfBadgeNamesPlacement);

    // Badges that would touch are stacked, the high-pass one on top, whatever the handles' heights:
    // the high-pass badge goes just above the low-pass one, and where the plot's top leaves no room
    // for that, the low-pass badge moves down under it instead.
    if (hpf.getRight() + sep > lpf.getX() && lpf.getRight() + sep > hpf.getX()
        && std::abs (hpf.getY() - lpf.getY()) < h + sep)
    {
        // At scale 1 a badge is 19.5 high and topY is 39. Two resting at 216.5 end at 195 and
        // 216.5; two resting at 39 end at 39 and 60.5. The low-pass line reads the high-pass
        // result, so the order matters.
        hpf.setY (juce::jmax (topY, juce::jmin (hpf.getY(), lpf.getY() - h - sep)));
        lpf.setY (juce::jmax (lpf.getY(), hpf.getBottom() + sep));
    }

    return isHighPass ? hpf : lpf;
}

void GraphGeometry::setBadgesNamePlacements (bool highPass, bool lowPass) noexcept
{
    hpfBadgeNamesPlacement = highPass;
    lpfBadgeNamesPlacement = lowPass;
}

int GraphGeometry::getTargetUnderMouse (juce::Point<float> position) const noexcept
{
    const auto hitRadius = getHitRadius();

    // The high-pass handle is tested first and wins where the two overlap.
    for (const auto isHighPass : { true, false })
        if (position.getDistanceFrom (getHandlePosition (isHighPass)) <= hitRadius
            || getBadgeBounds (isHighPass).expanded (2.0f).contains (position))
            return isHighPass ? highPassTarget : lowPassTarget;

    return noTarget;
}

GraphGeometry::CardRegions GraphGeometry::getCardRegions() const
{
    // The interior is fully covered by the card fill whatever lies behind the graph, so it can be copied;
    // the rounded corners and the half-covered outer ring are blended onto the editor. One pixel of
    // margin past the corner radius; all pieces are disjoint.
    const auto c = (int) std::ceil (0.5f + 12.0f * getDesignScale()) + 1;
    const auto w = width;
    const auto h = height;

    CardRegions regions;

    // Too small for two corners side by side or stacked: both lists stay empty, and callers must
    // cope with that.
    if (w <= 2 * c || h <= 2 * c)
        return regions;

    // The large middle band has to go in first: FrequencyGraph::getOpaqueArea takes the first
    // interior piece as its opaque area. At scale 1, c is 14, so a 1000 by 600 card gives a band
    // 998 by 572.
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
} // namespace Tolvane
