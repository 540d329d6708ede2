/*
 * Turns requested filter settings into linear-phase kernels on a worker thread and hands the
 * finished sets over by swapping slot indices. request writes the settings, bumps requestCount and
 * posts the semaphore; run sees that designedCount lags behind, designs into slots[writing] and
 * publishes; takeNewKernel swaps the result into current. The indices current, waiting and writing
 * stay distinct, which keeps the reader's slot apart from the writer's. prepare and release reset
 * them directly, so both stop the thread first and must not overlap with the audio thread's use of
 * a kernel.
 */
#include "KernelDesignThread.h"

#include <cerrno>
#include <chrono>

namespace Tolvane
{
namespace
{
// The pause after each design: while a control is dragged, a design starts at most this long after the last.
constexpr auto rateLimit = std::chrono::milliseconds (20);
} // namespace

KernelDesignThread::KernelDesignThread()
{
    sem_init (&wake, 0, 0);
}

KernelDesignThread::~KernelDesignThread()
{
    stop();
    sem_destroy (&wake);
}

void KernelDesignThread::prepare (double sampleRate, const FilterParams& params)
{
    stop();
    // A callback left over from startInBackground must not run again when the thread restarts
    // below.
    preparation = {};
    allocate (sampleRate);

    // waiting gets slot 2 without freshFlag, so a design left untaken from before is forgotten.
    current = 0;
    writing = 1;
    waiting.store (2, std::memory_order_relaxed);
    design (params, false, slots[(size_t) current]);
    currentIsDesigned = true;

    requested.store (params);
    requested.removedBands.store (false, std::memory_order_relaxed);
    // Counting the earlier requests as designed lets the new thread go to sleep instead of
    // repeating the design just made.
    designedCount.store (requestCount.load());
    startThread();
}

void KernelDesignThread::startInBackground (double sampleRate, std::function<void()> beforeFirstDesign)
{
    if (isRunning())
        return;

    designerRate = sampleRate;
    preparation  = std::move (beforeFirstDesign);
    startThread();
}

void KernelDesignThread::startThread()
{
    // stop leaves the flag set, and a thread started with it set would skip its loop. The previous
    // thread must be joined by now, since assigning over a joinable std::thread terminates the
    // program.
    stopRequested = false;
    thread        = std::thread ([this] { run(); });
}

void KernelDesignThread::stop()
{
    // The flag goes up before the post, so a sleeping thread wakes, finds it and leaves. The join
    // can last as long as a running design plus the 20 ms pause.
    stopRequested = true;
    sem_post (&wake);
    if (thread.joinable())
        thread.join();

    // What the stopping thread was not woken for is dropped with it.
    while (sem_trywait (&wake) == 0)
    {
    }
}

void KernelDesignThread::release()
{
    stop();
    designer.reset();
    for (auto& slot : slots)
        slot = {};

    current = 0;
    writing = 1;
    waiting.store (2, std::memory_order_relaxed);
    currentIsDesigned = false;
    allocated.store (false, std::memory_order_release);
}

void KernelDesignThread::allocate (double sampleRate)
{
    if (designer == nullptr || designerRate != sampleRate || ! allocated.load (std::memory_order_acquire))
    {
        designer = std::make_unique<LinearPhaseDesigner> (sampleRate);
        for (auto& slot : slots)
            slot.allocate (designer->getSizes());
    }

    designerRate = sampleRate;
    allocated.store (true, std::memory_order_release);
}

void KernelDesignThread::design (const FilterParams& params, bool withRemovedBands, LinearPhaseKernelSet& slot)
{
    // Each filter's own kernel only for the settings that place them apart, allocated the first time they do;
    // the slot being written is this thread's alone.
    if (LinearPhaseKernelSet::needsSeparateFilters (params))
        slot.allocateSeparate (designer->getSizes());

    designer->design (params, withRemovedBands, slot);
}

void KernelDesignThread::request (const FilterParams& params, bool withRemovedBands) noexcept
{
    requested.store (params);
    requested.removedBands.store (withRemovedBands, std::memory_order_relaxed);
    requestCount.fetch_add (1, std::memory_order_release);
    sem_post (&wake);
}

void KernelDesignThread::takeNewKernel() noexcept
{
    // Gives back the slot in use and takes the waiting one without its flag: with current 0 and
    // waiting 5 (slot 1 plus freshFlag 4), current becomes 1 and waiting 0.
    current           = waiting.exchange (current, std::memory_order_acq_rel) & slotMask;
    currentIsDesigned = true;
}

bool KernelDesignThread::isSettled() const noexcept
{
    // The flag is checked last: run publishes before it raises designedCount, so once the counts
    // match, an untaken design shows in the flag.
    return allocated.load (std::memory_order_acquire)
           && designedCount.load (std::memory_order_acquire) == requestCount.load (std::memory_order_acquire)
           && ! hasNewKernel();
}

void KernelDesignThread::publish() noexcept
{
    // With writing 1 and waiting 2, waiting becomes 5 and writing 2. A design the audio thread has
    // not taken comes back here and is overwritten by the next one.
    writing = waiting.exchange (writing | freshFlag, std::memory_order_acq_rel) & slotMask;
}

void KernelDesignThread::run()
{
    if (! allocated.load (std::memory_order_acquire))
        allocate (designerRate);

    // Published with the first design: the audio thread reads what it prepared only after taking one.
    if (preparation)
        preparation();

    while (! stopRequested.load (std::memory_order_acquire))
    {
        const auto count = requestCount.load (std::memory_order_acquire);
        // The counts decide, not the semaphore, so a request made before the thread started is
        // designed without waiting for a post.
        if (count == designedCount.load (std::memory_order_relaxed))
        {
            // Every post wakes this once; a wake with nothing new just comes back here.
            while (sem_wait (&wake) != 0 && errno == EINTR)
            {
            }
            continue;
        }

        // A request that lands while its fields are read bumps the count again and is designed next.
        design (requested.load(), requested.removedBands.load (std::memory_order_relaxed), slots[(size_t) writing]);
        publish();
        // Stores the count read before the design, not the present one, so requests that arrived
        // meanwhile stay open.
        designedCount.store (count, std::memory_order_release);
        std::this_thread::sleep_for (rateLimit);
    }
}
//==============================================================================
void KernelDesignThread::Request::store (const FilterParams& p) noexcept
{
    hpfEnabled.store (p.hpfEnabled, std::memory_order_relaxed);
    lpfEnabled.store (p.lpfEnabled, std::memory_order_relaxed);
    hpfFreq.store (p.hpfFreq, std::memory_order_relaxed);
    lpfFreq.store (p.lpfFreq, std::memory_order_relaxed);
    hpfCurve.store (p.hpfCurve, std::memory_order_relaxed);
    lpfCurve.store (p.lpfCurve, std::memory_order_relaxed);
    resonance.store (p.resonance, std::memory_order_relaxed);
    hpfSlope.store ((int) p.hpfSlope, std::memory_order_relaxed);
    lpfSlope.store ((int) p.lpfSlope, std::memory_order_relaxed);
    hpfPlacement.store ((int) p.hpfPlacement, std::memory_order_relaxed);
    lpfPlacement.store ((int) p.lpfPlacement, std::memory_order_relaxed);
}

FilterParams KernelDesignThread::Request::load() const noexcept
{
    FilterParams p;
    p.hpfEnabled   = hpfEnabled.load (std::memory_order_relaxed);
    p.lpfEnabled   = lpfEnabled.load (std::memory_order_relaxed);
    p.hpfFreq      = hpfFreq.load (std::memory_order_relaxed);
    p.lpfFreq      = lpfFreq.load (std::memory_order_relaxed);
    p.hpfCurve     = hpfCurve.load (std::memory_order_relaxed);
    p.lpfCurve     = lpfCurve.load (std::memory_order_relaxed);
    p.resonance    = resonance.load (std::memory_order_relaxed);
    p.hpfSlope     = static_cast<FilterSlope> (hpfSlope.load (std::memory_order_relaxed));
    p.lpfSlope     = static_cast<FilterSlope> (lpfSlope.load (std::memory_order_relaxed));
    p.hpfPlacement = static_cast<StereoPlacement> (hpfPlacement.load (std::memory_order_relaxed));
    p.lpfPlacement = static_cast<StereoPlacement> (lpfPlacement.load (std::memory_order_relaxed));
    return p;
}
} // namespace Tolvane
