/*
 * Tests the plug-in's editor as a whole: its size limits and layout, how controls steer the
 * audition focus, what is kept out of the saved state, the painted picture, and keyboard and mouse
 * use. The base fixture makes a processor and an editor for each test. The rendering tests build
 * on it and read single pixels at two sizes, while the on-screen tests put the editor in a window
 * and send it events, and are skipped without a display. Many checks take a reading before the
 * action and compare it afterwards, so the order of lines within a test matters.
 */
#include "support/PresetFolder.h"
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "ui/Colors.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{
using Tolvane::AuditionFocus;
using Tolvane::Testing::coloursMatch;
using Tolvane::Testing::countPixels;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::renderComponent;

// The backdrop has to match exactly, while the arc below is compared with a tolerance.
const juce::Colour backdrop { 0xff00101c };
const juce::Colour valueArc { 0xff0268ff };

/** An editor on a prepared processor, deleted the way a host deletes it. */
class EditorTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // The processor returns the general editor type; if the cast fails the pointer is null and
        // the assertion below ends the set-up.
        editor.reset (dynamic_cast<PelmaraAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The processor must hear of the deletion while the editor still exists, and the editor
        // must be gone before the fixture takes the processor down.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        ProcessorFixture::TearDown();
    }

    std::unique_ptr<PelmaraAudioProcessorEditor> editor;
};

TEST_F (EditorTest, StartsAtMinimumSizeWithSixteenByNineLimits)
{
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 450);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 450);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 900);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 16.0 / 9.0);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorTest, LayoutScalesTheDesignCanvasWithHalvesToEven)
{
    struct Placement
    {
        const char* child;
        juce::Component* component;
        juce::Rectangle<int> atMinimum, atMaximum;
    };
    // The smaller bounds are half the larger ones, with an exact half rounded to the even number.
    // The header's { 59, 15, 1486, 73 } halves to 29.5, 7.5, 743 and 36.5, which gives { 30, 8,
    // 743, 36 }.
    const Placement placements[] = {
        { "header", &editor->getHeader(), { 30, 8, 743, 36 }, { 59, 15, 1486, 73 } },
        { "graph", &editor->getFrequencyGraph(), { 42, 58, 718, 202 }, { 85, 115, 1435, 404 } },
        { "hpf panel", &editor->getHighPassSection(), { 60, 284, 134, 101 }, { 120, 568, 268, 202 } },
        { "lpf panel", &editor->getLowPassSection(), { 606, 284, 136, 101 }, { 1213, 568, 272, 202 } },
        { "hpf curve", &editor->getHighPassCurveKnob(), { 234, 294, 88, 130 }, { 467, 587, 176, 260 } },
        { "resonance", &editor->getResonanceKnob(), { 334, 263, 130, 170 }, { 668, 526, 260, 340 } },
        { "lpf curve", &editor->getLowPassCurveKnob(), { 478, 294, 88, 130 }, { 955, 587, 176, 260 } },
        { "badge", &editor->getLevelMatchBadge(), { 0, 404, 800, 24 }, { 0, 807, 1600, 48 } },
    };

    for (const auto& p : placements)
        EXPECT_EQ (p.component->getBounds(), p.atMinimum) << p.child;

    editor->setSize (1600, 900);
    for (const auto& p : placements)
        EXPECT_EQ (p.component->getBounds(), p.atMaximum) << p.child;

    // A host that forces another shape scales each axis on its own.
    editor->setSize (1600, 450);
    // The width is at its maximum, so x and width stay 59 and 1486; the height is halved, so y and
    // height become 8 and 36.
    EXPECT_EQ (editor->getHeader().getBounds(), juce::Rectangle<int> (59, 8, 1486, 36));
}

TEST_F (EditorTest, BadgeLiesAboveEveryOtherControl)
{
    const juce::Component* controls[] = { &editor->getHeader(),          &editor->getFrequencyGraph(),
                                          &editor->getHighPassSection(), &editor->getHighPassCurveKnob(),
                                          &editor->getResonanceKnob(),   &editor->getLowPassCurveKnob(),
                                          &editor->getLowPassSection() };
    // A child with a higher index is drawn later and gets the mouse first. The order matters
    // because the bounds overlap: at minimum size the badge covers y 404 to 428 over the full
    // width, and the resonance knob reaches down to 433.
    const auto badgeIndex             = editor->getIndexOfChildComponent (&editor->getLevelMatchBadge());

    for (auto* control : controls)
        EXPECT_LT (editor->getIndexOfChildComponent (control), badgeIndex);
}

