/*
 * Drives the graph with made-up mouse events and checks what reaches the parameters, the host
 * gestures and the interaction callback. A press picks a target and opens its gesture, drags write
 * the frequency, and the release closes the gesture; wheel turns and double-clicks act on the
 * slope and the on/off switch. Handle positions change only in refresh(), so a test that moves a
 * cut-off must call it before aiming at the handle again. The fixture calls the mouse handlers
 * directly, apart from one test that goes through a real window.
 */
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/UiTestSupport.h"
#include "ui/graph/FrequencyGraph.h"

#include <gtest/gtest.h>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::FrequencyGraph;
using Tolvane::Testing::GestureCounter;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::makeWheel;
using Tolvane::Testing::OnScreen;

/** Records the wheel events its child passes on. */
struct WheelCatcher : juce::Component
{
    // JUCE's default handler hands a wheel event to the parent component, so the count rises only
    // when the graph lets the event go.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    int wheelEvents = 0;
};

/** A graph at the editor's design size (1435 x 404, scale 1) inside a parent, with gestures and callbacks counted. */
class GraphInteractionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph = std::make_unique<FrequencyGraph> (tree(), processor.getSpectrumAnalyzer(), [] { return 48000.0; });
        // With the timer stopped, nothing moves the handles between a test's steps except
        // refresh().
        graph->stopTimer();
        graph->getInteraction().onHandleInteraction = [this] (bool isHighPass) { interactions.push_back (isHighPass); };
        parent.setSize (1500, 500);
        parent.addAndMakeVisible (*graph);
        graph->setBounds (0, 0, 1435, 404);

        setPlain (ID::hpfEnabled, 1.0f);
        setPlain (ID::lpfEnabled, 1.0f);
        setPlain (ID::hpfFreq, 100.0f);
        setPlain (ID::lpfFreq, 10000.0f);
        // Without this the handles would still sit where the earlier parameter values put them,
        // and presses aimed at them would say nothing about the new cut-offs.
        refresh();
    }

    void TearDown() override
    {
        // The graph goes first so that gestures closed by its destructor still count. The check
        // below then holds each test to as many ends as begins; a host may treat a parameter with
        // an open gesture as still being held.
        graph.reset();
        EXPECT_TRUE (gestures.allClosed()) << gestures.totalBegins() << " opened, " << gestures.totalEnds() << " closed";
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }
    float plain (const char* id) { return tree().getRawParameterValue (id)->load(); }
    int indexOf (const char* id) { return tree().getParameter (id)->getParameterIndex(); }

    void setPlain (const char* id, float value)
    {
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    // Does by hand what a timer tick would do for the curve and handles, with the rate fixed at 48
    // kHz like the provider's.
    void refresh()
    {
        const auto p = graph->getSnapshotParams();
        graph->updateCurveCache (p, 48000.0);
        graph->updateHandlePositions (p, 48000.0);
    }

    juce::Point<float> handle (bool isHighPass) const { return graph->getGeometry().getHandlePosition (isHighPass); }

    void press (juce::Point<float> at, int clicks = 1) { graph->mouseDown (makeMouseEvent (*graph, at, clicks)); }
    // The second point is where the button went down, which a JUCE drag event carries along with
    // the current position.
    void dragTo (juce::Point<float> at, juce::Point<float> from)
    {
        graph->mouseDrag (makeMouseEvent (*graph, at, from));
    }
    void release (juce::Point<float> at, int clicks = 1) { graph->mouseUp (makeMouseEvent (*graph, at, at, clicks)); }

    PelmaraAudioProcessor processor;
    GestureCounter gestures { processor };
    WheelCatcher parent;
    // Declared after the processor and the parent, so it is destroyed before both: it refers to
    // the processor's tree and analyser and is a child of the parent.
    std::unique_ptr<FrequencyGraph> graph;
    std::vector<bool> interactions;
};

