/*
 * Tests a filter panel and its frequency box against the parameter tree of a live processor, plus
 * two free-standing checks on frequency text and on which presses open the menu. The fixture
 * helpers set a parameter in its own units, and the tests then look at the controls, or work a
 * control and read the parameter back. Direct calls to mouse, wheel and key handlers cover the
 * arithmetic without a display. The later fixture puts the panel in a real window and counts
 * gestures, so that focus order, menus and host gestures are checked through real events, and it
 * skips where there is no display.
 */
#include "core/ParameterTable.h"
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/UiTestSupport.h"
#include "ui/FilterSectionComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace ID = Tolvane::ParameterIDs;
using Tolvane::FilterSectionComponent;
using Tolvane::FrequencySelectorBox;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::makeWheel;
using Tolvane::Testing::pumpMessages;

// The framework builds a new fixture for each test, so parameters start from the processor's
// defaults. Several tests lean on those defaults, such as a high-pass slope index of 1.
class PanelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Dismissed menus and queued updates finish through the message loop, so it is pumped
        // here, while the processor member still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }
    // Reads the value in the parameter's own units (Hz, choice index, 0 or 1), not the normalised
    // one. The id must exist in the tree, since the returned pointer is dereferenced unchecked.
    float plain (const char* id) { return tree().getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        // The host-facing setter takes 0 to 1, so the plain value goes through the parameter's own
        // range first. Listeners are called on the calling thread before this returns.
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    // Being in the base class, this is built before the members of a derived fixture and destroyed
    // after them, which panels attached to its tree depend on.
    PelmaraAudioProcessor processor;
};

struct MenuState
{
    // 0 stands for no ticked item, so the expected ids in the tests use 0 for that too.
    int tickedId = 0;
    juce::StringArray texts;
};

// Flattens a menu into its item texts and ticked id without showing it. It also fails the calling
// test if an item is disabled or a second one is ticked.
MenuState inspect (const juce::PopupMenu& menu)
{
    MenuState state;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        state.texts.add (item.text);
        EXPECT_TRUE (item.isEnabled) << item.text;
        if (item.isTicked)
        {
            EXPECT_EQ (state.tickedId, 0) << "at most one item is ticked";
            state.tickedId = item.itemID;
        }
    }
    return state;
}