TEST_F (EditorTest, AuditionFocusFollowsTheTouchedFilterButNotResonance)
{
    struct Case
    {
        const char* control;
        AuditionFocus startFocus;
        std::function<void()> touch;
        AuditionFocus expected;
    };
    // Calls the slider's callback as the start of a drag would, without any mouse event.
    auto dragStart     = [] (Tolvane::KnobComponent& knob) { knob.getSlider().onDragStart(); };
    // For the filter controls the starting focus is the opposite of the expected one, so a control
    // that does nothing fails. Resonance is tried from both sides, as it must leave either focus
    // alone.
    const Case cases[] = {
        { "hpf curve knob", AuditionFocus::LowPass, [&] { dragStart (editor->getHighPassCurveKnob()); },
          AuditionFocus::HighPass },
        { "lpf curve knob", AuditionFocus::HighPass, [&] { dragStart (editor->getLowPassCurveKnob()); },
          AuditionFocus::LowPass },
        { "hpf panel", AuditionFocus::LowPass, [&] { editor->getHighPassSection().onInteraction(); },
          AuditionFocus::HighPass },
        { "lpf panel", AuditionFocus::HighPass, [&] { editor->getLowPassSection().onInteraction(); },
          AuditionFocus::LowPass },
        { "hpf handle", AuditionFocus::LowPass,
          [&] { editor->getFrequencyGraph().getInteraction().onHandleInteraction (true); }, AuditionFocus::HighPass },
        { "lpf handle", AuditionFocus::HighPass,
          [&] { editor->getFrequencyGraph().getInteraction().onHandleInteraction (false); }, AuditionFocus::LowPass },
        { "resonance from high-pass", AuditionFocus::HighPass, [&] { dragStart (editor->getResonanceKnob()); },
          AuditionFocus::HighPass },
        { "resonance from low-pass", AuditionFocus::LowPass, [&] { dragStart (editor->getResonanceKnob()); },
          AuditionFocus::LowPass },
    };

    for (const auto& c : cases)
    {
        // Set anew for each case, so the result of one does not become the start of the next.
        processor->setAuditionFocus (c.startFocus);
        c.touch();
        EXPECT_EQ (processor->getAuditionFocus(), c.expected) << c.control;
    }
}

TEST_F (EditorTest, HeaderLinkToggleOnlyLinksTheGraphHandles)
{
    juce::MemoryBlock before, after;
    // Saved before the click; the comparison at the end covers the whole state, not just a link
    // entry.
    processor->getStateInformation (before);

    auto& header = editor->getHeader();
    header.mouseDown (makeMouseEvent (header, header.getArea (Tolvane::HeaderComponent::Zone::link).getCentre()));

    processor->getStateInformation (after);
    EXPECT_TRUE (editor->getFrequencyGraph().getInteraction().handlesLinked);
    EXPECT_EQ (before, after);
}

