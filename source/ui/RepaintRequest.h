#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace Tolvane
{
/** Repaints a component after a parameter change that may arrive on any thread. On the message thread it
    repaints at once; on any other (host automation on the audio thread) it only raises a flag, because
    posting a message would allocate and lock there, and so would the message manager's own thread check,
    hence the thread id kept from construction. The flag is picked up at the next vertical blank of the
    component's window, which wakes the message thread anyway, so waiting for it costs no timer of its own;
    a component without a window shows nothing, and gaining one repaints it whole. Create it on the
    message thread. */
class RepaintRequest final
{
public:
    explicit RepaintRequest (juce::Component& componentToRepaint) : component (componentToRepaint) {}

    /** Asks for a repaint; safe on any thread, never allocates or locks. */
    void request() noexcept
    {
        if (juce::Thread::getCurrentThreadId() == messageThreadId)
            component.repaint();
        else
            pending.store (true, std::memory_order_release);
    }

    /** Repaints if a request from another thread is waiting; the blank calls it. */
    void poll()
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            component.repaint();
    }

private:
    juce::Component& component;
    std::atomic<bool> pending { false };
    const juce::Thread::ThreadID messageThreadId = juce::Thread::getCurrentThreadId();
    juce::VBlankAttachment blank { &component, [this] { poll(); } };

    JUCE_DECLARE_NON_COPYABLE (RepaintRequest)
};
} // namespace Tolvane
