#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace Tolvane
{
/** Runs a component's periodic refresh on its window's vertical blank once the window delivers blanks
    often enough, instead of on the component's own timer. Every timer of its own wakes the timer thread
    and then the message thread; riding on the blank, which wakes both anyway, costs no wake at all, and a
    repaint asked for there is painted in that same wake. The refresh keeps its own rate on a fixed grid.

    The owner starts its timer as usual and calls the refresh from its timerCallback; while blanks drive,
    the clock stops that timer, and a slow check of its own starts it again when the blanks stop (the
    component left its window, or a peer without blanks). Message thread only. */
class FrameClock final : private juce::Timer
{
public:
    FrameClock (juce::Component& owner, juce::Timer& ownerTimer, double rateHz, std::function<void()> refresh)
        : timer (ownerTimer),
          periodMs (1000.0 / rateHz),
          rate (rateHz),
          onRefresh (std::move (refresh)),
          blank (&owner, [this] { onVBlank (juce::Time::getMillisecondCounterHiRes()); })
    {
    }

    ~FrameClock() override { stopTimer(); }

    /** True while the window's blanks run the refresh. */
    bool isDrivenByBlanks() const noexcept { return drivenByBlanks; }

    /** One blank at the given time (millisecond counter); the attachment calls it. */
    void onVBlank (double nowMs)
    {
        const auto interval = lastBlankMs > 0.0 ? nowMs - lastBlankMs : 0.0;
        lastBlankMs         = nowMs;

        if (interval <= 0.0)
            return;

        // Blanks slower than the refresh would lower its rate: then the owner's timer keeps it. A late blank
        // now and then (a busy message thread) moves the average only a little.
        meanIntervalMs        = meanIntervalMs > 0.0 ? meanIntervalMs + (interval - meanIntervalMs) * 0.1 : interval;
        const auto fastEnough = meanIntervalMs < periodMs * maxBlankToPeriod;

        if (! drivenByBlanks)
        {
            regularBlanks = fastEnough ? regularBlanks + 1 : 0;

            if (regularBlanks < blanksBeforeTakeOver)
                return;

            drivenByBlanks = true;
            timer.stopTimer();
            startTimer (watchdogMs);
            dueMs = nowMs;
        }
        else if (! fastEnough)
        {
            handBack();
            return;
        }

        // Half a blank early counts as on time: the blank nearest to each point of the grid refreshes.
        if (nowMs + 0.5 * meanIntervalMs < dueMs)
            return;

        // A few missed refreshes are caught up on the following blanks; after a long stall the grid starts over.
        dueMs = nowMs - dueMs < periodMs * maxCatchUp ? dueMs + periodMs : nowMs + periodMs;
        onRefresh();
    }

private:
    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounterHiRes() - lastBlankMs > watchdogMs)
            handBack();
    }

    void handBack()
    {
        drivenByBlanks = false;
        regularBlanks  = 0;
        meanIntervalMs = 0.0;
        lastBlankMs    = 0.0;
        stopTimer();
        timer.startTimerHz ((int) rate);
    }

    static constexpr int blanksBeforeTakeOver = 4;
    static constexpr int watchdogMs           = 1000; // each check wakes two threads too
    static constexpr double maxBlankToPeriod  = 1.0;
    static constexpr double maxCatchUp        = 4.0;

    juce::Timer& timer;
    const double periodMs, rate;
    std::function<void()> onRefresh;
    double lastBlankMs = 0.0, meanIntervalMs = 0.0, dueMs = 0.0;
    int regularBlanks   = 0;
    bool drivenByBlanks = false;
    juce::VBlankAttachment blank;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
} // namespace Tolvane