TEST_F (EditorTest, ShowRemovedSpectrumIsAUserSettingEveryLaterEditorOpensWith)
{
    // Declared before the editors this test opens, so it outlives them; the settings file is
    // looked for in its folder.
    const Tolvane::Testing::ScratchDataHome dataHome;
    // Makes a further editor on the same processor, so that several can be open together. The
    // deleter tells the processor first, as the fixture's clean-up does.
    const auto open = [this]
    {
        auto* opened = static_cast<PelmaraAudioProcessorEditor*> (processor->createEditor()); // what it always makes
        return std::unique_ptr<PelmaraAudioProcessorEditor, std::function<void (PelmaraAudioProcessorEditor*)>> (
            opened,
            [this] (auto* e)
            {
            processor->editorBeingDeleted (e);
            delete e;
            });
    };
    const auto ticked = [] (PelmaraAudioProcessorEditor& e)
    {
        for (juce::PopupMenu::MenuItemIterator it (e.getHeader().createOptionsMenu().menu); it.next();)
            if (it.getItem().itemID == Tolvane::OptionsMenu::removedSpectrumItem)
                return it.getItem().isTicked;

        // An assertion that returns from the function cannot be used in a lambda with a result, so
        // a missing item is recorded as a failure and false is returned.
        ADD_FAILURE() << "no \"Show Removed Spectrum\" item";
        return false;
    };

    const auto first = open();
    EXPECT_FALSE (first->getFrequencyGraph().showsRemovedSpectrum());
    EXPECT_FALSE (ticked (*first));

    juce::MemoryBlock before, after;
    processor->getStateInformation (before);
    const auto undoBefore = processor->getEditHistory().getUndoName();

    // The first pass switches the setting on and the second off again, since choosing the item
    // toggles it.
    for (const auto shown : { true, false })
    {
        first->getHeader().createOptionsMenu().onResult (Tolvane::OptionsMenu::removedSpectrumItem);
        EXPECT_EQ (first->getFrequencyGraph().showsRemovedSpectrum(), shown);
        EXPECT_EQ (ticked (*first), shown);
        EXPECT_TRUE (dataHome.getFolder().getChildFile ("PELMARA/Settings.xml").existsAsFile());

        // Opened while the first editor still exists, so the value must come from somewhere both
        // can read and not from the first one's closing.
        const auto later = open();
        EXPECT_EQ (later->getFrequencyGraph().showsRemovedSpectrum(), shown);
        EXPECT_EQ (ticked (*later), shown);
    }

    // A view setting: nothing of it enters the plug-in's state or the undo history.
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (processor->getEditHistory().getUndoName(), undoBefore);
}

//==============================================================================
/** An editor size, printed and named as "1600x900". */
struct EditorSize
{
    int width, height;

    std::string toString() const { return std::to_string (width) + "x" + std::to_string (height); }
    // GoogleTest finds this through the argument's type when it prints a parameter; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo (const EditorSize& size, std::ostream* os) { *os << size.toString(); }
};

/** The editor rendered at one size, with the places its paint routines must colour. */
class EditorRenderingTest : public EditorTest, public ::testing::WithParamInterface<EditorSize>
{
protected:
    juce::Image renderAt (EditorSize size)
    {
        // Lays out the children at the new size. The point helpers below read current bounds, so
        // they must be called after this for the picture they are used on.
        editor->setSize (size.width, size.height);
        return renderComponent (*editor);
    }

    /** A point on the resonance knob's value arc at 10:30, which a value of 0.5 covers. */
    juce::Point<int> resonanceArcPoint()
    {
        auto& slider      = editor->getResonanceKnob().getSlider();
        const auto bounds = editor->getLocalArea (&slider, slider.getLocalBounds()).toFloat();
        // The unit that makes the slider 228 wide, so the point scales with the editor. A slider
        // 114 pixels wide gives 0.5 and a radius of 50 pixels.
        const auto u      = bounds.getWidth() / 228.0f;
        // Angles run clockwise from the top, so 1.75 pi is 315 degrees, up and to the left.
        const auto angle  = juce::MathConstants<float>::pi * 1.75f;
        return bounds.getCentre().getPointOnCircumference ((105.5f - 5.5f) * u, angle).toInt();
    }

    /** The pixel left of the power glyph's bar that its glow (5.5 wide) covers and the bar (2.8 wide) does not. */
    juce::Point<int> bypassGlowPoint()
    {
        auto& header      = editor->getHeader();
        // 1 at the largest editor, where the header is 1486 wide, and 0.5 at the smallest.
        const auto s      = (float) header.getWidth() / 1486.0f;
        // The zone is in the header's own coordinates; adding the header's position turns it into
        // a point of the editor's picture.
        const auto centre = header.getArea (Tolvane::HeaderComponent::Zone::bypass).getCentre()
                            + header.getPosition().toFloat();
        const auto barLeftEdge = centre.x - 1.4f * s;
        // Steps one whole pixel past the one the edge falls in, which the bar may partly cover.
        // For an edge at 100.3 the floor is 100 and the result 99. The row lies above the centre,
        // by 8 units.
        return { (int) std::floor (barLeftEdge) - 1, (int) (centre.y - 8.0f * s) };
    }
};

