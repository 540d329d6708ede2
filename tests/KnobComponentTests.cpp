/*
 * Drives a KnobComponent from its three sides: text typed into the value label, parameter changes
 * made elsewhere, and a double click on the slider. The fixture attaches a small knob to a
 * parameter tree and counts onInteraction calls, so the tests can tell a user's change from
 * automation. Messages are pumped after a change, before the read-out is checked. The two plain
 * tests at the end use unattached knobs, for the reset without a parameter and for the layout.
 */
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "ui/KnobComponent.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::KnobComponent;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::pumpMessages;

/** A small curve knob bound to "hpf_curve" (0 ... 1, default 0), counting its interaction reports. */
class KnobComponentTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        knob = std::make_unique<KnobComponent> ("Curve", false);
        knob->setSize (176, 260);
        knob->attachToParameter (tree(), "hpf_curve");
        knob->onInteraction = [this] { ++interactions; };
    }

    // The knob is attached to the fixture's tree, so it has to go before the fixture takes that
    // tree down.
    void TearDown() override
    {
        knob.reset();
        ProcessorFixture::TearDown();
    }

    void commitTypedText (const juce::String& text)
    {
        // The synchronous notification runs the label's listeners inside setText; the pump then
        // delivers whatever they posted.
        knob->getValueLabel().setText (text, juce::sendNotificationSync);
        pumpMessages();
    }

    std::unique_ptr<KnobComponent> knob;
    int interactions = 0;
};

TEST_F (KnobComponentTest, TypedEntrySetsTheParameter)
{
    struct Case
    {
        const char* text;
        float expected;
        const char* shown;
    };
    const Case cases[] = {
        { "0.5", 0.5f, "0.50" },     { "1k", 1.0f, "1.00" }, // 1000, clamped to the top of the range
        { "7", 1.0f, "1.00" },       // no change follows: the read-out still drops the typed text
        { "0.0004K", 0.4f, "0.40" }, // the k multiplies wherever it stands, in either case
        { "0.3", 0.3f, "0.30" },     { "soft", 0.0f, "0.00" }, // no number reads as 0
    };

    for (const auto& c : cases)
    {
        commitTypedText (c.text);
        EXPECT_NEAR (getPlain ("hpf_curve"), c.expected, 1.0e-4f) << c.text;
        EXPECT_EQ (knob->getValueLabel().getText(), c.shown) << c.text;
    }

    // One report per entry, six in total: "7" counts too, although the parameter already stands at
    // 1.
    EXPECT_EQ (interactions, (int) std::size (cases));
}

TEST_F (KnobComponentTest, AutomationUpdatesReadOutWithoutReportingInteraction)
{
    setPlain ("hpf_curve", 0.25f);
    pumpMessages();

    EXPECT_EQ (knob->getValueLabel().getText(), "0.25");
    EXPECT_EQ (interactions, 0);
}

TEST_F (KnobComponentTest, DoubleClickResetsToTheParameterDefault)
{
    setPlain ("hpf_curve", 0.8f);
    pumpMessages();

    auto& slider = knob->getSlider();
    slider.mouseDoubleClick (makeMouseEvent (slider, slider.getLocalBounds().getCentre().toFloat()));
    pumpMessages();

    EXPECT_NEAR (getPlain ("hpf_curve"), 0.0f, 1.0e-6f);
    EXPECT_EQ (knob->getValueLabel().getText(), "0.00");
}

TEST (KnobComponentUnattached, DoubleClickResetsToZero)
{
    KnobComponent knob ("Resonance", true);
    auto& slider = knob.getSlider();
    slider.setRange (-1.0, 1.0);
    // From 0.7 in a range of -1 to 1, a reset to 0 cannot be mistaken for a jump to the minimum.
    slider.setValue (0.7);

    slider.mouseDoubleClick (Tolvane::Testing::makeMouseEvent (slider, { 1.0f, 1.0f }));

    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
}

TEST (KnobComponentLayout, ScalesWithWidth)
{
    struct Case
    {
        bool large;
        int width, height;
        juce::Rectangle<int> knob, readOut, caption;
        float readOutFont, captionFont;
    };
    // Rows pair up at half size: 176 wide gives a 156 knob and 88 gives 78. Captions do not halve
    // exactly: 21 becomes 11, and 23.5 becomes 12.
    const Case cases[] = {
        { false, 88, 130, { 5, 3, 78, 78 }, { 0, 72, 88, 15 }, { 0, 89, 88, 13 }, 14.0f, 11.0f }, // editor minimum
        { false, 176, 260, { 10, 6, 156, 156 }, { 0, 144, 176, 30 }, { 0, 178, 176, 26 }, 28.0f, 21.0f },
        { true, 260, 340, { 16, 0, 228, 228 }, { 0, 212, 260, 32 }, { 0, 246, 260, 28 }, 32.0f, 23.5f },
        { true, 130, 170, { 8, 0, 114, 114 }, { 0, 106, 130, 16 }, { 0, 123, 130, 14 }, 16.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        KnobComponent knob ("Curve", c.large);
        knob.setSize (c.width, c.height);

        EXPECT_EQ (knob.getSlider().getBounds(), c.knob) << c.width;
        EXPECT_EQ (knob.getValueLabel().getBounds(), c.readOut) << c.width;
        EXPECT_EQ (knob.getNameLabel().getBounds(), c.caption) << c.width;
        EXPECT_FLOAT_EQ (knob.getValueLabel().getFont().getHeight(), c.readOutFont) << c.width;
        EXPECT_FLOAT_EQ (knob.getNameLabel().getFont().getHeight(), c.captionFont) << c.width;
        // Only the small variant carries the "curveKnob" property.
        EXPECT_EQ (static_cast<bool> (knob.getSlider().getProperties()["curveKnob"]), ! c.large);
    }
}
} // namespace
