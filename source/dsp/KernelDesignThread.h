#pragma once

#include "LinearPhaseDesign.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace Tolvane
{
/** Designs linear-phase kernels on a thread of its own and hands them to the audio thread without a lock.

    The audio thread posts the newest snapshot into atomics and bumps a request count; the design thread
    polls the count, designs into a slot only it writes, and publishes it through a three-slot exchange: the
    audio thread's current kernel, the one waiting for it, and the one being written. While a control moves,
    designs follow one another no faster than the rate limit allows, so the newest settings always win. */
class KernelDesignThread
{
public:
    KernelDesignThread() = default;
    ~KernelDesignThread();

    /** Allocates for a rate and starts the thread; with designNow, the kernel for a snapshot is designed first
        (otherwise the current kernel is silence until the first request is designed). */
    void prepare (double sampleRate, const FilterParams& params, bool designNow);

    /** Stops the thread; the current kernel stays. */
    void stop();

    const LinearPhaseSizes& getSizes() const noexcept { return sizes; }

    //==============================================================================
    /** Asks for the kernels for a snapshot, with the removed bands when delta monitoring wants them; audio
        thread, wait-free. */
    void request (const FilterParams& params, bool withRemovedBands = false) noexcept;

    /** True when a kernel newer than the current one is waiting; audio thread. */
    bool hasNewKernel() const noexcept { return (waiting.load (std::memory_order_acquire) & freshFlag) != 0; }

    /** Makes the waiting kernel current; audio thread, after hasNewKernel. */
    void takeNewKernel() noexcept;

    /** The kernels the audio runs through; audio thread. */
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

    void run();
    void publish() noexcept;

    LinearPhaseSizes sizes;
    std::unique_ptr<LinearPhaseDesigner> designer;
    std::array<LinearPhaseKernelSet, 3> slots;
    int current = 0, writing = 1;   // owned by the audio thread and the design thread
    std::atomic<int> waiting { 2 }; // the third slot, with freshFlag when it holds an untaken design

    Request requested;
    std::atomic<unsigned> requestCount { 0 }, designedCount { 0 };
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};
} // namespace Tolvane