TEST_P (EditorRenderingTest, PaintsBackdropKnobArcAndBypassGlow)
{
    setPlain ("resonance", 0.5f);
    // Lets queued messages run, so that an update waiting for the message thread has reached the
    // knob before it is painted.
    Tolvane::Testing::pumpMessages();
    const auto size  = GetParam();
    const auto image = renderAt (size);

    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 2), backdrop, 0)) << "outside the panel";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (size.width - 3, size.height - 3), backdrop, 0)) << "outside the panel";

    const auto arc = resonanceArcPoint();
    EXPECT_TRUE (coloursMatch (image.getPixelAt (arc.x, arc.y), valueArc, 8))
        << image.getPixelAt (arc.x, arc.y).toDisplayString (true);

    // While processing, a translucent blue glow surrounds the power glyph.
    const auto glowPoint = bypassGlowPoint();
    const auto glow      = image.getPixelAt (glowPoint.x, glowPoint.y);
    // Blue well above red shows that the glow is there; the upper limit on the next line rules out
    // having hit the bright glyph.
    EXPECT_GT (glow.getBlue(), glow.getRed() + 30) << glow.toDisplayString (true);
    EXPECT_LT (glow.getBlue(), 200) << "glow, not the glyph itself: " << glow.toDisplayString (true);

    setPlain ("bypass", 1.0f);
    // Same size as before, so the glow point found earlier still names the same place in the new
    // picture.
    const auto bypassedImage = renderAt (size);
    const auto noGlow        = bypassedImage.getPixelAt (glowPoint.x, glowPoint.y);
    EXPECT_LT (noGlow.getBlue(), glow.getBlue() - 15) << noGlow.toDisplayString (true);

    setPlain ("resonance", 0.0f);
    Tolvane::Testing::pumpMessages();
    const auto atZero = renderAt (size);
    // The tolerance is wider than the 8 used above, so even a faint rest of the arc's colour fails
    // the test.
    EXPECT_FALSE (coloursMatch (atZero.getPixelAt (arc.x, arc.y), valueArc, 40)) << "no value arc at zero";
}

// Runs the rendering test at the largest and the smallest size. The last argument names the two
// runs, and GoogleTest accepts letters, digits and underscores there, which "1600x900" keeps to.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorRenderingTest,
                          ::testing::Values (EditorSize { 1600, 900 }, EditorSize { 800, 450 }),
                          [] (const auto& testInfo) { return testInfo.param.toString(); });
} // namespace

namespace
{
using Zone = Tolvane::HeaderComponent::Zone;
using Tolvane::FrequencySelectorBox;
using Tolvane::Testing::OnScreen;

/** An editor in a window of its own, driven by the window's key and mouse events. */
class EditorOnScreenTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // Checked before anything is built. A skip here leaves both pointers null, and TearDown
        // still runs afterwards.
        if (! OnScreen::available())
            GTEST_SKIP() << "needs a display";

