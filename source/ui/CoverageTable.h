#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Tolvane
{
/** The anti-aliased coverage of a filled path within an area of pixel rows, worked out exactly as the
    framework's software renderer works it out (its edge table: each edge stepped down in 1/256 of a row
    with x taken at the middle of each step, non-zero winding, levels of 0 ... 255), so that what a caller
    paints with it matches Graphics::fillPath pixel for pixel. Unlike the framework's table it keeps its
    storage from one use to the next, and it sorts each row's edges in about one pass where a path runs out
    to its rightmost point and back, as a stroked line does: the edges of each leg arrive nearly in order, so
    the legs are sorted on their own and merged. That is what a long outline redrawn 40 times a second needs.
    Paths are taken in the caller's pixel coordinates. */
class CoverageTable
{
public:
    /** Starts over for the rows and columns of `area`, keeping the storage. */
    void reset (juce::Rectangle<int> area);

    /** Adds the edges of a path (its sub-paths closed), cut to the area as the framework cuts them. */
    void addPath (const juce::Path& path);

    /** Adds the edges of the closed polygon through `count` vertices, as addPath does for a path of straight
        lines through them, without building one. */
    void addPolygon (const juce::Point<float>* vertices, size_t count);

    /** Turns the edges into levels; call once after the paths are added, before iterate. */
    void finish();

    /** Calls back for each covered pixel and run, as juce::EdgeTable::iterate does: setEdgeTableYPos (y),
        handleEdgeTablePixel (x, level), handleEdgeTablePixelFull (x), handleEdgeTableLine (x, width, level)
        and handleEdgeTableLineFull (x, width). */
    template <typename Callback>
    void iterate (Callback& callback) const
    {
        for (int row = 0; row < bounds.getHeight(); ++row)
        {
            const auto& items = rows[(size_t) row];

            if (items.size() < 2)
                continue;

            callback.setEdgeTableYPos (bounds.getY() + row);
            iterateRow (callback, items);
        }
    }

private:
    struct Item
    {
        int x, level;
    };

    struct Segment
    {
        float x1, y1, x2, y2;
    };

    void addSegments();
    void addSegment (const Segment& segment, std::vector<std::vector<Item>>& legRows);
    static void sortNearlyInOrder (std::vector<Item>& items);

    template <typename Callback>
    static void iterateRow (Callback& callback, const std::vector<Item>& items)
    {
        auto x                = items.front().x;
        auto levelAccumulator = 0;

        for (size_t i = 0; i + 1 < items.size(); ++i)
        {
            const auto level    = items[i].level;
            const auto endX     = items[i + 1].x;
            const auto endOfRun = endX / scale;

            if (endOfRun == x / scale)
            {
                levelAccumulator += (endX - x) * level;
            }
            else
            {
                levelAccumulator += (0x100 - (x & 0xff)) * level;
                levelAccumulator /= scale;
                x /= scale;

                if (levelAccumulator > 0)
                {
                    if (levelAccumulator >= 255)
                        callback.handleEdgeTablePixelFull (x);
                    else
                        callback.handleEdgeTablePixel (x, levelAccumulator);
                }

                if (level > 0)
                {
                    const auto numPix = endOfRun - ++x;

                    if (numPix > 0)
                        callback.handleEdgeTableLine (x, numPix, level);
                }

                levelAccumulator = (endX & 0xff) * level;
            }

            x = endX;
        }

        levelAccumulator /= scale;

        if (levelAccumulator > 0)
        {
            x /= scale;

            if (levelAccumulator >= 255)
                callback.handleEdgeTablePixelFull (x);
            else
                callback.handleEdgeTablePixel (x, levelAccumulator);
        }
    }

    static constexpr int scale = 256;

    juce::Rectangle<int> bounds;
    std::vector<std::vector<Item>> rows, returnRows; // per row: the way out and the way back
    std::vector<Segment> segments;
    std::vector<Item> merged;
};
} // namespace Tolvane
