#pragma once

#include "LinearPhaseDesign.h"
#include "RealTransform.h"

#include <memory>
#include <vector>

namespace Tolvane
{
/** Uniformly partitioned overlap-save convolution, block by block: each channel keeps the spectra of its
    last blocks, and a block's output is their sum with a kernel's partitions, so the cost does not depend on
    what the kernel holds and two kernels can be heard over the same history during a crossfade. */
class PartitionedConvolver
{
public:
    /** Allocates the history and the work buffers; call before audio starts. */
    void prepare (const LinearPhaseSizes& sizes, int numChannels);

    /** Clears the history. */
    void reset() noexcept;

    /** Moves the history on by one block; call once before the channels' pushBlock. */
    void beginBlock() noexcept;

    /** Takes a channel's newest partitionSize samples into its history. */
    void pushBlock (int channel, const float* samples) noexcept;

    /** Writes the partitionSize samples the channel's history convolved with a kernel gives for the newest block
        (the kernel's spectra carry the inverse transform's scale). */
    void convolve (int channel, const LinearPhaseKernel& kernel, float* output) noexcept;

private:
    struct Channel
    {
        std::vector<float> frame;      // the previous block and the newest, as the transform's input
        std::vector<float> real, imag; // the history's spectra, slot s at s * numBins
    };

    LinearPhaseSizes sizes;
    std::vector<Channel> channels;
    std::vector<float> sumReal, sumImag;
    std::unique_ptr<RealTransform> transform;
    int newestSlot = 0;
};
} // namespace Tolvane
