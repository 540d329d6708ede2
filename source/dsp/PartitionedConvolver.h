#pragma once

#include "ConvolutionKernels.h"
#include "LinearPhaseDesign.h"
#include "PairedTransform.h"

#include <array>
#include <memory>
#include <vector>

namespace Tolvane
{
/** Uniformly partitioned overlap-save convolution, block by block: each channel keeps the spectra of its
    last blocks, and a block's output is their sum with a kernel's partitions, so two kernels can be heard over
    the same history during a crossfade. Only the partitions a kernel holds are summed: the cost follows how long
    the response rings, never more than the whole kernel's. Both channels share one complex transform.

    Every partition but the first meets a block that is already in, so those multiply-adds for the next block
    can be done while it is still being collected (accumulateTail, a share of the bins at a time): at the
    block's end only the transforms and the first partition are left. Up to maxOutputs kernels are summed side
    by side, each into an output of its own. */
class PartitionedConvolver
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxOutputs  = 5;

    /** Allocates the history and the work buffers; call before audio starts, then planTransform. */
    void prepare (const LinearPhaseSizes& sizes, int numChannels);

    /** Plans the transform for the prepared sizes, unless done already: most of a second the first time in a
        process, so not on the message thread. Call before the audio reaches pushBlock. */
    void planTransform();

    /** Clears the history and what was summed for the next block. */
    void reset() noexcept;

    /** Adds a kernel's partitions but the first to an output's sum for the next block, in the bins up to (not
        including) endBin; bins summed before are skipped. */
    void accumulateTail (int output, const LinearPhaseKernel& kernel, int numChannels, int endBin) noexcept;

    /** Takes each channel's newest partitionSize samples into its history: the block whose output comes next. */
    void pushBlock (const float* const* samples, int numChannels) noexcept;

    /** Completes an output's sum with the kernel (the partitions not summed yet, and the first with the block
        just pushed) and writes its partitionSize samples per channel. Called again for the same output in the
        same block, it convolves the whole kernel (a kernel crossfaded in). The kernel's spectra carry the
        inverse transform's scale. */
    void completeOutput (int output, const LinearPhaseKernel& kernel, float* const* outputs, int numChannels) noexcept;

    /** Moves on to the next block; call after the block's outputs. */
    void finishBlock() noexcept;

private:
    struct Channel
    {
        std::vector<float> frame;      // the previous block and the newest, as the transform's input
        std::vector<float> real, imag; // the history's spectra, slot s at s * spectrumStride
    };

    /** One output's sum for the next block, per channel, and how many of its bins hold the partitions but the first. */
    struct Sum
    {
        std::array<std::vector<float>, maxChannels> real, imag;
        int binsSummed = 0;
        bool completed = false;
    };

    void clear (Sum& sum) noexcept;

    void accumulate (Sum& sum, const LinearPhaseKernel& kernel, int numChannels, int firstPartition, int endPartition,
                     int firstBin, int endBin) noexcept;

    LinearPhaseSizes sizes;
    std::vector<Channel> channels;
    std::array<Sum, maxOutputs> sums;
    std::vector<ConvolutionTerm> terms;         // one per partition, filled afresh by each accumulate
    std::unique_ptr<PairedTransform> transform; // both channels at once
    int upcomingSlot = 0;                       // the slot the block being collected goes into; older blocks precede it
};
} // namespace Tolvane
