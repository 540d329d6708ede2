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

const juce::Colour backdrop { 0xff00101c };
const juce::Colour valueArc { 0xff0268ff };

/** An editor on a prepared processor, deleted the way a host deletes it. */
class EditorTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        editor.reset (dynamic_cast<PelmaraAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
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
    EXPECT_EQ (editor->getHeader().getBounds(), juce::Rectangle<int> (59, 8, 1486, 36));
}

TEST_F (EditorTest, BadgeLiesAboveEveryOtherControl)
{
    const juce::Component* controls[] = { &editor->getHeader(),           &editor->getFrequencyGraph(),
                                           &editor->getHighPassSection(),   &editor->getHighPassCurveKnob(),
                                           &editor->getResonanceKnob(),     &editor->getLowPassCurveKnob(),
                                           &editor->getLowPassSection() };
    const auto badgeIndex = editor->getIndexOfChildComponent (&editor->getLevelMatchBadge());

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
    auto dragStart = [] (Tolvane::KnobComponent& knob) { knob.getSlider().onDragStart(); };
    const Case cases[] = {
        { "hpf curve knob", AuditionFocus::LowPass, [&] { dragStart (editor->getHighPassCurveKnob()); },
          AuditionFocus::HighPass },
        { "lpf curve knob", AuditionFocus::HighPass, [&] { dragStart (editor->getLowPassCurveKnob()); },
          AuditionFocus::LowPass },
        { "hpf panel", AuditionFocus::LowPass, [&] { editor->getHighPassSection().onInteraction(); },
          AuditionFocus::HighPass },
        { "lpf panel", AuditionFocus::HighPass, [&] { editor->getLowPassSection().onInteraction(); },
          AuditionFocus::LowPass },
        { "hpf handle", AuditionFocus::LowPass, [&] { editor->getFrequencyGraph().onHandleInteraction (true); },
          AuditionFocus::HighPass },
        { "lpf handle", AuditionFocus::HighPass, [&] { editor->getFrequencyGraph().onHandleInteraction (false); },
          AuditionFocus::LowPass },
        { "resonance from high-pass", AuditionFocus::HighPass, [&] { dragStart (editor->getResonanceKnob()); },
          AuditionFocus::HighPass },
        { "resonance from low-pass", AuditionFocus::LowPass, [&] { dragStart (editor->getResonanceKnob()); },
          AuditionFocus::LowPass },
    };

    for (const auto& c : cases)
    {
        processor->setAuditionFocus (c.startFocus);
        c.touch();
        EXPECT_EQ (processor->getAuditionFocus(), c.expected) << c.control;
    }
}

TEST_F (EditorTest, HeaderLinkToggleOnlyLinksTheGraphHandles)
{
    juce::MemoryBlock before, after;
    processor->getStateInformation (before);

    auto& header = editor->getHeader();
    header.mouseDown (makeMouseEvent (header, header.getArea (Tolvane::HeaderComponent::Zone::link).getCentre()));

    processor->getStateInformation (after);
    EXPECT_TRUE (editor->getFrequencyGraph().handlesLinked);
    EXPECT_EQ (before, after);
}

//==============================================================================
/** An editor size, printed and named as "1600x900". */
struct EditorSize
{
    int width, height;

    std::string toString() const { return std::to_string (width) + "x" + std::to_string (height); }
    friend void PrintTo (const EditorSize& size, std::ostream* os) { *os << size.toString(); }
};

/** The editor rendered at one size, with the places its paint routines must colour. */
class EditorRenderingTest : public EditorTest, public ::testing::WithParamInterface<EditorSize>
{
protected:
    juce::Image renderAt (EditorSize size)
    {
        editor->setSize (size.width, size.height);
        return renderComponent (*editor);
    }

    /** A point on the resonance knob's value arc at 10:30, which a value of 0.5 covers. */
    juce::Point<int> resonanceArcPoint()
    {
        auto& slider      = editor->getResonanceKnob().getSlider();
        const auto bounds = editor->getLocalArea (&slider, slider.getLocalBounds()).toFloat();
        const auto u      = bounds.getWidth() / 228.0f;
        const auto angle  = juce::MathConstants<float>::pi * 1.75f;
        return bounds.getCentre().getPointOnCircumference ((105.5f - 5.5f) * u, angle).toInt();
    }

    /** The pixel left of the power glyph's bar that its glow (5.5 wide) covers and the bar (2.8 wide) does not. */
    juce::Point<int> bypassGlowPoint()
    {
        auto& header      = editor->getHeader();
        const auto s      = (float) header.getWidth() / 1486.0f;
        const auto centre = header.getArea (Tolvane::HeaderComponent::Zone::bypass).getCentre()
                            + header.getPosition().toFloat();
        const auto barLeftEdge = centre.x - 1.4f * s;
        return { (int) std::floor (barLeftEdge) - 1, (int) (centre.y - 8.0f * s) };
    }
};

TEST_P (EditorRenderingTest, PaintsBackdropKnobArcAndBypassGlow)
{
    setPlain ("resonance", 0.5f);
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
    EXPECT_GT (glow.getBlue(), glow.getRed() + 30) << glow.toDisplayString (true);
    EXPECT_LT (glow.getBlue(), 200) << "glow, not the glyph itself: " << glow.toDisplayString (true);

    setPlain ("bypass", 1.0f);
    const auto bypassedImage = renderAt (size);
    const auto noGlow        = bypassedImage.getPixelAt (glowPoint.x, glowPoint.y);
    EXPECT_LT (noGlow.getBlue(), glow.getBlue() - 15) << noGlow.toDisplayString (true);

    setPlain ("resonance", 0.0f);
    Tolvane::Testing::pumpMessages();
    const auto atZero = renderAt (size);
    EXPECT_FALSE (coloursMatch (atZero.getPixelAt (arc.x, arc.y), valueArc, 40)) << "no value arc at zero";
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorRenderingTest, ::testing::Values (EditorSize { 1600, 900 }, EditorSize { 800, 450 }),
                          [] (const auto& testInfo) { return testInfo.param.toString(); });
} // namespace
