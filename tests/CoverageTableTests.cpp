#include "ui/CoverageTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/** The coverage level each pixel of an area gets, as the iteration callbacks hand it out. */
struct CoverageGrid
{
    explicit CoverageGrid (juce::Rectangle<int> areaToRecord)
        : area (areaToRecord),
          levels ((size_t) (area.getWidth() * area.getHeight()), -1)
    {
    }

    void setEdgeTableYPos (int newY) noexcept { y = newY; }
    void handleEdgeTablePixel (int x, int level) { record (x, level); }
    void handleEdgeTablePixelFull (int x) { record (x, 256); }

    void handleEdgeTableLine (int x, int width, int level)
    {
        for (int i = x; i < x + width; ++i)
            record (i, level);
    }

    void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 256); }

    void record (int x, int level)
    {
        ASSERT_TRUE (area.contains (x, y)) << x << ", " << y;
        auto& slot = levels[(size_t) ((y - area.getY()) * area.getWidth() + x - area.getX())];
        ++calls;
        slot = level;
    }

    juce::Rectangle<int> area;
    std::vector<int> levels;
    int y = 0, calls = 0;
};

/** A jagged outline one point per column, like a live spectrum's, with straight runs and steep jumps. */
juce::Path spectrumLikeOutline (float left, float right, float top, float bottom, int seed)
{
    juce::Random random (seed);
    juce::Path outline;

    for (auto x = left; x <= right; x += 1.0f)
    {
        const auto y = top + (bottom - top) * (0.3f + 0.4f * random.nextFloat()) + 0.37f * (x - left) * 0.01f;
        if (x == left)
            outline.startNewSubPath (x, y);
        else
            outline.lineTo (x, y);
    }

    return outline;
}

juce::Path closedToTheBottom (const juce::Path& outline, float left, float right, float bottom)
{
    juce::Path fill;
    fill.startNewSubPath (left, bottom);

    for (juce::Path::Iterator it (outline); it.next();)
        fill.lineTo (it.x1, it.y1);

    fill.lineTo (right, bottom);
    fill.closeSubPath();
    return fill;
}

juce::Path strokeOf (const juce::Path& outline, float width)
{
    juce::Path stroke;
    juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (stroke, outline);
    return stroke;
}

// Whatever the shape and wherever the area cuts it, every pixel gets the level the framework's own edge
// table gives it: the spectrum's fill and its stroked outline, shapes that double back or overlap
// themselves, edges that leave the area on every side, and an area reused for a smaller one.
TEST (CoverageTableTest, EveryPixelGetsTheLevelTheFrameworksEdgeTableGivesIt)
{
    const auto outline = spectrumLikeOutline (10.3f, 610.3f, 20.0f, 180.0f, 5);

    juce::Path star;
    star.addStar ({ 150.0f, 100.0f }, 7, 20.0f, 90.0f, 0.3f);
    juce::Path rings;
    rings.addEllipse (40.5f, 30.25f, 200.0f, 120.0f);
    rings.addEllipse (90.5f, 50.25f, 100.0f, 60.0f);

    const std::pair<const char*, juce::Path> shapes[] = {
        { "spectrum fill", closedToTheBottom (outline, 10.3f, 610.3f, 180.0f) },
        { "spectrum stroke, thin", strokeOf (outline, 0.9f) },
        { "spectrum stroke, wide", strokeOf (outline, 3.6f) },
        { "star", star },
        { "overlapping rings", rings },
    };

    const juce::Rectangle<int> areas[] = { { 0, 0, 640, 200 }, { 37, 61, 120, 40 }, { 130, 0, 17, 200 } };
    Tolvane::CoverageTable table; // one table for every case: its kept storage must not leak between them

    for (const auto& [name, shape] : shapes)
    {
        for (const auto& area : areas)
        {
            CoverageGrid expected (area), actual (area);
            juce::EdgeTable (area, shape, {}).iterate (expected);

            table.reset (area);
            table.addPath (shape);
            table.finish();
            table.iterate (actual);

            EXPECT_GT (expected.calls, 0) << name;
            EXPECT_EQ (actual.levels, expected.levels) << name << " in " << area.toString();
        }
    }
}

// A polygon handed over as its vertices is covered as the path of straight lines through them is.
TEST (CoverageTableTest, APolygonsVerticesGiveTheLevelsOfThePathThroughThem)
{
    const auto vertices = [] (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });

        return points;
    };

    juce::Path star;
    star.addStar ({ 150.0f, 100.0f }, 7, 20.0f, 90.0f, 0.3f);
    const auto outline = spectrumLikeOutline (10.3f, 610.3f, 20.0f, 180.0f, 9);

    const std::pair<const char*, juce::Path> shapes[] = {
        { "spectrum fill", closedToTheBottom (outline, 10.3f, 610.3f, 180.0f) },
        { "star", star },
    };

    const juce::Rectangle<int> areas[] = { { 0, 0, 640, 200 }, { 37, 61, 120, 40 } };
    Tolvane::CoverageTable table;

    for (const auto& [name, shape] : shapes)
    {
        const auto points = vertices (shape);

        for (const auto& area : areas)
        {
            CoverageGrid expected (area), actual (area);
            juce::EdgeTable (area, shape, {}).iterate (expected);

            table.reset (area);
            table.addPolygon (points.data(), points.size());
            table.finish();
            table.iterate (actual);

            EXPECT_GT (expected.calls, 0) << name;
            EXPECT_EQ (actual.levels, expected.levels) << name << " in " << area.toString();
        }
    }
}
} // namespace
