#include "ui/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>

namespace
{
using Tolvane::FrameClock;

/** A component with a timer, as the graph and the header are; counts the refreshes the clock runs. */
struct Owner : juce::Component, juce::Timer
{
    Owner() { startTimerHz (40); }
    ~Owner() override { stopTimer(); }
    void timerCallback() override {}

    int refreshes = 0;
    FrameClock clock { *this, *this, 40.0, [this] { ++refreshes; } };
};

class FrameClockTest : public ::testing::Test
{
protected:
    /** Blanks every intervalMs for a second, starting at startMs; returns the refreshes they ran. */
    int blankFor (double intervalMs, double startMs = 1000.0)
    {
        const auto before = owner.refreshes;

        for (auto t = startMs; t < startMs + 1000.0; t += intervalMs)
            owner.clock.onVBlank (t);

        return owner.refreshes - before;
    }

    Owner owner;
};

TEST_F (FrameClockTest, BlanksFasterThanTheRateRunItAtItsRateAndStopTheTimer)
{
    // 100 Hz as the framework gives a display without a known rate, 42 Hz as such a display gets here (a blank
    // every 23 ms, or a little more when the framework's timer runs late), 60 Hz and 144 Hz as common displays.
    for (const auto intervalMs : { 10.0, 23.0, 24.2, 1000.0 / 60.0, 1000.0 / 144.0 })
    {
        Owner fresh;
        auto start = 1000.0;

        for (int i = 0; i < 8; ++i, start += intervalMs) // take-over
            fresh.clock.onVBlank (start);

        const auto before = fresh.refreshes;

        for (auto t = start; t < start + 1000.0; t += intervalMs)
            fresh.clock.onVBlank (t);

        EXPECT_TRUE (fresh.clock.isDrivenByBlanks()) << intervalMs;
        EXPECT_FALSE (fresh.isTimerRunning()) << intervalMs;
        EXPECT_NEAR (fresh.refreshes - before, 40, 1) << intervalMs;
    }
}

TEST_F (FrameClockTest, BlanksSlowerThanTheRateLeaveItToTheTimer)
{
    EXPECT_EQ (blankFor (1000.0 / 30.0), 0);
    EXPECT_FALSE (owner.clock.isDrivenByBlanks());
    EXPECT_TRUE (owner.isTimerRunning());
}

TEST_F (FrameClockTest, BlanksThatSlowDownHandTheRefreshBackToTheTimer)
{
    blankFor (10.0);
    ASSERT_TRUE (owner.clock.isDrivenByBlanks());

    blankFor (100.0, 3000.0);

    EXPECT_FALSE (owner.clock.isDrivenByBlanks());
    EXPECT_TRUE (owner.isTimerRunning());
    EXPECT_EQ (owner.getTimerInterval(), 25);
}

TEST_F (FrameClockTest, AGapInTheBlanksKeepsThemDrivingAtTheRate)
{
    blankFor (10.0);
    const auto before = owner.refreshes;

    // 2 s onwards: a busy message thread misses five blanks of a steady 100 Hz.
    for (auto t = 2000.0; t < 3000.0; t += 10.0)
        if (t < 2500.0 || t >= 2545.0)
            owner.clock.onVBlank (t);

    EXPECT_TRUE (owner.clock.isDrivenByBlanks());
    EXPECT_NEAR (owner.refreshes - before, 40, 1);
}
} // namespace
