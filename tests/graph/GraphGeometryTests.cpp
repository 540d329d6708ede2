/*
 * Pins the mapping between pixels and the frequency and gain axes, then the placing and the text
 * of the badges above the handles. The axis tests need only a GraphGeometry, while the badge tests
 * use a whole graph because the handles follow its parameters. Those must call refresh() after
 * each parameter change, since badge bounds come from the last handle positions and the timer is
 * stopped.
 */
#include "GraphFixture.h"
#include "ui/InterFont.h"
#include "ui/graph/GraphPainter.h"

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::Testing::FrequencyGraphTest;

/** The geometry alone at the reference size. */
class GraphGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override { geometry.setSize (1435, 715); }

    Tolvane::GraphGeometry geometry;
};

TEST_F (GraphGeometryTest, PlotAreaAndAxesAtTheReferenceSize)
{
    const auto plot = geometry.getPlotArea();
    EXPECT_FLOAT_EQ (plot.left, 104.0f);
    EXPECT_FLOAT_EQ (plot.right, 1376.0f);
    EXPECT_FLOAT_EQ (plot.top, 37.0f);
    EXPECT_FLOAT_EQ (plot.bottom, 659.0f);
    // 0 dB isn't midway: 12 dB take the 213 pixels above it and 24 dB the 409 below, so the scale
    // differs on either side.
    EXPECT_NEAR (plot.zeroY, 250.0f, 1.0e-3f);

    const struct
    {
        // Frequency is logarithmic, 1272 pixels for three decades or 424 each, so 200 Hz sits at
        // 104 + 424 = 528. Values beyond 20 Hz and 20 kHz stop at the edges.
        float hz, x;
    } columns[] = { { 1000.0f, 824.37f },  { 200.0f, 528.0f }, { 20.0f, 104.0f },
                    { 20000.0f, 1376.0f }, { 10.0f, 104.0f },  { 30000.0f, 1376.0f } };
    for (const auto& c : columns)
        EXPECT_NEAR (geometry.freqToX (c.hz), c.x, 0.01f) << c.hz;

    const struct
    {
        // Gain isn't clamped, unlike frequency: 18 dB gives 250 - 18 * 17.75 = -69.5, above the
        // plot.
        float dB, y;
    } rows[] = { { 12.0f, 37.0f }, { 0.0f, 250.0f },   { -24.0f, 659.0f },
                 { 6.0f, 143.5f }, { -12.0f, 454.5f }, { 18.0f, -69.5f } };
    for (const auto& r : rows)
        EXPECT_NEAR (geometry.gainToY (r.dB), r.y, 1.0e-3f) << r.dB;

    EXPECT_FLOAT_EQ (geometry.xToFreq (plot.left - 5.0f), 20.0f);
    EXPECT_FLOAT_EQ (geometry.xToFreq (plot.right + 5.0f), 20000.0f);
    EXPECT_NEAR (geometry.yToGain (plot.top), 12.0f, 1.0e-4f);
    EXPECT_NEAR (geometry.yToGain (plot.bottom), -24.0f, 1.0e-4f);
}

TEST_F (GraphGeometryTest, CoordinatesRoundTripInsideThePlot)
{
    for (auto hz : { 21.0f, 63.0f, 200.0f, 1000.0f, 4321.0f, 19999.0f })
        EXPECT_NEAR (geometry.xToFreq (geometry.freqToX (hz)) / hz, 1.0f, 1.0e-4f) << hz;

    for (auto dB : { 11.9f, 3.0f, 0.0f, -0.5f, -13.0f, -23.9f })
        EXPECT_NEAR (geometry.yToGain (geometry.gainToY (dB)), dB, 1.0e-3f) << dB;
}