        EditorTest::SetUp();
        window = std::make_unique<OnScreen> (*editor);
        // The focus starts on the editor itself, so that the first Tab goes to the first control.
        window->focus (*editor);
        ASSERT_TRUE (editor->hasKeyboardFocus (false));
    }

    void TearDown() override
    {
        // The window was built on the editor, so it goes first.
        window.reset();
        // Null when the test was skipped; the base set-up has not run then, and its clean-up would
        // use an editor that was never made.
        if (editor != nullptr)
            EditorTest::TearDown();
    }

    /** The controls Tab should reach, in reading order. */
    std::vector<juce::Component*> readingOrder()
    {
        auto& header = editor->getHeader();
        // Comes to 24 controls, and the tests rely on the positions: adding one before the
        // high-pass frequency box changes how many Tabs reach it.
        std::vector<juce::Component*> order;

        for (auto zone : { Zone::logo, Zone::previous, Zone::preset, Zone::next, Zone::delta, Zone::slotA, Zone::slotB,
                           Zone::link, Zone::options, Zone::bypass })
            order.push_back (&header.getFocusZone (zone));

        order.push_back (&editor->getFrequencyGraph().getHandleFocusZone (true));
        order.push_back (&editor->getFrequencyGraph().getHandleFocusZone (false));

        auto& hpf = editor->getHighPassSection();
        order.push_back (&hpf.getPlacementBox());
        order.push_back (&hpf.getEnableButton());
        order.push_back (&hpf.getFrequencyBox());
        order.push_back (&hpf.getSlopeBox());

        order.push_back (&editor->getHighPassCurveKnob().getSlider());
        order.push_back (&editor->getResonanceKnob().getSlider());
        order.push_back (&editor->getLowPassCurveKnob().getSlider());

        auto& lpf = editor->getLowPassSection();
        order.push_back (&lpf.getPlacementBox());
        order.push_back (&lpf.getEnableButton());
        order.push_back (&lpf.getFrequencyBox());
        order.push_back (&lpf.getSlopeBox());
        order.push_back (&editor->getLevelMatchBadge().getFocusZone());
        return order;
    }

    /** How many pixels of the accent colour a ring around a control leaves in the editor's picture. */
    int accentPixelsAround (juce::Component& control)
    {
        const auto image  = renderComponent (*editor);
        // Eight pixels are added on each side and taken off again for the second count, so the
        // control's own accent pixels cancel out and those of the border remain.
        const auto area   = editor->getLocalArea (&control, control.getLocalBounds()).expanded (8);
        const auto accent = [] (juce::Colour c) { return coloursMatch (c, Tolvane::Colors::bluePrimary, 10); };
        return countPixels (image, area, accent) - countPixels (image, area.reduced (8), accent);
    }

    std::unique_ptr<OnScreen> window;
};

TEST_F (EditorOnScreenTest, TabReachesEveryControlInReadingOrderAndShiftTabWalksBack)
{
    const auto order = readingOrder();

    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_TRUE (window->tab());
        EXPECT_TRUE (order[i]->hasKeyboardFocus (false))
            << "step " << i << ": focus is on " << juce::Component::getCurrentlyFocusedComponent()->getTitle()
            << juce::Component::getCurrentlyFocusedComponent()->getName();
    }

    // One Tab more than there are controls.
    window->tab();
    EXPECT_TRUE (order.front()->hasKeyboardFocus (false)) << "Tab wraps round to the first control";

    window->tab (true);
    EXPECT_TRUE (order.back()->hasKeyboardFocus (false)) << "Shift+Tab goes back round to the last";

    // The last control was checked just above, so the first pass tests the one before it: with 24
    // controls i runs from 22 down to 0.
    for (size_t i = order.size() - 1; i-- > 0;)
    {
        window->tab (true);
        EXPECT_TRUE (order[i]->hasKeyboardFocus (false)) << "back at step " << i;
    }
}

// The level-match badge is the one control with a tip: its tooltip window is there over the badge only.
TEST_F (EditorOnScreenTest, TheBadgesTipIsWatchedForOnlyOverTheBadge)
{
    auto& badge = editor->getLevelMatchBadge();
    auto& knob  = editor->getResonanceKnob();

    // Over the info area the window must exist, and as a child of the editor rather than a desktop
    // window of its own.
    window->moveTo (badge, badge.getInfoBounds().getCentre());
    ASSERT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_EQ (editor->getTooltipWindow()->getParentComponent(), editor.get());

    // Still within the badge, so the window has to stay.
    window->moveTo (badge, badge.getSwitchBounds().getCentre());
    EXPECT_NE (editor->getTooltipWindow(), nullptr);

    window->moveTo (knob, knob.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);
}

TEST_F (EditorOnScreenTest, TheFocusedControlWearsARingInTheAccentColourUntilAClick)
{
    editor->setSize (1600, 900);
    auto& box         = editor->getHighPassSection().getFrequencyBox();
    // The surroundings may already hold accent pixels, so the later counts are compared with this
    // one and not with zero.
    const auto before = accentPixelsAround (box);

    // The frequency box is the fifteenth control in reading order: ten in the header, two graph
    // handles, the placement box and the enable button come before it.
    for (int i = 0; i < 15; ++i)
        window->tab();

    ASSERT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_GT (accentPixelsAround (box), before + 200) << "a ring round the box";

    // A click, even on the control itself, takes the focus back to the editor and the ring goes.
    window->click (box, { 4.0f, 4.0f });
    window->key (juce::KeyPress::escapeKey);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_LE (accentPixelsAround (box), before + 10);
}

