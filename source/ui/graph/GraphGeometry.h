#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Tolvane
{
/** Where everything sits on the graph at its current size: the plot and its axes (log frequency across,
    dB up), value <-> pixel conversions, the handles, their badges and the card's opaque interior. */
class GraphGeometry
{
public:
    /** What a position lies over: nothing, the high-pass or the low-pass handle (or its badge). */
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

    /** The card's pieces: the interior its fill covers opaquely, the rounded corners and outer ring it does not. */
    struct CardRegions
    {
        juce::Array<juce::Rectangle<int>> interior, edge;
    };

    static constexpr float designWidth  = 1435.0f;
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float handleMinDb  = -24.0f;
    static constexpr float handleMaxDb  = 12.0f;

    //==============================================================================
    /** Sets the graph's size in pixels. */
    void setSize (int newWidth, int newHeight) noexcept;

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    /** The plot rectangle for the current size. */
    PlotArea getPlotArea() const noexcept;

    /** The plot rectangle in whole pixels, the clip of every layer drawn inside it. */
    juce::Rectangle<int> getPlotClip() const noexcept;

    /** The width this graph's sizes scale by: width / 1435. */
    float getDesignScale() const noexcept;

    /** Pixel column of a frequency, clamped to the plot. */
    float freqToX (float hz) const noexcept;

    /** Frequency at a pixel column, clamped to 20 Hz ... 20 kHz. */
    float xToFreq (float x) const noexcept;

    /** Pixel row of a gain in dB (+12 at the top edge, -24 at the bottom); not clamped. */
    float gainToY (float dB) const noexcept;

    /** As gainToY, for a plot area worked out once for a whole row of columns. */
    static float gainToY (float dB, const PlotArea& plot) noexcept;

    /** Gain in dB at a pixel row. */
    float yToGain (float y) const noexcept;

    //==============================================================================
    /** The radius a handle is drawn with. */
    float getHandleRadius() const noexcept;

    /** Where a handle sits: at its cut-off, on the curve's level there held inside -24 ... +12 dB. */
    juce::Point<float> handlePointAt (float hz, float responseDb) const noexcept;

    /** Moves both handles. */
    void setHandlePositions (juce::Point<float> highPass, juce::Point<float> lowPass) noexcept;

    juce::Point<float> getHandlePosition (bool isHighPass) const noexcept { return isHighPass ? hpfHandle : lpfHandle; }

    /** The circle around a handle that takes the mouse (and holds its keyboard stand-in). */
    juce::Rectangle<float> getHandleHitArea (bool isHighPass) const noexcept;

    /** Widens the badges that also name their filter's placement ("150 Hz · S"). */
    void setBadgesNamePlacements (bool highPass, bool lowPass) noexcept;

    /** The frequency badge above a handle; badges that would touch are stacked, the high-pass one on top. */
    juce::Rectangle<float> getBadgeBounds (bool isHighPass) const noexcept;

    /** Which handle or badge lies under a position; the high-pass wins overlaps. */
    int getTargetUnderMouse (juce::Point<float> position) const noexcept;

    /** The card's opaque interior and its translucent edge, as disjoint rectangles. */
    CardRegions getCardRegions() const;

private:
    float getHitRadius() const noexcept;

    int width = 0, height = 0;
    juce::Point<float> hpfHandle, lpfHandle;
    bool hpfBadgeNamesPlacement = false, lpfBadgeNamesPlacement = false;
};

/** A circle's bounding box. */
inline juce::Rectangle<float> circleAround (juce::Point<float> centre, float radius) noexcept
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace Tolvane