TEST_F (FrequencyGraphTest, BadgesSitAboveTheirHandlesAndStackWhenClose)
{
    graph->setSize (1435, 404);
    const auto s = 1.0f;

    const auto placeHandles = [this] (float gapPixels)
    {
        const auto hpfX = 600.0f;
        setPlain (ID::hpfFreq, graph->getGeometry().xToFreq (hpfX));
        setPlain (ID::lpfFreq, graph->getGeometry().xToFreq (hpfX + gapPixels));
        refresh();
    };

    // Badges 58 wide and 60 apart would clear each other by only 2 pixels, and that already stacks
    // them; at 70 they share one height.
    placeHandles (60.0f * s);
    auto hp = graph->getGeometry().getBadgeBounds (true);
    auto lp = graph->getGeometry().getBadgeBounds (false);
    EXPECT_NEAR (lp.getY() - hp.getBottom(), 2.0f * s, 1.0e-3f) << "the high-pass badge stacked just above";
    EXPECT_FLOAT_EQ (lp.getWidth(), 58.0f);
    EXPECT_FLOAT_EQ (lp.getHeight(), 19.5f);
    EXPECT_NEAR (lp.getBottom(), graph->getGeometry().getHandlePosition (false).y - 10.0f - 4.0f, 1.0e-3f);
    EXPECT_NEAR (lp.getCentreX(), graph->getGeometry().getHandlePosition (false).x, 1.0e-3f);

    placeHandles (70.0f * s);
    hp = graph->getGeometry().getBadgeBounds (true);
    lp = graph->getGeometry().getBadgeBounds (false);
    EXPECT_FLOAT_EQ (hp.getY(), lp.getY());

    // At the plot's ends the badges stay inside it, and never above its top.
    setPlain (ID::hpfFreq, 20.0f);
    setPlain (ID::lpfFreq, 20000.0f);
    refresh();
    const auto plot = graph->getGeometry().getPlotArea();
    EXPECT_FLOAT_EQ (graph->getGeometry().getBadgeBounds (true).getX(), plot.left);
    EXPECT_FLOAT_EQ (graph->getGeometry().getBadgeBounds (false).getRight(), plot.right);
    // The handle stays on the edge itself. A badge centred on it would stick out by half its
    // width, so only the badge moves inwards.
    EXPECT_FLOAT_EQ (graph->getGeometry().getHandlePosition (false).x, plot.right);
    EXPECT_GE (graph->getGeometry().getBadgeBounds (true).getY(), plot.top + 2.0f * s);
}
} // namespace

namespace
{
TEST_F (FrequencyGraphTest, ABadgeNamesItsFiltersPlacementAndWidensToHoldIt)
{
    struct Case
    {
        const char* id;
        float placement;
        const char* text;
    };
    const Case cases[] = {
        { ID::hpfPlacement, 0, "80 Hz" },
        { ID::hpfPlacement, 2, "80 Hz \xc2\xb7 S" },
        { ID::hpfPlacement, 1, "80 Hz \xc2\xb7 M" },
        { ID::lpfPlacement, 3, "12.0 kHz \xc2\xb7 L" },
        { ID::lpfPlacement, 4, "12.0 kHz \xc2\xb7 R" },
    };

    const auto s    = graph->getGeometry().getDesignScale();
    const auto font = Tolvane::interFont (juce::jmax (13.5f * s, 11.0f), juce::Font::bold); // as the painter sets it
    for (const auto& c : cases)
    {
        // Clears both placements first, so that a row's text can't carry over what an earlier row
        // set.
        setPlain (ID::hpfPlacement, 0);
        setPlain (ID::lpfPlacement, 0);
        setPlain (c.id, c.placement);
        refresh();

        // Wrapped in a String so that the IDs are compared by their text, not as pointers.
        const auto isHighPass = juce::String (c.id) == ID::hpfPlacement;
        const auto text       = Tolvane::GraphPainter::badgeText (graph->getSnapshotParams(), isHighPass);
        EXPECT_EQ (text, juce::String::fromUTF8 (c.text));
        // The text must leave at least 4 design pixels of the badge's width free.
        EXPECT_LT (font.getStringWidthFloat (text), graph->getGeometry().getBadgeBounds (isHighPass).getWidth() - 4.0f * s)
            << c.text;
    }
}
} // namespace
