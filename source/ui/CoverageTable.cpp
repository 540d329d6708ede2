#include "CoverageTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace Tolvane
{
namespace
{
constexpr auto byX = [] (const auto& a, const auto& b) noexcept { return a.x < b.x; };

// The framework's step down an edge, 256 / (1 + steepness) limited to 1 ... 256, looked up: an integer
// division per edge costs more than the rest of a short edge's setup.
constexpr auto stepSizes = []
{
    std::array<int, 256> sizes {};

    for (int steepness = 0; steepness < 256; ++steepness)
        sizes[(size_t) steepness] = juce::jmax (1, 256 / (1 + steepness));

    return sizes;
}();
} // namespace

void CoverageTable::reset (juce::Rectangle<int> area)
{
    bounds = area;

    if (rows.size() < (size_t) area.getHeight())
    {
        rows.resize ((size_t) area.getHeight());
        returnRows.resize ((size_t) area.getHeight());
    }

    for (int row = 0; row < area.getHeight(); ++row)
    {
        rows[(size_t) row].clear();
        returnRows[(size_t) row].clear();
    }
}

void CoverageTable::addPath (const juce::Path& path)
{
    segments.clear();

    for (juce::PathFlatteningIterator iter (path); iter.next();)
        segments.push_back ({ iter.x1, iter.y1, iter.x2, iter.y2 });

    addSegments();
}

void CoverageTable::addPolygon (const juce::Point<float>* vertices, size_t count)
{
    segments.clear();

    for (size_t i = 0; i < count; ++i)
    {
        const auto from = vertices[i];
        const auto to   = vertices[i + 1 < count ? i + 1 : 0];
        segments.push_back ({ from.x, from.y, to.x, to.y });
    }

    addSegments();
}

void CoverageTable::addSegments()
{
    size_t rightmost = 0;

    for (size_t i = 1; i < segments.size(); ++i)
        if (segments[i].x2 > segments[rightmost].x2)
            rightmost = i;

    // The way back is added from its far end, so within a row its edges too arrive from left to right. Each
    // segment is still stepped from its own start, as the framework steps it.
    for (size_t i = 0; i < segments.size() && i <= rightmost; ++i)
        addSegment (segments[i], rows);

    for (auto i = segments.size(); i-- > rightmost + 1;)
        addSegment (segments[i], returnRows);
}

void CoverageTable::addSegment (const Segment& segment, std::vector<std::vector<Item>>& legRows)
{
    // The framework's own arithmetic, step for step, so every level comes out the same.
    auto y1 = juce::roundToInt (segment.y1 * 256.0f);
    auto y2 = juce::roundToInt (segment.y2 * 256.0f);

    if (y1 == y2)
        return;

    const auto topLimit = scale * bounds.getY();
    y1 -= topLimit;
    y2 -= topLimit;

    const auto startY = y1;
    auto direction    = -1;

    if (y1 > y2)
    {
        std::swap (y1, y2);
        direction = 1;
    }

    y1 = juce::jmax (y1, 0);
    y2 = juce::jmin (y2, scale * bounds.getHeight());

    if (y1 >= y2)
        return;

    const auto leftLimit    = scale * bounds.getX();
    const auto rightLimit   = scale * bounds.getRight();
    const double startX     = 256.0f * segment.x1;
    const double multiplier = (segment.x2 - segment.x1) / (segment.y2 - segment.y1);
    const auto steepness    = std::abs (multiplier);
    const auto stepSize     = steepness < 256.0 ? stepSizes[(size_t) steepness] : 1;

    do
    {
        const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
        const auto x    = juce::jlimit (leftLimit, rightLimit - 1,
                                        juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY)));
        legRows[(size_t) (y1 / scale)].push_back ({ x, direction * step });
        y1 += step;
    } while (y1 < y2);
}

void CoverageTable::sortNearlyInOrder (std::vector<Item>& items)
{
    // An insertion sort, one pass over items already in order; past a few moves per item it hands over to a
    // general sort, so no row costs more than that.
    size_t moves = 0;

    for (size_t i = 1; i < items.size(); ++i)
    {
        const auto item = items[i];
        auto j          = i;

        for (; j > 0 && items[j - 1].x > item.x; --j)
            items[j] = items[j - 1];

        items[j] = item;
        moves += i - j;

        if (moves > 4 * items.size())
        {
            std::sort (items.begin(), items.end(), byX);
            return;
        }
    }
}

void CoverageTable::finish()
{
    for (int row = 0; row < bounds.getHeight(); ++row)
    {
        auto& items     = rows[(size_t) row];
        auto& returnLeg = returnRows[(size_t) row];
        sortNearlyInOrder (items);

        if (! returnLeg.empty())
        {
            sortNearlyInOrder (returnLeg);
            merged.clear();
            std::merge (items.begin(), items.end(), returnLeg.begin(), returnLeg.end(), std::back_inserter (merged), byX);
            items.swap (merged);
        }

        if (items.empty())
            continue;

        // Relative windings into absolute levels (non-zero winding), one item per distinct x.
        size_t kept = 0;
        auto level  = 0;

        for (size_t i = 0; i < items.size();)
        {
            const auto x = items[i].x;

            for (; i < items.size() && items[i].x == x; ++i)
                level += items[i].level;

            const auto corrected = std::abs (level);
            items[kept++]        = { x, corrected / scale != 0 ? 255 : corrected };
        }

        items.resize (kept);
        items.back().level = 0;
    }
}
} // namespace Tolvane
