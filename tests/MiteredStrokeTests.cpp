#include "ui/MiteredStroke.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** The vertices of a stroke path as the framework builds it, in order (its one sub-path is closed). */
std::vector<juce::Point<float>> frameworkStroke (const std::vector<juce::Point<float>>& points, float thickness)
{
    juce::Path line;
    line.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        line.lineTo (points[i]);

    juce::Path stroke;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (stroke, line);

    std::vector<juce::Point<float>> vertices;

    for (juce::Path::Iterator it (stroke); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            vertices.push_back ({ it.x1, it.y1 });

    return vertices;
}

/** One point per column like a live spectrum's, with steep spikes (mitres cut short), flat runs, points
    repeated and edges shorter than the stroker keeps. */
std::vector<juce::Point<float>> spectrumLikeLine (int seed)
{
    juce::Random random (seed);
    std::vector<juce::Point<float>> points;

    for (auto x = 10.37f; x < 700.0f; x += 1.0f)
    {
        const auto kind = random.nextInt (10);
        auto y          = 100.0f + 40.0f * random.nextFloat();

        if (kind == 0)
            y -= 80.0f; // a spike
        else if (kind == 1 && ! points.empty())
            y = points.back().y; // flat

        points.push_back ({ x, y });

        if (kind == 2)
            points.push_back ({ x, y }); // the same point twice
        else if (kind == 3)
            points.push_back ({ x + 0.004f, y + 0.003f }); // an edge too short to keep
    }

    return points;
}
} // namespace

// Vertex for vertex, bit for bit: the coverage the frame works out from these must be the framework's.
TEST (MiteredStrokeTest, GivesTheVerticesOfTheFrameworksStroke)
{
    const std::pair<const char*, std::vector<juce::Point<float>>> lines[] = {
        { "spectrum-like", spectrumLikeLine (1) },
        { "another", spectrumLikeLine (2) },
        { "two points", { { 3.5f, 7.25f }, { 40.0f, 9.0f } } },
        { "a hairpin", { { 10.0f, 10.0f }, { 50.0f, 10.5f }, { 10.0f, 11.0f } } },
        { "straight back on itself", { { 10.0f, 10.0f }, { 50.0f, 10.0f }, { 20.0f, 10.0f } } },
        { "vertical", { { 10.0f, 10.0f }, { 10.0f, 50.0f }, { 11.0f, 90.0f } } },
        { "ends on a short edge", { { 10.0f, 10.0f }, { 50.0f, 30.0f }, { 50.001f, 30.001f } } },
    };

    Tolvane::MiteredStroke stroke; // one for every case: its kept storage must not leak between them
    std::vector<juce::Point<float>> outline;

    for (const auto& [name, points] : lines)
    {
        for (const auto thickness : { 0.9f, 1.0035f, 3.6f })
        {
            stroke.stroke (points, thickness, outline);
            const auto expected = frameworkStroke (points, thickness);
            ASSERT_EQ (outline.size(), expected.size()) << name << ", " << thickness;

            for (size_t i = 0; i < outline.size(); ++i)
            {
                ASSERT_EQ (outline[i].x, expected[i].x) << name << ", " << thickness << ", vertex " << i;
                ASSERT_EQ (outline[i].y, expected[i].y) << name << ", " << thickness << ", vertex " << i;
            }
        }
    }
}

TEST (MiteredStrokeTest, AnOutlineNeedsTwoPointsAndAThickness)
{
    Tolvane::MiteredStroke stroke;
    std::vector<juce::Point<float>> outline { { 1.0f, 2.0f } };

    stroke.stroke ({ { 5.0f, 5.0f } }, 1.0f, outline);
    EXPECT_TRUE (outline.empty());

    stroke.stroke ({ { 5.0f, 5.0f }, { 9.0f, 5.0f } }, 0.0f, outline);
    EXPECT_TRUE (outline.empty());
}