//==============================================================================
TEST_F (GraphInteractionTest, PressGrabsAHandleWithinItsHitRadius)
{
    const struct
    {
        const char* name;
        juce::Point<float> offset;
        int expected;
    } cases[] = {
        { "13 px below the high-pass", { 0.0f, 13.0f }, Tolvane::GraphGeometry::highPassTarget },
        { "16 px left of the high-pass", { -16.0f, 0.0f }, Tolvane::GraphGeometry::highPassTarget },
        { "17 px below the high-pass", { 0.0f, 17.0f }, Tolvane::GraphGeometry::noTarget },
        { "on the high-pass badge", { 0.0f, -24.0f }, Tolvane::GraphGeometry::highPassTarget },
    };

    for (const auto& c : cases)
    {
        const auto at          = handle (true) + c.offset;
        // The counter runs on through the whole table, so each row looks at the increase and not
        // at the total.
        const auto beganBefore = gestures.begins (indexOf (ID::hpfFreq));
        press (at);
        EXPECT_EQ (graph->getInteraction().getDragTarget(), c.expected) << c.name;
        EXPECT_EQ (gestures.begins (indexOf (ID::hpfFreq)) - beganBefore,
                   c.expected == Tolvane::GraphGeometry::noTarget ? 0 : 1)
            << c.name;
        release (at);
        EXPECT_EQ (graph->getInteraction().getDragTarget(), Tolvane::GraphGeometry::noTarget);
        EXPECT_TRUE (gestures.allClosed()) << c.name;
    }

    // The low-pass badge grabs the low-pass filter and names it in the callback.
    interactions.clear();
    press (graph->getGeometry().getBadgeBounds (false).getCentre());
    EXPECT_EQ (graph->getInteraction().getDragTarget(), Tolvane::GraphGeometry::lowPassTarget);
    // The callback's flag is true for the high-pass, so a single false means one call, for the
    // low-pass.
    EXPECT_EQ (interactions, std::vector<bool> { false });
    release (graph->getGeometry().getBadgeBounds (false).getCentre());
}

TEST_F (GraphInteractionTest, OverlappingHandlesGrabTheHighPass)
{
    setPlain (ID::hpfFreq, 1000.0f);
    setPlain (ID::lpfFreq, 1000.0f);
    refresh();
    // The two handles must coincide exactly, or the press below would prove nothing about which
    // one wins.
    ASSERT_EQ (handle (true), handle (false));

    press (handle (false));
    EXPECT_EQ (graph->getInteraction().getDragTarget(), Tolvane::GraphGeometry::highPassTarget);
    EXPECT_EQ (interactions, std::vector<bool> { true });
    release (handle (false));
}

TEST_F (GraphInteractionTest, DraggingPastTheEndsStopsAtTheRange)
{
    const auto start = handle (true);
    press (start);

    dragTo ({ start.x, start.y + 80.0f }, start);
    EXPECT_NEAR (plain (ID::hpfFreq), 100.0f, 0.1f) << "a vertical move leaves the frequency";

    // Left of the plot, where the x-to-frequency mapping stops at 20 Hz instead of running on
    // below the parameter's range.
    dragTo ({ -200.0f, start.y }, start);
    EXPECT_FLOAT_EQ (plain (ID::hpfFreq), 20.0f);

    // This also takes the high-pass past the low-pass at 10 kHz: the cut-offs are free to cross.
    dragTo ({ 2000.0f, start.y }, start);
    EXPECT_FLOAT_EQ (plain (ID::hpfFreq), 20000.0f);

    dragTo ({ graph->getGeometry().freqToX (440.0f), start.y }, start);
    EXPECT_NEAR (plain (ID::hpfFreq), 440.0f, 0.1f);
    EXPECT_FLOAT_EQ (plain (ID::lpfFreq), 10000.0f) << "an unlinked drag leaves the partner";

    release (start);
    // Four drag events but one gesture: it spans press to release, so a host sees one continuous
    // move.
    EXPECT_EQ (gestures.begins (indexOf (ID::hpfFreq)), 1);
    EXPECT_EQ (gestures.ends (indexOf (ID::hpfFreq)), 1);
    EXPECT_EQ (interactions.size(), (size_t) 5); // the press and each drag event
}

