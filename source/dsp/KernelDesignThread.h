#pragma once

#include "LinearPhaseDesign.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Tolvane
{
/** Designs linear-phase kernels on a thread of its own and hands them to the audio thread without a lock.

    The audio thread posts the newest snapshot into atomics, bumps a request count and posts a semaphore; the
    design thread sleeps on the semaphore until then, designs into a slot only it writes, and publishes it
    through a three-slot exchange: the audio thread's current kernel, the one waiting for it, and the one being
    written. While a control moves, designs follow one another no faster than the rate limit allows, so the
    newest settings always win. Nothing is allocated and no thread runs before prepare or start asks for it. */
class KernelDesignThread
{
public:
    KernelDesignThread();
    ~KernelDesignThread();

    KernelDesignThread (const KernelDesignThread&)            = delete;
    KernelDesignThread& operator= (const KernelDesignThread&) = delete;

    /** Allocates for a rate, designs the kernel for a snapshot and starts the thread, all before returning. */
    void prepare (double sampleRate, const FilterParams& params);

    /** Starts the thread, which allocates for the rate first, then runs beforeFirstDesign (the audio's own
        preparation that is too slow for the caller's thread), then designs whatever is requested; returns at
        once. Does nothing when the thread runs already. */
    void startInBackground (double sampleRate, std::function<void()> beforeFirstDesign = {});

    /** Stops the thread; the current kernel stays. */
    void stop();

    /** Stops the thread and frees every kernel and the designer. */
    void release();

    bool isRunning() const noexcept { return thread.joinable(); }

    //==============================================================================
    /** Asks for the kernels for a snapshot, with the removed bands when delta monitoring wants them; audio
        thread, wait-free. */
    void request (const FilterParams& params, bool withRemovedBands = false) noexcept;

    /** True when a kernel newer than the current one is waiting; audio thread. */
    bool hasNewKernel() const noexcept { return (waiting.load (std::memory_order_acquire) & freshFlag) != 0; }

    /** Makes the waiting kernel current; audio thread, after hasNewKernel. */
    void takeNewKernel() noexcept;

    /** True once a kernel has been made current, so currentKernels can be heard; audio thread. */
    bool hasCurrentKernel() const noexcept { return currentIsDesigned; }

    /** The kernels the audio runs through; audio thread, once hasCurrentKernel. */
    const LinearPhaseKernelSet& currentKernels() const noexcept { return slots[(size_t) current]; }

    /** True when every request so far has been designed and taken (for tests and the renderer). */
    bool isSettled() const noexcept;

private:
    static constexpr int freshFlag = 4;
    static constexpr int slotMask  = 3;

    /** The snapshot's fields the design depends on, each atomic on its own. */
    struct Request
    {
        std::atomic<bool> hpfEnabled { false }, lpfEnabled { false };
        std::atomic<float> hpfFreq { 80.0f }, lpfFreq { 12000.0f }, hpfCurve { 0.0f }, lpfCurve { 0.0f };
        std::atomic<float> resonance { 0.0f };
        std::atomic<int> hpfSlope { 0 }, lpfSlope { 0 }, hpfPlacement { 0 }, lpfPlacement { 0 };
        std::atomic<bool> removedBands { false };

        void store (const FilterParams& params) noexcept;
        FilterParams load() const noexcept;
    };

    void allocate (double sampleRate);
    void design (const FilterParams& params, bool withRemovedBands, LinearPhaseKernelSet& slot);
    void startThread();
    void run();
    void publish() noexcept;

    std::unique_ptr<LinearPhaseDesigner> designer;
    std::function<void()> preparation; // run by the thread before its first design
    double designerRate = 0.0;
    std::array<LinearPhaseKernelSet, 3> slots;
    int current = 0, writing = 1; // owned by the audio thread and the design thread
    bool currentIsDesigned = false;
    std::atomic<int> waiting { 2 }; // the third slot, with freshFlag when it holds an untaken design
    std::atomic<bool> allocated { false };

    Request requested;
    std::atomic<unsigned> requestCount { 0 }, designedCount { 0 };
    std::atomic<bool> stopRequested { false };

    // Posting is a lock-free increment (a futex wake only when the thread sleeps): the audio thread may post.
    sem_t wake;
    std::thread thread;
};
} // namespace Tolvane
