#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace Tolvane
{
/** Repaints a component after a parameter change that may arrive on any thread. On the message thread it
    repaints at once; on any other (host automation on the audio thread) it only raises a flag that a timer
    picks up, because posting a message would allocate and lock there, and so would the message manager's own
    thread check, hence the thread id kept from construction. Create it on the message thread. */
class RepaintRequest final
{
public:
    explicit RepaintRequest (juce::Component& componentToRepaint, int pollRateHz = 30)
        : component (componentToRepaint)
    {
        poller->add (*this, pollRateHz);
    }

    ~RepaintRequest() { poller->remove (*this); }

    /** Asks for a repaint; safe on any thread, never allocates or locks. */
    void request() noexcept
    {
        if (juce::Thread::getCurrentThreadId() == messageThreadId)
            component.repaint();
        else
            pending.store (true, std::memory_order_release);
    }

private:
    /** One timer polls every request: a timer each would wake the message thread once each per period. */
    class Poller final : private juce::Timer
    {
    public:
        void add (RepaintRequest& request, int rateHz)
        {
            requests.addIfNotAlreadyThere (&request);
            fastestRateHz = juce::jmax (fastestRateHz, rateHz);

            if (getTimerInterval() != juce::jmax (1, 1000 / fastestRateHz))
                startTimerHz (fastestRateHz);
        }

        void remove (RepaintRequest& request)
        {
            requests.removeFirstMatchingValue (&request);

            if (requests.isEmpty())
            {
                stopTimer();
                fastestRateHz = 0;
            }
        }

    private:
        void timerCallback() override
        {
            for (auto* request : requests)
                request->poll();
        }

        juce::Array<RepaintRequest*> requests;
        int fastestRateHz = 0;
    };

    void poll()
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            component.repaint();
    }

    juce::Component& component;
    std::atomic<bool> pending { false };
    const juce::Thread::ThreadID messageThreadId = juce::Thread::getCurrentThreadId();
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (RepaintRequest)
};
} // namespace Tolvane