TEST_F (GraphInteractionTest, LinkedDragKeepsTheOctaveDistanceUntilAnEnd)
{
    graph->getInteraction().handlesLinked = true;
    const auto start                      = handle (true);
    press (start);
    EXPECT_EQ (gestures.begins (indexOf (ID::lpfFreq)), 1) << "the partner's gesture opens with the press";

    // The cut-offs start at 100 Hz and 10 kHz, a ratio of 100, so 150 Hz puts the partner at 15
    // kHz and 200 Hz puts it exactly on its 20 kHz limit.
    dragTo ({ graph->getGeometry().freqToX (150.0f), start.y }, start);
    EXPECT_NEAR (plain (ID::hpfFreq), 150.0f, 0.1f);
    EXPECT_NEAR (plain (ID::lpfFreq), 15000.0f, 1.0f);

    dragTo ({ graph->getGeometry().freqToX (200.0f), start.y }, start);
    EXPECT_NEAR (plain (ID::hpfFreq), 200.0f, 0.1f);
    EXPECT_NEAR (plain (ID::lpfFreq), 20000.0f, 0.1f);

    // Keeping the ratio would need 40 kHz. The partner stays at its limit and the dragged handle
    // goes on alone.
    dragTo ({ graph->getGeometry().freqToX (400.0f), start.y }, start);
    EXPECT_NEAR (plain (ID::hpfFreq), 400.0f, 0.1f);
    EXPECT_FLOAT_EQ (plain (ID::lpfFreq), 20000.0f);

    release (start);
    EXPECT_EQ (gestures.ends (indexOf (ID::lpfFreq)), 1);

    // Dragging the low-pass down moves the high-pass by the same ratio, measured from this press.
    refresh();
    // Read after refresh(), because the first drag left the low-pass at 20 kHz while its handle
    // was still drawn at 10 kHz.
    const auto lowStart = handle (false);
    press (lowStart);
    dragTo ({ graph->getGeometry().freqToX (5000.0f), lowStart.y }, lowStart);
    // This press starts from 400 Hz and 20 kHz, so a quarter of 20 kHz takes the high-pass to a
    // quarter of 400 Hz. The ratio of the first press would have given 50 Hz.
    EXPECT_NEAR (plain (ID::hpfFreq), 100.0f, 0.1f);
    release (lowStart);
}

TEST_F (GraphInteractionTest, DoubleClickOnABadgeTogglesItsFilterWithoutDragging)
{
    const auto badge = graph->getGeometry().getBadgeBounds (false).getCentre();

    // The events come in the order JUCE sends them for a double-click: down, up, down with a click
    // count of 2, up, and then mouseDoubleClick.
    press (badge);
    release (badge);
    press (badge, 2);
    EXPECT_EQ (graph->getInteraction().getDragTarget(), Tolvane::GraphGeometry::noTarget);
    // A hand often moves a little during the second click. These 300 pixels would shift the
    // cut-off clearly if that press had started a drag.
    dragTo (badge + juce::Point<float> (-300.0f, 0.0f), badge);
    release (badge, 2);
    graph->mouseDoubleClick (makeMouseEvent (*graph, badge, 2));

    EXPECT_EQ (plain (ID::lpfEnabled), 0.0f);
    EXPECT_FLOAT_EQ (plain (ID::lpfFreq), 10000.0f);
    EXPECT_EQ (gestures.begins (indexOf (ID::lpfFreq)), 1) << "only the first press opens a frequency gesture";
    EXPECT_EQ (gestures.begins (indexOf (ID::lpfEnabled)), 1);
    EXPECT_EQ (interactions.back(), false);

    graph->mouseDoubleClick (makeMouseEvent (*graph, badge, 2));
    EXPECT_EQ (plain (ID::lpfEnabled), 1.0f);

    // Empty area: nothing toggles.
    graph->mouseDoubleClick (makeMouseEvent (*graph, { 700.0f, 350.0f }, 2));
    EXPECT_EQ (plain (ID::hpfEnabled), 1.0f);
    EXPECT_EQ (plain (ID::lpfEnabled), 1.0f);
}

