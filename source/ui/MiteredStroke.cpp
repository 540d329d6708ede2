/*
 * Turns an open line into one closed polygon that outlines its stroke. findSections first gives
 * each usable edge of the line a parallel edge on either side; stroke then walks the left ones
 * forward and the right ones back, and addEdgeAndJoint emits one or two vertices at each bend,
 * depending on where lineIntersection finds the neighbouring edges meeting. The sections vector is
 * reused between calls, so one object cannot serve two strokes at once. The result is meant to
 * match the framework's to the last bit, so even regrouping a float expression can break it.
 */
#include "MiteredStroke.h"

#include <cmath>

namespace Tolvane
{
namespace
{
// The framework's stroker, step for step, for the one style the graph strokes with: each edge of the line is
// offset by half the thickness to either side, the offset edges meet at their intersection where it lies on
// both or not too far beyond them, and are joined straight across otherwise.

// As juce::PathStrokeHelpers::lineIntersection.
bool lineIntersection (const float x1, const float y1, const float x2, const float y2, const float x3, const float y3,
                       const float x4, const float y4, float& intersectionX, float& intersectionY,
                       float& distanceBeyondLine1EndSquared) noexcept
{
    // Segment 1-2 is the edge being left and 3-4 the one being entered. The distance reported is
    // squared but signed: positive where the meeting point lies beyond point 2, negative where it
    // falls short of it. When points 2 and 3 coincide there is nothing to compute, and that point
    // is returned at the end.
    if (x2 != x3 || y2 != y3)
    {
        auto dx1     = x2 - x1;
        auto dy1     = y2 - y1;
        auto dx2     = x4 - x3;
        auto dy2     = y4 - y3;
        auto divisor = dx1 * dy2 - dx2 * dy1;

        if (divisor == 0.0f)
        {
            // With two real segments a zero divisor normally means they are parallel. The four
            // axis-aligned cases below are reached only when a product of tiny differences
            // underflows to zero although the directions differ.
            if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
            {
                if (dy1 == 0.0f && dy2 != 0.0f)
                {
                    auto along    = (y1 - y3) / dy2;
                    intersectionX = x3 + along * dx2;
                    intersectionY = y1;

                    distanceBeyondLine1EndSquared = intersectionX - x2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    // Squaring loses the direction, so the sign is put back: negative if the
                    // crossing comes before point 2 in the direction of travel.
                    if ((x2 > x1) == (intersectionX < x2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                    return along >= 0 && along <= 1.0f;
                }

                if (dy2 == 0.0f && dy1 != 0.0f)
                {
                    auto along    = (y3 - y1) / dy1;
                    intersectionX = x1 + along * dx1;
                    intersectionY = y3;

                    distanceBeyondLine1EndSquared = (along - 1.0f) * dx1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                    return along >= 0 && along <= 1.0f;
                }

                if (dx1 == 0.0f && dx2 != 0.0f)
                {
                    auto along    = (x1 - x3) / dx2;
                    intersectionX = x1;
                    intersectionY = y3 + along * dy2;

                    distanceBeyondLine1EndSquared = intersectionY - y2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;

                    if ((y2 > y1) == (intersectionY < y2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                    return along >= 0 && along <= 1.0f;
                }

                if (dx2 == 0.0f && dx1 != 0.0f)
                {
                    auto along    = (x3 - x1) / dx1;
                    intersectionX = x3;
                    intersectionY = y1 + along * dy1;

                    distanceBeyondLine1EndSquared = (along - 1.0f) * dy1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                    return along >= 0 && along <= 1.0f;
                }
            }

            intersectionX = 0.5f * (x2 + x3);
            intersectionY = 0.5f * (y2 + y3);

            // Parallel edges have no meeting point. A distance of zero together with false fails
            // both tests in addEdgeAndJoint, so they get the blunt joint.
            distanceBeyondLine1EndSquared = 0.0f;
            return false;
        }

        // The fraction of the first segment at which the lines meet, 1 being point 2. For
        // (0,-1)-(10,-1) and (11,0)-(11,10) it is 110 / 100 = 1.1, which gives the corner (11,-1).
        auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;

        intersectionX = x1 + along1 * dx1;
        intersectionY = y1 + along1 * dy1;

        if (along1 >= 0 && along1 <= 1.0f)
        {
            auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;

            if (along2 >= 0 && along2 <= 1.0f)
            {
                distanceBeyondLine1EndSquared = 0.0f;
                return true;
            }
        }

        // The overshoot as a fraction of the segment, squared and then scaled by the squared
        // length, which needs no square root. In the example 0.1 squared times 100 gives 1.
        distanceBeyondLine1EndSquared = along1 - 1.0f;
        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
        distanceBeyondLine1EndSquared *= (dx1 * dx1 + dy1 * dy1);

        if (along1 < 1.0f)
            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

        return false;
    }

    intersectionX = x2;
    intersectionY = y2;

    distanceBeyondLine1EndSquared = 0.0f;
    return true;
}

// Emits only the vertices between the two edges. The start of the first one is already in the
// outline, and the end of the second waits for the next joint.
void addEdgeAndJoint (std::vector<juce::Point<float>>& outline, float maxMiterExtensionSquared, float x1, float y1,
                      float x2, float y2, float x3, float y3, float x4, float y4)
{
    // An edge of no length has no direction to intersect, so the ends are joined straight across.
    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        outline.push_back ({ x2, y2 });
        outline.push_back ({ x3, y3 });
        return;
    }

    // Left unset because lineIntersection writes all three on every path.
    float jx, jy, distanceBeyondLine1EndSquared;

    // The first test catches the inner side of a bend, where the edges cross, and the second the
    // outer side, where they meet beyond their ends. A negative distance must fail it, or the
    // outline would fold back.
    if (lineIntersection (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy, distanceBeyondLine1EndSquared)
        || (distanceBeyondLine1EndSquared < maxMiterExtensionSquared && distanceBeyondLine1EndSquared > 0.0f))
    {
        outline.push_back ({ jx, jy });
        return;
    }

    // The mitre would stick out too far: a blunt joint.
    outline.push_back ({ x2, y2 });
    outline.push_back ({ x3, y3 });
}

} // namespace

// Needs at least one point, and two to produce any section. The width is half the stroke's
// thickness.
void MiteredStroke::findSections (const std::vector<juce::Point<float>>& points, float width)
{
    sections.clear();
    constexpr float minSegmentLength = 0.0001f; // shorter edges are merged into the next, as the stroker does

    Section l {};
    l.x1 = points[0].x;
    l.y1 = points[0].y;

    for (size_t i = 1; i < points.size(); ++i)
    {
        l.x2 = points[i].x;
        l.y2 = points[i].y;

        auto dx                 = l.x2 - l.x1;
        auto dy                 = l.y2 - l.y1;
        const auto hypotSquared = dx * dx + dy * dy;

        // The limit is compared with the squared length, so it amounts to a length of 0.01. A
        // skipped point leaves the start where it was: 0, 0.005, 1 becomes a single edge from 0 to
        // 1. The last point is kept however close it is, so sections is never empty when stroke
        // reads its front and back.
        if (! (hypotSquared > minSegmentLength || i + 1 == points.size()))
            continue;

        const auto len = std::sqrt (hypotSquared);

        // Possible only for the last point. The offset edges shrink to that point, which avoids
        // dividing by zero.
        if (len == 0.0f)
        {
            l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
            l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
        }
        else
        {
            // Scales the direction to the offset's length; swapping its parts with one sign
            // changed then turns it by a right angle. For (0,0) to (10,0) and a width of 1 the
            // left edge lies at y = -1 and the right one at y = 1.
            const auto offset = width / len;
            dx *= offset;
            dy *= offset;

            // The right edge starts at the line's far end, so the walk back in stroke meets its
            // points in order.
            l.rx2 = l.x1 - dy;
            l.ry2 = l.y1 + dx;
            l.lx1 = l.x1 + dy;
            l.ly1 = l.y1 - dx;

            l.lx2 = l.x2 + dy;
            l.ly2 = l.y2 - dx;
            l.rx1 = l.x2 - dy;
            l.ry1 = l.y2 + dx;
        }

        sections.push_back (l);
        l.x1 = l.x2;
        l.y1 = l.y2;
    }
}

void MiteredStroke::stroke (const std::vector<juce::Point<float>>& points, float thickness,
                            std::vector<juce::Point<float>>& outline)
{
    outline.clear();

    if (points.size() < 2 || thickness <= 0.0f)
        return;

    findSections (points, 0.5f * thickness);

    // A mitre may reach three thicknesses beyond the edge's end, squared here to match the
    // distance it is compared with.
    const auto maxMiterExtensionSquared = 9.0f * thickness * thickness;
    const auto& first                   = sections.front();
    const auto& last                    = sections.back();

    // Out along the left-hand edges from the start's butt end, across the far end, back along the right.
    outline.push_back ({ first.rx2, first.ry2 });
    outline.push_back ({ first.lx1, first.ly1 });
    // The latest left edge; its end is held back until the next joint decides whether it is
    // emitted or replaced by a corner.
    auto lastX1 = first.lx1, lastY1 = first.ly1, lastX2 = first.lx2, lastY2 = first.ly2;

    for (size_t i = 1; i < sections.size(); ++i)
    {
        const auto& l = sections[i];
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, l.lx1, l.ly1, l.lx2, l.ly2);
        lastX1 = l.lx1;
        lastY1 = l.ly1;
        lastX2 = l.lx2;
        lastY2 = l.ly2;
    }

    // No joint is sought at the far end: the two corners joined straight across make the butt end.
    outline.push_back ({ lastX2, lastY2 });
    outline.push_back ({ last.rx1, last.ry1 });
    lastX1 = last.rx1;
    lastY1 = last.ry1;
    lastX2 = last.rx2;
    lastY2 = last.ry2;

    // Starts at the section before the last and ends at 0. With a single section the body never
    // runs, and the unsigned index does not wrap inside it.
    for (auto i = sections.size() - 1; i-- > 0;)
    {
        const auto& l = sections[i];
        addEdgeAndJoint (outline, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, l.rx1, l.ry1, l.rx2, l.ry2);
        lastX1 = l.rx1;
        lastY1 = l.ry1;
        lastX2 = l.rx2;
        lastY2 = l.ry2;
    }

    // This is the first vertex again, closing the outline. The line (0,0), (10,0), (10,10) with
    // thickness 2 gives (0,1), (0,-1), (11,-1), (11,10), (9,10), (9,1), (0,1).
    outline.push_back ({ lastX2, lastY2 });
}
} // namespace Tolvane
