#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Tolvane
{
/** The outline of a stroke along an open line, with mitred joints and butt ends, as the framework's stroker
    builds it (juce::PathStrokeType (thickness, mitered, butt)): the same vertices, bit for bit and in the same
    order, as one closed polygon, without building a path for it and reading that back. A frame that strokes
    a long live outline 40 times a second saves that. Keeps its storage from one use to the next. */
class MiteredStroke
{
public:
    /** The outline's vertices for a line through `points`, replacing what `outline` held; none for fewer than
        two points or no thickness. */
    void stroke (const std::vector<juce::Point<float>>& points, float thickness,
                 std::vector<juce::Point<float>>& outline);

private:
    /** One edge of the line and its two offset edges. */
    struct Section
    {
        float x1, y1, x2, y2;     // the line's own edge
        float lx1, ly1, lx2, ly2; // the offset edge on its left
        float rx1, ry1, rx2, ry2; // and on its right, running the other way
    };

    void findSections (const std::vector<juce::Point<float>>& points, float width);

    std::vector<Section> sections;
};
} // namespace Tolvane
