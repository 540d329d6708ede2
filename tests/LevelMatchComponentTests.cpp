/*
 * Tests the level match badge as a view of the "levelMatch" parameter. Clicks go in through
 * clickAt and must flip the parameter, while changes to the parameter must show in isLevelMatchOn
 * without any message being pumped. The last test calls parameterChanged from a second thread,
 * then destroys the badge before the message queue runs.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"
#include "support/UiTestSupport.h"

#include "ui/LevelMatchComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Tolvane::LevelMatchComponent;
using Tolvane::Testing::makeMouseEvent;
using Tolvane::Testing::pumpMessages;

/** The badge at the editor's minimum width: 800 x 24, design scale 0.5. */
class LevelMatchComponentTest : public Tolvane::Testing::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        badge = std::make_unique<LevelMatchComponent> (tree());
        badge->setSize (800, 24);
    }

    void TearDown() override
    {
        badge.reset();
        ProcessorFixture::TearDown();
    }

    // Asks hitTest first, as JUCE does when it routes a mouse event, so a click the badge refuses
    // never reaches mouseUp. The y of 12 is the middle of the 24 pixel height.
    void clickAt (float x)
    {
        const juce::Point<float> point (x, 12.0f);
        if (badge->hitTest ((int) point.x, (int) point.y))
            badge->mouseUp (makeMouseEvent (*badge, point));
    }

    std::unique_ptr<LevelMatchComponent> badge;
};

TEST_F (LevelMatchComponentTest, GeometryAtMinimumWidth)
{
    const auto label  = badge->getLabelBounds();
    const auto toggle = badge->getSwitchBounds();
    const auto info   = badge->getInfoBounds();

    EXPECT_FLOAT_EQ (label.getX(), 325.0f);
    EXPECT_FLOAT_EQ (label.getRight(), 396.0f);
    EXPECT_FLOAT_EQ (toggle.getX(), 416.0f);
    EXPECT_FLOAT_EQ (toggle.getRight(), 449.0f);
    EXPECT_FLOAT_EQ (toggle.getY(), 12.0f - 9.0f);
    EXPECT_FLOAT_EQ (toggle.getBottom(), 12.0f + 9.0f);
    EXPECT_FLOAT_EQ (info.getX(), 461.0f);
    EXPECT_FLOAT_EQ (info.getRight(), 475.0f);
}

TEST_F (LevelMatchComponentTest, LabelAndSwitchToggleButInfoAndRulesDoNot)
{
    struct Case
    {
        const char* target;
        float x;
        bool toggles;
    };
    const Case cases[] = {
        { "label", 360.0f, true },       { "switch", 432.0f, true },
        { "info mark", 468.0f, false },  { "left rule", 200.0f, false },
        { "right rule", 600.0f, false }, { "gap between label and switch", 405.0f, false },
    };

    // The parameter is not put back between cases: the label click turns it on and the switch
    // click off again. Comparing before with after keeps a case independent of that.
    for (const auto& c : cases)
    {
        const auto before = getPlain ("levelMatch") > 0.5f;
        clickAt (c.x);
        const auto after = getPlain ("levelMatch") > 0.5f;

        EXPECT_EQ (after != before, c.toggles) << c.target;
        EXPECT_EQ (badge->isLevelMatchOn(), after) << c.target;
    }

    EXPECT_FALSE (badge->hitTest (200, 12)) << "the rules let clicks through";
}

TEST_F (LevelMatchComponentTest, FollowsParameterFromElsewhere)
{
    setPlain ("levelMatch", 1.0f);
    EXPECT_TRUE (badge->isLevelMatchOn());
    setPlain ("levelMatch", 0.0f);
    EXPECT_FALSE (badge->isLevelMatchOn());
}

TEST_F (LevelMatchComponentTest, TooltipEverywhere)
{
    EXPECT_EQ (badge->getTooltip(), "Automatically matches output level for more accurate A/B comparison.");
}

TEST_F (LevelMatchComponentTest, AutomationOnTheAudioThreadNeitherAllocatesNorLocksAndOutlivesNoBadge)
{
    // Both start at 1, so the checks for 0 fail unless the thread really stored its counts.
    std::size_t allocations = 1, locks = 1;

    std::thread audioThread (
        [&]
        {
        // Built before the counter starts, since creating the string may allocate by itself.
        const juce::String id ("levelMatch"); // as the tree passes it: already a string
        const Tolvane::Testing::ScopedAllocationCounter counter;
        badge->parameterChanged (id, 1.0f);
        allocations = counter.getNumAllocations();
        locks       = counter.getNumLocks();
    });
    // Joining first makes the thread's writes to both counts visible here.
    audioThread.join();

    EXPECT_EQ (allocations, (std::size_t) 0);
    EXPECT_EQ (locks, (std::size_t) 0);
    EXPECT_TRUE (badge->isLevelMatchOn());

    badge.reset(); // a repaint still pending must find nothing to call
    pumpMessages();
}
} // namespace
