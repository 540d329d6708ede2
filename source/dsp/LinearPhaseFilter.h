#pragma once

#include "KernelDesignThread.h"
#include "PartitionedConvolver.h"

#include <vector>

namespace Tolvane
{
/** Both filters as one zero-phase FIR, for one or two channels: the input collected into blocks, each block
    convolved with the current kernel, and the input delayed by the same latency for whatever compares
    against it. A new kernel is crossfaded in over one block. */
class LinearPhaseFilter
{
public:
    /** Allocates for a rate and starts the designs in the background. With designNow the kernel for a snapshot
        is designed before this returns; otherwise the first setParameters asks for one. */
    void prepare (double sampleRate, const FilterParams& params, bool designNow = true);

    /** Stops the background designs. */
    void release();

    /** Clears the history, the block being collected and the delayed input. */
    void reset() noexcept;

    /** Takes a snapshot; a change to the response asks for a new kernel. Audio thread. */
    void setParameters (const FilterParams& params) noexcept;

    /** Filters left and right in place and replaces dryLeft and dryRight by the input latency samples ago.
        The right pair may be null for one channel. */
    void process (float* left, float* right, float* dryLeft, float* dryRight, int numSamples) noexcept;

    /** The delay of the output behind the input, in samples. */
    int getLatencySamples() const noexcept { return designs.getSizes().latency(); }

    bool isPrepared() const noexcept { return ! delayLines[0].empty(); }

    /** Makes a waiting kernel current at once, without a crossfade (for a start from silence); true when it is
        the newest settings' kernel. Audio thread. */
    bool adoptNewestKernel() noexcept;

    /** True when the newest settings are the kernel being heard (tests, the renderer). */
    bool isSettled() const noexcept { return designs.isSettled(); }

private:
    void processBlock (int numChannels) noexcept;
    /** Swaps a channel's samples with the delay line's, from the position the block starts at. */
    void delayDry (float* samples, int channel, int numSamples) noexcept;

    static constexpr int maxChannels = 2;

    KernelDesignThread designs;
    PartitionedConvolver convolver;
    FilterParams lastRequest;
    bool requestedAny = false;

    std::vector<float> collected[maxChannels], filtered[maxChannels], fadeIn[maxChannels];
    std::vector<float> delayLines[maxChannels];
    int blockPosition = 0, delayPosition = 0;
};
} // namespace Tolvane