TEST_F (GraphInteractionTest, WheelStepsTheSlopeAndShowsItsMessage)
{
    struct Case
    {
        const char* name;
        float startIndex, deltaY, expectedIndex;
        const char* expectedMessage; // empty: no message
    };
    const Case cases[] = {
        { "up from 24 dB/oct", 1.0f, 0.2f, 2.0f, "HPF \xe2\x80\x94 36 dB/oct" },
        { "a large turn is one step", 1.0f, 5.0f, 2.0f, "HPF \xe2\x80\x94 36 dB/oct" },
        { "down from 24 dB/oct", 1.0f, -0.2f, 0.0f, "HPF \xe2\x80\x94 12 dB/oct" },
        { "up to the steepest", 5.0f, 0.2f, 6.0f, "HPF \xe2\x80\x94 Brickwall" },
        { "up at Brickwall", 6.0f, 0.2f, 6.0f, "" },
        { "down at 12 dB/oct", 0.0f, -0.2f, 0.0f, "" },
        { "a tiny turn", 1.0f, 0.005f, 1.0f, "" },
    };

    for (const auto& c : cases)
    {
        // An empty text that has already expired clears the last row's message; otherwise the rows
        // that expect none would find the old one.
        graph->getInteraction().showOverlay ({}, {}, 0);
        interactions.clear();
        setPlain (ID::hpfSlope, c.startIndex);

        const auto before = juce::Time::currentTimeMillis();
        graph->mouseWheelMove (makeMouseEvent (*graph, handle (true)), makeWheel (c.deltaY));

        EXPECT_EQ (plain (ID::hpfSlope), c.expectedIndex) << c.name;
        EXPECT_EQ (graph->getInteraction().getOverlayText(), juce::String::fromUTF8 (c.expectedMessage)) << c.name;
        // The callback comes even when the slope stays put, at either end of the range or for a
        // turn too small to count.
        EXPECT_EQ (interactions, std::vector<bool> { true }) << c.name;

        if (*c.expectedMessage != 0)
        {
            // The expiry is set somewhere between the two clock readings, so it is held between
            // both plus 1200 ms rather than compared with one exact time.
            EXPECT_GE (graph->getInteraction().getOverlayExpiryMs(), before + 1200) << c.name;
            EXPECT_LE (graph->getInteraction().getOverlayExpiryMs(), juce::Time::currentTimeMillis() + 1200) << c.name;
        }
    }

    // Only the first four rows change the slope. A turn that changes nothing must not open a
    // gesture, and setPlain() writes without one.
    EXPECT_EQ (gestures.begins (indexOf (ID::hpfSlope)), 4);

    setPlain (ID::lpfSlope, 3.0f);
    graph->mouseWheelMove (makeMouseEvent (*graph, handle (false)), makeWheel (1.0f));
    EXPECT_EQ (plain (ID::lpfSlope), 4.0f);
    // The slopes aren't evenly spaced: index 1 is 24 dB/oct and 2 is 36, but 4 is 72 and not 60,
    // so the text can't be worked out from the index by a fixed step.
    EXPECT_EQ (graph->getInteraction().getOverlayText(), juce::String::fromUTF8 ("LPF \xe2\x80\x94 72 dB/oct"));
}

TEST_F (GraphInteractionTest, EventsOverEmptyAreaArePassedOnOrIgnored)
{
    const juce::Point<float> empty { 700.0f, 380.0f };
    // Guards the test itself: if the layout ever put a handle or badge here, the checks below
    // would fail for the wrong reason.
    ASSERT_EQ (graph->getGeometry().getTargetUnderMouse (empty), Tolvane::GraphGeometry::noTarget);

    graph->mouseWheelMove (makeMouseEvent (*graph, empty), makeWheel (1.0f));
    EXPECT_EQ (parent.wheelEvents, 1);
    EXPECT_EQ (plain (ID::hpfSlope), 1.0f);

    press (empty);
    dragTo ({ 100.0f, 380.0f }, empty);
    release ({ 100.0f, 380.0f });
    // The drag ends left of the plot, so a wrongly grabbed filter would have gone to 20 Hz.
    EXPECT_NEAR (plain (ID::hpfFreq), 100.0f, 0.01f);
    EXPECT_EQ (gestures.totalBegins(), 0);
    EXPECT_TRUE (interactions.empty());
}

TEST_F (GraphInteractionTest, HoverFollowsTheMouse)
{
    graph->mouseMove (makeMouseEvent (*graph, handle (false)));
    EXPECT_EQ (graph->getInteraction().getHoverTarget(), Tolvane::GraphGeometry::lowPassTarget);

    graph->mouseMove (makeMouseEvent (*graph, { 700.0f, 380.0f }));
    EXPECT_EQ (graph->getInteraction().getHoverTarget(), Tolvane::GraphGeometry::noTarget);
}

/** The graph in a window of its own, fed the window's mouse events. */
using GraphOnScreenTest = GraphInteractionTest;