TEST_F (EditorOnScreenTest, KeysActInsideHostGestures)
{
    Tolvane::Testing::GestureCounter gestures (*processor);
    auto& header     = editor->getHeader();
    // The counter is asked by parameter index, while the tests name parameters by id.
    const auto index = [this] (const char* id) { return tree().getParameter (id)->getParameterIndex(); };

    // Bypass toggles inside its own gesture.
    window->focus (header.getFocusZone (Zone::bypass));
    // Space switches bypass on and Return, further down, switches it off, so both keys are shown
    // to work.
    window->key (juce::KeyPress::spaceKey, {}, ' ');
    EXPECT_GT (tree().getRawParameterValue ("bypass")->load(), 0.5f);
    EXPECT_EQ (gestures.begins (index ("bypass")), 1);
    window->key (juce::KeyPress::returnKey);
    EXPECT_LT (tree().getRawParameterValue ("bypass")->load(), 0.5f);
    EXPECT_TRUE (gestures.allClosed());

    // Right in the preset name loads the next preset, every parameter inside a gesture.
    auto& presets = processor->getPresetManager();
    window->focus (header.getFocusZone (Zone::preset));
    const auto first = presets.getCurrentPresetIndex();
    window->key (juce::KeyPress::rightKey);
    // The remainder covers the step from the last preset round to the first.
    EXPECT_EQ (presets.getCurrentPresetIndex(), (first + 1) % presets.getNumPresets());
    EXPECT_EQ (gestures.begins (index ("hpf_freq")), 1);
    EXPECT_TRUE (gestures.allClosed());

    window->key (juce::KeyPress::returnKey);
    EXPECT_TRUE (window->isModalWindowShowing()) << "Enter opens the preset list";
    window->key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (window->isModalWindowShowing()) << "Escape closes it";

    // A graph handle: the arrows move its cut-off like the frequency box, Enter switches its filter.
    auto& handle = editor->getFrequencyGraph().getHandleFocusZone (true);
    window->focus (handle);
    setPlain ("hpf_freq", 1000.0f);
    // Loading the preset has already opened a gesture on this parameter, so the check below counts
    // from here.
    const auto hpfBegun = gestures.begins (index ("hpf_freq"));
    window->key (juce::KeyPress::rightKey);
    // One step is a semitone: 1000 times the twelfth root of 2 is 1059.46.
    EXPECT_NEAR (tree().getRawParameterValue ("hpf_freq")->load(), 1059.46f, 0.1f);
    window->key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier);
    // With Shift the step is a factor of 1.005: 1059.46 / 1.005 is 1054.19.
    EXPECT_NEAR (tree().getRawParameterValue ("hpf_freq")->load(), 1054.19f, 0.1f);
    EXPECT_EQ (gestures.begins (index ("hpf_freq")) - hpfBegun, 2);
    // The preset loaded above decides whether the filter is on, so the test checks that the state
    // flips and not for a fixed value.
    const auto hpfWasOn = tree().getRawParameterValue ("hpf_enabled")->load() > 0.5f;
    window->key (juce::KeyPress::returnKey);
    EXPECT_NE (tree().getRawParameterValue ("hpf_enabled")->load() > 0.5f, hpfWasOn);
    EXPECT_EQ (processor->getAuditionFocus(), AuditionFocus::HighPass);
    EXPECT_TRUE (gestures.allClosed());

    // The level match switch.
    window->focus (editor->getLevelMatchBadge().getFocusZone());
    const auto levelMatchWas   = tree().getRawParameterValue ("levelMatch")->load() > 0.5f;
    const auto levelMatchBegun = gestures.begins (index ("levelMatch"));
    window->key (juce::KeyPress::spaceKey, {}, ' ');
    EXPECT_NE (tree().getRawParameterValue ("levelMatch")->load() > 0.5f, levelMatchWas);
    EXPECT_EQ (gestures.begins (index ("levelMatch")) - levelMatchBegun, 1);

    // A knob: arrows turn it by a twentieth of its range, a hundredth with Shift, in the attachment's gesture.
    auto& knob = editor->getResonanceKnob();
    window->focus (knob.getSlider());
    setPlain ("resonance", 0.5f);
    Tolvane::Testing::pumpMessages();
    // Read after the value was set up, so the counts below cover the key presses alone.
    const auto resonanceBegun = gestures.begins (index ("resonance"));
    window->key (juce::KeyPress::upKey);
    EXPECT_NEAR (tree().getRawParameterValue ("resonance")->load(), 0.55f, 1.0e-4f);
    window->key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (tree().getRawParameterValue ("resonance")->load(), 0.54f, 1.0e-4f);
    EXPECT_EQ (gestures.begins (index ("resonance")) - resonanceBegun, 2);

    // Enter opens the read-out for typing; the typed value goes to the host inside a gesture too.
    window->key (juce::KeyPress::returnKey);
    // Stops the test here if no text editor opened, since the characters below would then go
    // elsewhere.
    ASSERT_NE (knob.getValueLabel().getCurrentTextEditor(), nullptr);
    // Each character is sent as text with key code 0; the value is sent by the Return that
    // follows.
    for (const auto character : juce::String ("0.25"))
        window->key (0, {}, character);
    window->key (juce::KeyPress::returnKey);
    EXPECT_EQ (knob.getValueLabel().getCurrentTextEditor(), nullptr);
    EXPECT_NEAR (tree().getRawParameterValue ("resonance")->load(), 0.25f, 1.0e-4f);
    // The two arrow presses made two gestures and the typed number one more, though it took four
    // characters.
    EXPECT_EQ (gestures.begins (index ("resonance")) - resonanceBegun, 3);
    EXPECT_TRUE (gestures.allClosed());
}
} // namespace