//==============================================================================
TEST (FrequencyText, ShowsHertzBelowOneKilohertzAndOneDecimalAbove)
{
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in hertz and rounds to
    // "1000 Hz", while 1000.0 already reads "1.0 kHz". 12345 becomes 12.345 and is cut to one
    // decimal, "12.3 kHz".
    const struct
    {
        float hz;
        const char* text;
    } cases[] = {
        { 20.0f, "20 Hz" },       { 80.0f, "80 Hz" },     { 999.4f, "999 Hz" },     { 999.6f, "1000 Hz" },
        { 1000.0f, "1.0 kHz" },   { 1000.9f, "1.0 kHz" }, { 1001.0f, "1.0 kHz" },   { 1240.0f, "1.2 kHz" },
        { 1999.6f, "2.0 kHz" },   { 2000.0f, "2.0 kHz" }, { 12000.0f, "12.0 kHz" }, { 12345.0f, "12.3 kHz" },
        { 20000.0f, "20.0 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tolvane::ParameterText::frequencyText (c.hz), juce::String (c.text)) << c.hz;
}

TEST_F (PanelTest, MenuTicksTheClosestEntryWithinItsTolerance)
{
    struct Case
    {
        bool highPass;
        float value;
        // Both are 1-based item ids. The closest entry exists for any value, but the tick appears
        // only when that entry is near enough.
        int closestId, tickedId; // 0: nothing ticked
    };
    // The rows at 84 and 85 bracket the tolerance: 84 is 5% above the 80 Hz entry and is ticked,
    // 85 is 6.25% above and is not. 900 lies 100 Hz from both 800 and 1000, so the earlier entry
    // wins, but it is too far off for a tick.
    const Case cases[] = {
        { true, 80.0f, 6, 6 },       { true, 84.0f, 6, 6 },
        { true, 85.0f, 6, 0 },       { true, 55.0f, 4, 0 },
        { true, 20000.0f, 21, 21 },  { false, 12000.0f, 18, 18 },
        { false, 11500.0f, 18, 18 }, { false, 900.0f, 8, 0 } /* tie: the earlier entry */,
        { false, 20.0f, 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto* id = c.highPass ? ID::hpfFreq : ID::lpfFreq;
        FrequencySelectorBox box (tree(), id, c.highPass);
        // The value is set after the box is built, so the box has to follow the parameter rather
        // than keep what it read at construction.
        setPlain (id, c.value);

        EXPECT_EQ (box.getClosestEntryIndex() + 1, c.closestId) << c.value;
        EXPECT_EQ (inspect (box.createFrequencyMenu()).tickedId, c.tickedId) << c.value;
    }

    FrequencySelectorBox highPass (tree(), ID::hpfFreq, true);
    FrequencySelectorBox lowPass (tree(), ID::lpfFreq, false);
    const auto hpTexts = inspect (highPass.createFrequencyMenu()).texts;
    const auto lpTexts = inspect (lowPass.createFrequencyMenu()).texts;

    // The two lists differ in length, so an id from one need not mean the same frequency in the
    // other. The positions below are 0-based: index 17 in the low-pass list is id 18 in the cases
    // above.
    ASSERT_EQ (hpTexts.size(), 21);
    ASSERT_EQ (lpTexts.size(), 22);
    EXPECT_EQ (hpTexts[0], "20 Hz");
    EXPECT_EQ (hpTexts[11], "800 Hz");
    EXPECT_EQ (hpTexts[12], "1.0 kHz");
    EXPECT_EQ (hpTexts[13], "1.5 kHz");
    EXPECT_EQ (hpTexts[20], "20.0 kHz");
    EXPECT_EQ (lpTexts[17], "12.0 kHz");
}

TEST_F (PanelTest, DragIsExponentialFromThePressAndWheelStepsFivePercent)
{
    FrequencySelectorBox box (tree(), ID::lpfFreq, false);
    box.setSize (268, 58);
    auto interactions = 0;
    box.onInteraction = [&interactions] { ++interactions; };

    const juce::Point<float> down { 100.0f, 29.0f };
    // The offset is measured from the press point, not from the previous drag event, and y grows
    // downwards, so a negative dy raises the frequency.
    const auto dragBy = [&] (float dy)
    { box.mouseDrag (makeMouseEvent (box, down + juce::Point<float> (0.0f, dy), down)); };

    // A press only latches the value; the menu waits for a release that did not drag.
    setPlain (ID::lpfFreq, 1000.0f);
    box.mouseDown (makeMouseEvent (box, down));

    // One pixel multiplies by 1.005, and 1.005^139 is about 2.0002, so 139 pixels up doubles 1000
    // Hz.
    dragBy (-139.0f);
    EXPECT_NEAR (plain (ID::lpfFreq), 2000.0f, 2.0f);
    // 1000 pixels down would give about 6.8 Hz, which is held at the 20 Hz end of the range. The
    // next drag overshoots the top in the same way.
    dragBy (1000.0f);
    EXPECT_FLOAT_EQ (plain (ID::lpfFreq), 20.0f);
    dragBy (-3000.0f);
    EXPECT_FLOAT_EQ (plain (ID::lpfFreq), 20000.0f);
    // After hitting both limits, a zero offset must restore the start value. That works only if
    // the drag is computed from the latched value; adding up steps would lose what was clamped.
    dragBy (0.0f);
    EXPECT_NEAR (plain (ID::lpfFreq), 1000.0f, 0.1f) << "back at the press height";
    // One press and four drags make five reports.
    EXPECT_EQ (interactions, 5);
    box.mouseUp (makeMouseEvent (box, down, down));

    // Only the sign of the wheel delta matters: 0.02 steps as far as 1.0, and -3.0 as far as -1.0.
    // Up multiplies by 1.05 and down by 0.95, and zero counts as down. Near the limits, 21 * 0.95
    // = 19.95 is held at 20 and 19500 * 1.05 = 20475 at 20000.
    const struct
    {
        float start, deltaY, expected;
    } wheelCases[] = {
        { 10000.0f, 1.0f, 10500.0f }, { 10000.0f, 0.02f, 10500.0f }, { 10000.0f, -3.0f, 9500.0f },
        { 10000.0f, 0.0f, 9500.0f },  { 21.0f, -1.0f, 20.0f },       { 19500.0f, 1.0f, 20000.0f },
    };

    for (const auto& c : wheelCases)
    {
        setPlain (ID::lpfFreq, c.start);
        box.mouseWheelMove (makeMouseEvent (box, down), makeWheel (c.deltaY));
        EXPECT_NEAR (plain (ID::lpfFreq), c.expected, 0.06f) << c.start << " " << c.deltaY;
    }

    // Up then down does not cancel: 1000 * 1.05 * 0.95 = 997.5.
    setPlain (ID::lpfFreq, 1000.0f);
    box.mouseWheelMove (makeMouseEvent (box, down), makeWheel (1.0f));
    box.mouseWheelMove (makeMouseEvent (box, down), makeWheel (-1.0f));
    EXPECT_NEAR (plain (ID::lpfFreq), 997.5f, 0.06f);
}

TEST (FrequencySelectorBoxPress, OpensTheMenuExceptOnTheSecondLeftClickOfADoubleClick)
{
    // Menus are not shown here: the framework cannot place one without a screen.
    juce::Component target;
    const auto left  = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // For the left button only a click count of 1 opens the menu, so a third quick click is
    // refused as well. The right button opens it whatever the count.
    const struct
    {
        int clicks;
        juce::ModifierKeys mods;
        bool opens;
    } cases[] = {
        { 1, left, true }, { 2, left, false }, { 3, left, false }, { 1, right, true }, { 2, right, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FrequencySelectorBox::pressOpensMenu (makeMouseEvent (target, {}, {}, c.clicks, c.mods)), c.opens)
            << c.clicks << (c.mods.isRightButtonDown() ? " right" : " left");
}

TEST_F (PanelTest, AutomationOnTheAudioThreadNeitherAllocatesNorLocksInTheBox)
{
    auto box                = std::make_unique<FrequencySelectorBox> (tree(), ID::hpfFreq, true);
    // Both start at 1 so that the zero checks below fail if the thread never stores its results.
    std::size_t allocations = 1, locks = 1;

    // The callback runs on a second thread, because the box may take a different path when called
    // on the message thread.
    std::thread audioThread (
        [&]
        {
        const juce::String id (ID::hpfFreq); // as the tree passes it: already a string
        // Counting starts after the string is built, so its own allocation is left out. The totals
        // are copied before any check runs, since a test assertion could allocate.
        Tolvane::Testing::ScopedAllocationCounter counter;
        box->parameterChanged (id, 0.5f);
        allocations = counter.getNumAllocations();
        locks       = counter.getNumLocks();
    });
    // Joining makes the two counts written by the thread visible here before they are compared.
    audioThread.join();

    EXPECT_EQ (allocations, (std::size_t) 0);
    EXPECT_EQ (locks, (std::size_t) 0);

    // A change from another thread with the box gone right after leaves nothing behind to call it.
    std::thread automation ([this] { setPlain (ID::hpfFreq, 440.0f); });
    automation.join();
    // The box goes before messages are pumped, so an update still queued for it would be delivered
    // during the pump, with its target already destroyed.
    box.reset();
    pumpMessages();
    EXPECT_NEAR (plain (ID::hpfFreq), 440.0f, 0.01f);
}

//==============================================================================
TEST_F (PanelTest, LayoutScalesWithThePanelWidth)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button, frequencyBox, slopeBox;
    };
    // Sizes scale with width / 268 and are stacked from the top. At 134 the header is 17.5,
    // rounded to 18; the gap of 31 becomes 15.5, rounded to 16, so the box starts at 34, not 33;
    // the gap of 17 becomes 8.5, rounded to 8, giving 34 + 29 + 8 = 71. Height does not scale
    // anything: a short panel cuts the lower parts, down to zero height.
    const Case cases[] = {
        { 268, 202, { 196, 0, 72, 35 }, { 0, 66, 268, 58 }, { 0, 141, 268, 60 } },
        { 134, 101, { 98, 0, 36, 18 }, { 0, 34, 134, 29 }, { 0, 71, 134, 30 } }, // halves round to even
        { 268, 100, { 196, 0, 72, 35 }, { 0, 66, 268, 34 }, { 0, 100, 268, 0 } },
        { 268, 20, { 196, 0, 72, 20 }, { 0, 20, 268, 0 }, { 0, 20, 268, 0 } },
    };

    for (const auto& c : cases)
    {
        FilterSectionComponent panel (FilterSectionComponent::FilterType::HighPass, tree());
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getEnableButton().getBounds(), c.button) << c.width << "x" << c.height;
        EXPECT_EQ (panel.getFrequencyBox().getBounds(), c.frequencyBox) << c.width << "x" << c.height;
        EXPECT_EQ (panel.getSlopeBox().getBounds(), c.slopeBox) << c.width << "x" << c.height;
    }
}

TEST_F (PanelTest, ControlsWriteTheirFilterAndReportTheInteraction)
{
    FilterSectionComponent panel (FilterSectionComponent::FilterType::LowPass, tree());
    panel.setSize (272, 202);
    auto interactions   = 0;
    panel.onInteraction = [&interactions] { ++interactions; };

    auto& slopes = panel.getSlopeBox();
    ASSERT_EQ (slopes.getNumItems(), 7);
    EXPECT_EQ (slopes.getItemText (0), "12 dB/oct");
    EXPECT_EQ (slopes.getItemText (6), "Brickwall");

    // Item ids start at 1 and the choice parameter at 0, so id 7 is stored as 6. The synchronous
    // notification lets the parameter be read on the next line.
    slopes.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (plain (ID::lpfSlope), 6.0f);
    // The high-pass slope must still hold its default, which shows the panel writes to its own
    // filter alone.
    EXPECT_EQ (plain (ID::hpfSlope), 1.0f);
    EXPECT_EQ (interactions, 1);

    // The click is posted as a message, so nothing has changed until the queue is pumped.
    panel.getEnableButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (plain (ID::lpfEnabled), 1.0f);
    EXPECT_EQ (plain (ID::hpfEnabled), 0.0f);
    EXPECT_EQ (interactions, 2);

    setPlain (ID::lpfFreq, 10000.0f);
    panel.getFrequencyBox().mouseWheelMove (makeMouseEvent (panel.getFrequencyBox(), { 10.0f, 10.0f }), makeWheel (1.0f));
    EXPECT_NEAR (plain (ID::lpfFreq), 10500.0f, 0.06f);
    EXPECT_EQ (interactions, 3);
}

TEST_F (PanelTest, ThePlacementListWritesItsOwnFilterAndFollowsTheParameter)
{
    FilterSectionComponent highPass (FilterSectionComponent::FilterType::HighPass, tree());
    FilterSectionComponent lowPass (FilterSectionComponent::FilterType::LowPass, tree());
    highPass.setSize (268, 202);
    auto& placements = highPass.getPlacementBox();

    ASSERT_EQ (placements.getNumItems(), 5);
    EXPECT_EQ (placements.getText(), "Stereo");
    EXPECT_EQ (placements.getItemText (2), "Side");

    placements.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (plain (ID::hpfPlacement), 2.0f);
    EXPECT_EQ (plain (ID::lpfPlacement), 0.0f);

    // The keyboard steps it like the slope list.
    placements.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // Down lowers the index, from 2 to 1, which is the reverse of a stock combo box, where Down
    // moves on to the next item.
    pumpMessages();
    EXPECT_EQ (plain (ID::hpfPlacement), 1.0f);

    // The list is checked without pumping, so the change has to reach it within the call.
    setPlain (ID::lpfPlacement, 4.0f);
    EXPECT_EQ (lowPass.getPlacementBox().getText(), "Right");

    // It sits in the header, between the title and the switch.
    EXPECT_LT (placements.getRight(), highPass.getEnableButton().getX() + 1);
    EXPECT_EQ (placements.getY(), highPass.getEnableButton().getY());
}

TEST_F (PanelTest, ParameterChangesReachTheControls)
{
    FilterSectionComponent panel (FilterSectionComponent::FilterType::HighPass, tree());
    panel.setSize (268, 202);
    EXPECT_FALSE (panel.getEnableButton().getToggleState());
    // Id 2 is the default slope index 1. The preset below moves it to id 3, the third slope.
    EXPECT_EQ (panel.getSlopeBox().getSelectedId(), 2);

    processor.getPresetManager().loadPreset (7); // "Steep Bus Framing": high-pass on at 36 dB/oct
    EXPECT_TRUE (panel.getEnableButton().getToggleState());
    EXPECT_EQ (panel.getSlopeBox().getSelectedId(), 3);

    setPlain (ID::hpfSlope, 6.0f);
    EXPECT_EQ (panel.getSlopeBox().getText(), "Brickwall");
}

//==============================================================================
/** A panel in a window of its own, driven through the window's events, with gestures counted. */
class PanelOnScreenTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // Skipping leaves the test body out, but TearDown still runs, so it has to cope with a
        // window that was not created.
        if (! Tolvane::Testing::OnScreen::available())
            GTEST_SKIP() << "needs a display";

        panel.setSize (268, 202);
        window = std::make_unique<Tolvane::Testing::OnScreen> (panel);
    }

    void TearDown() override
    {
        // The window shows the panel, so it goes first. Gestures are checked last, after the base
        // class has closed menus and pumped messages that might still end one.
        window.reset();
        PanelTest::TearDown();
        EXPECT_TRUE (gestures.allClosed());
    }

    int index (const char* id) { return tree().getParameter (id)->getParameterIndex(); }

    // Members are destroyed in reverse order: window, panel, then this counter, so it is still
    // listening while the panel goes away.
    Tolvane::Testing::GestureCounter gestures { processor };
    FilterSectionComponent panel { FilterSectionComponent::FilterType::HighPass, tree() };
    std::unique_ptr<Tolvane::Testing::OnScreen> window;
};