TEST_F (GraphOnScreenTest, LeavingTheGraphPutsOutTheHoverHalo)
{
    // Enter and exit events need a real window, so a machine without a display skips this test
    // instead of failing it.
    if (! OnScreen::available())
        GTEST_SKIP() << "needs a display";

    OnScreen window (parent);
    const auto outside = juce::Point<float> (1470.0f, 450.0f); // in the parent, off the graph

    // Starts off the graph, so that the next move really enters it and the last one really leaves
    // it.
    window.moveTo (parent, outside);
    window.moveTo (*graph, handle (false));
    EXPECT_EQ (graph->getInteraction().getHoverTarget(), Tolvane::GraphGeometry::lowPassTarget);

    window.moveTo (parent, outside);
    EXPECT_EQ (graph->getInteraction().getHoverTarget(), Tolvane::GraphGeometry::noTarget);
    // The cursor has to go back as well as the halo, since both were set for the handle.
    EXPECT_EQ (graph->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (GraphInteractionTest, BadgesNeverOverlapWhereverTheHandlesSit)
{
    // Handles close together at the same and at different heights (slopes, resonance peaks, a
    // switched-off filter, crossed cut-offs, peaks pinned at the plot's top), at full and half size.
    struct Case
    {
        const char* name;
        float hpfHz, lpfHz, resonance;
        int hpfSlope, lpfSlope;
        bool hpfOn;
    };
    const Case cases[] = {
        { "same heights", 1000.0f, 1100.0f, 0.0f, 1, 1, true },
        { "steep low-pass", 1000.0f, 1150.0f, 0.0f, 0, 6, true },
        { "high-pass off", 500.0f, 560.0f, 0.0f, 1, 6, false },
        { "crossed", 2000.0f, 1800.0f, 0.0f, 3, 3, true },
        { "resonant peaks", 300.0f, 330.0f, 1.0f, 6, 0, true },
        { "low-pass left of high-pass", 3000.0f, 2700.0f, 1.0f, 0, 5, true },
        { "on one another", 1000.0f, 1000.0f, 0.5f, 2, 4, true },
    };

    auto largestHeightDifference = 0.0f;

    for (const auto width : { 1435, 718 })
    {
        // The height follows the width to keep the design's proportions: 718 wide gives 202 high,
        // half scale.
        graph->setBounds (0, 0, width, juce::roundToInt ((float) width * 404.0f / 1435.0f));
        const auto s    = graph->getGeometry().getDesignScale();
        const auto plot = graph->getGeometry().getPlotArea();

        for (const auto& c : cases)
        {
            // Every row sets all six values it names, so the order of the rows doesn't matter; the
            // low-pass stays on from SetUp().
            setPlain (ID::hpfEnabled, c.hpfOn ? 1.0f : 0.0f);
            setPlain (ID::hpfFreq, c.hpfHz);
            setPlain (ID::lpfFreq, c.lpfHz);
            setPlain (ID::resonance, c.resonance);
            setPlain (ID::hpfSlope, (float) c.hpfSlope);
            setPlain (ID::lpfSlope, (float) c.lpfSlope);
            refresh();

            const auto heightDifference = std::abs (handle (true).y - handle (false).y);
            largestHeightDifference     = juce::jmax (largestHeightDifference, heightDifference);
            const auto hp               = graph->getGeometry().getBadgeBounds (true);
            const auto lp               = graph->getGeometry().getBadgeBounds (false);

            // Growing one badge by almost a design pixel demands a visible gap, not just no
            // overlap. The factor is a little under 1 so that rounding can't fail a gap of exactly
            // one pixel.
            EXPECT_FALSE (hp.expanded (0.999f * s).intersects (lp))
                << c.name << " at " << width << ": " << hp.toString() << " / " << lp.toString();
            EXPECT_GE (juce::jmin (hp.getY(), lp.getY()), plot.top + 2.0f * s - 1.0e-3f) << c.name;
        }
    }

    // If every case had its handles level, the test would pass without ever trying badges at
    // different heights.
    EXPECT_GT (largestHeightDifference, 20.0f) << "the cases must include handles at clearly different heights";
}

TEST_F (GraphInteractionTest, DestroyingTheGraphMidDragClosesItsGestures)
{
    graph->getInteraction().handlesLinked = true;
    press (handle (false));
    // Two gestures, because a linked press opens the partner's as well; the destructor has to end
    // both.
    EXPECT_EQ (gestures.totalBegins(), 2);

    // No release ever comes, as when an editor is closed with the button still down. TearDown()
    // resets the pointer again, which does nothing once it is null.
    graph.reset();
    EXPECT_EQ (gestures.totalEnds(), 2);
}

TEST_F (GraphInteractionTest, ANewPressClosesTheGesturesOfAPressThatNeverReleased)
{
    press (handle (true));
    // The first press has had no release, as when the button's up event gets lost. The second must
    // end the high-pass gesture before the low-pass takes over, or nothing would ever close it.
    press (handle (false));
    EXPECT_EQ (gestures.ends (indexOf (ID::hpfFreq)), 1);
    EXPECT_EQ (graph->getInteraction().getDragTarget(), Tolvane::GraphGeometry::lowPassTarget);
    release (handle (false));
}
} // namespace
