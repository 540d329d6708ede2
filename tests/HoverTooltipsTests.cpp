#include "support/UiTestSupport.h"
#include "ui/HoverTooltips.h"

#include <gtest/gtest.h>

namespace
{
using Tolvane::Testing::OnScreen;

struct Tipped final : public juce::Component, public juce::TooltipClient
{
    juce::String getTooltip() override { return "a tip"; }
};

/** A window with a control that has a tip (and a child of its own) beside one without. */
struct TooltipsOnScreenTest : public ::testing::Test
{
    void SetUp() override
    {
        if (! OnScreen::available())
            GTEST_SKIP() << "needs a display";

        content.setSize (300, 200);
        tipped.setBounds (10, 10, 120, 80);
        inner.setBounds (20, 20, 40, 40);
        plain.setBounds (150, 10, 120, 80);
        tipped.addAndMakeVisible (inner);
        content.addAndMakeVisible (tipped);
        content.addAndMakeVisible (plain);
        window = std::make_unique<OnScreen> (content);
    }

    void TearDown() override { window.reset(); }

    juce::Component content, inner, plain;
    Tipped tipped;
    std::unique_ptr<OnScreen> window;
};

TEST_F (TooltipsOnScreenTest, AWindowShowsTipsOnlyWhileTheMouseIsOverAControlThatHasOne)
{
    Tolvane::HoverTooltips tooltips (content, { &tipped }, 400);
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    window->moveTo (tipped, { 5.0f, 5.0f });
    const auto* shown = tooltips.getWindow();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getParentComponent(), &content);
    bool takesClicks = true, childrenTakeClicks = true;
    shown->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);

    // Into the control's own child and back: the same window, watched through a weak reference since a new
    // one could take the old one's address.
    const juce::Component::SafePointer<juce::Component> first (const_cast<juce::TooltipWindow*> (shown));
    window->moveTo (inner, { 10.0f, 10.0f });
    window->moveTo (tipped, { 100.0f, 60.0f });
    EXPECT_NE (first.getComponent(), nullptr);

    window->moveTo (plain, { 5.0f, 5.0f });
    EXPECT_EQ (tooltips.getWindow(), nullptr);

    window->moveTo (inner, { 10.0f, 10.0f });
    EXPECT_NE (tooltips.getWindow(), nullptr);

    window->moveTo (content, { -40.0f, -40.0f }); // off the window
    EXPECT_EQ (tooltips.getWindow(), nullptr);
}
} // namespace