TEST_F (PanelOnScreenTest, APressThatMovesIsADragAndOneThatDoesNotOpensTheList)
{
    struct Case
    {
        const char* name;
        float rise; // how far the mouse moves up between press and release
        bool rightButton;
        bool listOpens;
        float expectedHz;
    };
    // The threshold lies between 3 and 5 pixels. Once passed, the whole travel counts: 5 pixels
    // give 20 * 1.005^5 = 20.51 Hz, and 150 give about 42.3 Hz. A jitter of 3 pixels would give
    // 20.30 Hz if it were applied, which the 0.05 Hz tolerance would catch.
    const Case cases[] = {
        { "drag up 150 px", 150.0f, false, false, 20.0f * std::pow (1.005f, 150.0f) },
        { "drag up 5 px", 5.0f, false, false, 20.0f * std::pow (1.005f, 5.0f) },
        { "jitter of 3 px", 3.0f, false, true, 20.0f },
        { "still click", 0.0f, false, true, 20.0f },
        { "right click", 0.0f, true, true, 20.0f },
    };

    auto& box        = panel.getFrequencyBox();
    const auto start = box.getLocalBounds().getCentre().toFloat();

    for (const auto& c : cases)
    {
        setPlain (ID::hpfFreq, 20.0f);
        // The counter runs on across cases, so each one compares against its own starting count.
        const auto begunBefore = gestures.begins (index (ID::hpfFreq));

        window->press (box, start,
                       c.rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        EXPECT_FALSE (window->isModalWindowShowing()) << c.name << ": the press alone opens nothing";

        // Moving one pixel at a time takes a long drag through the jitter range first, as a hand
        // would. With a rise of 0 there is no move at all.
        for (auto y = 1.0f; y <= c.rise; y += 1.0f)
            window->moveTo (box, start - juce::Point<float> (0.0f, y));

        window->release (box, start - juce::Point<float> (0.0f, c.rise));

        EXPECT_EQ (window->isModalWindowShowing(), c.listOpens) << c.name;
        EXPECT_NEAR (plain (ID::hpfFreq), c.expectedHz, 0.05f) << c.name;
        // A drag is one gesture however many moves it has, and a press that opens the list must
        // not begin one.
        EXPECT_EQ (gestures.begins (index (ID::hpfFreq)) - begunBefore, c.listOpens ? 0 : 1) << c.name;
        EXPECT_TRUE (gestures.allClosed()) << c.name;

        // Sent after drags too, where no list is open and the key must leave the value alone.
        window->key (juce::KeyPress::escapeKey);
        EXPECT_FALSE (window->isModalWindowShowing()) << c.name << ": Escape closes the list";
        EXPECT_NEAR (plain (ID::hpfFreq), c.expectedHz, 0.05f) << c.name << ": a closed list picks nothing";
    }
}

TEST_F (PanelOnScreenTest, KeysStepTheControlsInsideGesturesAndOpenTheLists)
{
    auto& button        = panel.getEnableButton();
    auto& box           = panel.getFrequencyBox();
    auto& slopes        = panel.getSlopeBox();
    auto interactions   = 0;
    panel.onInteraction = [&interactions] { ++interactions; };

    window->focus (button);
    ASSERT_TRUE (button.hasKeyboardFocus (false));

    // Space toggles the switch; the attachment wraps the write in a gesture.
    window->key (juce::KeyPress::spaceKey, {}, ' ');
    EXPECT_EQ (plain (ID::hpfEnabled), 1.0f);
    EXPECT_EQ (gestures.begins (index (ID::hpfEnabled)), 1);

    window->tab();
    ASSERT_TRUE (box.hasKeyboardFocus (false)) << "the switch, then the frequency box";

    struct Step
    {
        int key;
        juce::ModifierKeys mods;
        float from, to;
    };
    // A plain key moves by a factor of 2^(1/12), about 1.05946, and Shift reduces it to 1.005.
    // Downward steps divide, so 1000 / 1.005 = 995.02, unlike the wheel, which multiplies by 0.95.
    // The last two rows would leave the range and stop at its ends.
    const Step steps[] = {
        { juce::KeyPress::upKey, {}, 1000.0f, 1059.46f },
        { juce::KeyPress::rightKey, {}, 1000.0f, 1059.46f },
        { juce::KeyPress::downKey, {}, 1000.0f, 943.87f },
        { juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 1000.0f, 1005.0f },
        { juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 1000.0f, 995.02f },
        { juce::KeyPress::upKey, {}, 19990.0f, 20000.0f },
        { juce::KeyPress::downKey, {}, 20.5f, 20.0f },
    };

    for (const auto& step : steps)
    {
        setPlain (ID::hpfFreq, step.from);
        const auto begunBefore = gestures.begins (index (ID::hpfFreq));
        EXPECT_TRUE (window->key (step.key, step.mods));
        EXPECT_NEAR (plain (ID::hpfFreq), step.to, 0.1f) << step.from << " key " << step.key;
        // One key press is one complete gesture, including the steps that are cut short by a
        // limit.
        EXPECT_EQ (gestures.begins (index (ID::hpfFreq)) - begunBefore, 1);
        EXPECT_TRUE (gestures.allClosed());
    }

    window->key (juce::KeyPress::returnKey);
    EXPECT_TRUE (window->isModalWindowShowing()) << "Enter opens the frequency list";
    window->key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (window->isModalWindowShowing());

    window->tab();
    ASSERT_TRUE (slopes.hasKeyboardFocus (false)) << "then the slope box";

    const auto slopeBegins = gestures.begins (index (ID::hpfSlope));
    window->key (juce::KeyPress::upKey);
    EXPECT_EQ (plain (ID::hpfSlope), 2.0f) << "Up picks the next steeper slope";
    // From index 2, three presses go to 1, then 0, then stay at 0.
    window->key (juce::KeyPress::leftKey);
    window->key (juce::KeyPress::leftKey);
    window->key (juce::KeyPress::leftKey);
    EXPECT_EQ (plain (ID::hpfSlope), 0.0f) << "and stops at the shallowest";
    // Four keys were pressed but three gestures are expected, because the last Left changes
    // nothing and must not open one.
    EXPECT_EQ (gestures.begins (index (ID::hpfSlope)) - slopeBegins, 3);

    window->key (juce::KeyPress::spaceKey, {}, ' ');
    EXPECT_TRUE (window->isModalWindowShowing()) << "Space opens the slope list";
    window->key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (window->isModalWindowShowing());
    EXPECT_EQ (plain (ID::hpfSlope), 0.0f);

    window->tab (true);
    EXPECT_TRUE (box.hasKeyboardFocus (false)) << "Shift+Tab goes back";
    EXPECT_GT (interactions, 0);
}
} // namespace