namespace
{
TEST_F (EditorOnScreenTest, ThePresetListIsAsWideAsTheNameBoxAndItsTextGrowsWithTheEditor)
{
    for (const auto width : { 800, 1600 })
    {
        editor->setSize (width, width * 9 / 16);
        auto& header             = editor->getHeader();
        auto& desktop            = juce::Desktop::getInstance();
        // Each menu opens as a desktop window of its own, so one more than this count means it is
        // showing, and the newest is last in the list.
        const auto windowsBefore = desktop.getNumComponents();

        header.showPresetMenu();
        ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1) << width;
        auto* list = desktop.getComponent (desktop.getNumComponents() - 1);

        // Both rectangles have to be in screen coordinates, because the list is not a child of the
        // header.
        const auto nameBox = header.localAreaToGlobal (header.getArea (Zone::preset)).toNearestInt();
        EXPECT_EQ (list->getScreenBounds().getX(), nameBox.getX()) << width;
        EXPECT_EQ (list->getWidth(), nameBox.getWidth()) << width;

        const auto menuFont = editor->getCustomLookAndFeel().getPopupMenuFont().getHeight();
        // The font doubles with the editor's width, from 13 at 800 to 26 at 1600.
        EXPECT_FLOAT_EQ (menuFont, width == 800 ? 13.0f : 26.0f);

        window->key (juce::KeyPress::escapeKey);
        EXPECT_FALSE (window->isModalWindowShowing());

        // The frequency list shows all its entries beside the box, however large the font has grown.
        auto& box = editor->getHighPassSection().getFrequencyBox();
        box.showFrequencyMenu (nullptr);
        // Expects the same count as for the preset list, which also shows that the preset list's
        // window has gone.
        ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1) << width;
        const auto frequencies = desktop.getComponent (desktop.getNumComponents() - 1)->getScreenBounds();
        const auto boxArea     = box.getScreenBounds();
        const auto entries     = (int) FrequencySelectorBox::getFrequencyList (true).size();

        EXPECT_FALSE (frequencies.intersects (boxArea)) << width << ": " << frequencies.toString();
        EXPECT_TRUE (desktop.getDisplays().getDisplayForRect (boxArea)->userArea.contains (frequencies));
        // Allows each entry the font height plus 3, so 16 pixels at the small size and 29 at the
        // large one; a list cut short to scroll would be lower than that.
        EXPECT_GE (frequencies.getHeight(), entries * juce::roundToInt (menuFont + 3.0f)) << "no entry scrolled away";

        // Closes the list before the next size, whose window count would otherwise include it.
        window->key (juce::KeyPress::escapeKey);
    }
}
} // namespace
