#pragma once

#include "WindowPicture.h"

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
    /** `windowIsReady`, if given, tells whether the window can take a new picture now. A refresh that
        repaints is painted on its own blank only then; otherwise it would be painted on a later one together
        with the next refresh, and a frame would be lost. While the window is not ready the refresh waits
        for the next blank, and the grid's catch-up keeps the rate. */
    FrameClock (juce::Component& owner, juce::Timer& ownerTimer, double rateHz, std::function<void()> refresh,
                std::function<bool()> windowIsReady = {})
        : timer (ownerTimer),
          periodMs (1000.0 / rateHz),
          rate (rateHz),
          onRefresh (std::move (refresh)),
          isWindowReady (std::move (windowIsReady)),
          blank (&owner, [this] { onVBlank (juce::Time::getMillisecondCounterHiRes()); })
    {
    }

    ~FrameClock() override { stopTimer(); }

    /** A display that does not say how often it refreshes (virtual and remote displays report no mode timing)
        gets the framework's fallback of 100 blanks a second, and every blank wakes two threads. Such displays
        get 42 Hz instead, just above the fastest refresh (the graph's 40 Hz): the framework's millisecond
        timer makes that a blank every 23 ms, so each refresh has a blank of its own on its 25 ms grid, and
        the two or three spare blanks a second catch up a refresh that waited for its window. Displays that
        report a rate keep it. A window picks the rate up when it opens or moves, so call this before it
        opens. */
    static void settleUnreportedRefreshRates()
    {
        // The framework reads the rate from this list; it offers the list as a public member but only as const.
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

        for (auto& display : displays.displays)
        {
            const auto reported = display.verticalFrequencyHz.value_or (0.0);

            if (! std::isfinite (reported) || juce::roundToInt (reported) <= 0)
                display.verticalFrequencyHz = unreportedRefreshRateHz;
        }
    }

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
        if (nowMs + 0.5 * meanIntervalMs < dueMs || (isWindowReady && ! isWindowReady()))
            return;

        // A few missed refreshes are caught up on the following blanks; after a long stall the grid starts over.
        dueMs = nowMs - dueMs < periodMs * maxCatchUp ? dueMs + periodMs : nowMs + periodMs;
        onRefresh();
        sendWindowPicturesWhenPainted();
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

    static constexpr double unreportedRefreshRateHz = 42.0;
    static constexpr int blanksBeforeTakeOver       = 4;
    static constexpr int watchdogMs                 = 1000; // each check wakes two threads too
    static constexpr double maxBlankToPeriod        = 1.0;
    static constexpr double maxCatchUp              = 4.0;

    juce::Timer& timer;
    const double periodMs, rate;
    std::function<void()> onRefresh;
    std::function<bool()> isWindowReady;
    double lastBlankMs = 0.0, meanIntervalMs = 0.0, dueMs = 0.0;
    int regularBlanks   = 0;
    bool drivenByBlanks = false;
    juce::VBlankAttachment blank;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
} // namespace Tolvane
